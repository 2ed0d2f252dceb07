// What the production-flow canvas does with the player's actions and the
// server's replies: requests out, a rebuild by difference from every full sync,
// state pushes patched into the nodes, undo and redo of the player's moves.
import { action, reaction, type default as LogicFlow } from '@logicflow/core'
import {
  MsgId,
  type ActiveResearch,
  type BuildingDef,
  type BuildingEntry,
  type BuildingStateUpdate,
  type CreateBuildingResponse,
  type CreateConveyorResponse,
  type DeleteBuildingResponse,
  type FullSyncResponse,
  type GameConfigSnapshot,
  type Payload,
  type Reply,
  type ResourceDef,
  type SwitchWorldResponse,
  type WorldEntry,
} from '@/api/protocol'
import { canvasTexts } from '@/texts/canvas'
import { dropProps, placeholderRecord, recordPosition } from './buildingProps'
import { conveyorFailureText } from './conveyorFailure'
import { redrawElementListOnlyWhenChanged } from './elementList'
import { sameValue } from './sameValue'
import { portIndexOfAnchor } from './geometry'
import { CanvasHistory, type NodeMove } from './history'
import { LiveGraph } from './liveGraph'
import type { NodeProps } from './nodeProps'
import { nodeTypeOf } from './nodeType'
import type { Point } from './spatialIndex'
import { toast } from './toast'

/** What the canvas needs of the screen around it (stores, socket). */
export interface CanvasHost {
  send<K extends number>(msgId: K, payload: Payload<K>): void
  selectedBuilding(): BuildingEntry | null
  selectBuilding(building: BuildingEntry | null): void
  clearSelectedConveyor(): void
  buildingDef(id: string): BuildingDef | undefined
  globals(): CanvasGlobals
  initWorlds(worlds: readonly WorldEntry[], currentId: string, rootId: string): void
  removeWorld(id: string): void
  handleWorldSwitch(id: string): void
}

export interface CanvasGlobals {
  gameConfig: GameConfigSnapshot | null
  resourceMap: ReadonlyMap<string, ResourceDef>
  activeResearch: ActiveResearch | null
}

type EventData = { data: Record<string, unknown> }

/** The buildings the canvas knows, by id. */
export interface BuildingRecords {
  get(id: string): BuildingEntry | undefined
  has(id: string): boolean
}

const FLAG_MS = 100
const BLANK_CLICK_MS = 50
// Worlds up to this size are drawn in one step; larger ones what shows in
// the view first, the rest once that has been painted.
const FILL_AT_ONCE = 300
// The margin around the view, in screen pixels, of what comes into view
// while a fill runs and is drawn at once.
const IN_VIEW_PX = 400
// The time a slice of a fill's rest may take, its nodes' render included, so
// that no slice holds up a frame; and the nodes of its first slice.
const FILL_SLICE_MS = 5
const FILL_FIRST_SLICE = 8

export class CanvasController {
  private readonly live: LiveGraph
  private readonly history = new CanvasHistory()
  private dragFrom = new Map<string, Point>()
  private pendingEdgeId: string | null = null
  private clickDeleting = false
  private isDeletingFromPanel = false
  // Edge removals send a delete only inside a removal the player made or a
  // rebuild's removal of what the server no longer lists, and only for
  // conveyors a full sync listed: a node redraw that drops edges must never
  // delete the player's conveyors, and a drawn edge the server never made
  // needs no delete.
  private removalDepth = 0
  private boxSelection: string[] = []
  private timers = new Set<ReturnType<typeof setTimeout>>()
  private frames = new Set<number>()
  private fillToken = 0
  /** True while the rest of a large world's first fill is still to be drawn. */
  fillPending = false
  private config: GameConfigSnapshot | null = null
  private researchTech = ''

  constructor(
    private readonly lf: LogicFlow,
    private readonly host: CanvasHost,
  ) {
    this.live = new LiveGraph(lf, (id) => host.buildingDef(id))
    redrawElementListOnlyWhenChanged(lf)
  }

  /** The building records of the last full sync, with what state pushes told since. */
  get dataMap(): BuildingRecords {
    return this.records
  }

  private readonly records: BuildingRecords = {
    get: (id) => this.live.record(id),
    has: (id) => this.live.records.has(id),
  }

