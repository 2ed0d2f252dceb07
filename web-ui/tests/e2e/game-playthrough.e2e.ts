// A whole game as a player plays it, on a small data folder of this test's
// own so that every step takes seconds: new game from a scenario, a factory
// from the building list, a research, a world gate and its world, saving,
// loading, a reload and quitting to the menu.
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { startHarness, type Harness } from './harness'
import { captureSocket, GamePage, Msg } from './canvasPage'
import { openMenu, panelTitled, poll, press } from './menuHelpers'
import { afterSync, barWidth, cell, chartColour, closePanel, inventoryAmount, openPanel, techNodePoint } from './gamePlay'

const DATA = path.join(path.dirname(fileURLToPath(import.meta.url)), 'fixtures/play-data')

let h: Harness
let game: GamePage
beforeAll(async () => {
  h = await startHarness({ dataDir: DATA })
})
afterAll(async () => h?.close())

describe('a play-through', () => {
  it('starts a new game from a scenario with the building list as the data gives it', async () => {
    const app = await openMenu(h, { viewport: { width: 1400, height: 900 }, prepare: async (a) => void (await a.page.addInitScript(captureSocket)) })
    game = new GamePage(app)
    await press(app.page, '单人游戏')
    await press(app.page, '创建游戏')
    await app.page.getByTestId('scenario-row').filter({ hasText: '快速试玩' }).click()
    await press(app.page, '下一步')
    await app.page.waitForURL('**/game', { timeout: 15_000 })
    await game.waitReceived(Msg.FULL_SYNC_RESPONSE, 1)
    await app.page.locator('.lf-canvas-overlay').waitFor()
    await game.settle()

    // The named categories start open; the locked gear press is not listed.
    expect(await app.page.locator('.building-cell').allTextContents()).toEqual([
      '铁矿采集机',
      '铁板熔炉',
      '研究站',
      '仓库',
      '铁皮金库',
      '世界之门',
    ])
    expect(await app.page.locator('.connection-badge').textContent()).toBe('已连接')
    expect(await app.page.locator('.inventory-empty').textContent()).toBe(' 暂无资源 ')

    // Search by id; nothing found says so.
    const search = app.page.getByPlaceholder('搜索...')
    await search.fill('VAULT')
    expect(await app.page.locator('.building-cell').allTextContents()).toEqual(['铁皮金库'])
    await search.fill('zzz')
    await app.page.getByText('未找到匹配的建筑').waitFor()
    await search.fill('')

    // The vault costs more than the world holds: dimmed, and a drag places nothing.
    const vault = cell(game, 'iron_vault')
    expect(await vault.evaluate((el) => getComputedStyle(el).opacity)).toBe('0.4')
    const since = game.mark()
    await game.drag(await game.centre(vault), { x: 700, y: 600 })
    await game.settle()
    expect(since().filter((f) => f.msgId === Msg.CREATE_BUILDING_REQUEST)).toEqual([])

    // The tooltip shows after the pointer rests on a cell.
    await cell(game, 'iron_furnace').hover()
    await app.page.locator('.building-tooltip').getByText('生产配方：iron_ore*1 --> iron_plate*1 ⏱1s').waitFor()
    await app.page.mouse.move(700, 500)
    await app.page.locator('.building-tooltip').waitFor({ state: 'detached' })
  })

  it('builds a small factory whose plates fill the inventory and whose panel bars move', async () => {
    await game.place('铁矿采集机', { x: 450, y: 200 })
    await game.place('铁板熔炉', { x: 700, y: 200 })
    await game.place('仓库', { x: 950, y: 200 })
    await game.place('研究站', { x: 950, y: 500 })
    const miner = game.node('铁矿采集机')
    const furnace = game.node('铁板熔炉')
    const warehouse = game.node('仓库')
    expect(await game.connect(miner.locator('rect.output-anchor'), furnace.locator('rect.input-anchor'))).toMatchObject({ code: 0 })
    expect(await game.connect(furnace.locator('rect.output-anchor'), warehouse.locator('rect.input-anchor'))).toMatchObject({ code: 0 })

    await poll(async () => Number((await inventoryAmount(game, 'iron_plate'))?.split('/')[0] ?? 0)).toBeGreaterThanOrEqual(2)
    expect(await inventoryAmount(game, 'iron_plate')).toMatch(/^\d+\/200$/)
    const first = Number((await inventoryAmount(game, 'iron_plate'))!.split('/')[0])
    await poll(async () => Number((await inventoryAmount(game, 'iron_plate'))!.split('/')[0])).toBeGreaterThan(first)

    const panel = await openPanel(game, furnace)
    expect(await panel.locator('.bcp-title').textContent()).toBe('铁板熔炉')
    const bar = panel.locator('.production-bar')
    const widths = new Set<number>()
    await poll(async () => {
      widths.add(Math.round(await barWidth(bar)))
      return widths.size
    }).toBeGreaterThan(2)
    expect(await panel.locator('.production-remaining').textContent()).toMatch(/^00:0[01]$/)
    expect(await panel.locator('.producer-inputs .bcp-slot').first().textContent()).toMatch(/^铁矿\d\/6$/)
    await game.screenshot('game-factory')
    await closePanel(game)

    const lab = await openPanel(game, game.node('研究站'))
    expect(await lab.locator('.bcp-hint').textContent()).toBe('请先在科技树面板中选择研究目标')
    await closePanel(game)
    const store = await openPanel(game, warehouse)
    expect(await store.textContent()).toContain('仓库自动存储，无需配置')
    await game.screenshot('game-panel-warehouse')
    await closePanel(game)
  })

  it('researches a technology in the tech tree and sees it unlock a building', async () => {
    await game.page.getByRole('button', { name: '科技树' }).click()
    await game.page.locator('.tech-chart canvas').waitFor()
    await game.page.waitForTimeout(900) // the chart's entry animation
    const gearMaking = await techNodePoint(game, 'first')
    const automation = await techNodePoint(game, 'last')
    expect(await chartColour(game, gearMaking)).toBe('#fbbf24')
    expect(await chartColour(game, automation)).toBe('#6b7280')
    await game.screenshot('game-tech-tree')

    await game.page.mouse.click(gearMaking.x, gearMaking.y)
    const detail = game.page.locator('.tech-detail')
    await detail.getByText('齿轮工艺').waitFor()
    expect(await detail.locator('.tech-chip').allTextContents()).toEqual(['铁板 x3'])
    await detail.getByRole('button', { name: '开始研究' }).click()
    await game.page.locator('.tech-research-box').getByText('齿轮工艺').waitFor()
    expect(await detail.getByRole('button', { name: '取消研究' }).count()).toBe(1)
    await game.screenshot('game-tech-tree-researching')

    // Escape with the tech tree open closes only the tech tree.
    await game.page.keyboard.press('Escape')
    await game.page.locator('.tech-tree-layer').waitFor({ state: 'detached' })
    expect(await game.page.locator('.in-game-menu').count()).toBe(0)

    // The laboratory takes the research's plates from the warehouse.
    const lab = game.node('研究站')
    await poll(() => lab.locator('rect.input-anchor').count()).toBe(1)
    expect(await game.connect(game.node('仓库').locator('rect.output-anchor'), lab.locator('rect.input-anchor'))).toMatchObject({ code: 0 })
    const panel = await openPanel(game, lab)
    await panel.getByText('当前研究:').waitFor()
    await game.screenshot('game-panel-research')
    await closePanel(game)

    await game.waitReceived(Msg.TECH_UNLOCK_NOTIFY, 1)
    await cell(game, 'gear_press').waitFor()
    await game.page.getByRole('button', { name: '科技树' }).click()
    await game.page.locator('.tech-chart canvas').waitFor()
    await game.page.waitForTimeout(900)
    expect(await chartColour(game, await techNodePoint(game, 'first'))).toBe('#4ade80')
    expect(await chartColour(game, await techNodePoint(game, 'last'))).toBe('#fbbf24')
    expect(await game.page.locator('.tech-research-box').count()).toBe(0)
    await game.screenshot('game-tech-tree-done')
    await game.page.locator('.tech-close').click()
  })

  it('shows a producer with maintenance: slots, bars and tags', async () => {
    await game.place('齿轮压制机', { x: 700, y: 450 })
    const panel = await openPanel(game, game.node('齿轮压制机'))
    expect(await panel.locator('.producer-inputs .bcp-slot').textContent()).toBe('铁板0/6')
    // The tick that pays the upkeep finds no plates and freezes the clock there, a millisecond or two
    // after the payment when the wall clock moved on within the tick: the bar stands all but full.
    const upkeep = await barWidth(panel.locator('.maintenance-bar'))
    expect(upkeep).toBeGreaterThan(99.9)
    expect(upkeep).toBeLessThanOrEqual(100)
    expect(await panel.locator('.maintenance-tag').textContent()).toBe('铁板 x1')
    await game.screenshot('game-panel-producer')
    await closePanel(game)
  })

  it('opens a world gate: a port, a renamed world, in through the panel and back through the navigator', async () => {
    await game.place('世界之门', { x: 450, y: 600 })
    let panel = await openPanel(game, game.node('世界之门'))
    expect(await panel.locator('.gate-world-name').textContent()).toBe('子世界')
    expect(await panel.locator('.gate-footer').textContent()).toBe(' 端口: 0/4')

    await panel.locator('.gate-inputs .gate-port-add').click()
    await panel.locator('.resource-picker').getByText('铁板').waitFor()
    await afterSync(game, () => panel.locator('.resource-picker-item[data-resource-id="iron_plate"]').click())
    await panel.locator('.gate-inputs .gate-port').getByText('铁板').waitFor()
    expect(await panel.locator('.gate-footer').textContent()).toBe(' 端口: 1/4')

    await panel.getByRole('button', { name: '修改名称' }).click()
    await panel.locator('.gate-rename').fill('矿区')
    await afterSync(game, () => panel.locator('.gate-rename').press('Enter'))
    await panel.locator('.gate-world-name', { hasText: '矿区' }).waitFor()
    await game.screenshot('game-panel-gate')

    // The gate asks before it goes; cancelling keeps it.
    await panel.locator('.bcp-delete').click()
    await game.page.getByText('删除世界之门将同时删除关联的子世界及其中所有建筑').waitFor()
    await game.page.getByRole('button', { name: '取消' }).click()
    expect(await game.page.locator('.delete-gate-layer').count()).toBe(0)

    await afterSync(game, () => panel.getByRole('button', { name: '进入世界' }).click())
    await game.waitToast('世界切换成功')
    await poll(() => game.page.locator('.world-nav-name').textContent()).toBe('矿区')
    // The sub-world holds its starting stock and its entry gate, which cannot be deleted here.
    await poll(() => inventoryAmount(game, 'iron_plate')).toBe('20/200')
    panel = await openPanel(game, game.node('世界之门'))
    expect(await panel.locator('.bcp-delete').count()).toBe(0)
    expect(await panel.locator('.gate-world-name').textContent()).toBe('主世界')
    await closePanel(game)

    await game.page.locator('.world-nav-button').click()
    const rows = game.page.locator('.world-row')
    expect(await rows.allTextContents()).toEqual(['▸主世界根', '矿区'])
    expect(await rows.nth(1).evaluate((el) => getComputedStyle(el).paddingLeft)).toBe('28px')
    await game.screenshot('game-world-navigator')
    await afterSync(game, () => rows.filter({ hasText: '主世界' }).click())
    await poll(() => game.page.locator('.world-nav-name').textContent()).toBe('主世界')
    await poll(() => game.node('铁矿采集机').count()).toBe(1)
  })

  it('closes the open world list at a click anywhere beside it, and nothing under the click reacts', async () => {
    const page = game.page
    for (const at of ['.inventory-panel', '.canvas-container']) {
      await page.locator('.world-nav-button').click()
      await page.locator('.world-dropdown').waitFor()
      const box = (await page.locator(at).boundingBox())!
      await page.mouse.click(box.x + box.width / 2, box.y + box.height - 30)
      expect(await page.locator('.world-dropdown').count()).toBe(0)
      expect(await page.locator('.building-config-panel').count()).toBe(0)
    }
  })

  it('saves under a name, recovers a reload, loads the save back and quits to the menu to continue', async () => {
    const page = game.page
    await page.keyboard.press('Escape')
    await panelTitled(page, '游戏菜单').waitFor()
    await game.screenshot('game-menu')
    await press(page, '保存游戏')
    const name = page.getByPlaceholder('输入存档名称...')
    await name.fill('   ')
    await press(page, '保存')
    await page.locator('.igm-status', { hasText: '请输入存档名称' }).waitFor()
    await name.fill('试玩存档')
    await name.press('Enter')
    await page.locator('.igm-status', { hasText: '保存成功' }).waitFor()
    await page.locator('.igm-save-row', { hasText: '试玩存档' }).waitFor()
    await game.screenshot('game-menu-save')
    await press(page, '返回')

    await press(page, '继续游戏')

    // A reload on this screen gets its player back through the reconnect.
    const reconnects = game.sent(1005).length
    await page.reload()
    await page.locator('.lf-canvas-overlay').waitFor()
    await poll(() => game.node('铁矿采集机').count()).toBe(1)
    expect(game.sent(1005).length).toBe(reconnects + 1)
    expect(await page.locator('.connection-badge').textContent()).toBe('已连接')
    expect(await page.locator('.building-cell[data-building-id="gear_press"]').count()).toBe(1)

    // Something placed after the save goes away with the load.
    await game.place('仓库', { x: 700, y: 650 })
    expect(await game.node('仓库').count()).toBe(2)
    await page.keyboard.press('Escape')
    await press(page, '载入存档')
    await page.locator('.igm-load-row', { hasText: '试玩存档' }).click()
    await page.getByText('存档 ID:').waitFor()
    await game.screenshot('game-menu-load')
    await afterSync(game, () => press(page, '载入'))
    await panelTitled(page, '游戏菜单').waitFor()
    await poll(() => game.node('仓库').count()).toBe(1)
    await press(page, '继续游戏')

    await page.keyboard.press('Escape')
    await press(page, '退出')
    await page.waitForURL('**/menu')
    expect(await page.evaluate(() => localStorage.getItem('token'))).toBeNull()
    await press(page, '继续游戏')
    await page.waitForURL('**/game', { timeout: 15_000 })
    await poll(() => game.node('铁矿采集机').count()).toBe(1)
  })
})
