// Every menu screen as the player sees it, the background video, and moving a panel.
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { startHarness, type Harness } from './harness'
import { openMenu, panelTitled, poll, press, type MenuPage } from './menuHelpers'

let h: Harness
let app: MenuPage
const videoRequests: string[] = []

beforeAll(async () => {
  h = await startHarness()
  app = await openMenu(h, {
    manifest: { version: '0.1.2' },
    prepare: async (a) => {
      a.page.on('request', (r) => {
        if (r.url().includes('.mp4')) videoRequests.push(decodeURIComponent(r.url()))
      })
    },
  })
})
afterAll(async () => h?.close())

const box = async (title: string) => (await panelTitled(app.page, title).boundingBox())!

describe('menu screens', () => {
  it('fades in a background video that covers the window, and picks another when it ends', async () => {
    const video = app.page.locator('video.menu-video')
    await poll(() => video.evaluate((v: HTMLVideoElement) => v.readyState)).toBeGreaterThanOrEqual(3)
    await poll(() => video.evaluate((v) => getComputedStyle(v).opacity)).toBe('1')
    expect(await video.evaluate((v) => [getComputedStyle(v).objectFit, v.getAttribute('src')?.slice(0, 5)])).toEqual(['cover', 'blob:'])
    expect(await video.boundingBox()).toEqual({ x: 0, y: 0, width: 1280, height: 800 })
    expect(videoRequests).toHaveLength(1)
    expect(videoRequests[0]).toMatch(/\/Assets\/Videos\/[^/]+\.mp4$/)

    // Playing state of the element's current source: its object URL and whether it can play.
    const source = () => video.evaluate((v: HTMLVideoElement) => ({ src: v.src, playable: v.readyState >= 3 }))
    for (let i = 1; i <= 3; i++) {
      const before = (await source()).src
      await video.evaluate((v: HTMLVideoElement) => {
        v.currentTime = v.duration
      })
      await poll(() => videoRequests.length).toBe(i + 1)
      expect(videoRequests[i]).not.toBe(videoRequests[i - 1])
      await poll(async () => {
        const now = await source()
        return now.src !== before && now.playable
      }).toBe(true)
    }
  })

  it('shows each screen centred, and lets the player move a panel by its header', async () => {
    await app.screenshot('menu-main')
    const start = await box('主菜单')
    const header = panelTitled(app.page, '主菜单').locator('.menu-panel-header')
    const grab = { x: start.x + 40, y: start.y + 12 }
    await app.page.mouse.move(grab.x, grab.y)
    await app.page.mouse.down()
    await app.page.mouse.move(grab.x - 250, grab.y - 120, { steps: 5 })
    await app.page.mouse.move(grab.x - 300, grab.y - 150, { steps: 5 })
    await app.page.mouse.up()
    const moved = await box('主菜单')
    expect([moved.x, moved.y]).toEqual([start.x - 300, start.y - 150])
    expect(await header.evaluate((e) => getComputedStyle(e).cursor)).toBe('grab')
    // Moving the mouse afterwards leaves it where it was put.
    await app.page.mouse.move(900, 700)
    expect(await box('主菜单')).toEqual(moved)
    await app.screenshot('menu-main-moved')

    // A press on a button is a click, not a grab.
    await press(app.page, '单人游戏')
    await panelTitled(app.page, '单人游戏').waitFor()
    const single = await box('单人游戏')
    expect(single.x + single.width / 2).toBeCloseTo(640, 0)
    await app.screenshot('menu-single-player')
    await press(app.page, '返回')
    await panelTitled(app.page, '主菜单').waitFor()
    await poll(async () => (await box('主菜单')).x).toBeCloseTo(start.x, 0)
  })

  it.each([
    ['多人游戏', '房间列表', 'menu-multiplayer', ['暂无可用房间', '搜索筛选器', '未选中服务器']],
    ['关于', '关于', 'menu-about', ['0.0.1 (build 1, win64)', '鸣谢', 'EULA']],
    ['模组', '模组设置', 'menu-mods-screen', ['官方内容', '扩展模组']],
    ['设置', '设置', 'menu-settings-screen', ['全屏模式']],
  ])('%s leads to %s and back', async (button, title, shot, texts) => {
    await press(app.page, button)
    const panel = panelTitled(app.page, title)
    await panel.waitFor()
    for (const t of texts) await panel.getByText(t, { exact: true }).first().waitFor()
    await app.page.waitForFunction(() => !document.querySelector('.menu-screen-enter-active'))
    await app.screenshot(shot)
    await press(app.page, button === '关于' ? '确认' : '返回')
    await panelTitled(app.page, '主菜单').waitFor()
  })

  it('quits through the window', async () => {
    await press(app.page, '退出')
    await poll(() => app.windowCommands().map((c) => c.cmd)).toContain('window.close')
  })
})
