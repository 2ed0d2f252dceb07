// A node's box as the canvas keeps it up to date: a change of state (status,
// full buffers) is set on the box standing, any other change draws a new one;
// and a node the player deleted takes no later push or undo.
import { afterEach, describe, expect, test } from 'vitest'
import { showRowBox, type RowBoxLook } from '@/components/canvas/nodes/rowNode'
import { showStorageBox, storageLook } from '@/components/canvas/nodes/StorageAccessNode'
import type { NodeProps } from '@/components/canvas/nodeProps'
import { building, conveyor, makeCanvas, sync } from './canvasFixture'

afterEach(() => document.body.replaceChildren())

const WHITE = 'rgb(255, 255, 255)'
const RED = 'rgb(255, 68, 68)'
const slot = (resourceId: string, placeholder?: true) => ({ resourceId, label: resourceId, ...(placeholder ? { placeholder } : {}) })
const furnace = (state: Partial<RowBoxLook> = {}): RowBoxLook => ({
  title: '熔炉', background: '#2a2a3e', border: '#4ecdc4',
  rows: { inputs: [slot('ore'), slot('coal')], outputs: [slot('plate')] },
  inputFull: [], outputFull: [], footerText: '空闲', footerColor: '#666', ...state,
})
const shows = (root: Element) => ({
  footer: [root.querySelector('.row-node-footer')?.textContent, (root.querySelector('.row-node-footer') as HTMLElement).style.color],
  slots: [...root.querySelectorAll<HTMLElement>('.row-node-slot')].map((s) => [s.textContent, s.style.color]),
})

describe('a node box kept up to date', () => {
  test('state changes in the box standing and show as a new box would', () => {
    const root = document.createElement('div')
    let shown = showRowBox(root, furnace())
    const box = shown.box
    const steps: Partial<RowBoxLook>[] = [
      { inputFull: ['coal'], footerText: '生产中', footerColor: '#4ecdc4' },
      { inputFull: ['ore', 'coal'], outputFull: ['plate'], footerText: '已满', footerColor: '#f7dc6f' },
      { footerText: '空闲', footerColor: '#666' },
    ]
    for (const step of steps) {
      shown = showRowBox(root, furnace(step), shown)
      expect(root.firstElementChild).toBe(box)
      const fresh = document.createElement('div')
      showRowBox(fresh, furnace(step))
      expect(shows(root)).toEqual(shows(fresh))
    }
    expect(shows(root).slots).toEqual([['ore', WHITE], ['plate', WHITE], ['coal', WHITE], ['', WHITE]])
  })

  test.each<[string, Partial<RowBoxLook>]>([
    ['title', { title: '高级熔炉' }],
    ['colours', { border: '#ff0000' }],
    ['rows', { rows: { inputs: [slot('ore')], outputs: [slot('plate'), slot('slag')] } }],
  ])('a change of %s draws a new box', (_, change) => {
    const root = document.createElement('div')
    const shown = showRowBox(root, furnace({ inputFull: ['ore'] }))
    const next = showRowBox(root, furnace({ ...change, inputFull: ['ore'] }), shown)
    expect(next.box).not.toBe(shown.box)
    expect(root.children).toHaveLength(1)
    expect(root.firstElementChild).toBe(next.box)
    expect(shows(root).slots[0]).toEqual(['ore', RED])
  })

  test('a storage access box takes a new status and full buffer in place, and anything else as a new box', () => {
    const props = (p: Partial<NodeProps> = {}): NodeProps => ({ storageMode: 'store', resourceFilter: 'iron_ore', level: 1, status: 'idle', ...p })
    const root = document.createElement('div')
    let shown = showStorageBox(root, storageLook(props()))
    const box = shown.box
    for (const step of [{ status: 'working' }, { status: 'working', inputBufferFull: ['iron_ore'] }, { status: 'no_resource' }]) {
      shown = showStorageBox(root, storageLook(props(step)), shown)
      expect(root.firstElementChild).toBe(box)
      const fresh = document.createElement('div')
      showStorageBox(fresh, storageLook(props(step)))
      expect(root.innerHTML).toBe(fresh.innerHTML)
    }
    for (const change of [{ level: 2 }, { storageMode: 'retrieve' }, { resourceFilter: '' }]) {
      const next = showStorageBox(root, storageLook(props(change)), shown)
      expect(next.box).not.toBe(shown.box)
      expect(root.children).toHaveLength(1)
      shown = next
    }
  })

  test('a storage chip shows one text of its status and keeps both drawn, whatever the status before', () => {
    const props = (status: string): NodeProps => ({ storageMode: 'store', resourceFilter: '', level: 1, status })
    const expected: Record<string, [string, string]> = {
      working: ['工作中', 'status-working'],
      idle: ['空闲', 'status-idle'],
      no_resource: ['空闲', 'status-no_resource'],
      full: ['空闲', 'status-full'],
      no_maintenance: ['空闲', 'status-idle'],
    }
    const chips = (root: Element) => [...root.querySelectorAll('.status-chips > *')]
    for (const from of Object.keys(expected)) {
      for (const [to, [text, cls]] of Object.entries(expected)) {
        const root = document.createElement('div')
        const shown = showStorageBox(root, storageLook(props(from)))
        const drawn = chips(root)
        showStorageBox(root, storageLook(props(to)), shown)
        expect(chips(root)).toEqual(drawn)
        const chip = root.querySelectorAll('.status-chip')
        expect([chip.length, chip[0].textContent, chip[0].classList.contains(cls)]).toEqual([1, text, true])
        expect(root.querySelectorAll('.status-chip-spare')).toHaveLength(1)
      }
    }
  })

  test('a box taken out of its root is drawn anew there', () => {
    const root = document.createElement('div')
    const shown = showRowBox(root, furnace())
    root.replaceChildren()
    expect(showRowBox(root, furnace({ footerText: '生产中' }), shown).box.parentNode).toBe(root)
    expect(shows(root).footer[0]).toBe('生产中')
  })

  test('a node the player deleted takes no later push, and undoing its earlier move brings nothing back', () => {
    const c = makeCanvas()
    c.controller.rebuild(sync([building('m1', 'iron_miner', 100, 100), building('f1', 'iron_furnace', 400, 100)], [conveyor('c1', 'm1', 0, 'f1', 0)]))
    const node = c.lf.getNodeModelById('f1')!
    c.lf.emit('node:dragstart' as string, { data: node.getData() })
    c.lf.graphModel.moveNode2Coordinate('f1', 500, 200, true)
    c.lf.emit('node:drop' as string, { data: node.getData() })
    c.lf.selectElementById('f1')
    c.controller.deleteSelection()
    expect(c.lf.graphModel.nodeModelMap.has('f1')).toBe(false)

    c.controller.applyStatePush({ serverTick: 1, worldId: 'w', buildings: [{ id: 'f1', status: 'working', inputBufferFull: [], outputBufferFull: [] }] })
    c.controller.undo()
    expect(c.lf.graphModel.nodes.map((n) => n.id)).toEqual(['m1'])
    expect(node.properties.status).toBe('idle')
    expect([node.x, node.y]).toEqual([500, 200])
  })
})
