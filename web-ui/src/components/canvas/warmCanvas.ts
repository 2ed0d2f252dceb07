// A canvas drawn once, out of sight, before the game screen needs one. The
// first canvas of a page pays for compiling the canvas library's code and its
// own, and for the first instance of each node and edge class: on a cold page
// the first render of a world's view took three to four times as long as the
// same render once warm. Drawn while the loading screen shows its finished bar
// (or the menu has drawn), a small world of every node type and its conveyors
// takes that cost where the player waits for nothing. So does the comparison
// of records that every full sync after a world's first makes.
import type { BuildingDef, BuildingEntry, ConveyorEntry, FullSyncResponse, GameConfigSnapshot } from '@/api/protocol'
import '@logicflow/core/es/index.css'
import './canvas.css'
import { CanvasController } from './controller'
import { createCanvas } from './createCanvas'
import { sameBuilding, sameConveyor } from './sameRecord'
import { SyncedEntries } from './syncedEntries'

// The node types' keywords, as the configuration names them.
const KEYWORDS = [
  'PRODUCER', 'COLLECTOR', 'MANUAL_COLLECTOR', 'MANUFACTURER', 'MANUAL_MANUFACTURER',
  'RESEARCH', 'MANUAL_RESEARCH', 'WAREHOUSE', 'TRASH', 'STORAGE_ACCESS', 'WORLD_GATE',
]
// Each type this many times: enough calls for the engine to keep the code it compiled.
const ROUNDS = 3
// The comparisons of records of each kind made: about the calls the engine
// needs before it compiles them; and the copies compared, a part at a time.
const COMPARED = 2000
const COPIES = 500
const io = (resourceId: string) => [{ resourceId, amount: 1 }]

function sampleConfig(): GameConfigSnapshot {
  const buildings: BuildingDef[] = KEYWORDS.map((type, i) => ({
    id: `warm_${i}`, name: `预热${i}`, type, groupName: '', category: '', categoryPriority: 1, buildingPriority: i,
    producerConfig: { inputs: io('warm_in'), outputs: io('warm_out'), productionTime: 1000 },
  }))
  return { resources: [], recipes: [], buildings, techs: [] }
}

function sampleSync(config: GameConfigSnapshot): FullSyncResponse {
  const buildings: BuildingEntry[] = []
  const connections: ConveyorEntry[] = []
  config.buildings.forEach((def, t) => {
    for (let r = 0; r < ROUNDS; r++) {
      const i = buildings.length
      buildings.push({
        id: `warm-b${i}`, type: def.type.toLowerCase(), buildingDefId: def.id,
        position: { x: 120 + r * 240, y: 60 + t * 150 }, level: 1, status: r === 1 ? 'working' : 'idle', resourceType: '',
        boundRecipe: '', craftProgress: 0, craftStartTime: 0, researchProgress: 0, storageMode: def.type === 'STORAGE_ACCESS' ? 'store' : '',
        resourceFilter: '', techId: '', inputBuffer: {}, outputBuffer: {},
        inputPorts: def.type === 'WORLD_GATE' ? [{ resourceId: 'warm_in' }] : null,
        outputPorts: def.type === 'WORLD_GATE' ? [{ resourceId: 'warm_out' }] : null,
        linkedWorldId: '', mirrorBuildingId: '',
      } as BuildingEntry)
      if (i > 0) {
        connections.push({ id: `warm-c${i}`, sourceBuildingId: `warm-b${i - 1}`, targetBuildingId: `warm-b${i}`, sourcePortIndex: 0, targetPortIndex: 0, resourceId: 'warm_out' })
      }
    }
  })
  return {
    buildings, connections, inventory: [], unlockedTechs: [], serverTick: 0, gameConfig: config,
    worlds: [], currentWorldId: '', rootWorldId: '', storageCapacity: 0,
  }
}

let warmed: Promise<void> | null = null

