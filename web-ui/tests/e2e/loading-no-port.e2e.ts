import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { startHarness, type Harness } from './harness'
import { loadingTrace, traceLoading } from './loadingTrace'

let h: Harness
beforeAll(async () => {
  h = await startHarness()
})
afterAll(async () => h?.close())

describe('start without a port', () => {
  it('fails the platform step after 15 s, and "重试" succeeds once the port is given', async () => {
    const app = await h.newPage({ port: 'never' })
    await traceLoading(app.page)
    await app.open('/')
    const failure = app.page.getByText('正在初始化平台...失败: 游戏后端启动失败，请重试', { exact: true })
    await failure.waitFor({ timeout: 25_000 })
    await app.page.getByText('加载失败', { exact: true }).waitFor()
    await app.screenshot('loading-failed')
    expect(app.page.url()).toMatch(/\/loading$/)

    await app.givePort()
    await app.page.getByRole('button', { name: '重试' }).click()
    await app.page.waitForURL('**/menu', { timeout: 15_000 })
    expect(await failure.count()).toBe(0)

    const statuses = (await loadingTrace(app.page)).map((s) => s.status)
    const retried = statuses.lastIndexOf('正在启动...')
    expect(retried).toBeGreaterThan(statuses.indexOf('正在初始化平台...'))
    expect(statuses.slice(retried)).toContain('正在初始化平台...')
    expect(statuses.at(-1)).toBe('准备就绪')
  })
})
