// The canvas's own rebuild and patch on generated worlds, timed in the page:
// each figure is the script time plus the paint that follows it.
import type { BuildingDef, BuildingEntry, BuildingStateUpdate, ConveyorEntry, FullSyncResponse, GameConfigSnapshot, ResourceDef } from '@/api/protocol'
import '@logicflow/core/es/index.css'
import '@/components/canvas/canvas.css'
import { CanvasController } from '@/components/canvas/controller'
import { createCanvas } from '@/components/canvas/createCanvas'
import { warmCanvas } from '@/components/canvas/warmCanvas'
import '../pageProbe.js'

const io = (resourceId: string) => [{ resourceId, amount: 1 }]
const CONFIG: GameConfigSnapshot = {
  resources: [
    { id: 'iron_ore', name: '铁矿', category: 'ore', icon: 'iron_ore.png', maxStack: 100 },
    { id: 'iron_plate', name: '铁板', category: 'plate', icon: 'iron_plate.png', maxStack: 100 },
  ],
  recipes: [],
  buildings: [
    { id: 'furnace', name: '铁板熔炉', type: 'PRODUCER', groupName: '', category: '', categoryPriority: 1, buildingPriority: 1, bgcolor: '#3a2323', bordercolor: '#ef6f51', producerConfig: { inputs: io('iron_ore'), outputs: io('iron_plate'), productionTime: 2000 } },
    { id: 'store', name: '仓库', type: 'WAREHOUSE', groupName: '', category: '', categoryPriority: 1, buildingPriority: 2 },
    { id: 'access', name: '存取机', type: 'STORAGE_ACCESS', groupName: '', category: '', categoryPriority: 1, buildingPriority: 3 },
  ],
  techs: [],
}
const DEFS = new Map<string, BuildingDef>(CONFIG.buildings.map((b) => [b.id, b]))
const RESOURCES = new Map<string, ResourceDef>(CONFIG.resources.map((r) => [r.id, r]))
const KINDS = ['furnace', 'store', 'furnace', 'store', 'access'] as const

function building(i: number): BuildingEntry {
  const def = KINDS[i % KINDS.length]
  return {
    id: `b${i}`, type: def === 'access' ? 'storage_access' : def === 'store' ? 'warehouse' : 'producer', buildingDefId: def,
    position: { x: 120 + (i % 50) * 220, y: 80 + Math.floor(i / 50) * 140 }, level: 1, status: 'idle', resourceType: '', boundRecipe: '',
    craftProgress: 0, craftStartTime: 0, researchProgress: 0, storageMode: def === 'access' ? 'store' : '', resourceFilter: '', techId: '',
    inputBuffer: {}, outputBuffer: {}, inputPorts: null, outputPorts: null, linkedWorldId: '', mirrorBuildingId: '',
  }
}

/** n buildings on a grid with about 1.3 conveyors each: a chain, and every third one a second link. */
function world(n: number, extra = 0): FullSyncResponse {
  const buildings = Array.from({ length: n + extra }, (_, i) => building(i))
  const connections: ConveyorEntry[] = []
  const link = (a: number, b: number) =>
    connections.push({ id: `c${a}_${b}`, sourceBuildingId: `b${a}`, targetBuildingId: `b${b}`, sourcePortIndex: 0, targetPortIndex: 0, resourceId: 'iron_ore' })
  for (let i = 0; i + 1 < n; i++) {
    link(i, i + 1)
    if (i % 10 < 3 && i + 2 < n) link(i, i + 2)
  }
  return {
    buildings, connections, inventory: [], unlockedTechs: [], serverTick: 0, gameConfig: CONFIG,
    worlds: [], currentWorldId: '', rootWorldId: '', storageCapacity: 75,
  }
}

function push(n: number, status: string): BuildingStateUpdate {
  return {
    serverTick: 5, worldId: 'w',
    buildings: Array.from({ length: n }, (_, i) => ({ id: `b${i}`, status, inputBufferFull: status === 'full' ? ['iron_ore'] : [], outputBufferFull: [] })),
  }
}