/**
 * Draws the sample world on a canvas out of sight, lays it out, takes a
 * state push and a second sync, and removes it all; once a page. The window
 * globals the node views read are given back as they were.
 */
export function warmCanvas(): Promise<void> {
  return (warmed ??= drawOnce())
}

async function drawOnce(): Promise<void> {
  const globals = { config: window.__GAME_CONFIG__, resources: window.__RESOURCE_MAP__, research: window.__ACTIVE_RESEARCH__ }
  const config = sampleConfig()
  const defs = new Map(config.buildings.map((b) => [b.id, b]))
  const el = document.createElement('div')
  el.setAttribute('aria-hidden', 'true')
  el.style.cssText = 'position:fixed;left:0;top:0;width:800px;height:1700px;visibility:hidden;pointer-events:none;z-index:-1'
  document.body.appendChild(el)
  const lf = createCanvas(el, () => {})
  const controller = new CanvasController(lf, {
    send: () => {},
    selectedBuilding: () => null,
    selectBuilding: () => {},
    clearSelectedConveyor: () => {},
    buildingDef: (id) => defs.get(id),
    globals: () => ({ gameConfig: config, resourceMap: new Map(), activeResearch: null }),
    initWorlds: () => {},
    removeWorld: () => {},
    handleWorldSwitch: () => {},
  })
  try {
    controller.attach()
    lf.render({ nodes: [], edges: [] })
    const sync = sampleSync(config)
    controller.rebuild(sync)
    await rendered(el)
    controller.applyStatePush({
      serverTick: 1, worldId: '',
      buildings: sync.buildings!.map((b) => ({ id: b.id, status: 'full', inputBufferFull: ['warm_in'], outputBufferFull: [] })),
    })
    controller.rebuild(sampleSync(config))
    await rendered(el)
    compareRecords(sync)
  } finally {
    controller.dispose()
    lf.destroy()
    el.remove()
    // a real canvas may have published its own since
    if (window.__GAME_CONFIG__ === config) {
      window.__GAME_CONFIG__ = globals.config
      window.__RESOURCE_MAP__ = globals.resources
      window.__ACTIVE_RESEARCH__ = globals.research
    }
  }
}

/**
 * Runs the comparison a full sync makes of each building and conveyor against
 * the one kept, on copies of the sample's records read from text as a
 * message's are. Without it the first sync after a large world's first one
 * ran it in code the engine was still compiling: at 20,000 buildings some
 * 20 ms more than the next sync took.
 */
function compareRecords(sync: FullSyncResponse): void {
  const copies = <T extends { id: string }>(list: readonly T[]): T[] =>
    Array.from({ length: COPIES }, (_, i) => ({ ...list[i % list.length], id: `warm-copy${i}` }))
  const text = JSON.stringify([copies(sync.buildings ?? []), copies(sync.connections ?? [])])
  const read = () => JSON.parse(text) as [BuildingEntry[], ConveyorEntry[]]
  const [keptBuildings, keptConveyors] = read()
  const [nextBuildings, nextConveyors] = read()
  const buildings = new SyncedEntries<BuildingEntry>(sameBuilding)
  const conveyors = new SyncedEntries<ConveyorEntry>(sameConveyor)
  const ignore = () => {}
  buildings.take(keptBuildings, ignore, ignore)
  conveyors.take(keptConveyors, ignore, ignore)
  // equal records keep the first list's: each round compares the second with it again
  for (let i = 0; i < COMPARED / COPIES; i++) {
    buildings.take(nextBuildings, ignore, ignore)
    conveyors.take(nextConveyors, ignore, ignore)
  }
}

/** After the platform's render (a microtask behind the change), with the element laid out. */
async function rendered(el: HTMLElement): Promise<void> {
  await new Promise((r) => setTimeout(r, 0))
  void el.getBoundingClientRect()
  void el.querySelector('foreignObject')?.getBoundingClientRect()
}
