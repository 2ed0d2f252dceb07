import { describe, expect, it } from 'vitest'
import type { BuildingDef } from '@/api/protocol'
import {
  groupDefinitions,
  initialExpansion,
  isAffordable,
  isUnlocked,
  matchesSearch,
  tooltipLines,
} from '@/components/game/buildingList'
import { inventoryEntries } from '@/components/game/inventoryList'

const def = (over: Partial<BuildingDef>): BuildingDef =>
  ({ id: 'x', name: 'X', type: 'PRODUCER', groupName: '', category: '', ...over }) as BuildingDef

const defs: BuildingDef[] = [
  def({ id: 'lab', name: '研究站', groupName: 'Base  Tools', category: '研究设施', categoryPriority: 4 }),
  def({ id: 'iron_miner', name: '铁矿机', groupName: 'Base  Tools', category: 'Mining Rigs', categoryPriority: 1, buildingPriority: 2 }),
  def({ id: 'b_drill', name: '钻机', groupName: 'Base  Tools', category: 'Mining Rigs', buildingPriority: 2 }),
  def({ id: 'a_drill', name: '小钻机', groupName: 'Base  Tools', category: 'Mining Rigs' }),
  def({ id: 'lab2', name: '高级研究站', groupName: 'Extra', category: '研究设施' }),
  def({ id: 'misc', name: '杂项' }),
]

describe('building list grouping', () => {
  it('groups by name, categories by their first definition priority, definitions by priority then id', () => {
    const groups = groupDefinitions(defs)
    expect(groups.map((g) => [g.id, g.name, g.count])).toEqual([
      ['base-tools', 'Base  Tools', 4],
      ['extra', 'Extra', 1],
      ['默认分组', '默认分组', 1],
    ])
    const base = groups[0]!
    expect(base.categories.map((c) => c.id)).toEqual(['base-tools-mining-rigs', 'base-tools-研究设施'])
    // priority 2 before the missing one (999), ties by id
    expect(base.categories[0]!.defs.map((d) => d.id)).toEqual(['b_drill', 'iron_miner', 'a_drill'])
    expect(groups[2]!.categories[0]!.name).toBe('其他')
  })

  it('opens the first definition group and the named categories of every group', () => {
    const { groups, categories } = initialExpansion(defs)
    expect([...groups]).toEqual(['base-tools'])
    expect(categories.has('base-tools-研究设施')).toBe(true)
    expect(categories.has('extra-研究设施')).toBe(true)
    expect(categories.has('base-tools-mining-rigs')).toBe(false)
    expect([...initialExpansion([]).groups]).toEqual(['默认分组'])
  })

  it.each([
    ['iron', ['iron_miner']],
    ['  钻机 ', ['b_drill', 'a_drill']],
    ['LAB', ['lab', 'lab2']],
    ['nothing', []],
  ])('search %j matches by name or id', (q, ids) => {
    expect(defs.filter((d) => matchesSearch(d, q)).map((d) => d.id)).toEqual(ids)
  })

  it('needs every cost entry covered and the unlocking technology researched', () => {
    const furnace = def({ id: 'furnace', baseCost: [{ resourceId: 'iron_plate', amount: 10 }] })
    expect(isAffordable(furnace, { iron_plate: 9 })).toBe(false)
    expect(isAffordable(furnace, { iron_plate: 10 })).toBe(true)
    expect(isAffordable(furnace, {})).toBe(false)
    expect(isAffordable(def({}), {})).toBe(true)
    const unlocks = new Map([['furnace', 'smelting']])
    expect(isUnlocked(furnace, unlocks, new Set())).toBe(false)
    expect(isUnlocked(furnace, unlocks, new Set(['smelting']))).toBe(true)
    expect(isUnlocked(def({}), unlocks, new Set())).toBe(true)
  })

  it('writes costs, recipe and maintenance in the tooltip', () => {
    const d = def({
      baseCost: [{ resourceId: 'iron_plate', amount: 5 }, { resourceId: 'gear', amount: 2 }],
      producerConfig: {
        inputs: [{ resourceId: 'iron_plate', amount: 3 }],
        outputs: [{ resourceId: 'steel', amount: 1 }],
        productionTime: 2500,
        maintenance: { resources: [{ resourceId: 'coal', amount: 5 }], interval: 60000 },
      },
    })
    expect(tooltipLines(d)).toEqual([
      '建筑材料：iron_plate*5 + gear*2',
      '生产配方：iron_plate*3 --> steel*1 ⏱2.5s',
      '维护：coal*5 ⏱60s',
    ])
    expect(tooltipLines(def({}))).toEqual(['建筑材料：'])
  })
})

describe('inventory entries', () => {
  it('keeps amounts above 0 sorted by id, named by the configuration or by id', () => {
    const resources = new Map([['coal', { id: 'coal', name: '煤炭', category: '矿物', icon: 'coal.png', maxStack: 0 }]])
    expect(inventoryEntries({ stone: 3, coal: 7, iron: 0, copper: -1 }, resources)).toEqual([
      { id: 'coal', name: '煤炭', category: '矿物', icon: 'coal.png', amount: 7 },
      { id: 'stone', name: 'stone', category: '', icon: '', amount: 3 },
    ])
  })
})
