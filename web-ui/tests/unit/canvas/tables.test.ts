import { describe, expect, test } from 'vitest'
import { nodeTypeOf } from '@/components/canvas/nodeType'
import { conveyorFailureText } from '@/components/canvas/conveyorFailure'
import { recordPosition } from '@/components/canvas/buildingProps'

describe('node type from the keyword table', () => {
  test.each([
    ['COLLECTOR', 'collector'],
    ['MANUAL_RESEARCH', 'manual_research'],
    ['RESEARCH', 'research'],
    ['STORAGE_ACCESS', 'storage_access'],
    ['WORLD_GATE', 'world_gate'],
    ['world_gate', 'world_gate'],
    ['trash', 'trash'],
    ['SORTER', 'warehouse'],
    ['LOGISTICS_STATION', 'warehouse'],
    ['POWER_GRID', 'producer'],
    ['research', 'producer'],
    ['Research', 'producer'],
    ['toString', 'producer'],
    ['', 'producer'],
    [undefined, 'producer'],
  ])('%s -> %s', (keyword, type) => {
    expect(nodeTypeOf(keyword)).toBe(type)
  })
})

describe('conveyor failure texts', () => {
  test.each([
    ['insufficient resources', '资源不足'],
    ['building definition not found', '建筑定义未找到'],
    ['building is not a conveyor type', '该建筑不是传送带类型'],
    ['source building cannot output resource: gear', '源建筑无法输出该资源'],
    ['target building cannot accept resource: iron_ore', '目标建筑无法接受该资源'],
    ['resource type not specified', '未指定资源类型'],
    // Exact rows do not match inside a longer text.
    ['not insufficient resources', 'not insufficient resources'],
    ['source port 1 outputs b, not a', 'source port 1 outputs b, not a'],
    ['connection already exists between these ports', 'connection already exists between these ports'],
  ])('%s', (server, shown) => {
    expect(conveyorFailureText(server)).toBe(shown)
  })
})

describe('rebuild positions', () => {
  test.each([
    [{}, { x: 200, y: 200 }],
    [{ position: { x: 0, y: 0 } }, { x: 0, y: 0 }],
    [{ x: 5, y: 0 }, { x: 5, y: 0 }],
    [{ position: { x: 7 } as { x: number; y: number }, y: 3 }, { x: 7, y: 3 }],
  ])('%j', (rec, pos) => {
    expect(recordPosition(rec)).toEqual(pos)
  })
})
