import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import LoginView from '@/views/LoginView.vue'
import { resetGameSocketForTests } from '@/api/websocket'
import { useUserStore } from '@/stores/user'
import { FakeWebSocket } from '../fakes'

async function mountLogin() {
  const pinia = createPinia()
  setActivePinia(pinia)
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/', component: { template: '<div />' } },
      { path: '/login', component: LoginView },
    ],
  })
  await router.push('/login')
  const wrapper = mount(LoginView, { global: { plugins: [pinia, router] }, attachTo: document.body })
  return { wrapper, router }
}

async function submit(wrapper: Awaited<ReturnType<typeof mountLogin>>['wrapper'], name: string, password: string) {
  await wrapper.find('input[name=username]').setValue(name)
  await wrapper.find('input[name=password]').setValue(password)
  await wrapper.find('form').trigger('submit')
}

beforeEach(() => {
  localStorage.clear()
  FakeWebSocket.install()
  resetGameSocketForTests()
  vi.spyOn(console, 'log').mockImplementation(() => {})
})
afterEach(() => {
  vi.unstubAllGlobals()
  document.body.innerHTML = ''
})

describe('LoginView', () => {
  it.each([
    ['   ', 'pw'],
    ['ann', ''],
    ['ann', '  '],
  ])('%j / %j shows the empty-field text and sends nothing', async (name, password) => {
    const { wrapper } = await mountLogin()
    await submit(wrapper, name, password)
    expect(wrapper.find('.login-error').text()).toBe('请输入用户名和密码')
    expect(FakeWebSocket.instances).toHaveLength(0)
  })

  it('sends the name as typed, marks the form busy, and on success logs in and goes to "/"', async () => {
    const { wrapper, router } = await mountLogin()
    await submit(wrapper, '  ann ', 'secret')
    const button = wrapper.find('button[type=submit]')
    expect([button.text(), button.attributes('disabled')]).toEqual(['连接中...', ''])
    const ws = FakeWebSocket.last()
    ws.open()
    await flushPromises()
    expect(ws.packets().map((p) => p.payload)).toEqual([{ username: '  ann ', password: 'secret' }])

    ws.receive({ msgId: 1002, payload: { code: 0, message: 'ok', playerId: 'p1', username: 'ann', token: 'tok' } })
    await flushPromises()
    const user = useUserStore()
    expect([user.playerId, user.username, user.token]).toEqual(['p1', '  ann ', 'tok'])
    expect(router.currentRoute.value.path).toBe('/')
  })

  it.each([
    ['', '登录失败'],
    ['bad save id', 'bad save id'],
  ])('a refused log-in with message %j shows %j and the form stays usable', async (message, shown) => {
    const { wrapper } = await mountLogin()
    await submit(wrapper, 'ann', 'pw')
    FakeWebSocket.last().open()
    await flushPromises()
    FakeWebSocket.last().receive({ msgId: 1002, payload: { code: -1, message } })
    await flushPromises()
    expect(wrapper.find('.login-error').text()).toBe(shown)
    expect(wrapper.find('button[type=submit]').attributes('disabled')).toBeUndefined()
    expect(useUserStore().isLoggedIn).toBe(false)
  })

  it('an unreachable server shows its text', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const { wrapper } = await mountLogin()
    await submit(wrapper, 'ann', 'pw')
    FakeWebSocket.last().fail()
    await flushPromises()
    expect(wrapper.find('.login-error').text()).toBe('无法连接到服务器')
    expect(wrapper.find('button[type=submit]').text()).toBe('登录 / 注册')
  })

  it('the reply subscription ends when the screen goes', async () => {
    const { wrapper } = await mountLogin()
    await submit(wrapper, 'ann', 'pw')
    const ws = FakeWebSocket.last()
    ws.open()
    await flushPromises()
    wrapper.unmount()
    ws.receive({ msgId: 1002, payload: { code: 0, message: 'ok', playerId: 'p1', username: 'ann', token: 'tok' } })
    expect(useUserStore().isLoggedIn).toBe(false)
  })
})
