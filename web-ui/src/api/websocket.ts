import { getCurrentInstance, onUnmounted } from 'vue'
import { getWsUrl } from './backend'
import { reconnectIdentity, reportStatus } from './connection'
import { MsgId, type Packet, type Payload } from './protocol'

export { MsgId } from './protocol'

export type MessageHandler<P = unknown> = (payload: P) => void

const HEARTBEAT_INTERVAL_MS = 30000
const RECONNECT_DELAY_MS = 3000

export class GameSocket {
  // The address of the latest connect: a socket made with a source rather
  // than a fixed address reads it again each time, so a port learnt after
  // the first use is the one the next connect reaches.
  url: string
  private readonly address: () => string
  ws: WebSocket | null = null
  readonly handlers = new Map<number, Set<MessageHandler>>()
  seqCounter = 0
  heartbeatTimer: ReturnType<typeof setInterval> | null = null
  reconnectTimer: ReturnType<typeof setTimeout> | null = null

  constructor(address: string | (() => string)) {
    this.address = typeof address === 'string' ? () => address : address
    this.url = this.address()
  }

  connect(): Promise<void> {
    if (this.ws && this.ws.readyState === WebSocket.OPEN) return Promise.resolve()
    if (this.ws) {
      const old = this.ws
      this.ws = null
      try {
        old.close()
      } catch {
        // a socket that cannot close is dropped all the same
      }
    }
    this.url = this.address()
    reportStatus('connecting')
    console.log('[WS] Creating new WebSocket to:', this.url)
    return new Promise<void>((resolve, reject) => {
      let ws: WebSocket
      try {
        ws = new WebSocket(this.url)
      } catch (err) {
        // a malformed address fails here, without any socket event
        reportStatus('disconnected')
        reject(err)
        return
      }
      this.ws = ws
      // Events of a socket that a later connect replaced are ignored, so a
      // stale close can neither mark the new one disconnected nor schedule
      // a second reconnect.
      const current = () => this.ws === ws
      ws.onopen = () => {
        if (!current()) return
        console.log('[WS] Connection opened')
        reportStatus('connected')
        this.startHeartbeat()
        resolve()
      }
      ws.onmessage = (event: MessageEvent) => {
        if (!current()) return
        try {
          const packet = JSON.parse(String(event.data)) as Partial<Packet>
          this.dispatch(Number(packet.msgId), packet.payload)
        } catch (err) {
          console.error('Failed to parse message:', err)
        }
      }
      ws.onerror = (event: Event) => {
        console.error('WebSocket error:', event)
        reject(event)
      }
      ws.onclose = () => {
        // disconnect() drops the socket before its close arrives; that close
        // still counts, a replaced socket's does not.
        if (this.ws !== null && !current()) return
        if (current()) this.ws = null
        reportStatus('disconnected')
        this.stopHeartbeat()
        this.scheduleReconnect()
      }
    })
  }

  disconnect(): void {
    if (this.reconnectTimer !== null) {
      clearTimeout(this.reconnectTimer)
      this.reconnectTimer = null
    }
    this.stopHeartbeat()
    if (this.ws) {
      const ws = this.ws
      this.ws = null
      ws.close()
    }
  }

  send<K extends number>(msgId: K, payload: Payload<K>): void {
    if (!this.ws || this.ws.readyState !== WebSocket.OPEN) {
      console.warn('WebSocket not connected')
      return
    }
    this.seqCounter += 1
    const packet: Packet<Payload<K>> = {
      msgId,
      seq: this.seqCounter,
      timestamp: Date.now(),
      payload,
    }
    this.ws.send(JSON.stringify(packet))
  }

  on<K extends number>(msgId: K, callback: MessageHandler<Payload<K>>): void {
    let set = this.handlers.get(msgId)
    if (!set) {
      set = new Set()
      this.handlers.set(msgId, set)
    }
    set.add(callback as MessageHandler)
  }

  off<K extends number>(msgId: K, callback: MessageHandler<Payload<K>>): void {
    this.handlers.get(msgId)?.delete(callback as MessageHandler)
  }

  // A subscriber that throws stops this message for the ones after it; the
  // caller's guard logs it.
  dispatch(msgId: number, payload: unknown): void {
    const set = this.handlers.get(msgId)
    if (!set) return
    for (const callback of [...set]) callback(payload)
  }

  startHeartbeat(): void {
    this.stopHeartbeat()
    this.heartbeatTimer = setInterval(() => {
      this.send(MsgId.HEARTBEAT, { clientTime: Date.now() })
    }, HEARTBEAT_INTERVAL_MS)
  }

  stopHeartbeat(): void {
    if (this.heartbeatTimer !== null) {
      clearInterval(this.heartbeatTimer)
      this.heartbeatTimer = null
    }
  }

  scheduleReconnect(): void {
    if (!reconnectIdentity().loggedIn) return
    if (this.reconnectTimer !== null) clearTimeout(this.reconnectTimer)
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null
      console.log('Attempting to reconnect...')
      this.connect().then(
        () => {
          const { playerId, token } = reconnectIdentity()
          this.send(MsgId.RECONNECT_REQUEST, { playerId, token })
        },
        () => {
          // silent: the attempt's own close schedules the next one
        },
      )
    }, RECONNECT_DELAY_MS)
  }
}

let instance: GameSocket | null = null

export function getGameSocket(): GameSocket {
  if (!instance) {
    instance = new GameSocket(getWsUrl)
    console.log('WebSocket connecting to:', instance.url)
  }
  return instance
}

export function sendGameMessage<K extends number>(msgId: K, payload: Payload<K>): void {
  getGameSocket().send(msgId, payload)
}

export interface UseGameSocket {
  connect(): Promise<void>
  disconnect(): void
  send<K extends number>(msgId: K, payload: Payload<K>): void
  onMessage<K extends number>(msgId: K, callback: MessageHandler<Payload<K>>): void
}

// For components: subscriptions made through onMessage end with the component.
export function useGameSocket(): UseGameSocket {
  const socket = getGameSocket()
  const owned: Array<[number, MessageHandler]> = []
  if (getCurrentInstance()) {
    onUnmounted(() => {
      for (const [id, cb] of owned) socket.off(id, cb)
      owned.length = 0
    })
  }
  return {
    connect: () => socket.connect(),
    disconnect: () => socket.disconnect(),
    send: (msgId, payload) => socket.send(msgId, payload),
    onMessage: (msgId, callback) => {
      socket.on(msgId, callback)
      owned.push([msgId, callback as MessageHandler])
    },
  }
}

/** Test seam: forget the page's socket object, as a reload does. */
export function resetGameSocketForTests(): void {
  instance?.disconnect()
  instance = null
}
