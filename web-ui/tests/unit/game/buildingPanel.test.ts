import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import type { BuildingDetailResponse, BuildingEntry, GameConfigSnapshot } from '@/api/protocol'
import { useGameStore } from '@/stores/game'
import BuildingConfigPanel from '@/components/panels/BuildingConfigPanel.vue'
import {
  formatRemaining,
  linkedWorldName,
  maintenanceBar,
  panelTitle,
  productionBar,
  producerSlots,
  remainingMs,
  type PanelRecord,
} from '@/components/panels/buildingPanel'
import type { FakeWebSocket } from '../fakes'
import { connectedSocket, receive } from './connectedSocket'

const detail = (d: Partial<BuildingDetailResponse>) => ({ code: 0, message: '', ...d }) as BuildingDetailResponse

describe('production bar and remaining time', () => {
  const now = 100_000
  it.each([
    ['working, started 2000 ms ago', 'working', { craftStartTime: now - 2000 }, 40, true, '00:03'],
    ['idle at half', 'idle', { craftProgress: 0.5 }, 50, false, '00:03'],
    ['working past its time', 'working', { craftStartTime: now - 9000 }, 100, true, '00:00'],
    ['working without a start', 'working', {}, 0, false, '00:05'],
    ['no detail yet', 'idle', null, 0, false, '00:05'],
  ])('%s', (_name, status, d, width, animated, left) => {
    const det = d === null ? null : detail(d)
    expect(productionBar(status, det, now, 5000)).toEqual({ width, animated })
    expect(formatRemaining(remainingMs(status, det, now, 5000))).toBe(left)
  })

  it.each([
    [65_000, '01:05'],
    [59_001, '01:00'],
    [0, '00:00'],
    [3_600_000, '60:00'],
  ])('%i ms reads %s', (ms, text) => expect(formatRemaining(ms)).toBe(text))
})

describe('maintenance bar', () => {
  it.each([
    ['no start time: full', {}, 100, false],
    ['paused: from the progress', { maintenanceStartTime: 1, maintenancePaused: true, maintenanceProgress: 0.25 }, 75, false],
    ['running a quarter of its interval', { maintenanceStartTime: 90_000, maintenanceInterval: 40_000 }, 75, true],
    ['overdue: empty', { maintenanceStartTime: 1, maintenanceInterval: 40_000 }, 0, true],
  ])('%s', (_n, d, width, animated) => {
    expect(maintenanceBar(detail(d), 100_000, 60_000)).toEqual({ width, animated })
  })
  it('uses the configured interval before the detail gives one', () => {
    expect(maintenanceBar(detail({ maintenanceStartTime: 70_000 }), 100_000, 60_000).width).toBe(50)
  })
})

describe('slots, title, linked world', () => {
  it('counts a missing amount as 0 and a missing capacity as 6', () => {
    expect(producerSlots([{ resourceId: 'ore', amount: 1 }, { resourceId: 'coal', amount: 1 }], { coal: 6 }, undefined)).toEqual([
      { resourceId: 'ore', amount: 0, capacity: 6, full: false },
      { resourceId: 'coal', amount: 6, capacity: 6, full: true },
    ])
  })
  it.each([
    [{ name: '熔炉' }, 'producer', 'furnace', '熔炉'],
    [undefined, 'world_gate', 'gate', '世界门'],
    [undefined, 'odd', 'def_id', 'def_id'],
    [undefined, 'odd', '', 'odd'],
  ])('title from %j / %s / %s', (def, type, defId, title) => {
    const record = { id: 'b', type, buildingDefId: defId, status: 'idle' }
    expect(panelTitle(record, def as never)).toBe(title)
  })
  it.each([
    [{}, '未关联'],
    [{ linkedWorldId: 'w1', linkedWorldName: '矿区' }, '矿区'],
    [{ linkedWorldId: 'w1' }, '旧名'],
    [{ linkedWorldId: 'w2' }, '子世界'],
  ])('linked world of %j', (r, name) => {
    const record = { id: 'g', type: 'world_gate', buildingDefId: 'world_gate', status: 'idle', ...r } as PanelRecord
    expect(linkedWorldName(record, (id) => (id === 'w1' ? '旧名' : undefined))).toBe(name)
  })
})

const config: GameConfigSnapshot = {
  resources: [],
  recipes: [],
  techs: [],
  buildings: [
    {
      id: 'furnace',
      name: '熔炉',
      type: 'PRODUCER',
      groupName: '',
      category: '',
      categoryPriority: 1,
      buildingPriority: 1,
      producerConfig: { inputs: [{ resourceId: 'ore', amount: 1 }], outputs: [{ resourceId: 'plate', amount: 1 }], productionTime: 5000 },
    },
  ],
}

const record = (id: string, over: Partial<BuildingEntry> = {}) =>
  ({ id, type: 'producer', buildingDefId: 'furnace', status: 'idle', ...over }) as BuildingEntry

