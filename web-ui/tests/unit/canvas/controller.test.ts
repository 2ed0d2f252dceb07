import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { MsgId } from '@/api/protocol'
import { building, conveyor, makeCanvas, sync } from './canvasFixture'

beforeEach(() => vi.useFakeTimers())
afterEach(() => {
  vi.useRealTimers()
  document.body.replaceChildren()
})

const ids = (sent: { msgId: number }[]) => sent.map((s) => s.msgId)
const toasts = () => [...document.querySelectorAll('.toast')].map((t) => [t.className, t.textContent])

function factory() {
  const c = makeCanvas()
  c.controller.rebuild(
    sync(
      [building('m1', 'iron_miner', 100, 100), building('f1', 'iron_furnace', 400, 100), building('f2', 'iron_furnace', 400, 300)],
      [conveyor('c1', 'm1', 0, 'f1', 0), conveyor('c2', 'f1', 0, 'f2', 0)],
    ),
  )
  return c
}

describe('rebuild', () => {
  test('draws the sync without sending anything, and a second identical sync changes nothing', () => {
    const c = factory()
    const snapshot = () => JSON.stringify(c.lf.getGraphRawData())
    const before = snapshot()
    expect(c.lf.graphModel.nodes.map((n) => [n.id, n.type, n.x, n.y])).toEqual([
      ['m1', 'producer', 100, 100],
      ['f1', 'producer', 400, 100],
      ['f2', 'producer', 400, 300],
    ])
    expect(c.lf.getEdgeModelById('c2')?.sourceAnchorId).toBe('f1_output_0')
    c.controller.rebuild(sync([building('m1', 'iron_miner', 100, 100), building('f1', 'iron_furnace', 400, 100), building('f2', 'iron_furnace', 400, 300)], [conveyor('c1', 'm1', 0, 'f1', 0), conveyor('c2', 'f1', 0, 'f2', 0)]))
    expect(snapshot()).toBe(before)
    expect(c.sent).toEqual([])
  })

  test('moves kept nodes, removes vanished ones and deletes only the conveyors the server no longer lists', () => {
    const c = factory()
    c.controller.rebuild(sync([building('m1', 'iron_miner', 150, 120), building('f1', 'iron_furnace', 400, 100)], [conveyor('c1', 'm1', 0, 'f1', 0)]))
    expect(c.lf.getNodeModelById('m1')).toMatchObject({ x: 150, y: 120 })
    expect(c.lf.getNodeModelById('f2')).toBeUndefined()
    // c2 went with f2: a delete the server refuses, as it no longer knows it; no building delete.
    expect(c.sent).toEqual([{ msgId: MsgId.DELETE_CONVEYOR_REQUEST, payload: { conveyorId: 'c2' } }])
  })

  test('a world left and entered again is drawn again, conveyors included', () => {
    const c = factory()
    const root = c.lf.getGraphRawData()
    c.controller.rebuild(sync([building('g1', 'world_gate', 200, 200)]))
    expect(c.lf.graphModel.nodes.map((n) => n.id)).toEqual(['g1'])
    c.controller.rebuild(
      sync(
        [building('m1', 'iron_miner', 100, 100), building('f1', 'iron_furnace', 400, 100), building('f2', 'iron_furnace', 400, 300)],
        [conveyor('c1', 'm1', 0, 'f1', 0), conveyor('c2', 'f1', 0, 'f2', 0)],
      ),
    )
    expect(c.lf.getGraphRawData()).toEqual(root)
  })

  test('a conveyor ends on the anchor its node has for the port, numbered or not, or on the nearest one, without a warning', () => {
    const warn = vi.spyOn(console, 'warn')
    const c = makeCanvas()
    // storage access and a building without a known definition have one unnumbered anchor a side
    c.controller.rebuild(
      sync(
        [building('m1', 'iron_miner', 100, 100), building('s1', 'store', 400, 100, { type: 'STORAGE_ACCESS' }), building('p1', 'unknown', 700, 100)],
        // c3 names ports m1 and s1 do not have: it goes between their nearest anchors
        [conveyor('c1', 'm1', 0, 's1', 0), conveyor('c2', 's1', 0, 'p1', 0), conveyor('c3', 'm1', 7, 's1', 3)],
      ),
    )
    const ends = (id: string) => {
      const e = c.lf.getEdgeModelById(id)!
      const anchor = (node: string, anchorId: string) => c.lf.getNodeModelById(node)!.anchors.find((a) => a.id === anchorId)
      return { from: e.sourceAnchorId, to: e.targetAnchorId, onFrom: anchor(e.sourceNodeId, e.sourceAnchorId!) !== undefined, onTo: anchor(e.targetNodeId, e.targetAnchorId!) !== undefined }
    }
    expect([ends('c1'), ends('c2')]).toEqual([
      { from: 'm1_output_0', to: 's1_input', onFrom: true, onTo: true },
      { from: 's1_output', to: 'p1_input', onFrom: true, onTo: true },
    ])
    expect(ends('c3')).toMatchObject({ onFrom: true, onTo: true })
    expect(warn).not.toHaveBeenCalled()
    warn.mockRestore()
  })
})

