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
    const user = useUserStore()
    user.setLogin({ playerId: 'p1', username: 'ann', token: 'tok' })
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
    receive(6006, { code: 0, message: '', playerId: 'p2', username: 'bob' })
    await flushPromises()
    expect(sent(4001)).toEqual([{}])
    expect(w.emitted('back')).toHaveLength(1)
    // The loaded player is the one a reload reconnects, with the page's token.
    expect([user.playerId, user.username, user.token]).toEqual(['p2', 'bob', 'tok'])
    expect(['playerId', 'username', 'token'].map((k) => localStorage.getItem(k))).toEqual(['p2', 'bob', 'tok'])
  })
})

describe('InGameMenu', () => {
  async function mountMenu() {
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
    return { w, user, router }
  }
  const toasts = () => [...document.querySelectorAll('#toast-container .toast')].map((e) => e.textContent)

  // How the save into the autosave slot ends, and what the player is told; every way leaves.
  it.each([
    { ending: 'the save succeeds', end: () => receive(6004, { code: 0, message: 'ok', saveId: 'autosave' }), told: [] },
    { ending: 'the save is refused', end: () => receive(6004, { code: -1, message: 'save failed: disk full' }), told: ['退出前保存失败: save failed: disk full'] },
    { ending: 'the refusal has no text', end: () => receive(6004, { code: -1, message: '' }), told: ['退出前保存失败: 保存失败'] },
    { ending: 'the connection drops', end: () => ws.serverClose(), told: ['退出前保存失败: 未连接到游戏服务'] },
    { ending: 'no answer comes', end: () => vi.advanceTimersByTime(10_000), told: ['退出前保存失败: 游戏服务没有回应'] },
  ])('quits after saving the game into the autosave slot: $ending', async ({ end, told }) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    try {
      const { w, user, router } = await mountMenu()
      const quit = w.find('.menu-btn--red')
      await quit.trigger('click')
      await quit.trigger('click')
      expect(sent(6003)).toEqual([{ saveId: 'autosave', name: '自动存档' }])
      await flushPromises()
      // Still in the game, logged in, until the save has ended.
      expect([router.currentRoute.value.path, user.isLoggedIn, quit.text(), quit.attributes('disabled')]).toEqual(['/game', true, '保存中...', ''])
      end()
      await flushPromises()
      expect(router.currentRoute.value.path).toBe('/menu')
      expect([user.isLoggedIn, localStorage.getItem('token')]).toEqual([false, null])
      expect(ws.readyState).toBe(FakeWebSocket.CLOSED)
      expect(toasts()).toEqual(told)
    } finally {
      vi.useRealTimers()
    }
  })

  it('quits at once, telling the player, when the connection is already gone', async () => {
    const { w, router } = await mountMenu()
    ws.serverClose()
    await w.find('.menu-btn--red').trigger('click')
    await flushPromises()
    expect(sent(6003)).toEqual([])
    expect(router.currentRoute.value.path).toBe('/menu')
    expect(toasts()).toEqual(['退出前保存失败: 未连接到游戏服务'])
  })
})