  attach(): void {
    const lf = this.lf
    lf.on('node:click', ({ data }: EventData) => this.onNodeClick(data))
    lf.on('blank:click', () => this.later(BLANK_CLICK_MS, () => this.clearSelection()))
    lf.on('edge:click', ({ data }: EventData) => this.onEdgeClick(String(data.id)))
    lf.on('node:dnd-add', ({ data }: EventData) => this.onNodeDropped(data))
    lf.on('edge:add', ({ data }: EventData) => this.onEdgeAdded(data))
    lf.on('node:delete', ({ data }: EventData) => this.onNodeRemoved(String(data.id)))
    lf.on('edge:delete', ({ data }: EventData) => this.onEdgeRemoved(String(data.id)))
    lf.on('node:dragstart', ({ data }: EventData) => this.onDragStart(data))
    lf.on('node:drop', ({ data }: EventData) => {
      this.recordDrag()
      this.sendPosition(String(data.id), data.x, data.y)
    })
    lf.on('graph:transform', this.viewChanged)
    // In place of the platform's own undo and redo, which would keep a copy of the whole graph per change.
    lf.keyboard.on(['cmd + z', 'ctrl + z'], () => {
      this.undo()
      return false
    })
    lf.keyboard.on(['cmd + y', 'ctrl + y'], () => {
      this.redo()
      return false
    })
    lf.on('selection:selected', ({ elements }: { elements: Array<{ id: string }> }) => this.onBoxSelected(elements))
  }

  dispose(): void {
    for (const t of this.timers) clearTimeout(t)
    this.timers.clear()
    for (const f of this.frames) cancelAnimationFrame(f)
    this.frames.clear()
  }

  private later(ms: number, fn: () => void): void {
    const t = setTimeout(() => {
      this.timers.delete(t)
      fn()
    }, ms)
    this.timers.add(t)
  }

  /** Runs after the next frame has been painted. */
  private afterPaint(fn: () => void): void {
    if (typeof requestAnimationFrame !== 'function') return this.later(0, fn)
    const frame = requestAnimationFrame(() => {
      this.frames.delete(frame)
      this.later(0, fn)
    })
    this.frames.add(frame)
  }

  private withRemovals<T>(fn: () => T): T {
    this.removalDepth++
    try {
      return fn()
    } finally {
      this.removalDepth--
    }
  }

  // ---- player actions ----

  private clearSelection(): void {
    this.host.selectBuilding(null)
    this.host.clearSelectedConveyor()
  }

  private onNodeClick(data: Record<string, unknown>): void {
    const id = String(data.id)
    this.host.clearSelectedConveyor()
    const rec = this.dataMap.get(id)
    if (rec) {
      this.host.selectBuilding(structuredClone(rec))
      return
    }
    const props = (data.properties ?? {}) as NodeProps
    this.host.selectBuilding(placeholderRecord(id, String(data.type), props, Number(data.x), Number(data.y)))
  }

  private onEdgeClick(id: string): void {
    this.clickDeleting = true
    this.host.send(MsgId.DELETE_CONVEYOR_REQUEST, { conveyorId: id })
    try {
      this.lf.deleteEdge(id)
    } finally {
      this.later(FLAG_MS, () => {
        this.clickDeleting = false
      })
    }
  }

  private onNodeDropped(data: Record<string, unknown>): void {
    const props = (data.properties ?? {}) as NodeProps
    const nodeType = String(data.type)
    this.host.send(MsgId.CREATE_BUILDING_REQUEST, {
      type: props.buildingType || nodeType,
      buildingId: props.buildingId || nodeType,
      position: { x: Number(data.x), y: Number(data.y) },
    })
  }

  // Only drawn (or pasted) edges raise this: a rebuild adds its conveyors without the event.
  private onEdgeAdded(data: Record<string, unknown>): void {
    this.pendingEdgeId = String(data.id)
    this.host.send(MsgId.CREATE_CONVEYOR_REQUEST, {
      sourceBuildingId: String(data.sourceNodeId),
      targetBuildingId: String(data.targetNodeId),
      sourcePortIndex: portIndexOfAnchor(data.sourceAnchorId as string | undefined),
      targetPortIndex: portIndexOfAnchor(data.targetAnchorId as string | undefined),
    })
  }

  private onNodeRemoved(id: string): void {
    if (!this.isDeletingFromPanel && this.dataMap.has(id)) {
      this.host.send(MsgId.DELETE_BUILDING_REQUEST, { buildingId: id })
      this.live.forget(id)
    }
    if (this.host.selectedBuilding()?.id === id) this.host.selectBuilding(null)
  }

