import { vi } from 'vitest'

type Listener = ((event: never) => void) | null

// A WebSocket double the tests open, feed and close by hand.
export class FakeWebSocket {
  static readonly CONNECTING = 0
  static readonly OPEN = 1
  static readonly CLOSING = 2
  static readonly CLOSED = 3
  static instances: FakeWebSocket[] = []

  readonly url: string
  readyState = FakeWebSocket.CONNECTING
  sent: string[] = []
  onopen: Listener = null
  onmessage: Listener = null
  onerror: Listener = null
  onclose: Listener = null

  constructor(url: string) {
    this.url = url
    FakeWebSocket.instances.push(this)
  }

  send(data: string): void {
    if (this.readyState !== FakeWebSocket.OPEN) throw new Error('send on a socket that is not open')
    this.sent.push(data)
  }

  close(): void {
    if (this.readyState === FakeWebSocket.CLOSED) return
    this.readyState = FakeWebSocket.CLOSED
    queueMicrotask(() => this.fire('onclose', { code: 1000 }))
  }

  // ---- driven by the test ----
  open(): void {
    this.readyState = FakeWebSocket.OPEN
    this.fire('onopen', {})
  }

  receive(data: string | object): void {
    this.fire('onmessage', { data: typeof data === 'string' ? data : JSON.stringify(data) })
  }

  fail(): void {
    this.fire('onerror', { type: 'error' })
    this.readyState = FakeWebSocket.CLOSED
    this.fire('onclose', { code: 1006 })
  }

  serverClose(): void {
    this.readyState = FakeWebSocket.CLOSED
    this.fire('onclose', { code: 1000 })
  }

  packets(): Array<{ msgId: number; seq: number; timestamp: number; payload: unknown }> {
    return this.sent.map((s) => JSON.parse(s))
  }

  private fire(name: 'onopen' | 'onmessage' | 'onerror' | 'onclose', event: object): void {
    const listener = this[name] as ((e: object) => void) | null
    listener?.(event)
  }

  static install(): void {
    FakeWebSocket.instances = []
    vi.stubGlobal('WebSocket', FakeWebSocket)
  }

  static last(): FakeWebSocket {
    const ws = FakeWebSocket.instances.at(-1)
    if (!ws) throw new Error('no socket was made')
    return ws
  }
}

export type BridgeReply = (args: Record<string, unknown>) => unknown

// Installs window.webkit.messageHandlers.veltra answering from a table of
// commands; a command whose answer throws is rejected with that error.
export function installBridge(commands: Record<string, BridgeReply>) {
  const postMessage = vi.fn(async ({ cmd, args }: { cmd: string; args: Record<string, unknown> }) => {
    const reply = commands[cmd]
    if (!reply) throw new Error(`unknown command ${cmd}`)
    return reply(args)
  })
  window.webkit = { messageHandlers: { veltra: { postMessage } } }
  return postMessage
}

export function removeBridge(): void {
  delete window.webkit
}
