import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { defineComponent, h } from 'vue'
import { mount } from '@vue/test-utils'
import { GameSocket, MsgId, getGameSocket, resetGameSocketForTests, useGameSocket } from '@/api/websocket'
import { resetBackendForTests, waitForServerPort } from '@/api/backend'
import { useGameStore } from '@/stores/game'
import { useUserStore } from '@/stores/user'
import { FakeWebSocket, installBridge, removeBridge } from '../fakes'

const URL = 'ws://localhost:4100/ws'

async function openSocket(socket: GameSocket): Promise<FakeWebSocket> {
  const done = socket.connect()
  const ws = FakeWebSocket.last()
  ws.open()
  await done
  return ws
}

function logIn() {
  useUserStore().setLogin({ playerId: 'p1', username: 'ann', token: 't1' })
}

beforeEach(() => {
  localStorage.clear()
  setActivePinia(createPinia())
  FakeWebSocket.install()
  vi.useFakeTimers()
  vi.spyOn(console, 'log').mockImplementation(() => {})
})

afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

describe('GameSocket sending', () => {
  it('numbers messages from 1 in the envelope and keeps counting across a reconnect', async () => {
    vi.setSystemTime(1_700_000_000_000)
    const socket = new GameSocket(URL)
    const first = await openSocket(socket)
    socket.send(MsgId.LOGIN_REQUEST, { username: 'ann', password: 'x' })
    socket.send(MsgId.REQUEST_FULL_SYNC, {})
    expect(first.sent[0]).toBe(
      '{"msgId":1001,"seq":1,"timestamp":1700000000000,"payload":{"username":"ann","password":"x"}}',
    )
    first.serverClose()

    const second = await openSocket(socket)
    socket.send(MsgId.GET_SETTINGS_REQUEST, {})
    expect(second.packets().map((p) => [p.msgId, p.seq])).toEqual([[8001, 3]])
  })

  it('drops a message sent while connecting, with a warning, and sends nothing once open', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const socket = new GameSocket(URL)
    socket.send(MsgId.LIST_SAVES_REQUEST, {}) // no socket at all
    const done = socket.connect()
    socket.send(MsgId.LIST_SAVES_REQUEST, {}) // socket still connecting
    const ws = FakeWebSocket.last()
    ws.open()
    await done
    expect(warn.mock.calls).toEqual([['WebSocket not connected'], ['WebSocket not connected']])
    expect(ws.sent).toEqual([])
    expect(socket.seqCounter).toBe(0)
  })

  it('connect on an open socket resolves at once and opens no second socket', async () => {
    const socket = new GameSocket(URL)
    await openSocket(socket)
    await socket.connect()
    expect(FakeWebSocket.instances).toHaveLength(1)
  })

  it('a connect while the first is still connecting replaces that socket; the old one\'s close is ignored', async () => {
    const socket = new GameSocket(URL)
    void socket.connect().catch(() => {})
    const stale = FakeWebSocket.last()
    const done = socket.connect()
    const fresh = FakeWebSocket.last()
    expect(stale).not.toBe(fresh)
    fresh.open()
    await done
    await vi.advanceTimersByTimeAsync(0) // the stale close event arrives
    expect(useGameStore().connectionStatus).toBe('connected')
    expect(socket.ws).toBe(fresh as unknown as WebSocket)
  })
})

describe('GameSocket connection state', () => {
  it('goes connecting, connected, disconnected; a failed open rejects connect', async () => {
    const game = useGameStore()
    const socket = new GameSocket(URL)
    const done = socket.connect()
    expect(game.connectionStatus).toBe('connecting')
    FakeWebSocket.last().open()
    await done
    expect(game.connectionStatus).toBe('connected')
    FakeWebSocket.last().serverClose()
    expect(game.connectionStatus).toBe('disconnected')

    vi.spyOn(console, 'error').mockImplementation(() => {})
    const failing = socket.connect()
    FakeWebSocket.last().fail()
    await expect(failing).rejects.toBeDefined()
    expect(game.connectionStatus).toBe('disconnected')
  })

  it('an address the browser refuses rejects connect and leaves the state disconnected', async () => {
    vi.stubGlobal('WebSocket', Object.assign(function () {
      throw new SyntaxError('invalid URL')
    }, { OPEN: 1 }))
    await expect(new GameSocket('not a url').connect()).rejects.toThrow('invalid URL')
    expect(useGameStore().connectionStatus).toBe('disconnected')
  })
})