describe('large worlds', () => {
  const big = () =>
    sync(
      Array.from({ length: 400 }, (_, i) => building(`b${i}`, 'iron_furnace', (i % 20) * 200, Math.floor(i / 20) * 100)),
      Array.from({ length: 399 }, (_, i) => conveyor(`c${i}`, `b${i}`, 0, `b${i + 1}`, 0)),
    )

  test('draw what is in view first and the rest after the first paint', () => {
    const c = makeCanvas()
    c.controller.rebuild(big())
    const first = c.lf.graphModel.nodes.length
    expect(first).toBeGreaterThan(0)
    expect(first).toBeLessThan(400)
    expect(c.controller.fillPending).toBe(true)
    vi.runAllTimers()
    expect(c.controller.fillPending).toBe(false)
    expect(c.lf.graphModel.nodes).toHaveLength(400)
    expect(c.lf.graphModel.edges).toHaveLength(399)
    expect(c.sent).toEqual([])
  })

  test('the first render draws the buildings that may show in the view and the far ends of their conveyors, and nothing more', () => {
    const c = makeCanvas()
    // jsdom lays nothing out: the view's size is set as a resize would
    Object.assign(c.lf.graphModel, { width: 800, height: 600 })
    const world = big()
    world.connections!.push(conveyor('long', 'b0', 0, 'b399', 0))
    c.controller.rebuild(world)
    const [minX, minY] = c.lf.graphModel.transformModel.HtmlPointToCanvasPoint([0, 0])
    const [maxX, maxY] = c.lf.graphModel.transformModel.HtmlPointToCanvasPoint([800, 600])
    // a node's box reaches 160 beyond its centre at most
    const mayShow = new Set(
      world.buildings!.filter((b) => b.position.x >= minX - 160 && b.position.x <= maxX + 160 && b.position.y >= minY - 160 && b.position.y <= maxY + 160).map((b) => b.id),
    )
    const farEnds = new Set<string>()
    for (const k of world.connections!) {
      if (mayShow.has(k.sourceBuildingId)) farEnds.add(k.targetBuildingId)
      if (mayShow.has(k.targetBuildingId)) farEnds.add(k.sourceBuildingId)
    }
    const drawn = new Set(c.lf.graphModel.nodes.map((n) => n.id))
    expect(mayShow.size).toBeGreaterThan(0)
    for (const id of mayShow) expect(drawn).toContain(id)
    expect(drawn).toContain('b399')
    expect(c.lf.getEdgeModelById('long')).toBeDefined()
    expect([...drawn].filter((id) => !mayShow.has(id) && !farEnds.has(id))).toEqual([])
    expect(c.controller.fillPending).toBe(true)
  })

  test('the first render draws every conveyor that may show, one crossing the view between two far ends too; one that cannot comes with the fill', () => {
    const c = makeCanvas()
    Object.assign(c.lf.graphModel, { width: 800, height: 600 })
    const world = big()
    world.buildings!.push(building('up', 'iron_furnace', 500, -900), building('down', 'iron_furnace', 500, 2500))
    world.connections!.push(conveyor('toUp', 'b2', 0, 'up', 0), conveyor('toDown', 'b3', 0, 'down', 0), conveyor('across', 'up', 0, 'down', 0))
    c.controller.rebuild(world)
    const edges = () => new Set(c.lf.graphModel.edges.map((e) => e.id))
    // b140 and b141 stand below the view, which their boxes do not reach, and so does the conveyor between them
    for (const id of ['toUp', 'toDown', 'across', 'c0', 'c139']) expect(edges()).toContain(id)
    expect(c.lf.getNodeModelById('b141')).toBeDefined()
    expect(edges()).not.toContain('c140')
    vi.runAllTimers()
    expect(edges()).toContain('c140')
    expect(c.lf.graphModel.edges).toHaveLength(world.connections!.length)
  })

  test('the rest comes in slices, each its own task, nearest the view first; in the end all of it, and nothing sent', () => {
    const c = makeCanvas()
    c.controller.rebuild(big())
    const drawn = () => new Set(c.lf.graphModel.nodes.map((n) => n.id))
    const first = drawn()
    for (let i = 0; i < 10 && drawn().size === first.size; i++) vi.advanceTimersToNextTimer()
    const slice = [...drawn()].filter((id) => !first.has(id))
    expect(slice.length).toBeGreaterThan(0)
    expect(drawn().size).toBeLessThan(400)
    expect(c.controller.fillPending).toBe(true)
    // the view's centre is the canvas origin here, as jsdom lays nothing out
    const [cx, cy] = c.lf.graphModel.transformModel.HtmlPointToCanvasPoint([0, 0])
    const far = (id: string) => {
      const i = Number(id.slice(1))
      return ((i % 20) * 200 - cx) ** 2 + (Math.floor(i / 20) * 100 - cy) ** 2
    }
    const waiting = big().buildings!.map((b) => b.id).filter((id) => !drawn().has(id))
    expect(Math.max(...slice.map(far))).toBeLessThanOrEqual(Math.min(...waiting.map(far)))
    vi.runAllTimers()
    expect(c.controller.fillPending).toBe(false)
    expect(drawn().size).toBe(400)
    expect(c.lf.graphModel.edges).toHaveLength(399)
    expect(c.sent).toEqual([])
  })

  test('a sync arriving before the rest was drawn completes the canvas itself, once', () => {
    const c = makeCanvas()
    c.controller.rebuild(big())
    c.controller.rebuild(big())
    expect(c.controller.fillPending).toBe(false)
    expect(c.lf.graphModel.nodes).toHaveLength(400)
    vi.runAllTimers()
    expect(new Set(c.lf.graphModel.nodes.map((n) => n.id)).size).toBe(400)
    expect(c.lf.graphModel.edges).toHaveLength(399)
    expect(c.sent).toEqual([])
  })
})

