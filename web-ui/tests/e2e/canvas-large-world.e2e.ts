import { describe, expect, it } from 'vitest'
import { Msg, playerForFile, type SyncBuilding } from './canvasPage'

const player = playerForFile('tycoon')

const BUILDING_STATE_UPDATE = 4003
const STATUS_LABELS: Record<string, string> = { working: '生产中', no_resource: '缺原料', full: '已满', no_maintenance: '需维护' }
const label = (status: string) => STATUS_LABELS[status] ?? '空闲'

interface StatePush {
  buildings: Array<{ id: string; status: string }> | null
}

/** How many buildings the last full sync listed; the page keeps only the last sync it received. */
function lastSyncSize(): Promise<number> {
  return player.game.page.evaluate((id) => {
    const all = window.__received ?? []
    const last = all.filter((m) => m.msgId === id).at(-1)
    // In place: the socket's listener keeps appending to this array.
    const kept = all.filter((m) => m.msgId !== id || m === last)
    all.splice(0, all.length, ...kept)
    return (last?.payload.buildings as unknown[] | undefined)?.length ?? 0
  }, Msg.FULL_SYNC_RESPONSE)
}

/** Makes buildings with requests on the page's own connection, in rounds the server's send queue can hold. */
async function build(list: Array<{ buildingId: string; type: string; x: number; y: number }>): Promise<SyncBuilding[]> {
  const game = player.game
  const ROUND = 60
  let total = await lastSyncSize()
  for (let i = 0; i < list.length; i += ROUND) {
    const round = list.slice(i, i + ROUND)
    await game.page.evaluate(
      ([id, items]) => {
        for (const b of items) {
          const payload = { type: b.type, buildingId: b.buildingId, position: { x: b.x, y: b.y } }
          window.__gameSocket!.send(JSON.stringify({ msgId: id, seq: 0, timestamp: Date.now(), payload }))
        }
      },
      [Msg.CREATE_BUILDING_REQUEST, round] as const,
    )
    total += round.length
    // Each creation brings a full sync; wait for one that lists them all.
    await expect.poll(lastSyncSize, { timeout: 30_000 }).toBe(total)
  }
  await game.settle()
  return (await game.lastSync()).buildings
}

describe('a world larger than the view', () => {
  it('a building out of view whose state changed shows the new state when the player pans to it', async () => {
    const game = player.game
    // Enough bins below the view that the canvas keeps only what is near the view;
    // the band the view shows stays blank for dragging.
    const bins = Array.from({ length: 540 }, (_, i) => ({ buildingId: 'trash_bin', type: 'TRASH', x: (i % 30) * 300, y: 1400 + Math.floor(i / 30) * 200 }))
    await build(bins)
    // Far to the right, in the band: a miner feeding a furnace.
    const world = await build([
      { buildingId: 'iron_miner', type: 'PRODUCER', x: 4200, y: 300 },
      { buildingId: 'iron_furnace', type: 'PRODUCER', x: 4500, y: 300 },
    ])
    const miner = world.find((b) => b.buildingDefId === 'iron_miner')!
    const furnace = world.find((b) => b.buildingDefId === 'iron_furnace')!
    const syncs = await game.syncCount()
    const replies = (await game.received(Msg.CREATE_CONVEYOR_RESPONSE)).length
    await game.inject(Msg.CREATE_CONVEYOR_REQUEST, { sourceBuildingId: miner.id, targetBuildingId: furnace.id, sourcePortIndex: 0, targetPortIndex: 0 })
    expect(await game.waitReceived(Msg.CREATE_CONVEYOR_RESPONSE, replies + 1)).toMatchObject({ code: 0 })
    await game.waitReceived(Msg.FULL_SYNC_RESPONSE, syncs + 1)
    const synced = (await game.lastSync()).buildings.find((b) => b.id === furnace.id) as SyncBuilding & { status: string }
    expect((await game.lastSync()).connections).toHaveLength(1)

    // Ore makes the furnace work, and its plates, going nowhere, fill it: only state pushes say so.
    const pushedStatus = async () => {
      const pushes = (await game.received(BUILDING_STATE_UPDATE)).map((m) => m.payload as unknown as StatePush)
      return pushes.at(-1)?.buildings?.find((b) => b.id === furnace.id)?.status
    }
    await expect.poll(async () => [synced.status, undefined].includes(await pushedStatus()), { timeout: 40_000 }).toBe(false)
    expect(await game.node('铁板熔炉').count()).toBe(0)
    expect(await game.node('垃圾桶').count()).toBe(0)

    // Drag the blank band to the left until the pair is in view.
    for (let i = 0; i < 7; i++) await game.drag({ x: 1000, y: 600 }, { x: 400, y: 600 })
    await game.settle()
    const footer = game.node('铁板熔炉').locator('.row-node-footer')
    await expect.poll(async () => (await footer.textContent()) === label((await pushedStatus())!)).toBe(true)
    expect(await footer.textContent()).not.toBe(label(synced.status))
    expect(await game.edgeCount()).toBe(1)
    await game.screenshot('canvas-large-world')
  }, 180_000)
})
