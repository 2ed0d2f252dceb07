import { describe, expect, it } from 'vitest'
import { Msg, playerForFile, type FullSync } from './canvasPage'

const player = playerForFile('tidier')

const GET_BUILDING_DETAIL_REQUEST = 2015

/** Where the first line or curve the selector finds starts, in page pixels. */
const startOnPage = (selector: string) =>
  player.game.page.evaluate((sel) => {
    const shape = document.querySelector<SVGGeometryElement>(sel)
    if (!shape) return null
    const [p, m] = [shape.getPointAtLength(0), shape.getScreenCTM()!]
    return { x: p.x * m.a + p.y * m.c + m.e, y: p.x * m.b + p.y * m.d + m.f }
  }, selector)

describe('undo and redo on the canvas', () => {
  it('undo puts a dragged node back and redo moves it again on the canvas alone; the next full sync wins', async () => {
    const game = player.game
    await game.place('铁板熔炉', { x: 600, y: 300 })
    await game.place('仓库', { x: 480, y: 640 })
    const furnace = game.node('铁板熔炉')
    const output = furnace.locator('rect.output-anchor')
    expect(await game.connect(output, game.node('仓库').locator('rect.input-anchor'))).toMatchObject({ code: 0 })
    const furnaceOf = (sync: FullSync) => sync.buildings.find((b) => b.buildingDefId === 'iron_furnace')!
    const drawnX = async () => Number(await furnace.locator('foreignObject').getAttribute('x'))
    const placed = furnaceOf(await game.lastSync()).position
    expect(await drawnX()).toBe(placed.x - 90)
    // Where its input anchor stands on its box, in page pixels (the output's is under the building's panel).
    const input = furnace.locator('rect.input-anchor')
    const anchorOnBox = async () => {
      const [a, box] = [await game.centre(input), (await furnace.locator('foreignObject').boundingBox())!]
      return { x: a.x - box.x, y: a.y - box.y }
    }
    const onBox = await anchorOnBox()
    // Its first tick redraws it (no ore); grab it once that has happened.
    await expect.poll(() => furnace.locator('.row-node-footer').textContent()).toBe('缺原料')

    const grip = await game.centre(furnace.locator('.row-node-header'))
    await game.moveNode(grip, { x: grip.x + 200, y: grip.y + 120 })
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
    // Its anchors and its conveyor went with it through every move, and a
    // conveyor drawn from an anchor starts there: the line under the pointer shows it.
    expect(await anchorOnBox()).toEqual(onBox)
    const out = await game.centre(output)
    const conveyorStart = await startOnPage('.lf-edge-append path')
    expect(Math.hypot(conveyorStart!.x - out.x, conveyorStart!.y - out.y)).toBeLessThan(1)
    const from = await game.centre(input)
    await game.page.mouse.move(from.x, from.y)
    await game.page.mouse.down()
    await game.page.mouse.move(from.x - 60, from.y + 40, { steps: 4 })
    const lineStart = await startOnPage('.lf-anchor line')
    await game.page.mouse.up()
    expect(lineStart).not.toBeNull()
    expect(Math.hypot(lineStart!.x - from.x, lineStart!.y - from.y)).toBeLessThan(1)
    // Undo and redo change only the canvas: nothing went to the server.
    expect(since().filter((f) => f.seq > 0 && f.msgId !== GET_BUILDING_DETAIL_REQUEST)).toEqual([])

    // The server kept the drag; its next full sync puts the node there again.
    const sync = await game.sync()
    expect(await drawnX()).toBe(furnaceOf(sync).position.x - 90)
    expect(await drawnX()).toBe(moved)
    expect(game.sent(Msg.UPDATE_BUILDING_CONFIG_REQUEST)).toHaveLength(1)
  })
})
