import { describe, expect, test } from 'vitest'
import { CanvasHistory } from '@/components/canvas/history'
import { sameBuilding, sameConveyor } from '@/components/canvas/sameRecord'
import { sameValue } from '@/components/canvas/sameValue'
import { queryPoints, SpatialIndex, type Point } from '@/components/canvas/spatialIndex'

describe('sameValue', () => {
  test.each([
    [{ a: 1, b: { c: [1, 2] } }, { b: { c: [1, 2] }, a: 1 }, true],
    [{ a: 1 }, { a: 1, b: 2 }, false],
    [{ a: 1, b: 2 }, { a: 1 }, false],
    [{ a: { x: 1 } }, { a: { x: 2 } }, false],
    [{ a: [] }, { a: {} }, false],
    [{ a: null }, { a: {} }, false],
    [[1, 2], [1, 2, 3], false],
    ['x', 'x', true],
  ])('%j and %j: %s', (a, b, same) => {
    expect(sameValue(a, b)).toBe(same)
  })
})

describe('sameBuilding and sameConveyor', () => {
  const building = (extra: object = {}) => ({
    id: 'b1', type: 'producer', buildingDefId: 'furnace', position: { x: 10, y: 20 }, level: 1, status: 'idle', resourceType: '',
    boundRecipe: '', craftProgress: 0, craftStartTime: 0, researchProgress: 0, storageMode: '', resourceFilter: '', techId: '',
    inputBuffer: { iron_ore: 2 }, outputBuffer: {}, inputPorts: null, outputPorts: [{ portId: 'p', resourceId: 'r', mirrorPortId: '' }],
    linkedWorldId: '', mirrorBuildingId: '', ...extra,
  })
  const { techId: _, ...withoutTech } = building()
  // parsed as the server sends it, so no two records share an object
  const parsed = (v: object) => JSON.parse(JSON.stringify(v))
  test.each([
    ['the same record', building(), true],
    ['its keys in another order', Object.fromEntries(Object.entries(building()).reverse()), true],
    ['a nested buffer changed', building({ inputBuffer: { iron_ore: 3 } }), false],
    ['a port changed', building({ outputPorts: [{ portId: 'p', resourceId: 'q', mirrorPortId: '' }] }), false],
    ['moved', building({ position: { x: 10, y: 21 } }), false],
    ['a position with a field more', building({ position: { x: 10, y: 20, z: 0 } }), false],
    ['a position without its coordinates', building({ position: {} }), false],
    ['a list where there was none', building({ inputPorts: [] }), false],
    ['an optional field added', building({ isEntry: false }), false],
    ['a field the other lacks', withoutTech, false],
    ['a field the protocol does not name, on one', building({ extra: 1 }), false],
  ])('%s', (_name, other, same) => {
    expect(sameBuilding(parsed(building()), parsed(other))).toBe(same)
    expect(sameBuilding(parsed(other), parsed(building()))).toBe(same)
  })

  test('fields the protocol does not name are compared too, where a named one is missing on both', () => {
    const a = { ...withoutTech, position: { y: 20, z: 1 }, extra: { n: 1 } }
    expect(sameBuilding(parsed(a), parsed(a))).toBe(true)
    expect(sameBuilding(parsed(a), parsed({ ...a, extra: { n: 2 } }))).toBe(false)
    expect(sameBuilding(parsed(a), parsed({ ...a, position: { y: 20, z: 2 } }))).toBe(false)
  })

  test.each([
    [{}, true],
    [{ targetPortIndex: 1 }, false],
    [{ resourceId: 'x' }, false],
    [{ note: 'x' }, false],
  ])('a conveyor and one with %j: %s', (change, same) => {
    const c = { id: 'c1', sourceBuildingId: 'a', targetBuildingId: 'b', sourcePortIndex: 0, targetPortIndex: 0, resourceId: 'iron_ore' }
    expect(sameConveyor(parsed(c), parsed({ ...c, ...change }))).toBe(same)
  })
})

describe('SpatialIndex', () => {
  test('finds the ids in an area after moves and removals, for small and world-wide areas', () => {
    const index = new SpatialIndex()
    index.set('a', { x: 10, y: 10 })
    index.set('b', { x: 5000, y: -3000 })
    index.set('c', { x: -2048, y: 1024 })
    index.set('a', { x: 2100, y: 10 })
    index.delete('c')
    const found = (minX: number, minY: number, maxX: number, maxY: number) => {
      const ids: string[] = []
      index.query({ minX, minY, maxX, maxY }, (id) => ids.push(id))
      return ids.sort()
    }
    expect(found(0, 0, 100, 100)).toEqual([])
    expect(found(2100, 10, 2100, 10)).toEqual(['a'])
    expect(found(-1e6, -1e6, 1e6, 1e6)).toEqual(['a', 'b'])
    expect(found(-3000, 0, 0, 2000)).toEqual([])
    expect(index.size).toBe(2)
  })
})

describe('CanvasHistory', () => {
  const move = (id: string) => [{ id, from: { x: 0, y: 0 }, to: { x: 1, y: 1 } }]

  test('undo and redo walk the steps; a new step ends what was left to redo; the oldest go past the limit', () => {
    const h = new CanvasHistory(2)
    h.record(move('a'))
    h.record(move('b'))
    h.record(move('c'))
    expect(h.undo()?.[0]?.id).toBe('c')
    expect(h.undo()?.[0]?.id).toBe('b')
    expect(h.undo()).toBeUndefined()
    expect(h.redo()?.[0]?.id).toBe('b')
    h.record(move('d'))
    expect(h.redo()).toBeUndefined()
    expect(h.undo()?.[0]?.id).toBe('d')
    h.record([])
    expect(h.redo()?.[0]?.id).toBe('d')
  })
})

describe('queryPoints', () => {
  // points spread over some 12 x 8 cells, two of them in one cell's corner
  const points: Array<[string, Point]> = Array.from({ length: 300 }, (_, i) => [`p${i}`, { x: ((i * 7919) % 12000) - 3000, y: ((i * 104729) % 8000) - 2000 }])
  points.push(['edge', { x: 1024, y: 0 }], ['corner', { x: 1023, y: -1 }])
  test.each([
    ['inside one cell', { minX: 10, minY: 10, maxX: 900, maxY: 900 }],
    ['across a few cells, edges on points', { minX: 1023, minY: -1, maxX: 3000, maxY: 2500 }],
    ['wider than the occupied cells', { minX: -1e6, minY: -1e6, maxX: 1e6, maxY: 1e6 }],
    ['beside them all', { minX: 50000, minY: 0, maxX: 60000, maxY: 10 }],
  ])('%s: the ids and order of an index made of the same points', (_name, area) => {
    const index = new SpatialIndex()
    for (const [id, p] of points) index.set(id, p)
    const fromIndex: string[] = []
    index.query(area, (id) => fromIndex.push(id))
    const read: string[] = []
    queryPoints((visit) => points.forEach(([id, p]) => visit(id, p)), area, (id) => read.push(id))
    expect(read).toEqual(fromIndex)
  })
})
