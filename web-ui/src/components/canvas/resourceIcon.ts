import { resourceDef } from './nodeProps'

const ICON_BASE = '/icons/resources/'

// Each segment is encoded and dot segments dropped, so a name from game data
// always stays below the icon folder.
function iconPath(file: string): string {
  return (
    ICON_BASE +
    file
      .split('/')
      .filter((s) => s !== '' && s !== '.' && s !== '..')
      .map(encodeURIComponent)
      .join('/')
  )
}

export function resourceIconUrl(resourceId: string): string {
  const icon = resourceDef(resourceId)?.icon
  return iconPath(icon ? icon : `${resourceId}.png`)
}

/** An icon image that hides itself when the file does not load. */
export function resourceIconImage(resourceId: string, size: number): HTMLImageElement {
  const img = document.createElement('img')
  img.className = 'resource-icon'
  img.width = size
  img.height = size
  img.alt = ''
  img.addEventListener('error', () => {
    img.style.display = 'none'
  })
  img.src = resourceIconUrl(resourceId)
  return img
}
