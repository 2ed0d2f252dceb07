import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { readdir } from 'node:fs/promises'
import path from 'node:path'
import { RESOURCE_DIR, startHarness, type Harness, type ShimPage } from './harness'
import { navigateInApp } from './loadingTrace'

const LOGIN_REQUEST = 1001

let h: Harness
let app: ShimPage
beforeAll(async () => {
  h = await startHarness()
  app = await h.newPage()
  await app.open('/no/such/screen') // an unknown path starts over at "/"

  await app.page.waitForURL('**/menu', { timeout: 20_000 })
})
afterAll(async () => h?.close())

describe('the page', () => {
  it('is the one page the desktop serves: language, icon, title, no inline script', async () => {
    const page = await app.page.evaluate(() => ({
      lang: document.documentElement.lang,
      viewport: document.querySelector('meta[name=viewport]')?.getAttribute('content'),
      icon: document.querySelector('link[rel=icon]')?.getAttribute('href'),
      title: document.title,
      inlineScripts: [...document.scripts].filter((s) => !s.src).length,
      bodyScrolls: getComputedStyle(document.body).overflow,
    }))
    expect(page).toEqual({
      lang: 'zh',
      viewport: 'width=device-width, initial-scale=1.0',
      icon: '/favicon.svg',
      title: 'Veltrafab ~ 把工厂画成流程图',
      inlineScripts: 0,
      bodyScrolls: 'hidden',
    })
  })
})

describe('Login screen against the real server', () => {
  it('shows the landing page and refuses empty fields without sending', async () => {
    await navigateInApp(app.page, '/login')
    await app.page.getByRole('heading', { name: 'Veltrafab' }).waitFor()
    await app.screenshot('login')

    await app.page.getByRole('button', { name: '立即体验' }).click()
    await app.page.getByPlaceholder('请输入用户名').fill('   ')
    await app.page.getByPlaceholder('请输入密码').fill('secret')
    await app.page.getByRole('button', { name: '登录 / 注册' }).click()
    await app.page.getByText('请输入用户名和密码', { exact: true }).waitFor()
    await app.screenshot('login-form-error')
    expect(app.sent(LOGIN_REQUEST)).toHaveLength(0)
  })

  it('logs in with Enter, stores the identity and hands over to the menu', async () => {
    await app.page.getByPlaceholder('请输入用户名').fill('tester')
    await app.page.getByPlaceholder('请输入密码').press('Enter') // password still "secret"
    await app.page.waitForURL('**/menu', { timeout: 10_000 })
    await app.page.locator('.loading-screen').waitFor({ state: 'detached' })

    const sent = app.sent(LOGIN_REQUEST)
    expect(sent.map((m) => m.payload)).toEqual([{ username: 'tester', password: 'secret' }])
    expect(sent[0]!.seq).toBeGreaterThanOrEqual(1)
    const stored = await app.page.evaluate(() => [localStorage.getItem('username'), !!localStorage.getItem('token'), !!localStorage.getItem('playerId')])
    expect(stored).toEqual(['tester', true, true])
    // Logged in, the guard now turns /login away.
    await navigateInApp(app.page, '/login')
    expect(app.page.url()).toMatch(/\/menu$/)
  })

  it('a reload on /menu skips the Loading screen', async () => {
    const asks = app.calls.filter((c) => c.cmd === 'get_sidecar_port').length
    await app.page.evaluate(() => {
      sessionStorage.setItem('sawLoading', 'no')
    })
    await app.page.addInitScript(() => {
      new MutationObserver(() => {
        if (document.querySelector('.loading-screen')) sessionStorage.setItem('sawLoading', 'yes')
      }).observe(document, { subtree: true, childList: true })
    })
    await app.page.reload()
    await app.page.locator('.loading-screen').waitFor({ state: 'detached' })
    expect(app.page.url()).toMatch(/\/menu$/)
    expect(await app.page.evaluate(() => sessionStorage.getItem('sawLoading'))).toBe('no')
    expect(app.calls.filter((c) => c.cmd === 'get_sidecar_port')).toHaveLength(asks)
  })

  it('serves file assets below the resource folder only', async () => {
    const inside = path.join(RESOURCE_DIR, 'Data/Base')
    const file = (await readdir(inside, { recursive: true, withFileTypes: true })).find((d) => d.isFile())!
    const url = (p: string) => h.web.assetBase + encodeURIComponent(p)
    const statuses = await app.page.evaluate(
      async (urls) => Promise.all(urls.map(async (u) => (await fetch(u)).status)),
      [url(path.join(file.parentPath, file.name)), url('/etc/passwd'), url(RESOURCE_DIR + '/../package.json')],
    )
    expect(statuses).toEqual([200, 403, 403])
  })
})
