import { describe, expect, it } from 'vitest'
import type { TechDef } from '@/api/protocol'
import { layoutTechs, shownTechs, techDepths, techGroups, techLinks, techState } from '@/components/panels/techTree'
import { techSeriesData } from '@/components/panels/techChart'

const tech = (id: string, prerequisites: string[] | null = [], over: Partial<TechDef> = {}): TechDef => ({
  id,
  name: id,
  groupName: '',
  description: '',
  tier: 1,
  researchCost: [],
  prerequisites,
  ...over,
})

const place = (techs: TechDef[]) => Object.fromEntries(layoutTechs(techs).map((p) => [p.tech.id, [p.x, p.y]]))

describe('tech tree layout', () => {
  const abc = [tech('C', ['A', 'B']), tech('B', ['A']), tech('A', null)]

  it('puts A, B (needs A), C (needs A and B) in columns 0, 1, 2 with the styles of their states', () => {
    expect(place(abc)).toEqual({ A: [0, 0], B: [1, 0], C: [2, 0] })
    const unlocked = new Set(['A', 'B'])
    const { data, links } = techSeriesData(abc, unlocked, { width: 800, height: 600 })
    const c = data.find((d) => d.id === 'C')!
    expect([c.symbolSize, c.itemStyle.color, c.itemStyle.borderWidth]).toEqual([40, '#fbbf24', 3])
    expect(data.find((d) => d.id === 'A')!.symbolSize).toBe(45)
    const style = Object.fromEntries(links.map((l) => [`${l.source}>${l.target}`, [l.lineStyle.color, l.lineStyle.width]]))
    expect(style).toEqual({ 'A>C': ['#fbbf24', 2], 'B>C': ['#fbbf24', 2], 'A>B': ['#4ade80', 2] })
    expect(techLinks(abc, new Set()).map((l) => [l.color, l.width])).toEqual([
      ['#6b7280', 1],
      ['#6b7280', 1],
      ['#6b7280', 1],
    ])
    expect(techState(abc[2]!, new Set())).toBe('available')
    expect(techState(abc[0]!, new Set(['A']))).toBe('locked')
  })

  it('centres each column, ordered by tier then name, first one lowest', () => {
    const three = [tech('z', [], { tier: 1 }), tech('b', [], { tier: 2 }), tech('a', [], { tier: 2 })]
    expect(place(three)).toEqual({ z: [0, -1], a: [0, 0], b: [0, 1] })
    expect(place([tech('p'), tech('q')])).toEqual({ p: [0, -0.5], q: [0, 0.5] })
    // the chart's y grows downwards: the lowest row is drawn at the bottom
    const ys = techSeriesData(three, new Set(), { width: 800, height: 600 }).data.map((d) => [d.id, Math.sign(d.y)])
    expect(ys).toEqual([['z', 1], ['a', -0], ['b', -1]])
  })

  it('lays out a prerequisite cycle and a very long chain without hanging or exhausting the stack', () => {
    const cycle = [tech('x', ['z']), tech('y', ['x']), tech('z', ['y']), tech('self', ['self'])]
    const depths = techDepths(cycle)
    expect(depths.size).toBe(4)
    expect(new Set([...depths.values()].slice(0, 3))).toEqual(new Set([0, 1, 2]))
    expect(depths.get('self')).toBe(0)
    const chain = Array.from({ length: 50_000 }, (_, i) => tech(`t${i}`, i === 0 ? [] : [`t${i - 1}`]))
    expect(techDepths(chain.reverse()).get('t49999')).toBe(49_999)
  })

  it('shows one group at a time when there are several, and counts foreign prerequisites only for the state', () => {
    const techs = [
      tech('a', [], { groupName: '工业' }),
      tech('b', ['a'], { groupName: '魔法' }),
      tech('c', ['b'], { groupName: '魔法' }),
    ]
    expect(techGroups(techs)).toEqual(['工业', '魔法'])
    const magic = shownTechs(techs, '魔法')
    expect(place(magic)).toEqual({ b: [0, 0], c: [1, 0] })
    expect(techState(magic[0]!, new Set())).toBe('locked')
    expect(techState(magic[0]!, new Set(['a']))).toBe('available')
    expect(techLinks(magic, new Set()).map((l) => l.source)).toEqual(['b'])
    // empty group names all count as "默认": one group, everything shown
    const plain = [tech('p'), tech('q')]
    expect(techGroups(plain)).toEqual(['默认'])
    expect(shownTechs(plain, '默认')).toHaveLength(2)
  })
})
