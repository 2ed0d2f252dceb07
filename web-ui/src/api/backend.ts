import { hasBridge, invoke } from '@/platform/core'
import { listen } from '@/platform/event'

// The makers' game host: the remote game endpoint when no local port is known,
// and the update server whose manifest the update check reads.
export const BACKEND_HOST = 'veltrafab.example.com'

export const backendConfig = {
  BACKEND_HOST,
  WS_PATH: '/ws',
} as const

// A build may name another update server (VITE_VELTRA_UPDATE_SERVER, its root
// URL), as the desktop journeys do with a local one.
export const UPDATE_SERVER_URL = withSlash(import.meta.env.VITE_VELTRA_UPDATE_SERVER || `https://${BACKEND_HOST}/`)
export const UPDATE_MANIFEST_URL = `${UPDATE_SERVER_URL}releases/updates/update.json`

function withSlash(url: string): string {
  return url.endsWith('/') ? url : `${url}/`
}

export const PORT_WAIT_TIMEOUT_TEXT = '等待 sidecar 端口超时'

let cachedPort: number | null = null

export function getCachedPort(): number | null {
  return cachedPort
}

function takePort(payload: unknown): number | null {
  const port = typeof payload === 'number' ? payload : Number(payload)
  return Number.isInteger(port) && port >= 0 && port <= 65535 ? port : null
}

export async function waitForServerPort(timeoutMs = 15000): Promise<number> {
  if (cachedPort !== null) return cachedPort
  try {
    const answer = await invoke<unknown>('get_sidecar_port')
    const port = takePort(answer)
    if (port === null) throw `bad port answer: ${String(answer)}`
    cachedPort = port
    return port
  } catch {
    // The shell answers "sidecar port not ready yet" until the server reports;
    // then it emits the port once. This subscription stays for the page's
    // life so a port that arrives after a timeout serves the next wait.
  }
  return new Promise<number>((resolve, reject) => {
    let settled = false
    const timer = setTimeout(() => {
      settled = true
      reject(new Error(PORT_WAIT_TIMEOUT_TEXT))
    }, timeoutMs)
    void listen<unknown>('sidecar-port', (payload) => {
      const port = takePort(payload)
      if (port === null) return
      cachedPort = port
      if (settled) return
      settled = true
      clearTimeout(timer)
      resolve(port)
    })
  })
}

export function getWsUrl(): string {
  if (cachedPort !== null) return `ws://localhost:${cachedPort}${backendConfig.WS_PATH}`
  return `wss://${backendConfig.BACKEND_HOST}${backendConfig.WS_PATH}`
}

// True inside the desktop program; false in a plain browser without its bridge.
export function isDesktopApp(): boolean {
  return hasBridge()
}

/** Test seam: forget the cached port, as a page reload does. */
export function resetBackendForTests(): void {
  cachedPort = null
}
