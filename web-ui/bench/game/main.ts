// The game screen with its canvas and the tech tree, mounted for real and fed
// message texts as the page's socket handles them (parsed, then dispatched),
// timed in the page: each figure is the script time of the handlers plus the
// paint that follows, beside JSON.parse of the same text. pageProbe.js records
// frames, inputs and key presses for the figures driven from outside.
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
import { warmCanvas } from '@/components/canvas/warmCanvas'
import '../pageProbe.js'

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

/** n buildings with about 1.3 conveyors each (a chain, and every third one a second link), and `extra` unlinked ones. */
function world(n: number, techs: TechDef[], extra = 0): FullSyncResponse {
  const connections: ConveyorEntry[] = []
  const link = (a: number, b: number) =>
    connections.push({ id: `c${a}_${b}`, sourceBuildingId: `b${a}`, targetBuildingId: `b${b}`, sourcePortIndex: 0, targetPortIndex: 0, resourceId: 'r00' })
  for (let i = 0; i + 1 < n; i++) {
    link(i, i + 1)
    if (i % 10 < 3 && i + 2 < n) link(i, i + 2)
  }
  return {
    buildings: Array.from({ length: n + extra }, (_, i) => building(i)), connections,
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

const envelope = (msgId: number, payload: unknown) => JSON.stringify({ msgId, seq: 0, timestamp: Date.now(), payload })

interface Figure {
  script: number
  total: number
  /** JSON.parse of the same message text, the part no client avoids. */
  parse: number
  /** The parses made before the figure. */
  parses: number[]
  /** The message's own parse, as the handlers got it. */
  ownParse: number
}

// A message's text as the page's socket handles it: parsed, then dispatched;
// gives the time of the parse.
function receive(text: string): number {
  const p0 = performance.now()
  const packet = JSON.parse(text) as { msgId: number; payload: unknown }
  const parsed = performance.now() - p0
  getGameSocket().dispatch(Number(packet.msgId), packet.payload)
  return parsed
}

const timedMessage = (text: string): Promise<Figure> => window.__benchProbe.timeMessage(text, receive)
const medianOf = (rounds: Figure[]): Figure => window.__benchProbe.medianRound(rounds)

const statePush = (n: number, tick: number, status: string) =>
  envelope(MsgId.BUILDING_STATE_UPDATE, {
    serverTick: tick, worldId: 'w',
    buildings: Array.from({ length: n }, (_, i) => ({ id: `b${i}`, status, inputBufferFull: [], outputBufferFull: [] })),
  })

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
    /** pageProbe.js */
    __benchProbe: {
      timeMessage(text: string, deliver: (text: string) => number | void): Promise<Figure>
      medianRound(rounds: Figure[]): Figure
      parseAgain(figure: Figure, text: string): Figure
      /** For a change begun at t0, after the frame that shows it: its work, that frame's included. */
      settled(t0: number): Promise<{ total: number; work: number }>
      /** Starts recording frames; stop() gives their start times. */
      frames(): () => number[]
    }
    runGameBench: (n: number, techs: TechDef[], rounds: number) => Promise<unknown>
    runFirstRender: (n: number, techs: TechDef[]) => Promise<Figure>
    runFirstRenderAsPlayed: (n: number, techs: TechDef[]) => Promise<Figure>
    runTechBench: (techs: TechDef[]) => Promise<unknown>
    /** Delivers a 4003 push of every building each `ms` until stopPushes(). */
    flowPushes: (ms: number) => void
    stopPushes: () => void
    showTechTree: () => void
  }
}

window.showTechTree = () => (showTechTree.value = true)

let shown = 0
let tick = 1

// The world of n buildings on the game screen: its first render, rounds of a
// rebuild from an identical sync and of one building added, then state pushes.
window.runGameBench = async (n, techs, rounds) => {
  shown = n
  const sync = envelope(MsgId.FULL_SYNC_RESPONSE, world(n, techs))
  const first = await timedMessage(sync)
  // the canvas draws far-away nodes after the first paint: the longest frame while it does
  const stopFrames = window.__benchProbe.frames()
  for (let i = 0; i < 120; i++) await painted()
  const stamps = stopFrames()
  const fillFrame = Math.max(...stamps.slice(1).map((t, i) => t - stamps[i]))
  const identical: Figure[] = [], added: Figure[] = [], push: Figure[] = []
  const pushTexts: string[] = []
  const plusOne = envelope(MsgId.FULL_SYNC_RESPONSE, world(n, techs, 1))
  for (let r = 0; r < rounds; r++) {
    identical.push(await timedMessage(sync))
    added.push(await timedMessage(plusOne))
    // the world as it was, so the next round's sync is identical to the last one
    await timedMessage(sync)
  }
  // Pushes one after another, as a running factory sends them, each switching
  // every building between working and idle (the sync before them shows all
  // idle), so each changes every box; three times the rounds, for a push alone
  // swings with the collector's state more than a sync.
  for (let r = 0; r < 3 * rounds; r++) {
    pushTexts.push(statePush(n, ++tick, r % 2 ? 'idle' : 'working'))
    push.push(await timedMessage(pushTexts[r]))
  }
  const pushFrame = await bareFrame(4 * rounds)
  const again = window.__benchProbe.parseAgain
  const pushed = medianOf(push)
  return {
    n, nodes: document.querySelectorAll('.lf-node').length,
    first: again(first, sync), fillFrame, identical: again(medianOf(identical), sync), identicalRounds: identical, added: again(medianOf(added), plusOne),
    push: again(pushed, pushTexts[push.indexOf(pushed)]),
    pushFrame,
  }
}

