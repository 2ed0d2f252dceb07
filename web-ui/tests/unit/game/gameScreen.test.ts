import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import type { ComponentPublicInstance } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import { useGameStore } from '@/stores/game'
import { useInventoryStore } from '@/stores/inventory'
import { useUserStore } from '@/stores/user'
import GameScreen from '@/components/game/GameScreen.vue'
import TopBar from '@/components/game/TopBar.vue'
import { FakeWebSocket } from '../fakes'
import { connectedSocket, receive, sentPayloads } from './connectedSocket'

let ws: FakeWebSocket
beforeEach(async () => {
  localStorage.clear()
  ws = await connectedSocket()
  vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {})
  // no music files here: the screen stays silent
  vi.stubGlobal('fetch', vi.fn(async () => new Response('', { status: 404 })))
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})
afterEach(() => {
  vi.unstubAllGlobals()
  document.body.innerHTML = ''
})

async function mountScreen() {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/game', component: { template: '<div />' } },
      { path: '/login', component: { template: '<div />' } },
    ],
  })
  await router.push('/game')
  const wrapper = mount(GameScreen, {
    global: { plugins: [router], stubs: { WorkflowCanvas: true, TechTreePanel: { template: '<div class="tech-stub" />' } } },
    attachTo: document.body,
  })
  await flushPromises()
  return { wrapper, router }
}

const sync = (over: object = {}) => ({
  buildings: [], connections: [], inventory: [{ resourceId: 'ore', amount: 4 }], unlockedTechs: ['a'], serverTick: 0,
  gameConfig: { resources: [], recipes: [], buildings: [], techs: [] }, worlds: [], currentWorldId: '', rootWorldId: '',
  storageCapacity: 75, ...over,
})
const research = { techId: 'b', progress: 1, totalCycles: 5 }

describe('GameScreen', () => {
  it('asks for a full sync on an open connection and keeps the stores in step with replies and pushes', async () => {
    const { wrapper } = await mountScreen()
    expect(sentPayloads(ws, 4001)).toEqual([{}])
    const game = useGameStore()
    const inventory = useInventoryStore()
    inventory.updateResource('stale', 9)

    receive(ws, 4002, sync({ activeResearch: research }))
    expect([game.serverTick, inventory.resources, game.storageCapacity, [...game.unlockedTechs], game.activeResearch]).toEqual([
      0, { ore: 4 }, 75, ['a'], research,
    ])
    receive(ws, 4003, { serverTick: 15, worldId: 'w', buildings: [] })
    expect([game.serverTick, game.activeResearch]).toEqual([15, research])
    receive(ws, 4003, { serverTick: 20, worldId: 'w', buildings: [], activeResearch: { ...research, progress: 2 } })
    expect(game.activeResearch?.progress).toBe(2)
    receive(ws, 4004, { serverTick: 21, worldId: 'w', changes: [{ resourceId: 'ore', amount: 0 }, { resourceId: 'plate', amount: 3 }] })
    expect(inventory.resources).toEqual({ ore: 0, plate: 3 })
    receive(ws, 4006, { techId: 'b', newlyUnlockedRecipes: null, newlyUnlockedBuildings: null })
    expect([game.isTechUnlocked('b'), game.activeResearch]).toEqual([true, null])
    // The unlock changed the topology on the server: the canvas gets it from a full sync.
    expect(sentPayloads(ws, 4001)).toEqual([{}, {}])
    receive(ws, 2010, { code: 1, message: 'locked', techId: 'c' })
    expect(game.activeResearch).toBeNull()
    receive(ws, 2010, { code: 0, message: 'ok', techId: 'c' })
    expect(game.activeResearch).toEqual({ techId: 'c', progress: 0, totalCycles: 0 })
    receive(ws, 4002, sync({ inventory: [] }))
    expect([inventory.resources, game.activeResearch]).toEqual([{}, null])
    await flushPromises()
    expect(wrapper.find('.inventory-empty').text()).toBe('暂无资源')

    vi.spyOn(Date, 'now').mockReturnValue(10_500)
    receive(ws, 1004, { clientTime: 10_000, serverTime: 10_420, serverTick: 99 })
    expect([game.latency, game.serverTick]).toEqual([80, 99])
  })

  it('Escape opens and closes the menu, and with the tech tree open closes only the tech tree', async () => {
    const { wrapper } = await mountScreen()
    const esc = () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    esc()
    await flushPromises()
    expect(wrapper.find('.in-game-menu').exists()).toBe(true)
    esc()
    await flushPromises()
    expect(wrapper.find('.in-game-menu').exists()).toBe(false)
    await wrapper.find('.tech-tree-button').trigger('click')
    await flushPromises()
    expect(wrapper.find('.tech-stub').exists()).toBe(true)
    esc()
    await flushPromises()
    expect([wrapper.find('.tech-stub').exists(), wrapper.find('.in-game-menu').exists()]).toEqual([false, false])
    wrapper.unmount()
    esc()
    expect(document.querySelector('.in-game-menu')).toBeNull()
  })

  it('on a connection of its own binds it by the reconnect; a refusal logs out and shows the log-in', async () => {
    useUserStore().setLogin({ playerId: 'p1', username: 'ann', token: 'tok' })
    ws.serverClose()
    const { router } = await mountScreen()
    const fresh = FakeWebSocket.last()
    fresh.open()
    await flushPromises()
    expect(sentPayloads(fresh, 1005)).toEqual([{ playerId: 'p1', token: 'tok' }])
    receive(fresh, 1006, { code: 0, message: 'ok' })
    expect(sentPayloads(fresh, 4001)).toEqual([{}])
    receive(fresh, 1006, { code: 1, message: 'invalid token' })
    await flushPromises()
    expect([useUserStore().isLoggedIn, router.currentRoute.value.path]).toEqual([false, '/login'])
  })

  it('the top bar shows each tick and latency; a new one renders their texts alone, not the bar', async () => {
    // which components each change renders again
    const rendered: string[] = []
    const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/', component: { template: '<div />' } }] })
    const wrapper = mount(TopBar, {
      global: { plugins: [router], mixins: [{ renderTriggered(this: ComponentPublicInstance) { rendered.push(this.$.type.__name ?? '') } }] },
    })
    const game = useGameStore()
    const shown = () => [wrapper.find('.top-bar-tick').text(), wrapper.find('.top-bar-latency').text()]
    expect(shown()).toEqual(['Tick: 0', '0ms'])
    game.updateTick(15)
    game.updateLatency(80)
    await flushPromises()
    expect(shown()).toEqual(['Tick: 15', '80ms'])
    expect(rendered).toEqual(['LiveText', 'LiveText'])
  })
})

