// A real canvas in jsdom with a recording host, for the canvas's own logic.
import type { ActiveResearch, BuildingDef, BuildingEntry, FullSyncResponse, GameConfigSnapshot, ResourceDef } from '@/api/protocol'
import { CanvasController, type CanvasHost } from '@/components/canvas/controller'
import { createCanvas } from '@/components/canvas/createCanvas'

globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver

export const CONFIG: GameConfigSnapshot = {
  resources: [{ id: 'iron_ore', name: '铁矿', category: 'ore', icon: 'iron_ore.png', maxStack: 100 }],
  recipes: [],
  buildings: [
    {
      id: 'iron_miner', name: '铁矿采集机', type: 'PRODUCER', groupName: '', category: '', categoryPriority: 1, buildingPriority: 1,
      producerConfig: { inputs: [], outputs: [{ resourceId: 'iron_ore', amount: 1 }], productionTime: 2000 },
    },
    {
      id: 'iron_furnace', name: '铁板熔炉', type: 'PRODUCER', groupName: '', category: '', categoryPriority: 1, buildingPriority: 2,
      producerConfig: { inputs: [{ resourceId: 'iron_ore', amount: 1 }], outputs: [{ resourceId: 'iron_plate', amount: 1 }], productionTime: 2000 },
    },
    { id: 'research_lab', name: '研究站', type: 'RESEARCH', groupName: '', category: '', categoryPriority: 1, buildingPriority: 3 },
    { id: 'world_gate', name: '世界之门', type: 'WORLD_GATE', groupName: '', category: '', categoryPriority: 1, buildingPriority: 4, worldGateConfig: { maxPorts: 0, bufferSize: 50 } },
  ],
  techs: [
    {
      id: 'basic', name: '基础', groupName: '', description: '', tier: 1, prerequisites: null,
      researchCost: [{ resourceId: 'iron_plate', amount: 20 }, { resourceId: 'copper_plate', amount: 20 }],
    },
  ],
}

export function building(id: string, defId: string, x: number, y: number, extra: Partial<BuildingEntry> = {}): BuildingEntry {
  return {
    id, type: 'producer', buildingDefId: defId, position: { x, y }, level: 1, status: 'idle', resourceType: '', boundRecipe: '',
    craftProgress: 0, craftStartTime: 0, researchProgress: 0, storageMode: '', resourceFilter: '', techId: '',
    inputBuffer: {}, outputBuffer: {}, inputPorts: null, outputPorts: null, linkedWorldId: '', mirrorBuildingId: '', ...extra,
  }
}

export function sync(buildings: BuildingEntry[], connections: FullSyncResponse['connections'] = []): FullSyncResponse {
  return {
    buildings, connections, inventory: [], unlockedTechs: [], serverTick: 0, gameConfig: CONFIG,
    worlds: [{ id: 'w', name: '主世界', createdAt: 1 }], currentWorldId: 'w', rootWorldId: 'w', storageCapacity: 75,
  }
}

export function conveyor(id: string, source: string, sourcePort: number, target: string, targetPort: number) {
  return { id, sourceBuildingId: source, targetBuildingId: target, sourcePortIndex: sourcePort, targetPortIndex: targetPort, resourceId: 'x' }
}

/** Three buildings and three conveyors: m1 feeds f1 and f2, f1 feeds f2, so f1 is a conveyor's end and another's start. */
export function threeConveyors(): FullSyncResponse {
  return sync(
    [building('m1', 'iron_miner', 100, 100), building('f1', 'iron_furnace', 400, 130), building('f2', 'iron_furnace', 700, 90)],
    [conveyor('c1', 'm1', 0, 'f1', 0), conveyor('c2', 'f1', 0, 'f2', 0), conveyor('c3', 'm1', 0, 'f2', 0)],
  )
}

export interface Sent {
  msgId: number
  payload: unknown
}

export function makeCanvas(state: { activeResearch?: ActiveResearch | null } = {}) {
  const el = document.createElement('div')
  document.body.appendChild(el)
  let controller: CanvasController | null = null
  const lf = createCanvas(el, () => controller?.deleteSelection())
  lf.render({ nodes: [], edges: [] })
  const sent: Sent[] = []
  const defs = new Map<string, BuildingDef>(CONFIG.buildings.map((b) => [b.id, b]))
  const resources = new Map<string, ResourceDef>(CONFIG.resources.map((r) => [r.id, r]))
  const world = { removed: [] as string[], switched: [] as string[] }
  const store = { selected: null as BuildingEntry | null, activeResearch: state.activeResearch ?? null }
  const host: CanvasHost = {
    send: (msgId, payload) => void sent.push({ msgId, payload }),
    selectedBuilding: () => store.selected,
    selectBuilding: (b) => void (store.selected = b),
    clearSelectedConveyor: () => {},
    buildingDef: (id) => defs.get(id),
    globals: () => ({ gameConfig: CONFIG, resourceMap: resources, activeResearch: store.activeResearch }),
    initWorlds: () => {},
    removeWorld: (id) => void world.removed.push(id),
    handleWorldSwitch: (id) => void world.switched.push(id),
  }
  const ctl = new CanvasController(lf, host)
  controller = ctl
  ctl.publishGlobals()
  ctl.attach()
  return { lf, controller: ctl, sent, store, world }
}
