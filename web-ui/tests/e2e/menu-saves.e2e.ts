// Main menu "continue" and the load-game screen against the real server's save slots.
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { startHarness, type Harness } from './harness'
import { dropLeftGameAutosave, editSlotIndex, makeSaves, MSG, openMenu, panelTitled, poll, press, revisitMenu, type MenuPage } from './menuHelpers'

let h: Harness
let app: MenuPage
beforeAll(async () => {
  h = await startHarness()
  app = await openMenu(h)
})
afterAll(async () => h?.close())

const continueButton = () => app.page.getByRole('button', { name: '继续游戏', exact: true })
const rows = () => app.page.getByTestId('save-row')

async function openLoadGame(): Promise<void> {
  await press(app.page, '单人游戏')
  await press(app.page, '载入存档')
  await panelTitled(app.page, '载入存档').waitFor()
  await app.page.getByText('正在加载存档列表...').waitFor({ state: 'detached' })
}

describe('menu and save slots', () => {
  it('offers no continue without saves, and says so on the load screen', async () => {
    await poll(() => app.received(MSG.LIST_SAVES_RESPONSE).length).toBe(1)
    expect(app.received(MSG.LIST_SAVES_RESPONSE)[0]).toEqual({ code: 0, saves: [] })
    expect(await continueButton().count()).toBe(0)
    await openLoadGame()
    await app.page.getByTestId('save-list').getByText('暂无存档').waitFor()
    await app.page.getByText('选择左侧存档查看详情').waitFor()
    await press(app.page, '返回')
    await press(app.page, '返回')
  })

  it('continues the save with the largest updatedAt on the next visit', async () => {
    await makeSaves(h, app, [
      { id: 'slot_a', name: '第一座工厂' },
      { id: 'slot_b', name: '第二座工厂' },
      { id: 'slot_c', name: '第三座工厂' },
    ])
    await dropLeftGameAutosave(h)
    // b is the newest by its time, though the server wrote c last.
    await editSlotIndex(h, (slots) => {
      const b = slots.find((s) => s.id === 'slot_b')!
      b.updatedAt = Math.max(...slots.map((s) => s.updatedAt)) + 60_000
    })
    await revisitMenu(app)
    await continueButton().waitFor()
    await app.screenshot('menu-main-continue')
    await continueButton().click()
    await app.page.waitForURL('**/game', { timeout: 10_000 })
    const login = app.sent(MSG.LOGIN_REQUEST).at(-1)!
    expect(login.payload).toEqual({ username: 'Player', password: '', saveId: 'slot_b' })
    expect(await app.page.evaluate(() => localStorage.getItem('username'))).toBe('Player')
    await revisitMenu(app)
  })

  it('lists the saves newest first with their time texts', async () => {
    await editSlotIndex(h, (slots) => {
      for (const s of slots) {
        if (s.id === 'slot_a') s.playTime = 3725
        if (s.id === 'slot_c') s.playTime = 59
      }
    })
    await openLoadGame()
    await poll(() => rows().allTextContents().then((t) => t.map((r) => r.slice(0, 5)))).toEqual([
      '第二座工厂',
      '第三座工厂',
      '第一座工厂',
    ])
    await rows().filter({ hasText: '第一座工厂' }).click()
    const detail = app.page.getByTestId('save-detail')
    await detail.getByText('第一座工厂').waitFor()
    expect(await app.page.getByTestId('save-playtime').textContent()).toBe('1 小时 2 分钟')
    expect(await app.page.getByTestId('save-version').textContent()).toBe('1')
    const [updated, created] = await Promise.all([
      app.page.getByTestId('save-updated').textContent(),
      app.page.getByTestId('save-created').textContent(),
    ])
    expect(updated).toMatch(/^\d{4}\/\d{1,2}\/\d{1,2} \d{1,2}:\d{2}:\d{2}$/)
    expect(created).toMatch(/^\d{4}\/\d{1,2}\/\d{1,2} \d{1,2}:\d{2}:\d{2}$/)
    await app.screenshot('menu-load-game')

    await rows().filter({ hasText: '第三座工厂' }).click()
    await poll(() => app.page.getByTestId('save-playtime').textContent()).toBe('0 分钟')
  })

  it('deletes the selected save without asking and reloads the list', async () => {
    const listsBefore = app.sent(MSG.LIST_SAVES_REQUEST).length
    await press(app.page, '删除')
    await app.page.getByText('请选择存档').waitFor()
    await poll(() => rows().count()).toBe(2)
    expect(await rows().filter({ hasText: '第三座工厂' }).count()).toBe(0)
    expect(app.sent(MSG.DELETE_SAVE_REQUEST).map((m) => m.payload)).toEqual([{ saveId: 'slot_c' }])
    expect(app.sent(MSG.LIST_SAVES_REQUEST).length).toBe(listsBefore + 1)
  })

  it('loads the selected save into the game screen', async () => {
    const load = app.page.getByRole('button', { name: '载入', exact: true })
    expect(await load.isDisabled()).toBe(true)
    await rows().filter({ hasText: '第一座工厂' }).click()
    await load.click()
    await app.page.waitForURL('**/game', { timeout: 10_000 })
    expect(app.sent(MSG.LOGIN_REQUEST).at(-1)!.payload).toEqual({ username: 'Player', password: '', saveId: 'slot_a' })
  })
})
