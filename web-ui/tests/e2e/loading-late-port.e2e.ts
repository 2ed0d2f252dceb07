import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { startHarness, type Harness } from './harness'
import { loadingTrace, traceLoading } from './loadingTrace'

let h: Harness
beforeAll(async () => {
  h = await startHarness()
})
afterAll(async () => h?.close())

describe('cold start', () => {
  it('a port reported 10 s late still reaches the menu, and the bar never goes back', async () => {
    const app = await h.newPage({ port: 'late', portDelayMs: 10_000 })
    await traceLoading(app.page)
    const started = Date.now()
    await app.open('/')
    await app.page.getByText('正在初始化平台...', { exact: true }).waitFor()
    await app.screenshot('loading')
    await app.page.waitForURL('**/menu', { timeout: 30_000 })
    expect(Date.now() - started).toBeGreaterThan(10_000)
    await app.page.locator('.loading-screen').waitFor({ state: 'detached' })

    const trace = await loadingTrace(app.page)
    const percents = trace.map((s) => s.percent)
    expect(percents).toEqual([...percents].sort((a, b) => a - b))
    expect(trace.at(-1)).toEqual({ status: '准备就绪', percent: 100 })
    expect(trace.map((s) => s.status)).toContain('正在加载资源... (100%)')

    // One refused ask, then the event; the title set to the product name alone.
    expect(app.calls.filter((c) => c.cmd === 'get_sidecar_port')).toHaveLength(1)
    expect(app.windowCommands()).toEqual([{ cmd: 'window.set_title', args: { title: 'Veltrafab' } }])
    expect(app.consoleLines).toContain(`log: Sidecar 端口就绪: ${h.server.port}`)
    expect(app.consoleLines.filter((l) => l.startsWith('warning: 资源加载失败'))).toEqual([])
  })
})
