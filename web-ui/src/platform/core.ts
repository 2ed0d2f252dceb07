import { bridgeHandler } from './bridge'
import { errorText } from './errorText'

export { hasBridge } from './bridge'

// Rejects with the desktop program's error text itself (a string), so callers
// can show or compare it as the shell wrote it.
export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const handler = bridgeHandler()
  if (!handler) {
    throw `desktop bridge not available: cannot call ${cmd}`
  }
  try {
    return (await handler.postMessage({ cmd, args })) as T
  } catch (reason) {
    throw errorText(reason)
  }
}

const ASSET_BASE = 'asset://localhost/'

// A file of the disk as a URL of the desktop's file-asset scheme.
export function convertFileSrc(filePath: string): string {
  const base = (typeof window !== 'undefined' && window.__VELTRA_ASSET_BASE__) || ASSET_BASE
  return base + encodeURIComponent(filePath)
}