const painted = () => new Promise<void>((r) => requestAnimationFrame(() => setTimeout(r, 0)))

/**
 * The handler's time on a message's payload with the render it queued, the
 * time until painted and the work of that time (pageProbe.js's settled),
 * beside JSON.parse of the payload's text. The payload is made beforehand,
 * outside the figure.
 */
async function timed<T>(payload: T, handle: (p: T) => void): Promise<{ script: number; total: number; work: number; parse: number }> {
  const text = JSON.stringify(payload)
  const parses = [0, 1, 2].map(() => {
    const p0 = performance.now()
    JSON.parse(text)
    return performance.now() - p0
  })
  await painted()
  const t0 = performance.now()
  const frame = window.__benchProbe.settled(t0)
  handle(payload)
  // the microtasks it queued (the canvas library's render) run before this one
  await Promise.resolve()
  const t1 = performance.now()
  return { script: t1 - t0, ...(await frame), parse: parses.sort((a, b) => a - b)[1] }
}

/**
 * The undo of a node move, each figure the median of fifteen rounds (a
 * round alone swings with whatever else the machine runs, and its first
 * meets code not yet compiled): the node nearest the view's centre is moved
 * as a drag moves it (its start, the move, the drop), then the undo's
 * handler is timed, with no JSON.parse beside it.
 */
async function undoMove(lf: ReturnType<typeof createCanvas>, c: CanvasController) {
  const g = lf.graphModel
  const [cx, cy] = g.transformModel.HtmlPointToCanvasPoint([g.width / 2, g.height / 2])
  const node = g.nodes.reduce((a, b) => (Math.hypot(b.x - cx, b.y - cy) < Math.hypot(a.x - cx, a.y - cy) ? b : a))
  const rounds = []
  for (let i = 0; i < UNDO_ROUNDS; i++) {
    const from = { x: node.x, y: node.y }
    lf.emit('node:dragstart', { data: node.getData() })
    g.moveNode2Coordinate(node.id, node.x + 90, node.y + 60, true)
    lf.emit('node:drop', { data: node.getData() })
    await painted()
    const { parse: _, ...t } = await timed(null, () => c.undo())
    if (node.x !== from.x || node.y !== from.y) throw new Error('the undo did not put the node back')
    rounds.push(t)
  }
  const median = (key: keyof (typeof rounds)[number]) => rounds.map((r) => r[key]).sort((a, b) => a - b)[UNDO_ROUNDS >> 1]
  return { script: median('script'), total: median('total'), work: median('work') }
}

const UNDO_ROUNDS = 15

function openCanvas() {
  const el = document.getElementById('canvas')!
  el.replaceChildren()
  let controller: CanvasController | null = null
  const lf = createCanvas(el, () => controller?.deleteSelection())
  controller = new CanvasController(lf, {
    send: () => {},
    selectedBuilding: () => null,
    selectBuilding: () => {},
    clearSelectedConveyor: () => {},
    buildingDef: (id) => DEFS.get(id),
    globals: () => ({ gameConfig: CONFIG, resourceMap: RESOURCES, activeResearch: null }),
    initWorlds: () => {},
    removeWorld: () => {},
    handleWorldSwitch: () => {},
  })
  controller.attach()
  lf.render({ nodes: [], edges: [] })
  return { el, lf, c: controller }
}

/**
 * The first full sync of a world on an empty canvas: the script, the time
 * until the frame that paints what is in view (a large world draws its
 * far-away nodes once that has been painted) and the work of that time.
 */
async function firstRender(c: CanvasController, n: number) {
  const sync = world(n)
  await painted()
  // marks for a trace: the main thread's own time between them is the render's CPU time
  console.timeStamp('first-render')
  const t0 = performance.now()
  // Until the task after the next frame: that frame's style, layout and paint
  // have run. Asked for before the rebuild, so its frame callback comes
  // before the one that starts the fill of the rest: the fill's first slice,
  // a task after that frame, is not part of what is in view painted.
  const frame = window.__benchProbe.settled(t0)
  c.rebuild(sync)
  const t1 = performance.now()
  const { total, work } = await frame
  console.timeStamp('first-render')
  return { t0, first: { script: t1 - t0, total, work } }
}