  private onEdgeRemoved(id: string): void {
    if (id === this.pendingEdgeId) this.pendingEdgeId = null
    const known = this.live.edgeRemoved(id)
    if (this.clickDeleting || this.removalDepth === 0 || !known) return
    this.host.send(MsgId.DELETE_CONVEYOR_REQUEST, { conveyorId: id })
  }

  private sendPosition(id: string, x: unknown, y: unknown): void {
    this.host.send(MsgId.UPDATE_BUILDING_CONFIG_REQUEST, {
      buildingId: id,
      position: { x: Number(x), y: Number(y) },
    })
  }

  private onBoxSelected(elements: Array<{ id: string }>): void {
    if (elements.length === 0) return
    // Moving a box selection raises no per-node release: the previous
    // selection's positions go out when the next one completes. Only nodes
    // have a centre; edges of the selection are left out.
    for (const id of this.boxSelection) {
      const node = this.lf.getNodeModelById(id)
      if (node) this.sendPosition(id, node.x, node.y)
    }
    this.boxSelection = elements.map((e) => e.id)
  }

  /** Backspace: the selected edges, then the selected nodes, as the player's removal. */
  deleteSelection(): void {
    const selected = this.lf.getSelectElements(true)
    this.lf.clearSelectElements()
    this.withRemovals(() => {
      for (const edge of selected.edges) if (edge.id) this.lf.deleteEdge(edge.id)
      for (const node of selected.nodes) if (node.id) this.lf.deleteNode(node.id)
    })
  }

  /** Removes a building's node for the building panel, which sent the delete itself. */
  onDeleteBuilding(id: string): void {
    if (!this.dataMap.has(id)) return
    this.isDeletingFromPanel = true
    this.live.forget(id)
    try {
      // A building far from the view has no node to remove.
      if (this.live.node(id)) this.withRemovals(() => this.lf.deleteNode(id))
    } finally {
      this.later(FLAG_MS, () => {
        this.isDeletingFromPanel = false
      })
    }
  }

  /** Starts the platform's drag of a new node for a building definition. */
  startPlacing(def: BuildingDef): void {
    this.lf.dnd.startDrag({ type: nodeTypeOf(def.type), text: '', properties: dropProps(def) })
  }

  // ---- replies ----

  onCreateBuildingResponse(reply: CreateBuildingResponse): void {
    if (reply.code === 0) this.requestSync()
  }

  onDeleteBuildingResponse(reply: DeleteBuildingResponse): void {
    if (reply.code === 0) {
      for (const id of reply.deletedWorldIds ?? []) this.host.removeWorld(id)
      return
    }
    toast.error(canvasTexts.deleteBuildingFailed + (reply.message || canvasTexts.unknownError))
  }

  onUpdateBuildingConfigResponse(reply: Reply): void {
    if (reply.code === 0 && this.host.selectedBuilding()) this.requestSync()
  }

  onCreateConveyorResponse(reply: CreateConveyorResponse): void {
    const pending = this.pendingEdgeId
    this.pendingEdgeId = null
    if (reply.code === 0) {
      toast.success(canvasTexts.conveyorCreated)
      this.requestSync()
      return
    }
    toast.error(canvasTexts.conveyorFailed + conveyorFailureText(reply.message ?? ''))
    if (pending) {
      try {
        this.lf.deleteEdge(pending)
      } catch (err) {
        console.error('[Connection] Failed to delete edge:', err)
      }
    }
  }

  onSwitchWorldResponse(reply: SwitchWorldResponse): void {
    if (reply.code === 0 && reply.worldId) {
      this.host.handleWorldSwitch(reply.worldId)
      toast.success(canvasTexts.worldSwitched)
      return
    }
    toast.error(canvasTexts.worldSwitchFailed + (reply.message || canvasTexts.unknownError))
  }

  onGatePortResponse(reply: Reply): void {
    if (reply.code === 0) this.requestSync()
  }

  private requestSync(): void {
    this.host.send(MsgId.REQUEST_FULL_SYNC, {})
  }

  // ---- full sync ----

  readonly rebuild = (sync: FullSyncResponse): void => this.batch(() => this.rebuildNow(sync))

  /**
   * Runs a batch of canvas changes as one platform action, so the canvas
   * draws once at its end. The platform's id indexes are derived values that
   * it recomputes from scratch on every read nothing observes; observing them
   * for the batch keeps them cached between changes.
   */
  private batch(fn: () => void): void {
    const g = this.lf.graphModel
    const keep = reaction(
      () => [g.nodesMap, g.edgesMap],
      () => {},
    )
    try {
      action(fn)()
    } finally {
      keep()
    }
  }

