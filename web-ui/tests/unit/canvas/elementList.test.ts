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
