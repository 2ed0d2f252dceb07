// The settings and mods screens against the real server's stored settings and mods list.
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { startHarness, type Harness } from './harness'
import { MSG, openMenu, panelTitled, poll, press, rewriteMessages, type MenuPage } from './menuHelpers'

let h: Harness
beforeAll(async () => {
  h = await startHarness()
})
afterAll(async () => h?.close())

async function openSettings(app: MenuPage): Promise<void> {
  await press(app.page, '设置')
  await panelTitled(app.page, '设置').waitFor()
  await app.page.getByText('加载设置...').waitFor({ state: 'detached' })
}

const tab = (app: MenuPage, name: string) => app.page.getByRole('tab', { name }).click()
const value = (app: MenuPage, key: string) => app.page.getByTestId(`value-${key}`).textContent()
const videoVolume = (app: MenuPage) => app.page.locator('video.menu-video').evaluate((v: HTMLVideoElement) => v.volume)
const fullscreenCalls = (app: MenuPage) =>
  app.calls.filter((c) => c.cmd === 'window.set_fullscreen').map((c) => c.args.fullscreen)

describe('settings', () => {
  let app: MenuPage
  beforeAll(async () => {
    app = await openMenu(h)
  })
  afterAll(async () => app?.close())

  it('shows the server\'s values and applies them', async () => {
    await openSettings(app)
    expect(await app.page.getByTestId('setting-fullscreen').isChecked()).toBe(false)
    await tab(app, '音量')
    expect([await value(app, 'masterVolume'), await value(app, 'musicVolume'), await value(app, 'sfxVolume')]).toEqual([
      '80',
      '70',
      '80',
    ])
    await tab(app, '其他')
    expect(await value(app, 'autosaveInterval')).toBe('1 分钟')
    await poll(() => fullscreenCalls(app)).toEqual([false])
    expect(await videoVolume(app)).toBeCloseTo(0.56)
    await app.screenshot('menu-settings')
  })

  it('saves, shows the values as stored, and applies full screen and the video volume', async () => {
    await tab(app, '其他')
    const interval = app.page.getByTestId('setting-autosaveInterval')
    await interval.focus()
    await interval.press('Home')
    expect(await value(app, 'autosaveInterval')).toBe('从不')

    await tab(app, '音量')
    const music = app.page.getByTestId('setting-musicVolume')
    await music.focus()
    await music.press('End')
    await music.press('ArrowRight') // past the end stays at 100
    expect(await value(app, 'musicVolume')).toBe('100')

    await tab(app, '图像')
    await app.page.getByTestId('setting-fullscreen').check()
    await app.page.getByText('开', { exact: true }).waitFor()

    await press(app.page, '保存')
    await app.page.getByRole('button', { name: '保存', exact: true }).waitFor()
    expect(app.sent(MSG.UPDATE_SETTINGS_REQUEST).at(-1)!.payload).toEqual({
      fullscreen: true,
      masterVolume: 80,
      musicVolume: 100,
      sfxVolume: 80,
      showMinimap: true,
      autosaveInterval: 0,
    })
    await poll(() => fullscreenCalls(app).at(-1)).toBe(true)
    expect(await videoVolume(app)).toBeCloseTo(0.8)

    // A new visit of the screen asks the server again.
    await press(app.page, '返回')
    await openSettings(app)
    expect(await app.page.getByTestId('setting-fullscreen').isChecked()).toBe(true)
    await tab(app, '其他')
    expect(await value(app, 'autosaveInterval')).toBe('从不')
    await app.screenshot('menu-settings-other')
    await press(app.page, '返回')
  })

  it('shows what the server clamped after saving', async () => {
    const clamped = await openMenu(h, {
      prepare: (a) =>
        rewriteMessages(a, {
          toServer: (p) => {
            if (p.msgId === MSG.UPDATE_SETTINGS_REQUEST) Object.assign(p.payload, { masterVolume: 150, autosaveInterval: -5 })
            return p
          },
        }),
    })
    await openSettings(clamped)
    await tab(clamped, '音量')
    const master = clamped.page.getByTestId('setting-masterVolume')
    await master.focus()
    await master.press('Home')
    expect(await value(clamped, 'masterVolume')).toBe('0')
    await press(clamped.page, '保存')
    await poll(() => value(clamped, 'masterVolume')).toBe('100')
    await tab(clamped, '其他')
    expect(await value(clamped, 'autosaveInterval')).toBe('从不')
    await clamped.close()
  })
})

describe('mods', () => {
  let app: MenuPage
  beforeAll(async () => {
    app = await openMenu(h)
    await press(app.page, '模组')
    await panelTitled(app.page, '模组设置').waitFor()
    await app.page.getByTestId('mod-row').first().waitFor()
  })
  afterAll(async () => app?.close())

  const row = (name: string) => app.page.getByTestId('mod-row').filter({ hasText: name })

  it('lists official content and mods, with the required entry locked', async () => {
    const list = app.page.getByTestId('mod-list')
    expect((await list.innerText()).split('\n').map((l) => l.trim()).filter(Boolean)).toEqual([
      '名称',
      '版本',
      '官方内容',
      '基础游戏 必需',
      '1.0.0',
      '沙盒模式',
      '1.0.0',
      '荒原求生',
      '1.0.0',
      '扩展模组',
      '精密电子扩展',
      '1.0.0',
    ])
    const base = row('基础游戏')
    expect(await base.getByTestId('mod-enabled').isDisabled()).toBe(true)
    await base.getByTestId('mod-enabled').click({ force: true })
    expect(await base.getByTestId('mod-enabled').isChecked()).toBe(true)
    expect(app.sent(MSG.SET_MOD_ENABLED_REQUEST)).toHaveLength(0)
    const status = app.page.getByTestId('mod-status')
    expect(await status.textContent()).toBe('已启用(必需)')
    await app.screenshot('menu-mods')
  })

  it('switches a scenario off by request, and the new-game list drops it on the next visit', async () => {
    const box = row('沙盒模式').getByTestId('mod-enabled')
    await box.click()
    await poll(() => box.isChecked()).toBe(false)
    expect(app.sent(MSG.SET_MOD_ENABLED_REQUEST).map((m) => m.payload)).toEqual([{ id: 'sandbox', enabled: false }])
    // The box does not select its row.
    expect(await app.page.locator('[data-testid=mod-row].is-selected').textContent()).toContain('基础游戏')
    await row('沙盒模式').click()
    await poll(() => app.page.getByTestId('mod-status').textContent()).toBe('已禁用')

    await press(app.page, '返回')
    await press(app.page, '单人游戏')
    await press(app.page, '创建游戏')
    const first = app.page.getByTestId('scenario-row').first()
    await first.waitFor()
    expect(await app.page.getByTestId('scenario-row').allTextContents()).toEqual(['荒原求生', '精密电子扩展'].map((n) => expect.stringContaining(n)))
    expect(await first.getAttribute('class')).toContain('is-selected')
  })
})
