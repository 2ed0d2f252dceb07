import { convertFileSrc, invoke } from '@/platform/core'

let basePath = ''
let toAssetUrl: ((path: string) => string) | null = null

export async function initResourcePaths(): Promise<void> {
  try {
    toAssetUrl = convertFileSrc
    let dir: string
    try {
      dir = await invoke<string>('get_resource_dir')
    } catch {
      console.warn('get_resource_dir failed, falling back to get_app_dir')
      dir = await invoke<string>('get_app_dir')
    }
    if (typeof dir !== 'string' || dir === '') throw `bad folder answer: ${String(dir)}`
    basePath = dir
    console.log('[resources] base path:', dir)
  } catch (err) {
    console.warn('initResourcePaths failed:', err)
  }
}

// A path relative to the resource folder ("/" between parts) as a URL the
// web view can load.
export function resolveResourcePath(relativePath: string): string {
  if (!relativePath) return ''
  if (basePath && toAssetUrl) {
    const sep = basePath.includes('\\') ? '\\' : '/'
    const trimmedBase = basePath.endsWith(sep) ? basePath.slice(0, -1) : basePath
    return toAssetUrl(trimmedBase + sep + relativePath.split('/').join(sep))
  }
  return '/resources/' + relativePath
}

const ICON_BASE = '/icons/resources/'

// A resource's icon file (game data: its `icon`, "/" between parts) as a URL
// of the page's icon folder; empty for no icon. Each segment is encoded and
// dot segments dropped, so a name from game data always stays below the
// icon folder.
export function resourceIconUrl(icon: string): string {
  if (!icon) return ''
  return (
    ICON_BASE +
    icon
      .split('/')
      .filter((s) => s !== '' && s !== '.' && s !== '..')
      .map(encodeURIComponent)
      .join('/')
  )
}

/** Test seam: the resolver as a fresh page has it. */
export function resetResourcePathsForTests(): void {
  basePath = ''
  toAssetUrl = null
}
