import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { building, conveyor, makeCanvas, sync } from './canvasFixture'

beforeEach(() => vi.useFakeTimers())
afterEach(() => {
  vi.useRealTimers()
  document.body.replaceChildren()
})

// 30 columns 300 apart, rows 200 apart: 600 buildings, far more than an 800 x 600 view shows.
const COLS = 30
const at = (i: number) => ({ x: (i % COLS) * 300, y: Math.floor(i / COLS) * 200 })
const world = (n = 600, status = (_i: number) => 'idle') =>
  sync(
    Array.from({ length: n }, (_, i) => building(`b${i}`, 'iron_furnace', at(i).x, at(i).y, { status: status(i) })),
    Array.from({ length: n - 1 }, (_, i) => conveyor(`c${i}`, `b${i}`, 0, `b${i + 1}`, 0)),
  )

function bigCanvas() {
  const c = makeCanvas()
  c.lf.resize(800, 600)
  c.controller.rebuild(world())
  vi.runAllTimers()
  return c
}

const standing = (c: ReturnType<typeof makeCanvas>) => new Set(c.lf.graphModel.nodes.map((n) => n.id))
const pan = (c: ReturnType<typeof makeCanvas>, dx: number, dy: number) => c.lf.graphModel.transformModel.translate(dx, dy)

describe('a world larger than the view', () => {
  test('the model holds what is near the view; panning brings new buildings in and drops far ones, sending nothing', () => {
    const c = bigCanvas()
    const first = standing(c)
    expect(first.has('b0')).toBe(true)
    expect(first.size).toBeLessThan(200)
    // every conveyor between two standing nodes is drawn
    const drawn = c.lf.graphModel.edges.map((e) => e.id)
    expect(drawn.length).toBeGreaterThan(0)
    for (const e of c.lf.graphModel.edges) expect(first.has(e.sourceNodeId) && first.has(e.targetNodeId)).toBe(true)

    // To the far corner: b599 stands at (8700, 3800).
    pan(c, -8400, -3600)
    const later = standing(c)
    expect(later.has('b599')).toBe(true)
    expect(later.has('b0')).toBe(false)
    expect(c.lf.getEdgeModelById('c598')).toBeDefined()
    expect(c.sent).toEqual([])
    // and back: b0 and its conveyor are there again
    pan(c, 8400, 3600)
    expect(standing(c).has('b0')).toBe(true)
    expect(c.lf.getEdgeModelById('c0')).toBeDefined()
    expect(c.sent).toEqual([])
  })

  test('nodes and conveyors made and dropped as the view moves leave no listener behind them', () => {
    const c = bigCanvas()
    const listeners = () => Object.values(c.lf.graphModel.eventCenter.getEvents()).reduce((n, list) => n + (list?.length ?? 0), 0)
    const before = listeners()
    for (let i = 0; i < 3; i++) {
      pan(c, -8400, -3600)
      pan(c, 8400, 3600)
    }
    expect(standing(c).has('b0')).toBe(true)
    expect(listeners()).toBe(before)
  })

  test('a push for a building out of view reaches its node when the view comes to it; one for a standing node at once', () => {
    const c = bigCanvas()
    c.controller.applyStatePush({
      serverTick: 5, worldId: 'w',
      buildings: [
        { id: 'b0', status: 'working', inputBufferFull: [], outputBufferFull: [] },
        { id: 'b599', status: 'full', inputBufferFull: [], outputBufferFull: ['iron_plate'] },
      ],
    })
    expect(c.lf.getNodeModelById('b0')?.properties.status).toBe('working')
    expect(c.lf.getNodeModelById('b599')).toBeUndefined()
    expect(c.controller.dataMap.get('b599')?.status).toBe('full')
    pan(c, -8400, -3600)
    expect(c.lf.getNodeModelById('b599')?.properties).toMatchObject({ status: 'full', outputBufferFull: ['iron_plate'] })
  })

  test('a sync that differs by one building changes only that one; the rest of the model stays as it was', () => {
    const c = bigCanvas()
    const models = new Map(c.lf.graphModel.nodes.map((n) => [n.id, n]))
    const props = new Map(c.lf.graphModel.nodes.map((n) => [n.id, n.properties]))
    const next = world(600, (i) => (i === 1 ? 'working' : 'idle'))
    next.buildings!.push(building('extra', 'iron_miner', 150, 100))
    next.connections!.push(conveyor('cx', 'extra', 0, 'b1', 0))
    c.controller.rebuild(next)
    for (const n of c.lf.graphModel.nodes) {
      if (n.id === 'extra') continue
      expect(n).toBe(models.get(n.id))
      if (n.id !== 'b1') expect(n.properties).toBe(props.get(n.id))
    }
    expect(c.lf.getNodeModelById('b1')?.properties.status).toBe('working')
    expect(c.lf.getNodeModelById('extra')).toMatchObject({ x: 150, y: 100 })
    expect(c.lf.getEdgeModelById('cx')).toBeDefined()
    expect(c.sent).toEqual([])
  })

  test('the sync after pushes is what every building shows, in view or not; only nodes that showed a pushed state change', () => {
    const c = bigCanvas()
    const props = new Map(c.lf.graphModel.nodes.map((n) => [n.id, { ...n.properties }]))
    c.controller.applyStatePush({
      serverTick: 5, worldId: 'w',
      buildings: [
        { id: 'b0', status: 'working', inputBufferFull: ['iron_ore'], outputBufferFull: [] },
        { id: 'b599', status: 'full', inputBufferFull: [], outputBufferFull: ['iron_plate'] },
      ],
    })
    expect(c.controller.dataMap.get('b0')).toMatchObject({ status: 'working', inputBufferFull: ['iron_ore'] })
    // the same sync as before the pushes
    c.controller.rebuild(world())
    expect(c.lf.getNodeModelById('b0')?.properties.status).toBe('idle')
    for (const n of c.lf.graphModel.nodes) if (n.id !== 'b0') expect(n.properties).toEqual(props.get(n.id))
    expect(c.controller.dataMap.get('b599')?.status).toBe('idle')
    pan(c, -8400, -3600)
    expect(c.lf.getNodeModelById('b599')?.properties.status).toBe('idle')
    expect(c.lf.getNodeModelById('b599')?.properties.outputBufferFull).toBeUndefined()
  })

  test('a sync of as many buildings with one of them replaced drops the one no longer listed', () => {
    const c = bigCanvas()
    expect(standing(c).has('b1')).toBe(true)
    const next = world()
    next.buildings![1] = building('other', 'iron_miner', 150, 150)
    next.connections = next.connections!.filter((e) => e.sourceBuildingId !== 'b1' && e.targetBuildingId !== 'b1')
    c.controller.rebuild(next)
    expect(c.controller.dataMap.has('b1')).toBe(false)
    expect(c.lf.getNodeModelById('b1')).toBeUndefined()
    expect(c.lf.getNodeModelById('other')).toMatchObject({ x: 150, y: 150 })
  })
})

