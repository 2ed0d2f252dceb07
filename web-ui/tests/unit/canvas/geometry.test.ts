import { describe, expect, test } from 'vitest'
import { portIndexOfAnchor } from '@/components/canvas/geometry'
import { makeCanvas } from './canvasFixture'

describe('port index of an anchor id', () => {
  test.each([
    ['abc_input_2', 2],
    ['abc_output_1', 1],
    ['abc_input_10', 10],
    ['abc_input', 0],
    ['abc_output', 0],
    ['a_b_output', 0],
    ['abc_input_-1', 0],
    ['abc_input_2x', 0],
    ['', 0],
  ])('%s -> %i', (id, port) => {
    expect(portIndexOfAnchor(id)).toBe(port)
  })
})

const io = (ids: string[]) => ids.map((resourceId) => ({ resourceId, amount: 1 }))

describe('node sizes and anchors', () => {
  test('a producer with 3 inputs and 1 output is 120 high; its output sits beside the first input', () => {
    const { lf } = makeCanvas()
    const m = lf.addNode({
      id: 'p', type: 'producer', x: 100, y: 100,
      properties: { producerConfig: { inputs: io(['a', 'b', 'c']), outputs: io(['d']), productionTime: 1 } },
    })
    expect(m.height).toBe(120)
    expect(m.anchors.map((a) => [a.id, a.x, a.y, a.resourceId])).toEqual([
      ['p_input_0', 20, 86, 'a'],
      ['p_input_1', 20, 106, 'b'],
      ['p_input_2', 20, 126, 'c'],
      ['p_output_0', 180, 86, 'd'],
    ])
  })

  test('a production node without ports is 80 high with the two unindexed anchors at its centre', () => {
    const { lf } = makeCanvas()
    for (const properties of [{}, { producerConfig: { inputs: [], outputs: [], productionTime: 1 } }]) {
      const m = lf.addNode({ type: 'manufacturer', x: 300, y: 200, properties })
      expect(m.height).toBe(80)
      expect(m.anchors.map((a) => [String(a.id).slice(m.id.length), a.x, a.y])).toEqual([
        ['_input', 220, 200],
        ['_output', 380, 200],
      ])
    }
  })

  test('a gate with 2 input ports and 1 output port is 100 high with three indexed anchors; without ports it has none', () => {
    const { lf } = makeCanvas()
    const port = (portId: string, resourceId: string) => ({ portId, resourceId, mirrorPortId: '' })
    const gate = lf.addNode({
      id: 'g', type: 'world_gate', x: 0, y: 0,
      properties: { inputPorts: [port('1', 'a'), port('2', 'b')], outputPorts: [port('3', 'c')] },
    })
    expect(gate.height).toBe(100)
    expect(gate.anchors.map((a) => a.id)).toEqual(['g_input_0', 'g_input_1', 'g_output_0'])
    const empty = lf.addNode({ id: 'e', type: 'world_gate', x: 0, y: 0, properties: {} })
    expect(empty.height).toBe(80)
    expect(empty.anchors).toEqual([])
  })

  test('warehouse, trash and storage access anchors', () => {
    const { lf } = makeCanvas()
    const wh = lf.addNode({ id: 'w', type: 'warehouse', x: 100, y: 100 })
    expect(wh.anchors.map((a) => [a.id, a.resourceId])).toEqual([
      ['w_input_0', 'any'],
      ['w_output_0', 'any'],
    ])
    const trash = lf.addNode({ id: 't', type: 'trash', x: 100, y: 100 })
    expect(trash.anchors.map((a) => a.id)).toEqual(['t_input_0'])
    const sa = lf.addNode({ id: 's', type: 'storage_access', x: 100, y: 100 })
    expect([sa.width, sa.height]).toEqual([160, 120])
    expect(sa.anchors.map((a) => [a.id, a.x, a.y])).toEqual([
      ['s_input', 20, 100],
      ['s_output', 180, 100],
    ])
  })

  test('a research building has anchors only for the active research, one per cost entry', () => {
    const idle = makeCanvas()
    expect(idle.lf.addNode({ type: 'research', x: 0, y: 0 }).anchors).toEqual([])
    const busy = makeCanvas({ activeResearch: { techId: 'basic', progress: 0, totalCycles: 20 } })
    busy.controller.publishGlobals()
    const m = busy.lf.addNode({ id: 'r', type: 'research', x: 0, y: 0 })
    expect(m.anchors.map((a) => [a.id, a.resourceId])).toEqual([
      ['r_input_0', 'iron_plate'],
      ['r_input_1', 'copper_plate'],
    ])
    expect(m.height).toBe(36 + 2 * 20 + 24)
  })
})
