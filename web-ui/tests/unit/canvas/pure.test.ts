import { describe, expect, test } from 'vitest'
import { CanvasHistory } from '@/components/canvas/history'
import { sameValue } from '@/components/canvas/sameValue'
import { SpatialIndex } from '@/components/canvas/spatialIndex'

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