describe('BuildingConfigPanel', () => {
  let ws: FakeWebSocket
  beforeEach(async () => {
    vi.useFakeTimers()
    ws = await connectedSocket()
    useGameStore().setGameConfig(config)
  })
  afterEach(() => {
    vi.useRealTimers()
    vi.unstubAllGlobals()
    document.body.innerHTML = ''
  })

  const detailRequests = () => ws.packets().filter((p) => p.msgId === 2015).map((p) => (p.payload as { buildingId: string }).buildingId)
  const reply = (d: Partial<BuildingDetailResponse>) => receive(ws, 2016, detail(d))

  it('asks at once and every second, restarts on a new selection, ignores stale and refused replies, stops when closed', async () => {
    const wrapper = mount(BuildingConfigPanel, { props: { building: record('a') } })
    expect(detailRequests()).toEqual(['a'])
    vi.advanceTimersByTime(2000)
    expect(detailRequests()).toEqual(['a', 'a', 'a'])
    reply({ id: 'a', craftProgress: 0.5 })
    await wrapper.vm.$nextTick()
    expect(wrapper.find('.production-remaining').text()).toBe('00:03')

    await wrapper.setProps({ building: record('b') })
    expect(detailRequests()).toEqual(['a', 'a', 'a', 'b'])
    // the detail was cleared with the switch; a late reply for "a" stays out
    reply({ id: 'a', craftProgress: 0.9 })
    reply({ id: 'b', code: 1, craftProgress: 0.9 })
    await wrapper.vm.$nextTick()
    expect(wrapper.find('.production-bar').attributes('style')).toContain('width: 0%')
    reply({ id: 'b', craftProgress: 0.2 })
    await wrapper.vm.$nextTick()
    expect(wrapper.find('.production-bar').attributes('style')).toContain('width: 20%')
    vi.advanceTimersByTime(999)
    expect(detailRequests()).toHaveLength(4)
    vi.advanceTimersByTime(1)
    expect(detailRequests()).toHaveLength(5)

    wrapper.unmount()
    vi.advanceTimersByTime(5000)
    expect(detailRequests()).toHaveLength(5)
  })

  it('shows capacity 6 on every badge when the detail has no capacities', async () => {
    const wrapper = mount(BuildingConfigPanel, { props: { building: record('a') } })
    reply({ id: 'a', inputBuffer: { ore: 2 } })
    await wrapper.vm.$nextTick()
    expect(wrapper.findAll('.bcp-badge').map((b) => b.text())).toEqual(['2/6', '0/6'])
  })

  it('deletes a producer at once but asks before a gate, and offers no delete on an entry gate', async () => {
    const wrapper = mount(BuildingConfigPanel, { props: { building: record('a') }, attachTo: document.body })
    await wrapper.find('.bcp-delete').trigger('click')
    expect(ws.packets().filter((p) => p.msgId === 2003).map((p) => p.payload)).toEqual([{ buildingId: 'a' }])
    expect(wrapper.emitted('delete')).toEqual([['a']])
    expect(wrapper.emitted('close')).toHaveLength(1)

    await wrapper.setProps({ building: record('g', { type: 'world_gate', buildingDefId: 'world_gate' }) })
    await wrapper.find('.bcp-delete').trigger('click')
    expect(document.body.textContent).toContain('删除世界之门将同时删除关联的子世界及其中所有建筑')
    expect(ws.packets().filter((p) => p.msgId === 2003)).toHaveLength(1)
    ;(document.querySelector('.dg-confirm') as HTMLElement).click()
    await wrapper.vm.$nextTick()
    expect(ws.packets().filter((p) => p.msgId === 2003).map((p) => p.payload)).toEqual([{ buildingId: 'a' }, { buildingId: 'g' }])
    expect(document.querySelector('.delete-gate-layer')).toBeNull()

    await wrapper.setProps({ building: record('e', { type: 'world_gate', buildingDefId: 'world_gate', isEntry: true }) })
    expect(wrapper.find('.bcp-delete').exists()).toBe(false)
  })

  it('sends no rename for a blank text and leaves rename mode', async () => {
    const gate = record('g', { type: 'world_gate', buildingDefId: 'world_gate', linkedWorldId: 'w1', linkedWorldName: '矿区' })
    const wrapper = mount(BuildingConfigPanel, { props: { building: gate } })
    for (const [text, sent] of [['   ', 0], ['  新区 ', 1]] as const) {
      await wrapper.find('.gate-rename-button').trigger('click')
      await wrapper.find('.gate-rename').setValue(text)
      await wrapper.find('.gate-rename').trigger('keydown', { key: 'Enter' })
      expect(wrapper.find('.gate-rename').exists()).toBe(false)
      expect(ws.packets().filter((p) => p.msgId === 2005)).toHaveLength(sent)
    }
    expect(ws.packets().find((p) => p.msgId === 2005)?.payload).toEqual({ buildingId: 'g', worldName: '新区' })
  })
})
