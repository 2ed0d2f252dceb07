import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { startHarness, type Harness } from './harness'
import { enterGame, Msg, type GamePage } from './canvasPage'

let h: Harness
let game: GamePage
beforeAll(async () => {
  h = await startHarness()
  game = await enterGame(h, 'researcher')
})
afterAll(async () => h?.close())

describe('research buildings on the canvas', () => {
  it('takes the conveyors the server removed off the canvas when a research completes, and only those', async () => {
    // A sub-world starts with plates and stone; the gate is placed and the
    // world switched as the building list and the world navigator do it.
    let syncs = await game.syncCount()
    await game.inject(Msg.CREATE_BUILDING_REQUEST, { type: 'WORLD_GATE', buildingId: 'world_gate', position: { x: 60, y: 60 } })
    await game.waitReceived(Msg.FULL_SYNC_RESPONSE, ++syncs)
    const sub = (await game.lastSync()).worlds.find((w) => w.parentWorldId)!
    await game.inject(Msg.SWITCH_WORLD_REQUEST, { worldId: sub.id })
    await game.waitReceived(Msg.FULL_SYNC_RESPONSE, ++syncs)
    await game.waitToast('世界切换成功')
    expect((await game.lastSync()).currentWorldId).toBe(sub.id)
    await game.settle()
    // Only the sub-world's entry gate is drawn; the root world's gate went with the switch.
    expect(await game.page.locator('.row-node-header').allTextContents()).toEqual(['世界之门 - 主世界'])

    await game.place('仓库', { x: 520, y: 600 })
    await game.place('研究站', { x: 1000, y: 200 })
    await game.place('研究站', { x: 1000, y: 600 })
    // Located afresh each time: a laboratory's height follows the research.
    const labA = () => game.nodeNear('研究站', { x: 1000, y: 200 })
    const labB = () => game.nodeNear('研究站', { x: 1000, y: 600 })
    const anchorsOf = async (lab: typeof labA) => (await lab()).locator('rect.input-anchor').count()
    // Without research a laboratory takes no conveyor.
    expect(await anchorsOf(labA)).toBe(0)

    await game.inject(Msg.SET_ACTIVE_RESEARCH_REQUEST, { techId: 'stone_working' })
    await expect.poll(() => anchorsOf(labA)).toBe(2)
    expect(await (await labA()).locator('.row-node-slot').allTextContents()).toEqual(['iron_plate', '', 'stone', ''])

    const warehouse = game.node('仓库').locator('rect.output-anchor')
    for (const lab of [labA, labB]) {
      for (const port of [0, 1]) {
        expect(await game.connect(warehouse, (await lab()).locator('rect.input-anchor').nth(port))).toMatchObject({ code: 0 })
      }
    }
    expect((await game.lastSync()).connections).toHaveLength(4)
    await game.screenshot('canvas-research')

    expect(await game.edgeCount()).toBe(4)
    const since = game.mark()
    await game.waitReceived(Msg.TECH_UNLOCK_NOTIFY, 1)
    await expect.poll(() => anchorsOf(labA)).toBe(0)
    expect(await anchorsOf(labB)).toBe(0)

    // Without any action of the player the page asks for the new topology, and
    // the canvas draws just the conveyors the server kept: it removed the
    // completing laboratory's and nothing else.
    await expect.poll(() => game.edgeCount()).toBe(2)
    await game.settle()
    expect(since().filter((f) => f.seq > 0 && f.msgId === Msg.REQUEST_FULL_SYNC)).toHaveLength(1)
    const after = await game.lastSync()
    expect(after.connections).toHaveLength(2)
    const targets = new Set(after.connections!.map((c) => c.targetBuildingId))
    expect(targets.size).toBe(1)
    // The rebuild's deletes name only conveyors the server had already removed.
    const kept = new Set(after.connections!.map((c) => c.id))
    const deleted = since().filter((f) => f.seq > 0 && f.msgId === Msg.DELETE_CONVEYOR_REQUEST)
    expect(deleted.filter((f) => kept.has((f.payload as { conveyorId: string }).conveyorId))).toEqual([])
    expect((await game.sync()).connections).toHaveLength(2)
    expect(await game.edgeCount()).toBe(2)
    await game.screenshot('canvas-research-done')
  })
})
