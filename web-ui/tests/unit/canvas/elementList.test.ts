import { afterEach, expect, test } from 'vitest'
import { reaction } from 'mobx'
import { building, conveyor, makeCanvas, sync } from './canvasFixture'

afterEach(() => document.body.replaceChildren())

test('the element layer draws again when the elements in view change, not when one of them only moves', () => {
  const c = makeCanvas()
  const world = (m1y: number, extra: ReturnType<typeof building>[] = []) =>
    sync([building('m1', 'iron_miner', 100, m1y), building('f1', 'iron_furnace', 400, 100), ...extra], [conveyor('c1', 'm1', 0, 'f1', 0)])
  c.controller.rebuild(world(100))
  const before = c.lf.graphModel.sortElements.map((e) => e.id)
  const lists: string[][] = []
  const stop = reaction(
    () => c.lf.graphModel.sortElements,
    (list) => lists.push(list.map((e) => e.id)),
  )
  try {
    c.controller.rebuild(world(110))
    expect(c.lf.getNodeModelById('m1')?.y).toBe(110)
    expect(c.lf.graphModel.sortElements.map((e) => e.id)).toEqual(before)
    expect(lists).toEqual([])
    c.controller.rebuild(world(110, [building('n1', 'iron_miner', 50, 50)]))
    expect(lists).toHaveLength(1)
    expect(lists[0]).toContain('n1')
  } finally {
    stop()
  }
})

test('the elements in view are those the platform counts in view, sorted by depth, at every pan and zoom', () => {
  const c = makeCanvas()
  const g = c.lf.graphModel
  g.resize(800, 600)
  // a row of nodes well beyond the view, a chain of conveyors along it, one node raised above the others
  const buildings = Array.from({ length: 30 }, (_, i) => building(`n${i}`, i % 2 ? 'iron_furnace' : 'iron_miner', 40 + i * 130, 60 + (i % 4) * 170))
  const conveyors = buildings.slice(1).map((b, i) => conveyor(`c${i}`, `n${i}`, 0, b.id, 0))
  c.controller.rebuild(sync(buildings, conveyors))
  c.lf.getNodeModelById('n3')!.setZIndex(5)
  c.lf.selectElementById('n29')
  const platform = () => {
    const lt: [number, number] = [-200, -200]
    const rb: [number, number] = [g.width + 200, g.height + 200]
    return [...g.nodes, ...g.edges]
      .sort((a, b) => a.zIndex - b.zIndex)
      .filter((e) => e.visible && (e.isSelected || g.isElementInArea(e, lt, rb, false, false)))
      .map((e) => e.id)
  }
  const seen = new Set<number>()
  for (const [dx, dy, zoom] of [[0, 0, 1], [-1200, 0, 1], [-137.5, -90, 1], [0, 0, 0.5], [300, -250, 2.5], [-2500, 40, 0.8]]) {
    c.lf.resetTranslate()
    c.lf.zoom(zoom)
    c.lf.translate(dx, dy)
    const listed = g.sortElements.map((e) => e.id)
    expect(listed).toEqual(platform())
    seen.add(listed.length)
  }
  // the views chosen see different parts of the world
  expect(seen.size).toBeGreaterThan(3)
})

test('the elements in view follow single moves, undos, selection and depth as the platform counts them', () => {
  const c = makeCanvas()
  const g = c.lf.graphModel
  g.resize(800, 600)
  const buildings = Array.from({ length: 12 }, (_, i) => building(`n${i}`, 'iron_furnace', 100 + (i % 4) * 300, 100 + Math.floor(i / 4) * 400))
  c.controller.rebuild(sync(buildings, buildings.slice(1).map((b, i) => conveyor(`c${i}`, `n${i}`, 0, b.id, 0))))
  const inView = () =>
    [...g.nodes, ...g.edges]
      .sort((a, b) => a.zIndex - b.zIndex)
      .filter((e) => e.visible && (e.isSelected || g.isElementInArea(e, [-200, -200], [g.width + 200, g.height + 200], false, false)))
      .map((e) => e.id)
  // the layer observes the list, as the canvas's own does
  const stop = reaction(() => g.sortElements, () => {})
  const drag = (id: string, x: number, y: number) => {
    const node = c.lf.getNodeModelById(id)!
    c.lf.emit('node:dragstart' as string, { data: node.getData() })
    g.moveNode2Coordinate(id, x, y, true)
    c.lf.emit('node:drop' as string, { data: node.getData() })
  }
  const lengths = new Set<number>()
  const steps: Array<() => void> = [
    () => drag('n1', 3000, 2500), // out of view, with its conveyors
    () => c.controller.undo(),
    () => c.controller.redo(),
    () => drag('n9', 300, 250), // from beyond the view into it
    () => c.controller.undo(),
    () => c.lf.getNodeModelById('n2')!.setZIndex(7),
    () => c.lf.selectElementById('n10'),
    () => c.lf.graphModel.transformModel.translate(-600, -400),
    () => c.controller.undo(),
  ]
  try {
    for (const step of steps) {
      step()
      const listed = g.sortElements.map((e) => e.id)
      expect(listed).toEqual(inView())
      lengths.add(listed.length)
    }
  } finally {
    stop()
  }
  expect(lengths.size).toBeGreaterThan(2)
})
