// A game across sessions as a player meets it: leaving to the menu keeps the
// game for 继续游戏, and a reload after a load from the in-game menu comes back
// to the loaded game. On the small play-through data, so each step is quick.
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { startHarness, type Harness } from './harness'
import { captureSocket, GamePage, Msg } from './canvasPage'
import { openMenu, panelTitled, poll, press, rewriteMessages } from './menuHelpers'
import { afterSync } from './gamePlay'

const DATA = path.join(path.dirname(fileURLToPath(import.meta.url)), 'fixtures/play-data')
const LOAD_GAME_RESPONSE = 6006
const RECONNECT_REQUEST = 1005
const RECONNECT_RESPONSE = 1006

let h: Harness
let game: GamePage
beforeAll(async () => {
  h = await startHarness({ dataDir: DATA })
})
afterAll(async () => h?.close())

const continueButton = () => game.page.getByRole('button', { name: '继续游戏', exact: true })

/** From the main menu, a new game of the play-through scenario, its first full sync drawn. */
async function newGame(): Promise<void> {
  const syncs = await game.syncCount()
  await press(game.page, '单人游戏')
  await press(game.page, '创建游戏')
  await game.page.getByTestId('scenario-row').filter({ hasText: '快速试玩' }).click()
  await press(game.page, '下一步')
  await game.page.waitForURL('**/game', { timeout: 15_000 })
  await game.waitReceived(Msg.FULL_SYNC_RESPONSE, syncs + 1)
  await game.page.locator('.lf-canvas-overlay').waitFor()
  await game.settle()
}

async function quitToMenu(): Promise<void> {
  await game.page.keyboard.press('Escape')
  await panelTitled(game.page, '游戏菜单').waitFor()
  await press(game.page, '退出')
  await game.page.waitForURL('**/menu', { timeout: 15_000 })
}

const storedLogin = () => game.page.evaluate(() => ['playerId', 'token'].map((k) => localStorage.getItem(k)))

describe('a game across sessions', () => {
  it('keeps a game left right after placing a building: 继续游戏 is offered at once and brings it back', async () => {
    const app = await openMenu(h, { viewport: { width: 1400, height: 900 }, prepare: async (a) => void (await a.page.addInitScript(captureSocket)) })
    game = new GamePage(app)
    // A fresh server has no save, so nothing to continue.
    await poll(() => app.received(6002).length).toBe(1)
    expect(await continueButton().count()).toBe(0)

    await newGame()
    await game.place('铁矿采集机', { x: 600, y: 300 })
    const placed = (await game.lastSync()).buildings.map((b) => [b.buildingDefId, b.position])
    expect(placed).toHaveLength(1)

    // Far younger than the server's 60 s autosave: only leaving can have saved it.
    await quitToMenu()
    await continueButton().waitFor({ timeout: 5_000 })
    expect(await storedLogin()).toEqual([null, null])
    await game.screenshot('sessions-menu-continue')

    const syncs = await game.syncCount()
    await continueButton().click()
    await game.page.waitForURL('**/game', { timeout: 15_000 })
    await game.waitReceived(Msg.FULL_SYNC_RESPONSE, syncs + 1)
    await game.settle()
    expect((await game.lastSync()).buildings.map((b) => [b.buildingDefId, b.position])).toEqual(placed)
    await poll(() => game.node('铁矿采集机').count()).toBe(1)
    await game.screenshot('sessions-continued')
  })

  it('after a load from the in-game menu, a reload comes back to the loaded game', async () => {
    const page = game.page
    await page.keyboard.press('Escape')
    await press(page, '保存游戏')
    await page.getByPlaceholder('输入存档名称...').fill('矿场')
    await page.getByPlaceholder('输入存档名称...').press('Enter')
    await page.locator('.igm-status', { hasText: '保存成功' }).waitFor()
    await press(page, '返回')
    await press(page, '继续游戏')

    // Another game, a new one: the loaded save then brings back another player.
    await quitToMenu()
    await newGame()
    expect(await game.node('铁矿采集机').count()).toBe(0)
    const [newPlayer, token] = await storedLogin()

    await page.keyboard.press('Escape')
    await press(page, '载入存档')
    await page.locator('.igm-load-row', { hasText: '矿场' }).click()
    await afterSync(game, () => press(page, '载入'))
    await poll(() => game.node('铁矿采集机').count()).toBe(1)
    await press(page, '继续游戏')
    const loaded = (await game.received(LOAD_GAME_RESPONSE)).at(-1)!.payload as { code: number; playerId: string }
    expect(loaded.code).toBe(0)
    expect(loaded.playerId).not.toBe(newPlayer)
    expect(await storedLogin()).toEqual([loaded.playerId, token])

    const reconnects = game.sent(RECONNECT_REQUEST).length
    await page.reload()
    await page.locator('.lf-canvas-overlay').waitFor()
    await poll(() => game.node('铁矿采集机').count()).toBe(1)
    expect(game.sent(RECONNECT_REQUEST).slice(reconnects).map((f) => f.payload)).toEqual([{ playerId: loaded.playerId, token }])
    expect((await game.received(RECONNECT_RESPONSE)).at(-1)!.payload).toMatchObject({ code: 0 })
    expect(page.url()).toMatch(/\/game$/)
    expect(await page.locator('.connection-badge').textContent()).toBe('已连接')
    await game.screenshot('sessions-reloaded-after-load')
  })

  it('leaves all the same when the save on 退出 fails, and tells the player why', async () => {
    const app = await openMenu(h, {
      viewport: { width: 1400, height: 900 },
      prepare: async (a) => {
        await a.page.addInitScript(captureSocket)
        // The server's refusal, as a full disk would bring it.
        await rewriteMessages(a, {
          toPage: (p) => (p.msgId === 6004 ? { ...p, payload: { code: -1, message: 'save failed: no space left on device' } } : p),
        })
      },
    })
    game = new GamePage(app)
    await newGame()
    await quitToMenu()
    await game.page.locator('#toast-container .toast-error', { hasText: '退出前保存失败: save failed: no space left on device' }).waitFor()
    expect(await storedLogin()).toEqual([null, null])
    await game.screenshot('sessions-leave-save-failed')
  })
})