describe('player removals', () => {
  test('clicking an edge removes it and sends exactly one delete', () => {
    const c = factory()
    c.lf.emit('edge:click' as string, { data: { id: 'c1' } })
    expect(c.lf.getEdgeModelById('c1')).toBeUndefined()
    expect(c.sent).toEqual([{ msgId: MsgId.DELETE_CONVEYOR_REQUEST, payload: { conveyorId: 'c1' } }])
  })

  test('Backspace on a node with two conveyors sends two conveyor deletes, then the building delete, and deselects it', () => {
    const c = factory()
    c.lf.emit('node:click' as string, { data: c.lf.getNodeDataById('f1') })
    expect(c.store.selected?.id).toBe('f1')
    c.lf.selectElementById('f1')
    c.controller.deleteSelection()
    expect(c.sent.map((s) => [s.msgId, s.payload])).toEqual([
      [MsgId.DELETE_CONVEYOR_REQUEST, { conveyorId: 'c2' }],
      [MsgId.DELETE_CONVEYOR_REQUEST, { conveyorId: 'c1' }],
      [MsgId.DELETE_BUILDING_REQUEST, { buildingId: 'f1' }],
    ])
    expect(c.store.selected).toBeNull()
  })

  test('a deletion for the building panel sends the conveyor deletes but no second building delete', () => {
    const c = factory()
    c.controller.onDeleteBuilding('f1')
    expect(ids(c.sent)).toEqual([MsgId.DELETE_CONVEYOR_REQUEST, MsgId.DELETE_CONVEYOR_REQUEST])
    expect(c.lf.getNodeModelById('f1')).toBeUndefined()
    vi.advanceTimersByTime(100)
    c.controller.onDeleteBuilding('f1')
    expect(c.sent).toHaveLength(2)
  })
})

