import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useLoadingStore } from '@/stores/loading'
import { LoadingPipeline, type LoadingEnv } from '@/views/loading/LoadingPipeline'

type Status = [text: string, percent: number]

function env(over: Partial<LoadingEnv> = {}): Partial<LoadingEnv> {
  return {
    setTitle: vi.fn(async () => {}),
    waitForServerPort: vi.fn(async () => 4100),
    initResourcePaths: vi.fn(async () => {}),
    loadImage: vi.fn(async () => {}),
    isOnline: () => true,
    ...over,
  }
}

// Every status the screen shows: the state after each store action.
function record(store: ReturnType<typeof useLoadingStore>): Status[] {
  const seen: Status[] = []
  store.$onAction(({ after }) => after(() => seen.push([store.statusText, store.progress])))
  return seen
}

async function run(pipeline: LoadingPipeline, start = () => pipeline.startLoading()) {
  const done = start()
  const outcome = done.then(() => 'ok', (e: unknown) => e)
  await vi.runAllTimersAsync()
  return outcome
}

beforeEach(() => {
  localStorage.clear()
  setActivePinia(createPinia())
  vi.useFakeTimers()
  vi.spyOn(console, 'log').mockImplementation(() => {})
})
afterEach(() => vi.useRealTimers())

describe('LoadingPipeline', () => {
  it('runs the nine steps in order, never goes backwards, and ends complete', async () => {
    const store = useLoadingStore()
    const seen = record(store)
    const e = env()
    const pipeline = new LoadingPipeline(store, e)
    expect(pipeline.steps.map((s) => s.id)).toEqual([
      'boot', 'storage', 'settings', 'platform', 'savegames', 'resources', 'network', 'mods', 'finish',
    ])
    expect(await run(pipeline)).toBe('ok')

    const percents = seen.map(([, p]) => p)
    expect(percents).toEqual([...percents].sort((a, b) => a - b))
    const resources = seen.filter(([t]) => t.startsWith('正在加载资源...'))
    expect(resources.map(([t, p]) => [t, Math.round(p)])).toEqual([
      ['正在加载资源...', 45],
      ['正在加载资源... (10%)', 48],
      ['正在加载资源... (30%)', 54],
      ['正在加载资源... (33%)', 55],
      ['正在加载资源... (67%)', 65],
      ['正在加载资源... (100%)', 75],
    ])
    expect(e.setTitle).toHaveBeenCalledWith('Veltrafab')
    expect(e.loadImage).toHaveBeenCalledTimes(3)
    expect([store.progress, store.statusText, store.isComplete, store.error]).toEqual([100, '准备就绪', true, null])
  })

  it('a port that never comes fails the platform step with its text; retry reruns from the first step', async () => {
    const store = useLoadingStore()
    const e = env({ waitForServerPort: vi.fn(async () => Promise.reject(new Error('等待 sidecar 端口超时'))) })
    const pipeline = new LoadingPipeline(store, e)
    const outcome = await run(pipeline)
    expect(outcome).toBeInstanceOf(Error)
    expect(store.error).toEqual({ message: '正在初始化平台...失败: 游戏后端启动失败，请重试' })
    expect(store.progress).toBe(25)
    expect(e.initResourcePaths).not.toHaveBeenCalled()

    vi.mocked(e.waitForServerPort!).mockResolvedValue(4100)
    const seen = record(store)
    expect(await run(pipeline, () => pipeline.retry())).toBe('ok')
    expect(seen.slice(0, 3)).toEqual([
      ['正在初始化平台...', 25], // clearError
      ['', 0], // reset
      ['正在启动...', 0],
    ])
    expect([store.isComplete, store.error]).toEqual([true, null])
  })

  it.each([
    ['throws', () => ({ setItem: () => { throw new DOMException('denied') }, getItem: () => null, removeItem: () => {} })],
    ['reads back something else', () => ({ setItem: () => {}, getItem: () => '0', removeItem: () => {} })],
  ])('fails the storage step when storage %s', async (_name, storage) => {
    const store = useLoadingStore()
    await run(new LoadingPipeline(store, env({ storage: storage as unknown as () => Storage })))
    expect(store.error?.message).toBe('正在检测本地存储...失败: 无法访问本地存储。请确保未使用无痕模式，并允许第三方 Cookie。')
  })

  it('only warns for unreadable settings and save index, a missing image and an offline web view', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    localStorage.setItem('veltra_settings', '{not json')
    localStorage.setItem('veltra_save_index', '[{"id":1}')
    const store = useLoadingStore()
    const e = env({
      loadImage: vi.fn(async (src: string) => (src === '/icons/arrow.png' ? Promise.reject(new Error('404')) : undefined)),
      isOnline: () => false,
      setTitle: vi.fn(async () => Promise.reject('not allowed')),
    })
    expect(await run(new LoadingPipeline(store, e))).toBe('ok')
    expect(warn.mock.calls.map((c) => c.join(' '))).toEqual([
      '用户设置解析失败，使用默认设置',
      'set window title failed: not allowed',
      '存档索引读取失败',
      '资源加载失败: /icons/arrow.png',
      '当前处于离线状态',
    ])
    expect(store.isComplete).toBe(true)
  })

  it('logs the number of saves, and none when the index is not a list', async () => {
    const log = vi.mocked(console.log)
    localStorage.setItem('veltra_save_index', '[1,2,3]')
    await run(new LoadingPipeline(useLoadingStore(), env()))
    localStorage.setItem('veltra_save_index', '{"a":1}')
    await run(new LoadingPipeline(useLoadingStore(), env()))
    localStorage.removeItem('veltra_save_index')
    localStorage.setItem('token', 't')
    await run(new LoadingPipeline(useLoadingStore(), env()))
    const lines = log.mock.calls.map((c) => c.join(' '))
    expect(lines.filter((l) => l.includes('存档'))).toEqual(['发现 3 个存档', '发现 0 个存档', '未发现存档'])
    expect(lines).toContain('检测到已存储的认证令牌')
    expect(lines).toContain('Sidecar 端口就绪: 4100')
  })
})
