import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import { useUserStore } from '@/stores/user'
import InGameMenu from '@/components/game/InGameMenu.vue'
import InGameSavePanel from '@/components/game/InGameSavePanel.vue'
import InGameLoadPanel from '@/components/game/InGameLoadPanel.vue'
import { FakeWebSocket } from '../fakes'
import { connectedSocket, receive as receiveOn, sentPayloads } from './connectedSocket'

let ws: FakeWebSocket
beforeEach(async () => {
  localStorage.clear()
  ws = await connectedSocket()
})
afterEach(() => {
  vi.unstubAllGlobals()
  document.body.innerHTML = ''
})

const slot = (id: string, name: string) => ({ id, name, createdAt: 1, updatedAt: 2, playTime: 3725, version: 1 })
const receive = (msgId: number, payload: object) => receiveOn(ws, msgId, payload)
const sent = (msgId: number) => sentPayloads(ws, msgId)

describe('InGameSavePanel', () => {
  it('refuses a blank name, sends the trimmed name without a slot id, and reports the reply', async () => {
    const w = mount(InGameSavePanel)
    expect(sent(6001)).toHaveLength(1)
    receive(6002, { code: 0, saves: [slot('s1', '旧档')] })
    await flushPromises()
    expect(w.text()).toContain('1 小时 2 分钟')

    await w.find('input').setValue('   ')
    await w.find('.menu-btn--green').trigger('click')
    expect(w.find('.igm-status').text()).toBe('请输入存档名称')
    expect(sent(6003)).toEqual([])

    await w.find('.igm-save-row').trigger('click')
    expect((w.find('input').element as HTMLInputElement).value).toBe('旧档')
    await w.find('input').setValue('  基地 ')
    await w.find('input').trigger('keydown', { key: 'Enter' })
    expect(sent(6003)).toEqual([{ name: '基地' }])
    expect(w.find('.menu-btn--green').text()).toBe('保存中...')
    await w.find('.menu-btn--green').trigger('click')
    expect(sent(6003)).toHaveLength(1)

    receive(6004, { code: 1, message: '' })
    await flushPromises()
    expect([w.find('.igm-status').text(), w.find('.igm-status').classes()]).toEqual(['保存失败', ['igm-status', 'err']])
    await w.find('input').trigger('keydown', { key: 'Enter' })
    receive(6004, { code: 0, message: '', saveId: 's2' })
    await flushPromises()
    expect(w.find('.igm-status').text()).toBe('保存成功')
    expect((w.find('input').element as HTMLInputElement).value).toBe('')
    expect(sent(6001)).toHaveLength(2)
  })
})

describe('InGameLoadPanel', () => {
  it('loads the selected save, then syncs and goes back; a delete empties the details and refreshes', async () => {
    const w = mount(InGameLoadPanel)
    receive(6002, { code: 0, saves: [slot('s1', 'A'), slot('s2', 'B')] })
    await flushPromises()
    expect(w.find('.menu-btn--green').attributes('disabled')).toBeDefined()
    expect(w.text()).toContain('请选择存档')

    await w.findAll('.igm-load-row')[1]!.trigger('click')
    await w.find('.menu-btn--green').trigger('click')
    expect(sent(6005)).toEqual([{ saveId: 's2' }])
    receive(6006, { code: 2, message: 'save not found' })
    await flushPromises()
    expect(w.find('.igm-status').text()).toBe('save not found')

    await w.find('.menu-btn--red').trigger('click')
    expect(sent(6007)).toEqual([{ saveId: 's2' }])
    receive(6008, { code: 0, message: '' })
    await flushPromises()
    expect(w.text()).toContain('选择左侧存档查看详情')
    expect(sent(6001)).toHaveLength(2)

    await w.findAll('.igm-load-row')[0]!.trigger('click')
    await w.find('.menu-btn--green').trigger('click')
    receive(6006, { code: 0, message: '' })
    await flushPromises()
    expect(sent(4001)).toEqual([{}])
    expect(w.emitted('back')).toHaveLength(1)
  })
})

describe('InGameMenu', () => {
  it('quits without saving: disconnects, forgets the log-in and shows the menu', async () => {
    const user = useUserStore()
    user.setLogin({ playerId: 'p1', username: 'ann', token: 'tok' })
    const router = createRouter({
      history: createMemoryHistory(),
      routes: [
        { path: '/game', component: { template: '<div />' } },
        { path: '/menu', component: { template: '<div />' } },
      ],
    })
    await router.push('/game')
    const w = mount(InGameMenu, { global: { plugins: [router] } })
    await w.find('.menu-btn--red').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/menu')
    expect([user.isLoggedIn, localStorage.getItem('token')]).toEqual([false, null])
    expect(ws.readyState).toBe(FakeWebSocket.CLOSED)
    expect(sent(6003)).toEqual([])
  })
})