describe('drawn conveyors', () => {
  test('a drawn edge asks for the conveyor with the anchors\u2019 port numbers', () => {
    const c = factory()
    c.lf.addEdge({ sourceNodeId: 'm1', targetNodeId: 'f2', sourceAnchorId: 'm1_output_0', targetAnchorId: 'f2_input_0' })
    expect(c.sent).toEqual([
      {
        msgId: MsgId.CREATE_CONVEYOR_REQUEST,
        payload: { sourceBuildingId: 'm1', targetBuildingId: 'f2', sourcePortIndex: 0, targetPortIndex: 0 },
      },
    ])
  })

  test('a refusal shows the mapped text and removes the drawn edge without a delete request', () => {
    const c = factory()
    const edge = c.lf.addEdge({ sourceNodeId: 'f2', targetNodeId: 'm1', sourceAnchorId: 'f2_output_0', targetAnchorId: 'm1_input' })
    c.sent.length = 0
    c.controller.onCreateConveyorResponse({ code: -1, message: 'target building cannot accept resource: iron_plate' })
    expect(c.lf.getEdgeModelById(edge.id)).toBeUndefined()
    expect(c.sent).toEqual([])
    expect(toasts()).toEqual([['toast toast-error', '创建连接失败: 目标建筑无法接受该资源']])
  })

  test('success shows the toast and asks for a full sync', () => {
    const c = factory()
    c.lf.addEdge({ sourceNodeId: 'm1', targetNodeId: 'f2', sourceAnchorId: 'm1_output_0', targetAnchorId: 'f2_input_0' })
    c.controller.onCreateConveyorResponse({ code: 0, message: 'ok', conveyorId: 'c9' })
    expect(ids(c.sent)).toEqual([MsgId.CREATE_CONVEYOR_REQUEST, MsgId.REQUEST_FULL_SYNC])
    expect(toasts()).toEqual([['toast toast-success', '连接创建成功']])
    // The sync's conveyor replaces the drawn edge; the drawn one was never the server's, so no delete.
    c.controller.rebuild(
      sync(
        [building('m1', 'iron_miner', 100, 100), building('f1', 'iron_furnace', 400, 100), building('f2', 'iron_furnace', 400, 300)],
        [conveyor('c1', 'm1', 0, 'f1', 0), conveyor('c2', 'f1', 0, 'f2', 0), conveyor('c9', 'm1', 0, 'f2', 0)],
      ),
    )
    expect(c.lf.graphModel.edges.map((e) => e.id)).toEqual(['c1', 'c2', 'c9'])
    expect(c.sent).toHaveLength(2)
  })
})

describe('redraws never delete conveyors', () => {
  test('research nodes losing their anchors when research ends keep the player\u2019s conveyors', () => {
    const c = makeCanvas({ activeResearch: { techId: 'basic', progress: 0, totalCycles: 20 } })
    const lab = building('r1', 'research_lab', 400, 100, { type: 'research' })
    const s = sync([building('f1', 'iron_furnace', 100, 100), lab], [conveyor('c1', 'f1', 0, 'r1', 0)])
    s.activeResearch = { techId: 'basic', progress: 0, totalCycles: 20 }
    c.controller.rebuild(s)
    expect(c.lf.getNodeModelById('r1')?.anchors).toHaveLength(2)
    expect(c.lf.getEdgeModelById('c1')).toBeDefined()

    // Stand in for a canvas platform that drops the edges of anchors that vanish.
    c.lf.on('node:properties-change', ({ id }: { id: string }) => {
      if (c.lf.getNodeModelById(id)?.anchors.length) return
      for (const e of c.lf.getNodeEdges(id)) c.lf.deleteEdge(e.id)
    })
    c.store.activeResearch = null
    c.controller.syncGlobals()
    expect(c.lf.getNodeModelById('r1')?.anchors).toEqual([])
    expect(c.sent).toEqual([])
  })
})

describe('state pushes', () => {
  test('patch the three state fields of known nodes; unknown ids change nothing', () => {
    const c = factory()
    c.controller.applyStatePush({
      serverTick: 5, worldId: 'w',
      buildings: [
        { id: 'f1', status: 'working', inputBufferFull: ['iron_ore'], outputBufferFull: [] },
        { id: 'ghost', status: 'full', inputBufferFull: [], outputBufferFull: [] },
      ],
    })
    expect(c.lf.getNodeModelById('f1')?.properties).toMatchObject({ status: 'working', inputBufferFull: ['iron_ore'] })
    expect(c.controller.dataMap.get('f1')?.status).toBe('working')
    expect(c.lf.getNodeModelById('ghost')).toBeUndefined()
    expect(c.sent).toEqual([])
    // A later sync that says otherwise wins again.
    c.controller.rebuild(sync([building('m1', 'iron_miner', 100, 100), building('f1', 'iron_furnace', 400, 100), building('f2', 'iron_furnace', 400, 300)], [conveyor('c1', 'm1', 0, 'f1', 0), conveyor('c2', 'f1', 0, 'f2', 0)]))
    expect(c.lf.getNodeModelById('f1')?.properties.status).toBe('idle')
  })
})

describe('other replies', () => {
  test('building deletion and world switch', () => {
    const c = factory()
    c.controller.onDeleteBuildingResponse({ code: 0, message: 'ok', deletedWorldIds: ['a', 'b'] })
    expect(c.world.removed).toEqual(['a', 'b'])
    c.controller.onDeleteBuildingResponse({ code: -1, message: '' })
    c.controller.onSwitchWorldResponse({ code: 0, message: 'ok', worldId: 'w2' })
    c.controller.onSwitchWorldResponse({ code: -1, message: 'world not found' })
    expect(c.world.switched).toEqual(['w2'])
    expect(toasts().map((t) => t[1])).toEqual(['删除建筑失败: 未知错误', '世界切换成功', '切换世界失败: world not found'])
  })
})