  /**
   * Brings the canvas in line with a full sync by difference: only records
   * that differ from the last ones, and only the nodes that stand in the
   * model, cost work beyond reading the message.
   */
  private rebuildNow(sync: FullSyncResponse): void {
    const lf = this.lf
    const live = this.live
    // A fill still to draw the previous sync's nodes stops here: this sync supersedes it.
    this.fillToken++
    this.fillPending = false
    const changed = this.publishGlobals()
    if (sync.worlds && sync.currentWorldId && sync.rootWorldId) {
      this.host.initWorlds(sync.worlds, sync.currentWorldId, sync.rootWorldId)
    }
    const buildings = sync.buildings ?? []
    const records = live.setRecords(buildings)
    const addedConveyors = live.setConveyors(sync.connections ?? [])
    // the sync's state supersedes what pushes told: nodes showing a pushed state are drawn from it
    const pushed = live.takePushed()

    const standing = lf.graphModel.nodes
    // Nodes of buildings the sync does not list: a dropped node still
    // unconfirmed, a building gone, every node of the previous world.
    const stale = standing.filter((n) => !live.records.has(n.id)).map((n) => n.id)
    if (stale.length === standing.length) {
      // Nothing survives (the first sync, a world switch): fill the canvas afresh.
      this.withRemovals(() => {
        for (const id of stale) lf.deleteNode(id)
        for (const e of [...lf.graphModel.edges]) lf.deleteEdge(e.id)
      })
      live.forgetCanvasPositions()
      this.fill(buildings.length)
    } else {
      // Kept nodes are drawn from the new configuration and research.
      if (changed.config) live.redraw('config')
      else if (changed.research) live.redraw('research')
      // What the player moved on the canvas alone goes back to where the server has it.
      live.forgetCanvasPositions()
      for (const node of [...lf.graphModel.nodes]) {
        const rec = live.records.get(node.id)
        if (!rec) continue
        if (records.changed.has(node.id) || pushed(node.id)) live.placeRecord(node, rec)
        else live.moveTo(node, recordPosition(rec))
      }
      this.withRemovals(() => {
        for (const id of stale) lf.deleteNode(id)
      })
      live.addEdges(addedConveyors)
      live.refresh()
    }

    this.withRemovals(() => {
      const unlisted = lf.graphModel.edges.filter((e) => !live.listsConveyor(e.id)).map((e) => e.id)
      for (const id of unlisted) lf.deleteEdge(id)
    })

    const selected = this.host.selectedBuilding()
    const fresh = selected ? live.record(selected.id) : undefined
    if (fresh) this.host.selectBuilding(structuredClone(fresh))
  }

  /**
   * Fills an empty canvas: a large world draws what shows in the view at once and,
   * once that has been painted, the rest of what stands in the model in
   * slices, nearest first, so the player sees the canvas without waiting for
   * it and no slice holds up a frame (drawn in one step, the rest of a
   * 10,000-building world froze the page for most of a second).
   */
  private fill(count: number): void {
    if (count <= FILL_AT_ONCE) {
      this.live.refresh()
      return
    }
    this.live.addOnScreen()
    const token = this.fillToken
    this.fillPending = true
    this.afterPaint(() => this.indexThenFill(token))
  }

  /**
   * Before the fill plans its slices, the look-ups the first render did
   * without are made, a part per task (one task for all of them held up the
   * first frame after a large world's first render by tens of milliseconds).
   */
  private indexThenFill(token: number): void {
    if (token !== this.fillToken) return
    if (this.live.indexUntil(performance.now() + FILL_SLICE_MS)) this.fillSlices(token)
    else this.later(0, () => this.indexThenFill(token))
  }

  /**
   * Draws a fill's plan a slice at a time, each its own task. The platform
   * renders a slice's nodes after the slice's code has run, so the next slice
   * sizes itself by the time the last one took from its start until then.
   */
  private fillSlices(token: number): void {
    const { ids, area } = this.live.fillPlan()
    let next = 0
    let size = FILL_FIRST_SLICE
    let started = 0
    const slice = () => {
      if (token !== this.fillToken) return
      const now = performance.now()
      if (started > 0) {
        const perNode = (now - started) / size
        size = Math.max(1, Math.min(size * 2, Math.floor(FILL_SLICE_MS / Math.max(perNode, 0.01))))
      }
      started = now
      const part = ids.slice(next, next + size)
      next += part.length
      this.batch(() => this.live.addNodes(part))
      if (next < ids.length) return this.later(0, slice)
      this.fillPending = false
      this.live.fillDone(area)
      // the view may have moved on while the slices ran
      this.viewChanged()
    }
    slice()
  }