describe("the look-ups a large world's first render leaves for later", () => {
  // A clock that moves on 10 ms at each reading: every part of their making ends at its first look at it.
  const slowClock = () => {
    let t = 0
    return vi.spyOn(performance, 'now').mockImplementation(() => (t += 10))
  }
  const firstRender = (next = world()) => {
    const c = makeCanvas()
    c.lf.resize(800, 600)
    c.controller.rebuild(next)
    return c
  }

  test('are made a part per task after the first paint; the fill then brings in what a making in one step gives', () => {
    const oneStep = bigCanvas()
    const clock = slowClock()
    const c = firstRender()
    const first = standing(c)
    let tasks = 0
    while (standing(c).size === first.size && tasks < 50) {
      vi.advanceTimersToNextTimer()
      tasks++
    }
    // the frame, then parts of the 600 buildings and 599 conveyors, before the fill's first slice
    expect(tasks).toBeGreaterThan(3)
    vi.runAllTimers()
    clock.mockRestore()
    expect(c.lf.graphModel.nodes.map((n) => n.id)).toEqual(oneStep.lf.graphModel.nodes.map((n) => n.id))
    expect(new Set(c.lf.graphModel.edges.map((e) => e.id))).toEqual(new Set(oneStep.lf.graphModel.edges.map((e) => e.id)))
    expect(c.sent).toEqual([])
  })

  test('begun, then a sync that moves a building they had placed: they hold where it is now', () => {
    const clock = slowClock()
    const c = firstRender()
    // the frame, then a part: b0, first in the lists, is placed where it was
    vi.advanceTimersToNextTimer()
    vi.advanceTimersToNextTimer()
    const next = world()
    next.buildings![0] = building('b0', 'iron_furnace', 8700, 3800)
    // without its conveyor, so that nothing near the view holds it as a far end
    next.connections = next.connections!.filter((k) => k.id !== 'c0')
    c.controller.rebuild(next)
    vi.runAllTimers()
    clock.mockRestore()
    // b0 went to the far corner: no longer near the view, and there when the view goes there
    expect(standing(c).has('b0')).toBe(false)
    pan(c, -8400, -3600)
    expect(standing(c).has('b0')).toBe(true)
  })
})