// The classes of a box's stacked texts, shown and spare (nodes/labelStack.ts).
const LABEL_KINDS = [['row-node-footer', 'row-node-footer-spare'], ['status-chip', 'status-chip-spare']]

/**
 * The browser's own share of a push: the work of the frame that shows the
 * change a push of every building makes to the boxes in view (in each box
 * the status label shown swaps places with one under it, as a push's does),
 * made straight in the page with none of its script; the median of `swaps`
 * such frames, an even count, so each box ends as the last push showed it
 * (the canvas's own state stays true). No push can cost less than its parse
 * and this.
 */
async function bareFrame(swaps: number): Promise<{ work: number; boxes: number }> {
  if (swaps % 2) throw new Error('an odd count of swaps leaves the boxes showing what no push said')
  const view = document.querySelector('.lf-graph')!.getBoundingClientRect()
  const pairs: Array<{ labels: Element[]; shown: string; spare: string }> = []
  for (const stack of document.querySelectorAll('.lf-node .label-stack')) {
    const r = stack.getBoundingClientRect()
    if (r.right <= view.left || r.left >= view.right || r.bottom <= view.top || r.top >= view.bottom) continue
    for (const [shown, spare] of LABEL_KINDS) {
      const on = stack.querySelector(`:scope > .${shown}`)
      const off = stack.querySelector(`:scope > .${spare}`)
      if (on && off) pairs.push({ labels: [on, off], shown, spare })
    }
  }
  const works: number[] = []
  for (let r = 0; r < swaps; r++) {
    await painted()
    const t0 = performance.now()
    for (const { labels, shown, spare } of pairs) {
      for (const label of labels) {
        if (!label.classList.replace(shown, spare)) label.classList.replace(spare, shown)
      }
    }
    works.push((await window.__benchProbe.settled(t0)).work)
  }
  return { work: works.sort((a, b) => a - b)[works.length >> 1], boxes: pairs.length }
}

// The world's first render alone, on a page that has drawn no canvas.
window.runFirstRender = async (n, techs) => {
  const sync = envelope(MsgId.FULL_SYNC_RESPONSE, world(n, techs))
  return window.__benchProbe.parseAgain(await timedMessage(sync), sync)
}

// The world's first render after the small canvas a player's page draws out
// of sight while the loading screen or the menu shows (router's warmGameView).
window.runFirstRenderAsPlayed = async (n, techs) => {
  await warmCanvas()
  return window.runFirstRender(n, techs)
}

let flowing: ReturnType<typeof setInterval> | null = null
window.flowPushes = (ms) => {
  // The texts are made once: a page's socket is handed the text, it never
  // writes 10,000 entries of JSON itself, and doing so on every push would
  // weigh on the very frames measured. Only the tick differs from push to push.
  const texts = [statePush(shown, 0, 'idle'), statePush(shown, 1, 'working')]
  flowing = setInterval(() => {
    const t = ++tick
    receive(texts[t % 2].replace(/"serverTick":\d+/, `"serverTick":${t}`))
  }, ms)
}
window.stopPushes = () => {
  if (flowing !== null) clearInterval(flowing)
  flowing = null
}

// The tech tree's first draw with the shipped technologies, beside opening it with none.
window.runTechBench = async (techs) => {
  const text = envelope(MsgId.INVENTORY_UPDATE, { serverTick: ++tick, worldId: 'w', changes: RESOURCES.slice(0, 8).map((r, i) => ({ resourceId: r.id, amount: 50 + i })) })
  const inventory = window.__benchProbe.parseAgain(await timedMessage(text), text)
  const techEmpty = await openTechTree([])
  const techShipped = await openTechTree(techs)
  return { techs: techs.length, inventory, techEmpty, techShipped }
}
