import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { startHarness, type Harness } from './harness'
import { enterGame, Msg, type GamePage } from './canvasPage'

let h: Harness
let game: GamePage
beforeAll(async () => {
  h = await startHarness()
  game = await enterGame(h, 'builder')
})
afterAll(async () => h?.close())

// Requests the canvas made (the tests' own set-up requests carry seq 0; the
// building panel asks for the selected building's detail every second).
const GET_BUILDING_DETAIL_REQUEST = 2015
const own = (frames: { msgId: number; seq: number; payload: unknown }[]) =>
  frames.filter((f) => f.seq > 0 && f.msgId !== GET_BUILDING_DETAIL_REQUEST)

describe('production-flow canvas against the real server', () => {
  it('places a miner dragged from the building list once the server made it', async () => {
    const since = game.mark()
    await game.place('铁矿采集机', { x: 520, y: 220 })
    const create = own(since()).find((f) => f.msgId === Msg.CREATE_BUILDING_REQUEST)
    expect(create?.payload).toMatchObject({ type: 'PRODUCER', buildingId: 'iron_miner' })
    const sync = await game.lastSync()
    expect(sync.buildings.map((b) => b.buildingDefId)).toEqual(['iron_miner'])
    await expect.poll(() => game.node('铁矿采集机').count()).toBe(1)
    // The drawn ghost gave way to the server's building at the drop point.
    const { x, y } = sync.buildings[0]!.position
    const transform = await game.transform()
    expect(transform).toBe('matrix(1,0,0,1,0,0)')
    // the canvas begins right of the 320 px building list and below the 40 px top bar
    expect(Math.abs(x - (520 - 320))).toBeLessThan(2)
    expect(Math.abs(y - (220 - 40))).toBeLessThan(2)
  })

  it('draws conveyors from an output anchor to an input anchor', async () => {
    await game.place('铁板熔炉', { x: 820, y: 220 })
    await game.place('铁板熔炉', { x: 820, y: 480 })
    // clear of the inventory panel at the right edge
    await game.place('仓库', { x: 1000, y: 220 })
    await game.place('垃圾桶', { x: 1000, y: 520 })
    const miner = game.node('铁矿采集机')
    expect(await game.node('铁板熔炉').count()).toBe(2)
    const furnaceA = await game.nodeNear('铁板熔炉', { x: 820, y: 220 })
    const furnaceB = await game.nodeNear('铁板熔炉', { x: 820, y: 480 })

    const since = game.mark()
    expect(await game.connect(miner.locator('rect.output-anchor'), furnaceA.locator('rect.input-anchor'))).toMatchObject({ code: 0 })
    await game.waitToast('连接创建成功')
    expect(await game.connect(furnaceA.locator('rect.output-anchor'), game.node('仓库').locator('rect.input-anchor'))).toMatchObject({ code: 0 })
    expect(await game.connect(miner.locator('rect.output-anchor'), furnaceB.locator('rect.input-anchor'))).toMatchObject({ code: 0 })

    const creates = own(since()).filter((f) => f.msgId === Msg.CREATE_CONVEYOR_REQUEST)
    // The drawn edges gave way to the server's conveyors without any delete request.
    expect(own(since()).filter((f) => f.msgId === Msg.DELETE_CONVEYOR_REQUEST)).toEqual([])
    expect(creates.map((f) => f.payload)).toEqual([
      expect.objectContaining({ sourcePortIndex: 0, targetPortIndex: 0 }),
      expect.objectContaining({ sourcePortIndex: 0, targetPortIndex: 0 }),
      expect.objectContaining({ sourcePortIndex: 0, targetPortIndex: 0 }),
    ])
    expect((await game.lastSync()).connections).toHaveLength(3)
    expect(await game.edgeCount()).toBe(3)
    await game.screenshot('canvas-factory')
  })

  it('a title or a label drawn without a clip fits its room', async () => {
    // a storage access box for the while: its title shares the header with an icon
    await game.place('存取机', { x: 560, y: 640 })
    const labels = await game.page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>('.row-node-header, .row-node-slot, .node-title, .mode-line')].map((e) => {
        // a storage box's title is one of its header's two texts: the header is what it may overflow
        const room = e.classList.contains('node-title') ? e.parentElement! : e
        return { text: e.textContent, clipped: e.classList.contains('label-clip'), over: room.scrollWidth > room.clientWidth }
      }),
    )
    expect(labels.filter((l) => !l.clipped && l.over)).toEqual([])
    // the shipped names are short: the page measured them and left them unclipped
    expect(labels.filter((l) => !l.clipped).length).toBeGreaterThan(labels.length / 2)
    expect(labels.filter((l) => l.text?.startsWith('存取机'))).toEqual([{ text: '存取机 Lv1', clipped: false, over: false }])
    // and a box, which clips nothing, holds what it draws
    const spills = await game.page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>('.storage-access-node, .row-node')].filter((b) => b.scrollWidth > b.clientWidth || b.scrollHeight > b.clientHeight).length,
    )
    expect(spills).toBe(0)
    const storage = (await game.lastSync()).buildings.find((b) => b.buildingDefId === 'storage_access')!
    await game.inject(Msg.DELETE_BUILDING_REQUEST, { buildingId: storage.id })
    await expect.poll(async () => (await game.sync()).buildings.some((b) => b.buildingDefId === 'storage_access')).toBe(false)
  })

  it('a refused conveyor shows the mapped reason and the drawn edge goes away', async () => {
    const since = game.mark()
    const reply = await game.connect(game.node('仓库').locator('rect.output-anchor'), game.node('垃圾桶').locator('rect.input-anchor'))
    expect(reply).toMatchObject({ code: -1, message: 'resource type not specified' })
    await game.waitToast('创建连接失败: 未指定资源类型')
    expect(await game.edgeCount()).toBe(3)
    expect(own(since()).map((f) => f.msgId)).toEqual([Msg.CREATE_CONVEYOR_REQUEST])
  })

  it('a click on a conveyor deletes it with exactly one request', async () => {
    const before = (await game.lastSync()).connections!
    const since = game.mark()
    await game.page.mouse.click(...Object.values(await game.edgePoint(2)) as [number, number])
    await game.settle()
    const deletes = own(since()).filter((f) => f.msgId === Msg.DELETE_CONVEYOR_REQUEST)
    expect(deletes).toHaveLength(1)
    expect(before.map((c) => c.id)).toContain((deletes[0]!.payload as { conveyorId: string }).conveyorId)
    expect(await game.edgeCount()).toBe(2)
    expect((await game.sync()).connections).toHaveLength(2)
  })

  it('Backspace on a node with two conveyors deletes both, then the building', async () => {
    const furnace = await game.nodeNear('铁板熔炉', { x: 820, y: 220 })
    const since = game.mark()
    await furnace.locator('.row-node-header').click()
    await game.page.keyboard.press('Backspace')
    await game.settle()
    expect(own(since()).map((f) => f.msgId)).toEqual([Msg.DELETE_CONVEYOR_REQUEST, Msg.DELETE_CONVEYOR_REQUEST, Msg.DELETE_BUILDING_REQUEST])
    const sync = await game.sync()
    expect(sync.connections ?? []).toHaveLength(0)
    expect(sync.buildings.filter((b) => b.buildingDefId === 'iron_furnace')).toHaveLength(1)
    expect(await game.node('铁板熔炉').count()).toBe(1)
  })

  it('a moved node reaches the server and stays where it was put', async () => {
    const header = game.node('铁矿采集机').locator('.row-node-header')
    const from = await game.centre(header)
    const start = (await game.lastSync()).buildings.find((b) => b.buildingDefId === 'iron_miner')!.position
    const since = game.mark()
    await game.drag(from, { x: from.x + 100, y: from.y + 60 })
    await game.settle()
    const moves = own(since()).filter((f) => f.msgId === Msg.UPDATE_BUILDING_CONFIG_REQUEST)
    expect(moves).toHaveLength(1)
    const sync = await game.sync()
    const pos = sync.buildings.find((b) => b.buildingDefId === 'iron_miner')!.position
    expect((moves[0]!.payload as { position: unknown }).position).toEqual(pos)
    // The platform starts a node drag a few pixels into the gesture.
    expect(Math.abs(pos.x - start.x - 100)).toBeLessThan(15)
    expect(Math.abs(pos.y - start.y - 60)).toBeLessThan(15)
    // The node is drawn where the server has it (the foreignObject's corner is centre minus half the size).
    const drawn = await game.node('铁矿采集机').locator('foreignObject').getAttribute('x')
    expect(Number(drawn)).toBe(pos.x - 90)
  })

  it('a box selection moved as one reaches the server with the next box selection', async () => {
    const furnace = await game.nodeNear('铁板熔炉', { x: 820, y: 480 })
    const trash = game.node('垃圾桶')
    const before = await game.sync()
    const at = (defId: string) => before.buildings.find((b) => b.buildingDefId === defId)!.position

    await game.page.getByRole('button', { name: '框选' }).click()
    await game.page.getByRole('button', { name: '开启框选' }).click()
    const since = game.mark()
    await game.drag({ x: 690, y: 400 }, { x: 1130, y: 640 })
    await game.settle()
    // The first completed selection has no earlier one to report.
    expect(own(since()).filter((f) => f.msgId === Msg.UPDATE_BUILDING_CONFIG_REQUEST)).toEqual([])

    const grip = await game.centre(furnace.locator('.row-node-header'))
    await game.drag(grip, { x: grip.x - 60, y: grip.y + 100 })
    await game.settle()
    // Box-select the warehouse: the moved pair goes to the server now.
    await game.drag({ x: 880, y: 90 }, { x: 1130, y: 320 })
    await game.settle()
    const moves = own(since()).filter((f) => f.msgId === Msg.UPDATE_BUILDING_CONFIG_REQUEST)
    expect(moves).toHaveLength(2)
    await game.page.getByRole('button', { name: '框选' }).click()
    await game.page.getByRole('button', { name: '关闭框选' }).click()

    const after = await game.sync()
    const moved = (defId: string) => {
      const p = after.buildings.find((b) => b.buildingDefId === defId)!.position
      return [Math.round(p.x - at(defId).x), Math.round(p.y - at(defId).y)]
    }
    expect(moved('iron_furnace')).toEqual(moved('trash_bin'))
    expect(Math.abs(moved('trash_bin')[1]! - 100)).toBeLessThan(15)
    expect(await trash.count()).toBe(1)
  })

  it('identical full syncs change nothing and send nothing; pan and zoom survive them', async () => {
    // Pan by dragging the blank canvas, zoom with the wheel.
    await game.drag({ x: 700, y: 800 }, { x: 760, y: 830 })
    await game.page.mouse.move(900, 600)
    await game.page.mouse.wheel(0, -200)
    await game.settle()
    const transform = await game.transform()
    expect(transform).not.toBe('matrix(1,0,0,1,0,0)')

    await game.sync()
    const drawn = await game.drawnNodes()
    const since = game.mark()
    await game.sync()
    await game.sync()
    expect(await game.drawnNodes()).toEqual(drawn)
    expect(await game.transform()).toBe(transform)
    expect(own(since())).toEqual([])
    await game.screenshot('canvas-after-syncs')
  })

  it('places a building dragged from the list with a finger', async () => {
    const cdp = await game.page.context().newCDPSession(game.page)
    await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 })
    const cell = await game.centre(game.page.locator('.building-cell', { hasText: '采石机' }).first())
    const n = await game.syncCount()
    const since = game.mark()
    const touch = (type: 'touchStart' | 'touchMove' | 'touchEnd', x: number, y: number) =>
      cdp.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y }] })
    await touch('touchStart', cell.x, cell.y)
    for (let i = 1; i <= 10; i++) await touch('touchMove', cell.x + ((560 - cell.x) * i) / 10, cell.y + ((700 - cell.y) * i) / 10)
    await touch('touchEnd', 560, 700)
    await game.waitReceived(Msg.FULL_SYNC_RESPONSE, n + 1)
    await game.settle()
    const creates = own(since()).filter((f) => f.msgId === Msg.CREATE_BUILDING_REQUEST)
    expect(creates.map((f) => f.payload)).toEqual([expect.objectContaining({ buildingId: 'stone_quarry' })])
    await expect.poll(() => game.node('采石机').count()).toBe(1)
    await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: false })
  })
})