async function run(n: number) {
  const { el, lf, c } = openCanvas()
  const { t0, first } = await firstRender(c, n)
  while (c.fillPending) await painted()
  await painted()
  const complete = { script: first.script, total: performance.now() - t0 }
  const identical = await timed(world(n), c.rebuild)
  const added = await timed(world(n, 1), c.rebuild)
  // A box draws a status the first time it shows it; a running factory's pushes
  // then switch among statuses drawn: the median of five, idle and working in turn.
  const firstPatch = await timed(push(n + 1, 'working'), c.applyStatePush)
  const patches = []
  for (let i = 0; i < 5; i++) patches.push(await timed(push(n + 1, i % 2 ? 'working' : 'idle'), c.applyStatePush))
  const patch = patches.sort((a, b) => a.total - b.total)[2]
  const undo = await undoMove(lf, c)
  const result = {
    n,
    nodes: lf.graphModel.nodes.length,
    edges: lf.graphModel.edges.length,
    drawnNodes: el.querySelectorAll('foreignObject').length,
    first, complete, identical, added, firstPatch, patch, undo,
  }
  lf.destroy()
  return result
}

/**
 * The first render of a page's first canvas: on a cold page, or after the
 * warm-up the game's pages draw while the loading screen or the menu shows.
 */
async function pageFirstRender(n: number, warm: boolean) {
  if (warm) {
    await warmCanvas()
    await painted()
  }
  const { lf, c } = openCanvas()
  const { first } = await firstRender(c, n)
  while (c.fillPending) await painted()
  lf.destroy()
  return first
}

declare global {
  interface Window {
    runCanvasBench: (sizes: number[]) => Promise<unknown[]>
    runFirstRender: (n: number, warm: boolean) => Promise<{ script: number; total: number; work: number }>
    warmCanvas: () => Promise<void>
    drawWorld: (n: number, rest: boolean, zoom?: number) => Promise<{ nodes: number; edges: number }>
    traceWorld: (n: number, zoom?: number) => Promise<void>
    tracePush: (status: string) => Promise<{ script: number; total: number; work: number }>
    __benchProbe: { settled(t0: number): Promise<{ total: number; work: number }> }
  }
}

window.runCanvasBench = async (sizes) => {
  const results = []
  for (const n of sizes) results.push(await run(n))
  return results
}


window.runFirstRender = pageFirstRender
// for a profile of the first render alone, after the warm-up
window.warmCanvas = warmCanvas

/**
 * For a screenshot: a world's first render left standing, alone (the rest of
 * the fill never runs) or with the rest drawn in, at a zoom of the view.
 */
window.drawWorld = async (n, rest, zoom = 1) => {
  const { lf, c } = openCanvas()
  if (zoom !== 1) lf.zoom(zoom, [400, 300])
  await painted()
  c.rebuild(world(n))
  const made = { nodes: lf.graphModel.nodes.length, edges: lf.graphModel.edges.length }
  if (!rest) c.dispose()
  while (rest && c.fillPending) await painted()
  await painted()
  await painted()
  return made
}

// For a trace of the push frame (push-trace.mjs): a world drawn and left
// standing, at a zoom of the view, then pushes of one status to every
// building, each between two marks of the trace: the handler's script, and
// the time until painted and its work as the bench's figures give them.
let traced: { c: CanvasController; n: number } | null = null
window.traceWorld = async (n, zoom = 1) => {
  const { lf, c } = openCanvas()
  if (zoom !== 1) lf.zoom(zoom, [400, 300])
  c.rebuild(world(n))
  while (c.fillPending) await painted()
  await painted()
  traced = { c, n }
}
window.tracePush = async (status) => {
  if (!traced) throw new Error('no world drawn: traceWorld first')
  const p = push(traced.n + 1, status)
  await painted()
  console.timeStamp('push-start')
  const t0 = performance.now()
  traced.c.applyStatePush(p)
  const script = performance.now() - t0
  const settled = await window.__benchProbe.settled(t0)
  console.timeStamp('push-end')
  return { script, ...settled }
}
