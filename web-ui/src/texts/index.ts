// Every interface text, one file per area, so a translation can be added later.
export { appTexts } from './app'
export { canvasTexts } from './canvas'
export { gameTexts } from './game'
export { loadingTexts } from './loading'
export { loginTexts } from './login'
export { menuTexts } from './menu'
