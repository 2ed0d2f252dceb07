// What the production-flow canvas does with the player's actions and the
// server's replies: requests out, a rebuild by difference from every full sync,
// state pushes patched into the nodes.
import { action, reaction, type BaseEdgeModel, type default as LogicFlow } from '@logicflow/core'
import {
  MsgId,
  type ActiveResearch,
  type BuildingDef,
  type BuildingEntry,
  type BuildingStateUpdate,
  type ConveyorEntry,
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
import { dropProps, placeholderRecord, recordNodeType, recordPosition, recordProps } from './buildingProps'
import { conveyorFailureText } from './conveyorFailure'
import { portIndexOfAnchor } from './geometry'
import type { NodeProps } from './nodeProps'
import { nodeTypeOf } from './nodeType'
import { CONVEYOR_EDGE } from './nodes/register'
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
type EdgeModelCtor = new (data: LogicFlow.EdgeConfig, graphModel: LogicFlow['graphModel']) => BaseEdgeModel
type NodeModel = NonNullable<ReturnType<LogicFlow['getNodeModelById']>>

const FLAG_MS = 100
const BLANK_CLICK_MS = 50
// Worlds up to this size are drawn in one step; larger ones in view first,
// the rest once that has been painted.
const FILL_AT_ONCE = 300

export class CanvasController {
  /** The building records of the last full sync, patched by state pushes. */
  readonly dataMap = new Map<string, BuildingEntry>()
  private pendingEdgeId: string | null = null
  private clickDeleting = false
  private isDeletingFromPanel = false
  // Edge removals send a delete only inside a removal the player made or a
  // rebuild's removal of what the server no longer lists, and only for
  // conveyors a full sync listed: a node redraw that drops edges must never
  // delete the player's conveyors, and a drawn edge the server never made
  // needs no delete.
  private removalDepth = 0
  private serverEdges = new Set<string>()
  private boxSelection: string[] = []
  // The properties last applied per node, so an unchanged record costs no redraw.
  private appliedProps = new Map<string, string>()
  private timers = new Set<ReturnType<typeof setTimeout>>()
  private frames = new Set<number>()
  private fillToken = 0
  /** True while the far-away nodes of a large world are still to be drawn. */
  fillPending = false
  private config: GameConfigSnapshot | null = null
  private configKey = ''
  private researchTech = ''

  constructor(
    private readonly lf: LogicFlow,
    private readonly host: CanvasHost,
  ) {}

  attach(): void {
    const lf = this.lf
    lf.on('node:click', ({ data }: EventData) => this.onNodeClick(data))
    lf.on('blank:click', () => this.later(BLANK_CLICK_MS, () => this.clearSelection()))
    lf.on('edge:click', ({ data }: EventData) => this.onEdgeClick(String(data.id)))
    lf.on('node:dnd-add', ({ data }: EventData) => this.onNodeDropped(data))
    lf.on('edge:add', ({ data }: EventData) => this.onEdgeAdded(data))
    lf.on('node:delete', ({ data }: EventData) => this.onNodeRemoved(String(data.id)))
    lf.on('edge:delete', ({ data }: EventData) => this.onEdgeRemoved(String(data.id)))
    lf.on('node:drop', ({ data }: EventData) => this.sendPosition(String(data.id), data.x, data.y))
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
    this.appliedProps.delete(id)
    if (!this.isDeletingFromPanel && this.dataMap.has(id)) {
      this.host.send(MsgId.DELETE_BUILDING_REQUEST, { buildingId: id })
      this.dataMap.delete(id)
    }
    if (this.host.selectedBuilding()?.id === id) this.host.selectBuilding(null)
  }

  private onEdgeRemoved(id: string): void {
    if (id === this.pendingEdgeId) this.pendingEdgeId = null
    const known = this.serverEdges.delete(id)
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
    this.dataMap.delete(id)
    try {
      this.withRemovals(() => this.lf.deleteNode(id))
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

  private rebuildNow(sync: FullSyncResponse): void {
    const lf = this.lf
    // A fill still to draw the previous sync's far-away nodes stops here: this sync supersedes it.
    this.fillToken++
    this.fillPending = false
    const changed = this.publishGlobals()
    if (sync.worlds && sync.currentWorldId && sync.rootWorldId) {
      this.host.initWorlds(sync.worlds, sync.currentWorldId, sync.rootWorldId)
    }
    const buildings = sync.buildings ?? []
    const connections = sync.connections ?? []
    this.dataMap.clear()
    for (const rec of buildings) this.dataMap.set(rec.id, rec)

    const removeStaleNodes = () =>
      this.withRemovals(() => {
        const stale = lf.graphModel.nodes.filter((n) => !this.dataMap.has(n.id)).map((n) => n.id)
        for (const id of stale) lf.deleteNode(id)
      })

    if (!lf.graphModel.nodes.some((n) => this.dataMap.has(n.id))) {
      // Nothing survives (the first sync, a world switch): fill the canvas afresh.
      removeStaleNodes()
      this.withRemovals(() => {
        for (const e of [...lf.graphModel.edges]) lf.deleteEdge(e.id)
      })
      this.fill(buildings, connections)
    } else {
      // Nodes kept from before are drawn from the new configuration and research.
      if (changed.config) this.redrawNow('config')
      else if (changed.research) this.redrawNow('research')
      const missing: BuildingEntry[] = []
      for (const rec of buildings) {
        const node = lf.graphModel.nodesMap[rec.id]?.model
        if (node) this.placeRecord(node, rec)
        else missing.push(rec)
      }
      this.appendNodes(missing)
      removeStaleNodes()
      this.appendEdges(connections)
    }

    const listed = new Set(connections.map((c) => c.id))
    this.withRemovals(() => {
      const stale = lf.graphModel.edges.filter((e) => !listed.has(e.id)).map((e) => e.id)
      for (const id of stale) lf.deleteEdge(id)
    })

    const selected = this.host.selectedBuilding()
    const fresh = selected ? this.dataMap.get(selected.id) : undefined
    if (fresh) this.host.selectBuilding(structuredClone(fresh))
  }

  private nodeConfig(rec: BuildingEntry) {
    const def = this.host.buildingDef(rec.buildingDefId)
    const { x, y } = recordPosition(rec)
    const properties = recordProps(rec, def)
    return { id: rec.id, type: recordNodeType(rec, def), x, y, text: '', properties }
  }

  private edgeConfig(c: ConveyorEntry) {
    return {
      id: c.id,
      type: CONVEYOR_EDGE,
      sourceNodeId: c.sourceBuildingId,
      targetNodeId: c.targetBuildingId,
      sourceAnchorId: `${c.sourceBuildingId}_output_${c.sourcePortIndex ?? 0}`,
      targetAnchorId: `${c.targetBuildingId}_input_${c.targetPortIndex ?? 0}`,
    }
  }

  /**
   * Fills an empty canvas: a large world draws what lies in view at once and
   * the rest in one step after that has been painted, so the player sees the
   * canvas without waiting for every far-away node. (One step, not slices:
   * each structural change costs the platform a walk over the whole graph.)
   */
  private fill(buildings: BuildingEntry[], connections: ConveyorEntry[]): void {
    let now = buildings
    let rest: BuildingEntry[] = []
    if (buildings.length > FILL_AT_ONCE) {
      const inView = this.viewTest()
      now = buildings.filter((rec) => inView(recordPosition(rec)))
      rest = buildings.filter((rec) => !inView(recordPosition(rec)))
    }
    this.appendNodes(now)
    this.appendEdges(connections)
    if (rest.length === 0) return
    const token = this.fillToken
    this.fillPending = true
    this.afterPaint(() => {
      if (token !== this.fillToken) return
      this.fillPending = false
      this.batch(() => {
        this.appendNodes(rest.flatMap((r) => this.dataMap.get(r.id) ?? []))
        this.appendEdges(connections)
      })
    })
  }

  /** Whether a canvas point lies in (or near) the visible area. */
  private viewTest(): (p: { x: number; y: number }) => boolean {
    const g = this.lf.graphModel
    const margin = 400
    const [x0, y0] = g.transformModel.HtmlPointToCanvasPoint([-margin, -margin])
    const [x1, y1] = g.transformModel.HtmlPointToCanvasPoint([g.width + margin, g.height + margin])
    return (p) => p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1
  }

  /**
   * Adds nodes for records the canvas lacks, in one step: the platform's own
   * add walks all nodes for each node it adds. What the canvas holds is read
   * from its node list: the platform's model maps keep deleted nodes, so a
   * world left and entered again would otherwise never be drawn.
   */
  private appendNodes(records: BuildingEntry[]): void {
    const g = this.lf.graphModel
    const present = g.nodesMap
    const models = []
    for (const rec of records) {
      if (present[rec.id]) continue
      const config = this.nodeConfig(rec)
      const model = g.getModelAfterSnapToGrid(config)
      g.nodeModelMap.set(model.id, model)
      g.elementsModelMap.set(model.id, model)
      models.push(model)
      this.appliedProps.set(rec.id, JSON.stringify(config.properties))
    }
    if (models.length > 0) g.nodes.push(...models)
  }

  /**
   * Adds the listed conveyors the canvas lacks whose two nodes are there and
   * have anchors (a research building without research, a gate without
   * ports, takes none this time), in one step.
   */
  private appendEdges(connections: ConveyorEntry[]): void {
    const g = this.lf.graphModel
    const Model = g.getModel(CONVEYOR_EDGE)
    if (!Model) return
    const nodes = g.nodesMap
    const edges = g.edgesMap
    const models = []
    for (const c of connections) {
      if (edges[c.id]) {
        this.serverEdges.add(c.id)
        continue
      }
      const source = nodes[c.sourceBuildingId]?.model
      const target = nodes[c.targetBuildingId]?.model
      if (!source || !target || source.anchors.length === 0 || target.anchors.length === 0) continue
      try {
        const model = new (Model as unknown as EdgeModelCtor)(this.edgeConfig(c), g)
        g.edgeModelMap.set(model.id, model)
        g.elementsModelMap.set(model.id, model)
        models.push(model)
        this.serverEdges.add(c.id)
      } catch (err) {
        console.warn('conveyor left out of this rebuild:', c.id, err)
      }
    }
    if (models.length > 0) g.edges.push(...models)
  }

  private placeRecord(node: NodeModel, rec: BuildingEntry): void {
    const { x, y, properties: props } = this.nodeConfig(rec)
    const key = JSON.stringify(props)
    let reshaped = false
    if (this.appliedProps.get(rec.id) !== key) {
      reshaped = this.updateNode(node, props)
      this.appliedProps.set(rec.id, key)
    }
    if (node.x !== x || node.y !== y) this.lf.graphModel.moveNode2Coordinate(rec.id, x, y, true)
    if (reshaped) this.realignEdges(node)
  }

  /** Sets a node's properties; true when its size or anchors changed. */
  private updateNode(node: NodeModel, props: NodeProps): boolean {
    const before = anchorSignature(node)
    node.setProperties(props)
    return anchorSignature(node) !== before
  }

  /** Edges follow anchors that moved when a node changed its rows. */
  private realignEdges(node: NodeModel): void {
    const anchors = new Map(node.anchors.map((a) => [a.id, a]))
    for (const edge of this.lf.graphModel.getNodeEdges(node.id)) {
      if (edge.sourceNodeId === node.id) {
        const a = edge.sourceAnchorId ? anchors.get(edge.sourceAnchorId) : undefined
        if (a) edge.updateStartPoint({ x: a.x, y: a.y })
      }
      if (edge.targetNodeId === node.id) {
        const a = edge.targetAnchorId ? anchors.get(edge.targetAnchorId) : undefined
        if (a) edge.updateEndPoint({ x: a.x, y: a.y })
      }
    }
  }

  // ---- window globals and redraws ----

  /** Publishes the globals the node views read; tells what changed since the last time. */
  publishGlobals(): { config: boolean; research: boolean } {
    const g = this.host.globals()
    window.__GAME_CONFIG__ = g.gameConfig
    window.__RESOURCE_MAP__ = g.resourceMap
    window.__ACTIVE_RESEARCH__ = g.activeResearch
    // Every full sync carries a fresh copy of the configuration (read again
    // only when replaced); only a different content redraws the nodes. Research
    // rows depend on the technology alone, not on the progress every push brings.
    const configKey = g.gameConfig === this.config ? this.configKey : g.gameConfig ? JSON.stringify(g.gameConfig) : ''
    this.config = g.gameConfig
    const researchTech = g.activeResearch?.techId ?? ''
    const changed = { config: configKey !== this.configKey, research: researchTech !== this.researchTech }
    this.configKey = configKey
    this.researchTech = researchTech
    return changed
  }

  /** The store's configuration or research was replaced: publish and redraw what depends on it. */
  syncGlobals(): void {
    const changed = this.publishGlobals()
    if (changed.config) this.redraw('config')
    else if (changed.research) this.redraw('research')
  }

  // ---- state pushes ----

  readonly applyStatePush = (push: BuildingStateUpdate): void => this.batch(() => this.patchStates(push))

  private patchStates(push: BuildingStateUpdate): void {
    for (const entry of push.buildings ?? []) {
      const rec = this.dataMap.get(entry.id)
      const node = this.lf.getNodeModelById(entry.id)
      if (!rec || !node) continue
      const patch = {
        status: entry.status,
        inputBufferFull: entry.inputBufferFull ?? [],
        outputBufferFull: entry.outputBufferFull ?? [],
      }
      Object.assign(rec, patch)
      // The next full sync applies its record again, whatever this push changed.
      this.appliedProps.delete(entry.id)
      // Set in place: the three fields change no row or anchor, and a whole
      // property update would rebuild every property of the node.
      const p = node.properties as NodeProps
      if (p.status !== patch.status) p.status = patch.status
      if (!sameList(p.inputBufferFull, patch.inputBufferFull)) p.inputBufferFull = patch.inputBufferFull
      if (!sameList(p.outputBufferFull, patch.outputBufferFull)) p.outputBufferFull = patch.outputBufferFull
    }
    const selected = this.host.selectedBuilding()
    const rec = selected ? this.dataMap.get(selected.id) : undefined
    if (selected && rec && selected.status !== rec.status) this.host.selectBuilding({ ...selected, status: rec.status })
  }

  /** Redraws every node (configuration changed) or every research node (research changed). */
  readonly redraw = (which: 'config' | 'research'): void => this.batch(() => this.redrawNow(which))

  private redrawNow(which: 'config' | 'research'): void {
    const now = Date.now()
    for (const node of [...this.lf.graphModel.nodes]) {
      if (which === 'research' && String(node.type) !== 'research') continue
      const before = anchorSignature(node)
      node.setProperty(which === 'config' ? '__configUpdate' : '__researchUpdate', now)
      if (anchorSignature(node) !== before) this.realignEdges(node)
    }
  }
}

function anchorSignature(node: NodeModel): string {
  return `${node.height}|${node.anchors.map((a) => `${a.id}@${a.x},${a.y}`).join(';')}`
}

function sameList(a: readonly string[] | undefined, b: readonly string[]): boolean {
  if (!a) return b.length === 0
  return a.length === b.length && a.every((v, i) => v === b[i])
}
