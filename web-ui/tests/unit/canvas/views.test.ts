import { afterEach, describe, expect, test } from 'vitest'
import type { NodeProps } from '@/components/canvas/nodeProps'
import { producerContent } from '@/components/canvas/nodes/ProducerNode'
import { storageContent } from '@/components/canvas/nodes/StorageAccessNode'
import { gateContent } from '@/components/canvas/nodes/WorldGateNode'
import { makeCanvas } from './canvasFixture'

afterEach(() => document.body.replaceChildren())

// The HTML a node view puts into its node, with the canvas's globals published.
async function render(type: string, properties: NodeProps): Promise<HTMLElement> {
  makeCanvas()
  if (type === 'world_gate') return gateContent(properties)
  if (type === 'storage_access') return storageContent(properties)
  return producerContent(type, properties)
}

describe('node views', () => {
  test('texts from game data stay text and colours that are not colours fall back', async () => {
    const root = await render('producer', {
      buildingName: '<img src=x onerror="alert(1)">',
      bgcolor: 'red; background-image: url(http://x/)',
      bordercolor: 'javascript:alert(1)',
      producerConfig: { inputs: [{ resourceId: '<b>x</b>', amount: 1 }], outputs: [], productionTime: 1 },
    })
    expect(root.querySelector('img, b, script')).toBeNull()
    expect(root.querySelector('.row-node-header')?.textContent).toBe('<img src=x onerror="alert(1)">')
    expect(root.querySelector('.row-node-slot')?.textContent).toBe('<b>x</b>')
    expect(root.style.background).toBe('rgb(42, 42, 62)')
    expect(root.style.outline).toBe('2px solid #4ecdc4')
  })

  test('full buffers turn a resource red, never the any-resource placeholder', async () => {
    const wh = await render('warehouse', { inputBufferFull: ['any'], outputBufferFull: ['any'] })
    expect([...wh.querySelectorAll('.row-node-slot')].map((s) => [s.textContent, (s as HTMLElement).style.color])).toEqual([
      ['任意资源', 'rgb(255, 255, 255)'],
      ['任意资源', 'rgb(255, 255, 255)'],
    ])
    const p = await render('producer', {
      inputBufferFull: ['iron_ore'],
      producerConfig: { inputs: [{ resourceId: 'iron_ore', amount: 1 }], outputs: [], productionTime: 1 },
    })
    expect((p.querySelector('.row-node-slot') as HTMLElement).style.color).toBe('rgb(255, 68, 68)')
  })

  test.each([
    ['working', '生产中'],
    ['no_resource', '缺原料'],
    ['full', '已满'],
    ['no_maintenance', '需维护'],
    ['idle', '空闲'],
    ['hasOwnProperty', '空闲'],
  ])('status %s shows %s', async (status, label) => {
    expect((await render('producer', { status })).querySelector('.row-node-footer')?.textContent).toBe(label)
  })

  test('world gate header, empty row and port count', async () => {
    const empty = await render('world_gate', { buildingDefId: 'world_gate', linkedWorldName: '子世界' })
    expect(empty.querySelector('.row-node-header')?.textContent).toBe('世界之门 - 子世界')
    expect(empty.querySelector('.row-node-empty')?.textContent).toBe('点击配置端口')
    expect(empty.querySelector('.row-node-footer')?.textContent).toBe('端口 0/4')
    const port = (resourceId: string) => ({ portId: resourceId, resourceId, mirrorPortId: '' })
    const gate = await render('world_gate', { isEntry: true, inputPorts: [port('iron_ore'), port('q')], outputPorts: [port('c')] })
    expect([...gate.querySelectorAll('.row-node-slot')].map((s) => s.textContent)).toEqual(['铁矿', 'c', 'q', ''])
    expect(gate.querySelector('.row-node-footer')?.textContent).toBe('端口 3/4')
    expect((gate.querySelector('.row-node-footer') as HTMLElement).style.color).toBe('rgb(155, 89, 182)')
  })

  test('storage access without filter shows 全部 and no icon; with one, its label, icon and badge', async () => {
    const none = await render('storage_access', {})
    expect(none.querySelector('.node-title')?.textContent).toBe('存取机 Lv1')
    expect(none.querySelector('.mode-line')?.textContent).toBe('存入 · 全部')
    expect(none.querySelector('.filter-strip')).toBeNull()
    const ore = await render('storage_access', { storageMode: 'retrieve', resourceFilter: 'iron_ore', outputBufferFull: ['iron_ore'], status: 'working', level: 2 })
    expect(ore.querySelector('.mode-line')?.textContent).toBe('取出 · 铁矿')
    expect(ore.querySelector('.status-chip')?.textContent).toBe('工作中')
    expect(ore.querySelector('img')?.getAttribute('src')).toBe('/icons/resources/iron_ore.png')
    expect(ore.querySelector('.filter-badge')?.textContent).toBe('1')
    const odd = await render('storage_access', { resourceFilter: '../../x' })
    expect(odd.querySelector('.mode-line')?.textContent).toBe('存入 · ../../x')
    expect(odd.querySelector('img')?.getAttribute('src')).toBe('/icons/resources/x.png')
  })
})
