import { describe, expect, it } from 'vitest'
import { Msg, playerForFile } from './canvasPage'

const player = playerForFile('outskirts')

const BUILDING_STATE_UPDATE = 4003

describe('a building drawn just beyond the edge of the view', () => {
  it('shows the state pushed while it was off screen as soon as the player pans it on screen', async () => {
    const game = player.game
    const view = (await game.page.locator('.lf-canvas-overlay').boundingBox())!
    // The view's transform maps canvas points to the overlay's: matrix(scale, 0, 0, scale, x, y).
    const [scale, , , , tx, ty] = ((await game.transform()) ?? '').match(/-?[\d.]+/g)!.map(Number)
    // A furnace whose box begins 60 px right of the view: the canvas draws it, the player does not see it.
    const at = { x: Math.round((view.width + 60 - tx) / scale + 90), y: Math.round((view.height / 2 - ty) / scale) }
    const syncs = await game.syncCount()
    await game.inject(Msg.CREATE_BUILDING_REQUEST, { type: 'PRODUCER', buildingId: 'iron_furnace', position: at })
    await game.waitReceived(Msg.FULL_SYNC_RESPONSE, syncs + 1)
    await game.settle()
    const furnace = game.node('铁板熔炉')
    const footer = furnace.locator('.row-node-footer')
    expect(await furnace.count()).toBe(1)
    expect((await furnace.locator('foreignObject').boundingBox())!.x).toBeGreaterThan(view.x + view.width)
    const shownAtSync = await footer.textContent()
    const id = (await game.lastSync()).buildings.find((b) => b.buildingDefId === 'iron_furnace')!.id

    // Without ore it stops for want of it: only a state push says so.
    await expect
      .poll(async () => {
        const pushes = (await game.received(BUILDING_STATE_UPDATE)).map((m) => m.payload.buildings as Array<{ id: string; status: string }> | null)
        return pushes.some((list) => list?.some((b) => b.id === id && b.status === 'no_resource'))
      }, { timeout: 20_000 })
      .toBe(true)
    expect(shownAtSync).not.toBe('缺原料')

    // Drag the empty canvas left until the furnace is on screen: it shows the push at once.
    await game.drag({ x: view.x + 500, y: view.y + 100 }, { x: view.x + 200, y: view.y + 100 })
    await game.settle()
    const box = (await furnace.locator('foreignObject').boundingBox())!
    expect(box.x + box.width).toBeLessThan(view.x + view.width)
    expect(await footer.textContent()).toBe('缺原料')
    await game.screenshot('canvas-beside-view')
  }, 60_000)
})
