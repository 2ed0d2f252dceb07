import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useGameStore } from '@/stores/game'
import { useInventoryStore } from '@/stores/inventory'
import { useLoadingStore } from '@/stores/loading'
import { useMenuStore } from '@/stores/menu'
import { useUserStore } from '@/stores/user'
import type { GameConfigSnapshot, TechDef } from '@/api/protocol'

beforeEach(() => {
  localStorage.clear()
  setActivePinia(createPinia())
})

describe('user store', () => {
  it('starts from local storage and is logged in only with both token and player id', () => {
    localStorage.setItem('playerId', 'p1')
    localStorage.setItem('username', 'ann')
    expect(useUserStore().isLoggedIn).toBe(false)
    setActivePinia(createPinia())
    localStorage.setItem('token', 'tok')
    const user = useUserStore()
    expect([user.playerId, user.username, user.token, user.isLoggedIn]).toEqual(['p1', 'ann', 'tok', true])
  })

  it('setLogin writes the three keys; logout removes them and empties the inventory', () => {
    const user = useUserStore()
    const inventory = useInventoryStore()
    user.setLogin({ playerId: 'p9', username: ' bob', token: 't9' })
    expect(['playerId', 'username', 'token'].map((k) => localStorage.getItem(k))).toEqual(['p9', ' bob', 't9'])
    inventory.updateResource('ore', 5)
    user.logout()
    expect(['playerId', 'username', 'token'].map((k) => localStorage.getItem(k))).toEqual([null, null, null])
    expect([user.isLoggedIn, user.username]).toEqual([false, ''])
    expect(inventory.resources).toEqual({})
  })

  it('a web view that refuses storage still logs in for this run', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError')
    })
    const user = useUserStore()
    user.setLogin({ playerId: 'p', username: 'u', token: 't' })
    expect(user.isLoggedIn).toBe(true)
  })
})

describe('loading store', () => {
  it('clamps the percent, completes with its text, and resets all four fields', () => {
    const loading = useLoadingStore()
    loading.setStatus('a', 140)
    expect(loading.progress).toBe(100)
    loading.setStatus('b', -3)
    expect(loading.progress).toBe(0)
    loading.setError({ message: 'x' })
    loading.clearError()
    expect(loading.error).toBeNull()
    loading.setComplete()
    expect([loading.progress, loading.statusText, loading.isComplete]).toEqual([100, '准备就绪', true])
    loading.setError({ message: 'y' })
    loading.reset()
    expect([loading.progress, loading.statusText, loading.isComplete, loading.error]).toEqual([0, '', false, null])
  })
})

describe('inventory store', () => {
  it('sets single and batched amounts and resets', () => {
    const inv = useInventoryStore()
    inv.updateResource('ore', 3)
    inv.batchUpdate([
      { resourceId: 'ore', amount: 0 },
      { resourceId: 'plate', amount: 12 },
    ])
    expect(inv.resources).toEqual({ ore: 0, plate: 12 })
    inv.reset()
    expect(inv.resources).toEqual({})
  })
})

describe('menu store', () => {
  it('navigates with a history, goes back to "main" when it is empty, and reset keeps the video flag', () => {
    const menu = useMenuStore()
    menu.navigateTo('single')
    menu.navigateTo('newGame')
    expect(menu.screenHistory).toEqual(['main', 'single'])
    menu.goBack()
    expect(menu.activeScreen).toBe('single')
    menu.goBack()
    menu.goBack()
    expect(menu.activeScreen).toBe('main')
    menu.setVideoReady(true)
    menu.navigateTo('settings')
    menu.reset()
    expect([menu.activeScreen, menu.screenHistory, menu.isVideoReady]).toEqual(['main', [], true])
  })
})

function tech(id: string, buildings: string[] | null): TechDef {
  return {
    id,
    name: id,
    groupName: '',
    description: '',
    tier: 1,
    researchCost: [],
    prerequisites: null,
    ...(buildings ? { unlocks: { recipes: null, buildings } } : {}),
  }
}

const config: GameConfigSnapshot = {
  resources: [
    { id: 'ore', name: '矿石', category: 'raw', icon: 'ore.png', maxStack: 100 },
    { id: 'plate', name: '铁板', category: 'part', icon: 'plate.png', maxStack: 100 },
  ],
  recipes: [],
  buildings: [
    { id: 'mine', name: '矿机', type: 'COLLECTOR', groupName: '', category: '', categoryPriority: 0, buildingPriority: 0 },
  ],
  techs: [tech('t1', ['mine', 'smelter']), tech('t0', null), tech('t2', ['smelter'])],
}

describe('game store', () => {
  it('derives the maps from the configuration, a later tech winning an unlock, and rebuilds only on replacement', () => {
    const game = useGameStore()
    expect(game.resourceMap.size).toBe(0)
    expect(game.allResources).toEqual([])
    game.setGameConfig(config)
    expect(game.resourceMap.get('plate')?.name).toBe('铁板')
    expect(game.buildingDefMap.get('mine')?.type).toBe('COLLECTOR')
    expect(Object.fromEntries(game.buildingUnlockMap)).toEqual({ mine: 't1', smelter: 't2' })
    expect(game.allResources).toEqual([
      { id: 'ore', name: '矿石' },
      { id: 'plate', name: '铁板' },
    ])
    const cached = game.resourceMap
    game.setActiveResearch({ techId: 't1', progress: 1, totalCycles: 5 })
    expect(game.resourceMap).toBe(cached)
    game.setGameConfig({ ...config, resources: [] })
    expect(game.resourceMap).not.toBe(cached)
    expect(game.resourceMap.size).toBe(0)
  })

  it('keeps the unlocked set and the simple fields', () => {
    const game = useGameStore()
    game.setUnlockedTechs(['a', 'b'])
    game.unlockTech('c')
    expect([game.isTechUnlocked('c'), game.isTechUnlocked('z')]).toEqual([true, false])
    game.setUnlockedTechs(['z'])
    expect([...game.unlockedTechs]).toEqual(['z'])
    game.setActiveResearch({ techId: 't', progress: 0, totalCycles: 3 })
    game.clearActiveResearch()
    game.updateTick(42)
    game.updateLatency(7)
    game.setStorageCapacity(500)
    expect([game.activeResearch, game.serverTick, game.latency, game.storageCapacity]).toEqual([null, 42, 7, 500])
  })
})