describe('GameSocket dispatch', () => {
  it('calls subscribers in subscription order; a throwing one stops only that message', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const socket = new GameSocket(URL)
    const ws = await openSocket(socket)
    const calls: string[] = []
    const first = (p: unknown) => calls.push(`a:${JSON.stringify(p)}`)
    let throwOnce = true
    const second = () => {
      calls.push('b')
      if (throwOnce) {
        throwOnce = false
        throw new Error('boom')
      }
    }
    const third = () => calls.push('c')
    socket.on(MsgId.INVENTORY_UPDATE, first)
    socket.on(MsgId.INVENTORY_UPDATE, second)
    socket.on(MsgId.INVENTORY_UPDATE, third)
    socket.on(MsgId.INVENTORY_UPDATE, first) // held once

    ws.receive({ msgId: 4004, seq: 0, timestamp: 1, payload: { n: 1 } })
    ws.receive({ msgId: 4004, seq: 0, timestamp: 2, payload: { n: 2 } })
    ws.receive({ msgId: 4003, seq: 0, timestamp: 3, payload: {} }) // nobody listens
    ws.receive('not json')
    socket.off(MsgId.INVENTORY_UPDATE, first)
    ws.receive({ msgId: 4004, payload: { n: 3 } })

    expect(calls).toEqual(['a:{"n":1}', 'b', 'a:{"n":2}', 'b', 'c', 'b', 'c'])
    expect(error.mock.calls.map((c) => c[0])).toEqual(['Failed to parse message:', 'Failed to parse message:'])
    expect(useGameStore().connectionStatus).toBe('connected')
  })

  it('useGameSocket subscriptions end with their component', async () => {
    resetGameSocketForTests()
    const socket = getGameSocket()
    const ws = await openSocket(socket)
    const got: string[] = []
    const listener = (name: string) =>
      defineComponent({
        setup() {
          useGameSocket().onMessage(MsgId.TECH_UNLOCK_NOTIFY, (p) => got.push(`${name}:${p.techId}`))
          return () => h('div')
        },
      })
    const a = mount(listener('A'))
    mount(listener('B'))
    ws.receive({ msgId: 4006, payload: { techId: 't1' } })
    a.unmount()
    ws.receive({ msgId: 4006, payload: { techId: 't2' } })
    expect(got).toEqual(['A:t1', 'B:t1', 'B:t2'])
  })
})

describe('GameSocket heartbeat and reconnect', () => {
  it('sends a heartbeat every 30 s while open and none after the close', async () => {
    const socket = new GameSocket(URL)
    const ws = await openSocket(socket)
    await vi.advanceTimersByTimeAsync(29_999)
    expect(ws.sent).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(1)
    await vi.advanceTimersByTimeAsync(30_000)
    const beats = ws.packets()
    expect(beats.map((p) => p.msgId)).toEqual([1003, 1003])
    expect(beats[1]!.payload).toEqual({ clientTime: Date.now() })
    ws.serverClose()
    await vi.advanceTimersByTimeAsync(90_000)
    expect(ws.sent).toHaveLength(2)
  })

  it('reconnects about every 3 s while logged in, then sends the stored identity', async () => {
    logIn()
    const socket = new GameSocket(URL)
    const ws = await openSocket(socket)
    ws.serverClose()
    await vi.advanceTimersByTimeAsync(2_999)
    expect(FakeWebSocket.instances).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(FakeWebSocket.instances).toHaveLength(2)

    FakeWebSocket.last().fail() // silent failure; its close schedules the next try
    await vi.advanceTimersByTimeAsync(3_000)
    expect(FakeWebSocket.instances).toHaveLength(3)

    useUserStore().setLogin({ playerId: 'p2', username: 'bob', token: 't2' })
    FakeWebSocket.last().open()
    await vi.advanceTimersByTimeAsync(0)
    expect(FakeWebSocket.last().packets().map((p) => [p.msgId, p.payload])).toEqual([
      [1005, { playerId: 'p2', token: 't2' }],
    ])
  })

  it('does not reconnect when logged out, and disconnect cancels a pending attempt', async () => {
    const socket = new GameSocket(URL)
    ;(await openSocket(socket)).serverClose()
    await vi.advanceTimersByTimeAsync(10_000)
    expect(FakeWebSocket.instances).toHaveLength(1)

    logIn()
    ;(await openSocket(socket)).serverClose()
    expect(socket.reconnectTimer).not.toBeNull()
    socket.disconnect()
    await vi.advanceTimersByTimeAsync(10_000)
    expect(FakeWebSocket.instances).toHaveLength(2)

    // A game that ends: disconnect, then log out, so the close schedules nothing.
    await openSocket(socket)
    socket.disconnect()
    useUserStore().logout()
    await vi.advanceTimersByTimeAsync(10_000)
    expect(FakeWebSocket.instances).toHaveLength(3)
    expect(useGameStore().connectionStatus).toBe('disconnected')
  })
})

describe('getGameSocket', () => {
  afterEach(() => {
    removeBridge()
    resetBackendForTests()
    resetGameSocketForTests()
  })

  it('takes the remote address when no port is known, and keeps it once the port is known', async () => {
    resetGameSocketForTests()
    resetBackendForTests()
    expect(getGameSocket().url).toBe('wss://veltrafab.example.com/ws')
    installBridge({ get_sidecar_port: () => 4321 })
    await waitForServerPort()
    expect(getGameSocket().url).toBe('wss://veltrafab.example.com/ws')
  })

  it('takes the loopback address when the port is known first', async () => {
    resetGameSocketForTests()
    installBridge({ get_sidecar_port: () => 4321 })
    await waitForServerPort()
    expect(getGameSocket().url).toBe('ws://localhost:4321/ws')
  })

  it('reaches the port learnt after its first use when it connects', async () => {
    resetGameSocketForTests()
    resetBackendForTests()
    const socket = getGameSocket()
    installBridge({ get_sidecar_port: () => 4321 })
    await waitForServerPort()
    void socket.connect()
    expect(FakeWebSocket.last().url).toBe('ws://localhost:4321/ws')
    expect(socket.url).toBe('ws://localhost:4321/ws')
  })
})
