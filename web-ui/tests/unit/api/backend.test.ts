import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { getWsUrl, isDesktopApp, resetBackendForTests, waitForServerPort } from '@/api/backend'
import { installBridge, removeBridge } from '../fakes'

function emit(name: string, payload: unknown) {
  window.__veltraEvent!(name, payload)
}

const notReady = () => {
  throw new Error('sidecar port not ready yet')
}

beforeEach(() => {
  resetBackendForTests()
  vi.useFakeTimers()
})

afterEach(() => {
  vi.useRealTimers()
  removeBridge()
})

describe('waitForServerPort', () => {
  it('takes the port from the command and answers later waits from the cache', async () => {
    const post = installBridge({ get_sidecar_port: () => 5123 })
    await expect(waitForServerPort()).resolves.toBe(5123)
    await expect(waitForServerPort()).resolves.toBe(5123)
    expect(post).toHaveBeenCalledTimes(1)
    expect(post).toHaveBeenCalledWith({ cmd: 'get_sidecar_port', args: {} })
    expect(getWsUrl()).toBe('ws://localhost:5123/ws')
  })

  it('waits for the "sidecar-port" event when the command is refused', async () => {
    installBridge({ get_sidecar_port: notReady })
    const wait = waitForServerPort(15_000)
    await vi.advanceTimersByTimeAsync(10_000)
    emit('sidecar-port', 6200)
    await expect(wait).resolves.toBe(6200)
  })

  it('times out with its text; a port reported afterwards serves the next wait from the cache', async () => {
    const post = installBridge({ get_sidecar_port: notReady })
    const wait = waitForServerPort(15_000)
    const settled = expect(wait).rejects.toThrow('等待 sidecar 端口超时')
    await vi.advanceTimersByTimeAsync(15_000)
    await settled
    expect(getWsUrl()).toBe('wss://veltrafab.example.com/ws')

    emit('sidecar-port', 7001)
    await expect(waitForServerPort()).resolves.toBe(7001)
    expect(post).toHaveBeenCalledTimes(1)
  })

  it('a later port event replaces the cached port', async () => {
    installBridge({ get_sidecar_port: notReady })
    const wait = waitForServerPort()
    await vi.advanceTimersByTimeAsync(0) // the command's refusal arrives
    emit('sidecar-port', 8001)
    await wait
    emit('sidecar-port', 8002)
    await expect(waitForServerPort()).resolves.toBe(8002)
  })

  it('without the desktop bridge it waits, times out, and isDesktopApp is false', async () => {
    expect(isDesktopApp()).toBe(false)
    const wait = waitForServerPort(1_000)
    const settled = expect(wait).rejects.toThrow('等待 sidecar 端口超时')
    await vi.advanceTimersByTimeAsync(1_000)
    await settled
    installBridge({})
    expect(isDesktopApp()).toBe(true)
  })
})
