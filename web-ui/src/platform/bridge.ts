// The page's one channel into the desktop program: WebKit's script message
// handler "veltra" with reply, and the event receiver the shell evaluates.

export interface BridgeCall {
  cmd: string
  args: Record<string, unknown>
}

interface VeltraMessageHandler {
  postMessage(message: BridgeCall): Promise<unknown>
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { veltra?: VeltraMessageHandler } }
    __veltraEvent?: (name: string, payload: unknown) => void
    // Set only by the browser tests' bridge shim, where asset: URLs cannot load.
    __VELTRA_ASSET_BASE__?: string
  }
}

export function bridgeHandler(): VeltraMessageHandler | undefined {
  if (typeof window === 'undefined') return undefined
  return window.webkit?.messageHandlers?.veltra
}

export function hasBridge(): boolean {
  return bridgeHandler() !== undefined
}
