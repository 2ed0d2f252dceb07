export { invoke, convertFileSrc, hasBridge } from './core'
export { listen, installEventReceiver, type EventHandler, type UnlistenFn } from './event'
export { getCurrentWindow, type AppWindow } from './window'
export { attachMedia, releaseMedia } from './media'
