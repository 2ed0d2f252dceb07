import { resourceIconUrl } from '@/api/resources'
import { resourceDef } from './nodeProps'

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
  const icon = resourceDef(resourceId)?.icon
  img.src = resourceIconUrl(icon ? icon : `${resourceId}.png`)
  return img
}
