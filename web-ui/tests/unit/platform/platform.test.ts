import { afterEach, describe, expect, it, vi } from 'vitest'
import { convertFileSrc, invoke } from '@/platform/core'
import { errorText } from '@/platform/errorText'
import { listen } from '@/platform/event'
import { getCurrentWindow } from '@/platform/window'
import { attachMedia, releaseMedia } from '@/platform/media'
import { installBridge, removeBridge } from '../fakes'

afterEach(() => {
  removeBridge()
  vi.unstubAllGlobals()
})

describe('invoke', () => {
  it('rejects with a clear text when the desktop bridge is absent', async () => {
    await expect(invoke('get_sidecar_port')).rejects.toBe('desktop bridge not available: cannot call get_sidecar_port')
  })

  it('posts {cmd, args} and rejects with the shell\'s error text itself', async () => {
    const post = installBridge({
      fetch_url: ({ url }) => ({ version: '0.2.0', url }),
      get_sidecar_port: () => {
        throw new Error('sidecar port not ready yet')
      },
    })
    await expect(invoke('fetch_url', { url: 'https://h/x.json' })).resolves.toEqual({ version: '0.2.0', url: 'https://h/x.json' })
    expect(post).toHaveBeenCalledWith({ cmd: 'fetch_url', args: { url: 'https://h/x.json' } })
    await expect(invoke('get_sidecar_port')).rejects.toBe('sidecar port not ready yet')
  })

  it('window operations are the framework commands of window "main"', async () => {
    const post = installBridge({ 'window.set_title': () => null, 'window.set_fullscreen': () => null, 'window.close': () => null })
    const win = getCurrentWindow()
    await win.setTitle('Veltrafab')
    await win.setFullscreen(true)
    await win.close()
    expect(post.mock.calls.map((c) => c[0])).toEqual([
      { cmd: 'window.set_title', args: { title: 'Veltrafab' } },
      { cmd: 'window.set_fullscreen', args: { fullscreen: true } },
      { cmd: 'window.close', args: {} },
    ])
  })
})

describe('events', () => {
  it('the page defines the receiver; listen subscribes until unlistened', async () => {
    const got: unknown[] = []
    const unlisten = await listen('sidecar-port', (p) => got.push(p))
    window.__veltraEvent!('sidecar-port', 4100)
    window.__veltraEvent!('other', 1)
    unlisten()
    window.__veltraEvent!('sidecar-port', 4200)
    expect(got).toEqual([4100])
  })
})

describe('convertFileSrc', () => {
  it('percent-encodes the whole absolute path under asset://localhost/', () => {
    expect(convertFileSrc('/opt/游戏/a b#1.mp4')).toBe('asset://localhost/%2Fopt%2F%E6%B8%B8%E6%88%8F%2Fa%20b%231.mp4')
  })
})

describe('attachMedia', () => {
  it('plays from an object URL of the fetched bytes and revokes it on release or replacement', async () => {
    const fetchMock = vi.fn(async (url: string) => new Response(new Blob([url]), { status: 200 }))
    vi.stubGlobal('fetch', fetchMock)
    let n = 0
    const created: string[] = []
    const revoked: string[] = []
    vi.stubGlobal('URL', Object.assign(globalThis.URL, {
      createObjectURL: () => {
        const u = `blob:veltra/${++n}`
        created.push(u)
        return u
      },
      revokeObjectURL: (u: string) => revoked.push(u),
    }))
    const video = document.createElement('video')
    vi.spyOn(video, 'load').mockImplementation(() => {})

    await attachMedia(video, 'asset://localhost/a.mp4')
    expect(video.getAttribute('src')).toBe('blob:veltra/1')
    await attachMedia(video, 'asset://localhost/b.mp4')
    expect(revoked).toEqual(['blob:veltra/1'])
    releaseMedia(video)
    expect(revoked).toEqual(['blob:veltra/1', 'blob:veltra/2'])
    expect(video.hasAttribute('src')).toBe(false)

    // A release while the fetch is under way leaves the element empty.
    const pending = attachMedia(video, 'asset://localhost/c.mp4')
    releaseMedia(video)
    await pending
    expect(video.hasAttribute('src')).toBe(false)
    expect(created).toHaveLength(2)
  })

  it('rejects when the file cannot be fetched', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('', { status: 404 })))
    await expect(attachMedia(document.createElement('audio'), 'asset://localhost/missing.mp3')).rejects.toThrow('404')
  })
})

describe('errorText', () => {
  const circular: Record<string, unknown> = {}
  circular.self = circular
  it.each([
    ['the desktop program\'s text', 'port not ready', 'port not ready'],
    ['an Error', new Error('timed out'), 'timed out'],
    ['an Error without a message', new TypeError(''), 'TypeError'],
    ['a record', { code: 3 }, '{"code":3}'],
    ['nothing', undefined, 'undefined'],
    ['a record that cannot be JSON', circular, '[object Object]'],
  ])('gives %s as text', (_what, reason, text) => {
    expect(errorText(reason)).toBe(text)
  })
})
