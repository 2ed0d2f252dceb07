// The game screen with its canvas and the tech tree, mounted for real and fed
// messages through the page's socket dispatch, timed in the page: each figure
// is the script time of the handlers plus the paint that follows.
import { createApp, h, nextTick, ref } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory, createRouter } from 'vue-router'
import '@/styles/global.css'
import type { BuildingEntry, ConveyorEntry, FullSyncResponse, GameConfigSnapshot, TechDef } from '@/api/protocol'
import { MsgId } from '@/api/protocol'
import { getGameSocket } from '@/api/websocket'
import { useGameStore } from '@/stores/game'
import GameScreen from '@/components/game/GameScreen.vue'
import TechTreePanel from '@/components/panels/TechTreePanel.vue'

const RESOURCES = Array.from({ length: 24 }, (_, i) => ({ id: `r${String(i).padStart(2, '0')}`, name: `资源${i}`, category: '材料', icon: '', maxStack: 100 }))
const io = (resourceId: string) => [{ resourceId, amount: 1 }]
const config = (techs: TechDef[]): GameConfigSnapshot => ({
  resources: RESOURCES,
  recipes: [],
  buildings: [
    { id: 'furnace', name: '熔炉', type: 'PRODUCER', groupName: '建筑', category: '制造设施', categoryPriority: 1, buildingPriority: 1, producerConfig: { inputs: io('r00'), outputs: io('r01'), productionTime: 2000 } },
    { id: 'store', name: '仓库', type: 'WAREHOUSE', groupName: '建筑', category: '存储设施', categoryPriority: 2, buildingPriority: 1 },
  ],
  techs,
})

function building(i: number): BuildingEntry {
  const store = i % 3 === 2
  return {
    id: `b${i}`, type: store ? 'warehouse' : 'producer', buildingDefId: store ? 'store' : 'furnace',
    position: { x: 120 + (i % 40) * 220, y: 80 + Math.floor(i / 40) * 140 }, level: 1, status: 'idle', resourceType: '', boundRecipe: '',
    craftProgress: 0, craftStartTime: 0, researchProgress: 0, storageMode: '', resourceFilter: '', techId: '',
    inputBuffer: {}, outputBuffer: {}, inputPorts: null, outputPorts: null, linkedWorldId: '', mirrorBuildingId: '',
  }
}

function world(n: number, techs: TechDef[]): FullSyncResponse {
  const connections: ConveyorEntry[] = []
  for (let i = 0; i + 1 < n; i++) {
    connections.push({ id: `c${i}`, sourceBuildingId: `b${i}`, targetBuildingId: `b${i + 1}`, sourcePortIndex: 0, targetPortIndex: 0, resourceId: 'r00' })
  }
  return {
    buildings: Array.from({ length: n }, (_, i) => building(i)), connections,
    inventory: RESOURCES.map((r, i) => ({ resourceId: r.id, amount: i + 1 })),
    unlockedTechs: [], serverTick: 0, gameConfig: config(techs),
    worlds: [{ id: 'w', name: '主世界', createdAt: 1 }], currentWorldId: 'w', rootWorldId: 'w', storageCapacity: 200,
  }
}

const painted = () => new Promise<void>((r) => requestAnimationFrame(() => setTimeout(r, 0)))

async function timed(fn: () => void | Promise<void>): Promise<{ script: number; total: number }> {
  await painted()
  const t0 = performance.now()
  await fn()
  const t1 = performance.now()
  await painted()
  return { script: t1 - t0, total: performance.now() - t0 }
}

const showTechTree = ref(false)
const pinia = createPinia()
setActivePinia(pinia)
// Marked connected before the screen mounts, so it asks for a full sync instead
// of opening a connection; without a socket nothing is sent.
useGameStore().setConnectionStatus('connected')
const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/', component: { render: () => null } }] })
createApp({ render: () => [h(GameScreen), showTechTree.value ? h(TechTreePanel) : null] })
  .use(pinia)
  .use(router)
  .mount('#app')

const dispatch = (id: number, payload: unknown) => getGameSocket().dispatch(id, payload)

async function openTechTree(techs: TechDef[]): Promise<{ script: number; total: number }> {
  useGameStore().setGameConfig(config(techs))
  showTechTree.value = false
  await nextTick()
  await painted()
  const t = await timed(async () => {
    showTechTree.value = true
    await nextTick()
  })
  showTechTree.value = false
  await nextTick()
  return t
}

declare global {
  interface Window {
    runGameBench: (n: number, techs: TechDef[]) => Promise<unknown>
    showTechTree: () => void
  }
}

window.showTechTree = () => (showTechTree.value = true)

window.runGameBench = async (n, techs) => {
  const sync = await timed(() => dispatch(MsgId.FULL_SYNC_RESPONSE, world(n, techs)))
  // the canvas draws far-away nodes after the first paint
  for (let i = 0; i < 20; i++) await painted()
  const statePush = (tick: number, status: string) => ({
    serverTick: tick, worldId: 'w',
    buildings: Array.from({ length: n }, (_, i) => ({ id: `b${i}`, status, inputBufferFull: [], outputBufferFull: [] })),
  })
  const state = await timed(() => dispatch(MsgId.BUILDING_STATE_UPDATE, statePush(5, 'working')))
  const stateAgain = await timed(() => dispatch(MsgId.BUILDING_STATE_UPDATE, statePush(10, 'idle')))
  const inventory = await timed(() =>
    dispatch(MsgId.INVENTORY_UPDATE, { serverTick: 11, worldId: 'w', changes: RESOURCES.slice(0, 8).map((r, i) => ({ resourceId: r.id, amount: 50 + i })) }),
  )
  const techEmpty = await openTechTree([])
  const techShipped = await openTechTree(techs)
  return {
    n, techs: techs.length, nodes: document.querySelectorAll('.lf-node').length,
    sync, state, stateAgain, inventory, techEmpty, techShipped,
  }
}
