import { vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { getGameSocket, resetGameSocketForTests } from '@/api/websocket'
import { FakeWebSocket } from '../fakes'

// A fresh page with its game socket open on a fake connection.
export async function connectedSocket(): Promise<FakeWebSocket> {
  // The previous page's socket closes first: its close runs an action of the
  // previous stores, which makes their store set the active one again.
  resetGameSocketForTests()
  await Promise.resolve()
  setActivePinia(createPinia())
  FakeWebSocket.install()
  vi.spyOn(console, 'log').mockImplementation(() => {})
  const connecting = getGameSocket().connect()
  const ws = FakeWebSocket.last()
  ws.open()
  await connecting
  return ws
}

export const receive = (ws: FakeWebSocket, msgId: number, payload: object) => ws.receive({ msgId, seq: 0, timestamp: 0, payload })
export const sentPayloads = (ws: FakeWebSocket, msgId: number) => ws.packets().filter((p) => p.msgId === msgId).map((p) => p.payload)
