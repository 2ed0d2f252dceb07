// What the game sockets report to the layers above them, and what they ask
// of those layers, kept apart from the socket so a store can subscribe
// without pulling in the socket itself.

export type ConnectionStatus = 'disconnected' | 'connecting' | 'connected'
export type ConnectionListener = (status: ConnectionStatus) => void

/** Who to reconnect as; no reconnect is scheduled while `loggedIn` is false. */
export interface ReconnectIdentity {
  loggedIn: boolean
  playerId: string
  token: string
}
export type ReconnectIdentitySource = () => ReconnectIdentity

const connectionListeners = new Set<ConnectionListener>()
// Kept so a store made after the socket opened (screens load lazily) starts
// from the real state.
let lastStatus: ConnectionStatus = 'disconnected'
let identitySource: ReconnectIdentitySource = () => ({ loggedIn: false, playerId: '', token: '' })

/** Subscribes to the connection state of the game sockets; returns the unsubscribe. */
export function onConnectionStatus(listener: ConnectionListener): () => void {
  connectionListeners.add(listener)
  return () => connectionListeners.delete(listener)
}

/** Sets where a reconnect takes its identity from (read at each attempt). */
export function setReconnectIdentity(source: ReconnectIdentitySource): void {
  identitySource = source
}

/** The state the game socket reported last. */
export function currentConnectionStatus(): ConnectionStatus {
  return lastStatus
}

export function reportStatus(status: ConnectionStatus): void {
  lastStatus = status
  for (const listener of [...connectionListeners]) listener(status)
}

export function reconnectIdentity(): ReconnectIdentity {
  return identitySource()
}
