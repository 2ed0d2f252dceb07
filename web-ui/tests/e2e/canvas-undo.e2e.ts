import { describe, expect, it } from 'vitest'
import { Msg, playerForFile } from './canvasPage'

const player = playerForFile('tidier')

const GET_BUILDING_DETAIL_REQUEST = 2015

describe('undo and redo on the canvas', () => {
  it('undo puts a dragged node back and redo moves it again on the canvas alone; the next full sync wins', async () => {
    const game = player.game
    await game.place('铁板熔炉', { x: 600, y: 300 })
    const furnace = game.node('铁板熔炉')
    const drawnX = async () => Number(await furnace.locator('foreignObject').getAttribute('x'))
    const placed = (await game.lastSync()).buildings[0]!.position
    expect(await drawnX()).toBe(placed.x - 90)
    // Its first tick redraws it (no ore); grab it once that has happened.
    await expect.poll(() => furnace.locator('.row-node-footer').textContent()).toBe('缺原料')

    const grip = await game.centre(furnace.locator('.row-node-header'))
    await game.drag(grip, { x: grip.x + 200, y: grip.y + 120 })
    await game.settle()
    const moved = await drawnX()
    expect(moved - (placed.x - 90)).toBeGreaterThan(150)

    const since = game.mark()
    await game.page.keyboard.press('Control+z')
    await game.settle()
    expect(await drawnX()).toBe(placed.x - 90)
    await game.screenshot('canvas-undo')
    await game.page.keyboard.press('Control+y')
    await game.settle()
    expect(await drawnX()).toBe(moved)
    await game.page.keyboard.press('Control+z')
    await game.settle()
    expect(await drawnX()).toBe(placed.x - 90)
    // Undo and redo change only the canvas: nothing went to the server.
    expect(since().filter((f) => f.seq > 0 && f.msgId !== GET_BUILDING_DETAIL_REQUEST)).toEqual([])

    // The server kept the drag; its next full sync puts the node there again.
    const sync = await game.sync()
    expect(await drawnX()).toBe(sync.buildings[0]!.position.x - 90)
    expect(await drawnX()).toBe(moved)
    expect(game.sent(Msg.UPDATE_BUILDING_CONFIG_REQUEST)).toHaveLength(1)
  })
})
