import { afterEach, describe, expect, test } from 'vitest'
import { warmCanvas } from '@/components/canvas/warmCanvas'
import { building, CONFIG, conveyor, makeCanvas, sync } from './canvasFixture'

afterEach(() => document.body.replaceChildren())

describe('the canvas drawn out of sight', () => {
  test('leaves nothing behind: no element, the window globals as they were, and draws once a page', async () => {
    const resources = new Map()
    window.__GAME_CONFIG__ = CONFIG
    window.__RESOURCE_MAP__ = resources
    window.__ACTIVE_RESEARCH__ = null
    const first = warmCanvas()
    expect(document.body.children).toHaveLength(1)
    await first
    expect(document.body.children).toHaveLength(0)
    expect(window.__GAME_CONFIG__).toBe(CONFIG)
    expect(window.__RESOURCE_MAP__).toBe(resources)
    expect(warmCanvas()).toBe(first)
  })

  test('a canvas made after it draws a world and its conveyors as ever', async () => {
    await warmCanvas()
    const c = makeCanvas()
    c.controller.rebuild(sync([building('m1', 'iron_miner', 100, 100), building('f1', 'iron_furnace', 400, 100)], [conveyor('c1', 'm1', 0, 'f1', 0)]))
    expect(c.lf.graphModel.nodes.map((n) => n.id).sort()).toEqual(['f1', 'm1'])
    const edge = c.lf.getEdgeModelById('c1')!
    // the curved edge takes its data once, with its path made
    expect(edge.path).toMatch(/^M /)
    expect(edge.text.value).toBe('')
  })
})