  /**
   * The view moved or changed size: buildings that came near it are drawn,
   * far ones dropped. While a fill runs, what comes into view is drawn at
   * once and the fill's end brings in the rest.
   */
  readonly viewChanged = (): void => {
    if (this.fillPending) {
      this.batch(() => this.live.addInView(IN_VIEW_PX))
      return
    }
    if (!this.live.viewLeftCover()) return
    this.batch(() => this.live.refresh())
  }

  // ---- window globals and redraws ----

  /** Publishes the globals the node views read; tells what changed since the last time. */
  publishGlobals(): { config: boolean; research: boolean } {
    const g = this.host.globals()
    window.__GAME_CONFIG__ = g.gameConfig
    window.__RESOURCE_MAP__ = g.resourceMap
    window.__ACTIVE_RESEARCH__ = g.activeResearch
    // Every full sync carries a fresh copy of the configuration; only a
    // different content redraws the nodes (compared member by member, not
    // written out as text on every sync). Research rows depend on the
    // technology alone, not on the progress every push brings.
    const config = g.gameConfig !== this.config && !sameValue(g.gameConfig, this.config)
    this.config = g.gameConfig
    const researchTech = g.activeResearch?.techId ?? ''
    const changed = { config, research: researchTech !== this.researchTech }
    this.researchTech = researchTech
    return changed
  }

  /** The store's configuration or research was replaced: publish and redraw what depends on it. */
  syncGlobals(): void {
    const changed = this.publishGlobals()
    if (changed.config) this.redraw('config')
    else if (changed.research) this.redraw('research')
  }

  /** Redraws every node (configuration changed) or every research node (research changed). */
  readonly redraw = (which: 'config' | 'research'): void => this.batch(() => this.live.redraw(which))

  // ---- state pushes ----

  /**
   * Patches the records a push names; only nodes standing in the model are
   * redrawn, and only when their shown state changed. The others are drawn
   * from their records when the view comes near them.
   */
  readonly applyStatePush = (push: BuildingStateUpdate): void => {
    const live = this.live
    live.beginPush()
    // Each entry is compared with what was told of its building and kept: nothing more per building.
    let told = false
    for (const entry of push.buildings ?? []) if (live.push(entry)) told = true
    // One action, so the canvas draws once.
    if (told) action(() => live.showPushed())()
    const selected = this.host.selectedBuilding()
    const status = selected ? live.status(selected.id) : undefined
    if (selected && status !== undefined && selected.status !== status) this.host.selectBuilding({ ...selected, status })
  }

  // ---- undo and redo ----

  private onDragStart(data: Record<string, unknown>): void {
    const id = String(data.id)
    const selected = this.lf.graphModel.selectNodes.map((n) => n.id)
    const ids = selected.includes(id) ? selected : [id]
    this.dragFrom = new Map()
    for (const nid of ids) {
      const node = this.lf.getNodeModelById(nid)
      if (node) this.dragFrom.set(nid, { x: node.x, y: node.y })
    }
  }

  /** A drag ended: the nodes it moved make one step of the history. */
  private recordDrag(): void {
    const moves: NodeMove[] = []
    for (const [id, from] of this.dragFrom) {
      const node = this.lf.getNodeModelById(id)
      if (!node || (node.x === from.x && node.y === from.y)) continue
      const to = { x: node.x, y: node.y }
      moves.push({ id, from, to })
      this.live.placeOnCanvas(id, to)
    }
    this.dragFrom = new Map()
    this.history.record(moves)
  }

  /** Ctrl+Z: the last move goes back, on the canvas only; the next full sync puts every node where the server has it. */
  undo(): void {
    const step = this.history.undo()
    // One action, so the canvas draws once; the moves read no id index, so
    // the batch's observation of them would only cost.
    if (step) action(() => step.forEach((m) => this.live.placeOnCanvas(m.id, m.from)))()
  }

  /** Ctrl+Y: the last undone move again, on the canvas only. */
  redo(): void {
    const step = this.history.redo()
    if (step) action(() => step.forEach((m) => this.live.placeOnCanvas(m.id, m.to)))()
  }
}
