// Which buildings and conveyors stand in the canvas platform's model. The
// platform's costs (ordering, hit areas, observation) grow with every element
// it holds, so a large world keeps there only what lies near the view and the
// far ends of its conveyors; every other building waits as its record and is
// drawn, up to date, when the view comes near it.
import type { BaseEdgeModel, default as LogicFlow } from '@logicflow/core'
import { observable } from 'mobx'
import type { BuildingDef, BuildingEntry, BuildingStateEntry, ConveyorEntry } from '@/api/protocol'
import { recordNodeType, recordPosition, recordProps } from './buildingProps'
import type { NodeProps } from './nodeProps'
import { anchorId } from './geometry'
import { moveNodeWithEdges } from './nodeMove'
import { CONVEYOR_EDGE } from './nodes/register'
import { showPushedState } from './nodes/CanvasNodeView'
import { sameValue } from './sameValue'
import { sameBuilding, sameConveyor } from './sameRecord'
import { inArea, queryPoints, SpatialIndex, type Area, type Point } from './spatialIndex'
import { SyncedEntries } from './syncedEntries'
import { conveyorMayReach, DRAWN_PAD, grown, NODE_HALF_HEIGHT, NODE_HALF_WIDTH, type ConveyorEnd } from './viewReach'

type EdgeModelCtor = new (data: LogicFlow.EdgeConfig, graphModel: LogicFlow['graphModel']) => BaseEdgeModel
export type NodeModel = NonNullable<ReturnType<LogicFlow['getNodeModelById']>>

/** Worlds up to this size stand in the model whole; panning them draws nothing new. */
export const WHOLE_WORLD_LIMIT = 500
// Screen pixels around the view whose buildings stand in the model: added
// when they come this near, dropped when they are twice as far.
const NEAR_PX = 300
// What the platform draws beyond the visible area.
const PLATFORM_VISIBLE_PX = 200

// Node properties that no row, size or anchor depends on.
const ROWLESS_PROPS = new Set<string>([
  'status', 'craftProgress', 'researchProgress', 'inputBuffer', 'outputBuffer', 'inputCapacity', 'outputCapacity', 'level',
])

/** A full-sync record with the buffer-full lists that state pushes add to it. */
export type StateRecord = BuildingEntry & { inputBufferFull?: string[]; outputBufferFull?: string[] }

/** What a state push told of a building: its status and full buffers. */
export type PushedState = Pick<BuildingStateEntry, 'status' | 'inputBufferFull' | 'outputBufferFull'>

// What pushes told of a building, since which full sync and in which push (their numbers).
type Told = PushedState & { sync: number; push: number }

// The empty list most buildings' full buffers are: one for all, so a push keeps none of its own.
const NONE: string[] = Object.freeze([]) as unknown as string[]
const list = (v: string[] | undefined) => (v && v.length > 0 ? v : NONE)

export interface RecordChanges {
  /** Ids whose record differs from the last one (moved, or any other field). */
  changed: Pick<ReadonlySet<string>, 'has'>
  removed: string[]
}

export class LiveGraph {
  /**
   * The building records of the last full sync as it sent them. What state
   * pushes told since is kept beside them (`pushed`), so the next sync is
   * compared with the last one and a sync that changed nothing costs no
   * more than reading it, however many buildings the pushes touched.
   */
  readonly records: ReadonlyMap<string, BuildingEntry>
  private readonly buildings = new SyncedEntries<BuildingEntry>(sameBuilding)
  // Kept from one sync to the next and set in place, so a push of every
  // building allocates nothing per building; an entry of an earlier sync
  // counts for nothing.
  private told = new Map<string, Told>()
  private syncs = 0
  private pushes = 0
  private readonly conveyorList = new SyncedEntries<ConveyorEntry>(sameConveyor)
  private readonly conveyors: ReadonlyMap<string, ConveyorEntry>
  // The conveyors at each building, a short list each (a set per building
  // cost more to make than the rest of a large world's first sync together).
  private links = new Map<string, string[]>()
  private index = new SpatialIndex()
  // Whether `links` and `index` hold the records. A world's first sync leaves
  // them to the first look-up after its first render, which finds what it
  // draws by reading the lists once: making both for every building came to
  // about a third of a large world's first render.
  private indexed = true
  // How far a making of `links` and `index` a part at a time has read the
  // records and conveyors (`indexUntil`); null when none is under way. A
  // change of either starts it over, as the maps' order may no longer hold.
  private indexing: { records: Iterator<BuildingEntry>; conveyors: Iterator<ConveyorEntry> } | null = null
  // Positions the player gave nodes on the canvas alone (drags, undo, redo),
  // kept for nodes that leave the model until the next full sync says otherwise.
  private moved = new Map<string, Point>()
  // Conveyors drawn as edges, and those to draw once their two nodes stand
  // with anchors for them (a node had none, or a first render left them out).
  private drawn = new Set<string>()
  private unplaced = new Set<string>()
  // The area whose buildings stand in the model since the last refresh.
  private covered: Area | null = null

  constructor(
    private readonly lf: LogicFlow,
    private readonly buildingDef: (id: string) => BuildingDef | undefined,
  ) {
    this.records = this.buildings.byId
    this.conveyors = this.conveyorList.byId
    // The platform's own map of node models keeps a node it deleted; taken
    // out here, the map answers which nodes stand without the platform's id
    // index, which it builds afresh over every node on each read nothing observes.
    lf.on('node:delete', ({ model }: { model?: NodeModel }) => {
      const map = lf.graphModel.nodeModelMap
      if (model && map.get(model.id) === model) map.delete(model.id)
    })
  }

  get whole(): boolean {
    return this.records.size <= WHOLE_WORLD_LIMIT
  }

  node(id: string): NodeModel | undefined {
    return this.lf.graphModel.nodeModelMap.get(id)
  }

  // ---- records ----

  /** Takes a full sync's buildings: what changed against the records kept, by id and field. */
  setRecords(buildings: readonly BuildingEntry[]): RecordChanges {
    const removed: string[] = []
    this.indexing = null
    // From none (a world's first sync), every record listed is new: no set of them is made.
    const fresh = this.records.size === 0
    const changed = fresh ? null : new Set<string>()
    if (fresh) this.indexed = false
    this.buildings.take(
      buildings,
      (rec, old) => {
        changed?.add(rec.id)
        if (!this.indexed) return
        // a building keeps its place in the index unless it moved
        const p = recordPosition(rec)
        if (!old || !samePoint(recordPosition(old), p)) this.index.set(rec.id, p)
      },
      (old) => {
        removed.push(old.id)
        if (this.indexed) this.index.delete(old.id)
        this.told.delete(old.id)
      },
    )
    return { changed: changed ?? this.records, removed }
  }

  /** Takes a full sync's conveyors; gives the ids that are new. */
  setConveyors(connections: readonly ConveyorEntry[]): string[] {
    const added: string[] = []
    this.indexing = null
    this.conveyorList.take(
      connections,
      (c, old) => {
        if (!old) added.push(c.id)
        if (!this.indexed) return
        if (old) this.unlink(old)
        this.link(c)
      },
      (old) => {
        if (this.indexed) this.unlink(old)
        this.unplaced.delete(old.id)
      },
    )
    return added
  }

  listsConveyor(id: string): boolean {
    return this.conveyors.has(id)
  }

  /** A building the player removed: it leaves the records until a full sync lists it again. */
  forget(id: string): boolean {
    this.indexing = null
    if (this.indexed) this.index.delete(id)
    this.told.delete(id)
    return this.buildings.delete(id)
  }

  // ---- pushed state ----

  /** What pushes told of a building since the last full sync. */
  private pushed(id: string): Told | undefined {
    const t = this.told.get(id)
    return t && t.sync === this.syncs ? t : undefined
  }

  /** A building's record with what state pushes told since the last full sync. */
  record(id: string): StateRecord | undefined {
    const rec = this.records.get(id)
    const p = this.pushed(id)
    return rec && p ? { ...rec, status: p.status, inputBufferFull: p.inputBufferFull, outputBufferFull: p.outputBufferFull } : rec
  }

  /** A building's status as last told, by a push or the last full sync. */
  status(id: string): string | undefined {
    return (this.pushed(id) ?? this.records.get(id))?.status
  }

  /**
   * Takes a push's entry for a building: false when the building is unknown
   * or its status and full buffers are those already told.
   */
  push(entry: BuildingStateEntry): boolean {
    const inputFull = list(entry.inputBufferFull)
    const outputFull = list(entry.outputBufferFull)
    // A building told of before is known: a removal forgets what was told of it.
    const t = this.told.get(entry.id)
    if (t === undefined) {
      const rec = this.records.get(entry.id) as StateRecord | undefined
      if (!rec) return false
      if (rec.status === entry.status && sameValue(list(rec.inputBufferFull), inputFull) && sameValue(list(rec.outputBufferFull), outputFull)) {
        return false
      }
      this.told.set(entry.id, { sync: this.syncs, push: this.pushes, status: entry.status, inputBufferFull: inputFull, outputBufferFull: outputFull })
      return true
    }
    const now = t.sync === this.syncs
    const rec = now ? undefined : (this.records.get(entry.id) as StateRecord)
    const status = rec ? rec.status : t.status
    const inputWas = rec ? list(rec.inputBufferFull) : t.inputBufferFull
    const outputWas = rec ? list(rec.outputBufferFull) : t.outputBufferFull
    if (status === entry.status && sameValue(inputWas, inputFull) && sameValue(outputWas, outputFull)) return false
    t.sync = this.syncs
    t.push = this.pushes
    t.status = entry.status
    t.inputBufferFull = inputFull
    t.outputBufferFull = outputFull
    return true
  }

  /**
   * A full sync supersedes what pushes told: tells which buildings they told
   * of, and forgets it all.
   */
  takePushed(): (id: string) => boolean {
    const sync = this.syncs++
    const told = this.told
    return (id) => told.get(id)?.sync === sync
  }

  /** A state push begins: what its entries tell is marked as this push's. */
  beginPush(): void {
    this.pushes++
  }

  /**
   * Shows what this push told on the nodes standing in the model: a walk of
   * those few nodes, in place of a look-up of a node for every building the
   * push names.
   */
  showPushed(): void {
    const push = this.pushes
    const sync = this.syncs
    for (const node of this.lf.graphModel.nodes) {
      const t = this.told.get(node.id)
      if (t !== undefined && t.push === push && t.sync === sync) LiveGraph.patchNode(node, t.status, t.inputBufferFull, t.outputBufferFull)
    }
  }

  /** An edge left the canvas; true when it was one of the server's conveyors. */
  edgeRemoved(id: string): boolean {
    return this.drawn.delete(id)
  }

  /** `links` as the records and conveyors stand; it and `index` are made first when a first sync left them. */
  private madeLinks(): ReadonlyMap<string, readonly string[]> {
    this.indexUntil(Infinity)
    return this.links
  }

  /**
   * Makes `links` and `index` where a first sync left them, going on from
   * where the last call stopped, until the clock (`performance.now()`)
   * passes `deadline`: true once they hold the records and conveyors. A
   * large world's fill makes them so, a part per task, rather than in one
   * task that would hold up the frame after its first render.
   */
  indexUntil(deadline: number): boolean {
    if (this.indexed) return true
    if (!this.indexing) {
      this.index.clear()
      this.links.clear()
      this.indexing = { records: this.records.values(), conveyors: this.conveyors.values() }
    }
    const { records, conveyors } = this.indexing
    // the clock is read once in a while: reading it costs more than placing a building
    let count = 0
    const due = () => (++count & 255) === 0 && performance.now() >= deadline
    for (let r = records.next(); !r.done; r = records.next()) {
      this.index.set(r.value.id, recordPosition(r.value))
      if (due()) return false
    }
    for (let c = conveyors.next(); !c.done; c = conveyors.next()) {
      this.link(c.value)
      if (due()) return false
    }
    this.indexing = null
    this.indexed = true
    return true
  }

  /**
   * The conveyors at these buildings, as `links` lists them. Before the
   * index is made (a first render), from one read of the conveyors, in the
   * order a fresh `links` would list them.
   */
  private linksAt(ids: ReadonlyMap<string, unknown>): ReadonlyMap<string, readonly string[]> {
    if (this.indexed) return this.links
    const at = new Map<string, string[]>()
    const add = (building: string, conveyor: string) => {
      const l = at.get(building)
      if (l) l.push(conveyor)
      else at.set(building, [conveyor])
    }
    for (const c of this.conveyors.values()) {
      if (ids.has(c.sourceBuildingId)) add(c.sourceBuildingId, c.id)
      if (c.targetBuildingId !== c.sourceBuildingId && ids.has(c.targetBuildingId)) add(c.targetBuildingId, c.id)
    }
    return at
  }

  /** Lists a conveyor at its buildings, once at a building it leaves and enters. */
  private link(c: ConveyorEntry): void {
    this.linkAt(c.sourceBuildingId, c.id)
    if (c.targetBuildingId !== c.sourceBuildingId) this.linkAt(c.targetBuildingId, c.id)
  }

  private unlink(c: ConveyorEntry): void {
    this.unlinkAt(c.sourceBuildingId, c.id)
    if (c.targetBuildingId !== c.sourceBuildingId) this.unlinkAt(c.targetBuildingId, c.id)
  }

  private linkAt(building: string, conveyor: string): void {
    const at = this.links.get(building)
    if (at) at.push(conveyor)
    else this.links.set(building, [conveyor])
  }

  private unlinkAt(building: string, conveyor: string): void {
    const at = this.links.get(building)
    const i = at ? at.indexOf(conveyor) : -1
    if (i < 0) return
    if (at!.length === 1) this.links.delete(building)
    else at!.splice(i, 1)
  }

  // ---- canvas-only positions ----

  placeOnCanvas(id: string, p: Point): void {
    this.moved.set(id, p)
    const node = this.node(id)
    if (node) this.moveTo(node, p)
  }

  /** Where a building's node goes: where the player put it on the canvas, else its record's position. */
  position(id: string, rec: BuildingEntry): Point {
    return this.moved.get(id) ?? recordPosition(rec)
  }

  forgetCanvasPositions(): void {
    this.moved.clear()
  }

  // ---- what stands in the model ----

  /** The view's area in canvas coordinates, widened by a margin in screen pixels. */
  viewArea(marginPx: number): Area {
    const g = this.lf.graphModel
    const [minX, minY] = g.transformModel.HtmlPointToCanvasPoint([-marginPx, -marginPx])
    const [maxX, maxY] = g.transformModel.HtmlPointToCanvasPoint([g.width + marginPx, g.height + marginPx])
    return { minX, minY, maxX, maxY }
  }

  private nearPx(): number {
    const g = this.lf.graphModel
    return Math.max(NEAR_PX, Math.max(g.width, g.height) / 4)
  }

  /** The buildings in an area (all of a whole world), with the far ends of their conveyors. */
  private wanted(area: Area | null): Set<string> {
    if (area === null || this.whole) return new Set(this.records.keys())
    return this.around(area)
  }

  /** The buildings in an area, where the player put them or else where their records have them. */
  private buildingsIn(area: Area): Set<string> {
    const ids = new Set<string>()
    const take = (id: string) => {
      const rec = this.records.get(id)
      if (rec && !this.moved.has(id)) ids.add(id)
    }
    if (this.indexed) this.index.query(area, take)
    // before the index is made (a first render): the same buildings in the same order, from one read of the records
    else queryPoints((visit) => this.records.forEach((rec, id) => visit(id, recordPosition(rec))), area, take)
    for (const [id, p] of this.moved) if (this.records.has(id) && inArea(p, area)) ids.add(id)
    return ids
  }

  /** The buildings in an area, with the far ends of their conveyors. */
  private around(area: Area): Set<string> {
    const links = this.madeLinks()
    const ids = this.buildingsIn(area)
    for (const id of [...ids]) {
      for (const cid of links.get(id) ?? []) {
        const c = this.conveyors.get(cid)
        if (!c) continue
        const other = c.sourceBuildingId === id ? c.targetBuildingId : c.sourceBuildingId
        if (this.records.has(other)) ids.add(other)
      }
    }
    return ids
  }

  /** Whether the view has left the area whose buildings stand in the model. */
  viewLeftCover(): boolean {
    if (this.whole) return this.covered === null
    const view = this.viewArea(PLATFORM_VISIBLE_PX)
    const c = this.covered
    return !c || view.minX < c.minX || view.minY < c.minY || view.maxX > c.maxX || view.maxY > c.maxY
  }

  /**
   * Brings the model in line with the view: the buildings near it and their
   * conveyors are added from their records, those far from it dropped
   * (without any request: the world itself did not change).
   */
  refresh(): void {
    const near = this.nearPx()
    const addArea = this.whole ? null : this.viewArea(near)
    if (!this.whole) this.dropNodes(this.wanted(this.viewArea(2 * near)))
    this.addNodes(this.wanted(addArea))
    this.fillDone(addArea)
  }

  /**
   * What a refresh of an empty model would add, nearest the view's centre
   * first, and the area it covers once all of it stands (`fillDone`).
   */
  fillPlan(): { ids: string[]; area: Area | null } {
    const area = this.whole ? null : this.viewArea(this.nearPx())
    const present = this.lf.graphModel.nodesMap
    const view = this.viewArea(0)
    const cx = (view.minX + view.maxX) / 2
    const cy = (view.minY + view.maxY) / 2
    const far = new Map<string, number>()
    for (const id of this.wanted(area)) {
      const rec = this.records.get(id)
      if (!rec || present[id]) continue
      const p = this.position(id, rec)
      far.set(id, (p.x - cx) ** 2 + (p.y - cy) ** 2)
    }
    const ids = [...far.keys()].sort((a, b) => far.get(a)! - far.get(b)!)
    return { ids, area }
  }

  /** A fill drew all of its plan: the model holds what a refresh of that area gives. */
  fillDone(area: Area | null): void {
    this.covered = area ?? { minX: -Infinity, minY: -Infinity, maxX: Infinity, maxY: Infinity }
  }

  /** Adds what lies in view (with a margin in screen pixels) and the far ends of its conveyors, nothing else. */
  addInView(marginPx: number): void {
    this.addNodes(this.around(this.viewArea(marginPx)))
    this.covered = null
  }

  /**
   * What a first render must draw, and little else: the buildings whose box
   * may show in the view, the conveyors at them that may show (a conveyor
   * leaving the view takes its far end's node with it) and those between
   * their far ends that may cross the view. The other conveyors between
   * nodes that stand are drawn with the fill that follows.
   */
  addOnScreen(): void {
    const g = this.lf.graphModel
    const view = this.viewArea(0)
    const near = new Map<string, NodeModel>()
    for (const id of this.buildingsIn(grown(view, NODE_HALF_WIDTH + DRAWN_PAD, NODE_HALF_HEIGHT))) {
      const rec = this.records.get(id)
      if (rec && !g.nodesMap[id]) near.set(id, g.getModelAfterSnapToGrid(this.nodeConfig(rec)))
    }
    const far = new Map<string, NodeModel>()
    const edges = new Set<string>()
    const later = new Set<string>()
    const made = (id: string) => near.get(id) ?? far.get(id)
    const nearLinks = this.linksAt(near)
    for (const [id, node] of near) {
      for (const cid of nearLinks.get(id) ?? []) {
        const c = this.conveyors.get(cid)
        if (!c) continue
        const out = c.sourceBuildingId === id
        const otherId = out ? c.targetBuildingId : c.sourceBuildingId
        const other = near.get(otherId)
        // a conveyor between two of these nodes is looked at once, from its source
        if (other && !out) continue
        const rec = this.records.get(otherId)
        if (!rec) continue
        const farEnd = other ? conveyorEnd(other, c, !out) : { at: this.position(otherId, rec) }
        if (!conveyorMayReach(conveyorEnd(node, c, out), farEnd, view)) {
          if (other) later.add(cid)
          continue
        }
        edges.add(cid)
        if (!other && !far.has(otherId)) far.set(otherId, g.getModelAfterSnapToGrid(this.nodeConfig(rec)))
      }
    }
    // between far ends, what may cross the view
    const farLinks = this.linksAt(far)
    for (const id of far.keys()) {
      for (const cid of farLinks.get(id) ?? []) {
        const c = this.conveyors.get(cid)
        if (!c || edges.has(cid)) continue
        const source = made(c.sourceBuildingId)
        const target = made(c.targetBuildingId)
        if (!source || !target) continue
        if (conveyorMayReach(conveyorEnd(source, c, true), conveyorEnd(target, c, false), view)) edges.add(cid)
        else later.add(cid)
      }
    }
    if (near.size + far.size > 0) g.nodes.push(...near.values(), ...far.values())
    this.addEdges(edges)
    for (const cid of later) this.unplaced.add(cid)
    this.covered = null
  }

  /** Adds the nodes of these buildings that the model lacks, then their conveyors, each list in one step. */
  addNodes(ids: Iterable<string>): void {
    const g = this.lf.graphModel
    const present = g.nodesMap
    const models = []
    const added: string[] = []
    for (const id of ids) {
      const rec = this.records.get(id)
      if (!rec || present[id]) continue
      const model = g.getModelAfterSnapToGrid(this.nodeConfig(rec))
      g.nodeModelMap.set(model.id, model)
      g.elementsModelMap.set(model.id, model)
      models.push(model)
      added.push(id)
    }
    if (models.length > 0) g.nodes.push(...models)
    const conveyors = new Set<string>(this.unplaced)
    const links = this.madeLinks()
    for (const id of added) for (const cid of links.get(id) ?? []) conveyors.add(cid)
    this.addEdges(conveyors)
  }

  /** Adds these conveyors' edges where both nodes stand and have anchors, in one step. */
  addEdges(ids: Iterable<string>): void {
    const g = this.lf.graphModel
    const Model = g.getModel(CONVEYOR_EDGE)
    if (!Model) return
    const nodes = g.nodesMap
    const edges = g.edgesMap
    const models = []
    for (const id of ids) {
      const c = this.conveyors.get(id)
      if (!c || edges[id]) continue
      const source = nodes[c.sourceBuildingId]?.model
      const target = nodes[c.targetBuildingId]?.model
      if (!source || !target) continue
      // A research building without research, a gate without ports, takes none this time.
      if (source.anchors.length === 0 || target.anchors.length === 0) {
        this.unplaced.add(id)
        continue
      }
      try {
        const model = new (Model as unknown as EdgeModelCtor)(edgeConfig(c, source, target), g)
        g.edgeModelMap.set(model.id, model)
        g.elementsModelMap.set(model.id, model)
        models.push(model)
        this.drawn.add(id)
        this.unplaced.delete(id)
      } catch (err) {
        console.warn('conveyor left out of this rebuild:', id, err)
      }
    }
    if (models.length > 0) g.edges.push(...models)
  }

  /**
   * Drops from the model the buildings' nodes that are not kept, with their
   * edges, without the platform's removal events: nothing is deleted in the
   * world. Selected or dragged nodes, and nodes the server does not know, stay.
   */
  private dropNodes(keep: Set<string>): void {
    const g = this.lf.graphModel
    const gone = new Set<string>()
    for (const n of g.nodes) {
      if (keep.has(n.id) || !this.records.has(n.id) || n.isSelected || n.isDragging) continue
      gone.add(n.id)
    }
    if (gone.size === 0) return
    const edges = g.edges.filter((e) => {
      if (!gone.has(e.sourceNodeId) && !gone.has(e.targetNodeId)) return true
      this.drawn.delete(e.id)
      g.edgeModelMap.delete(e.id)
      g.elementsModelMap.delete(e.id)
      return false
    })
    if (edges.length !== g.edges.length) g.edges.splice(0, g.edges.length, ...edges)
    const nodes = g.nodes.filter((n) => !gone.has(n.id))
    for (const id of gone) {
      g.nodeModelMap.delete(id)
      g.elementsModelMap.delete(id)
    }
    g.nodes.splice(0, g.nodes.length, ...nodes)
  }

  // ---- node content ----

  nodeConfig(rec: StateRecord) {
    const def = this.buildingDef(rec.buildingDefId)
    const { x, y } = this.position(rec.id, rec)
    const properties: NodeProps = recordProps(rec, def)
    // What state pushes told since the full sync, for a node drawn from its record.
    const told = this.pushed(rec.id)
    if (told) properties.status = told.status
    const inputFull = told?.inputBufferFull ?? rec.inputBufferFull
    const outputFull = told?.outputBufferFull ?? rec.outputBufferFull
    if (inputFull) properties.inputBufferFull = inputFull
    if (outputFull) properties.outputBufferFull = outputFull
    return { id: rec.id, type: recordNodeType(rec, def), x, y, text: '', properties: shallowProps(properties) }
  }

  /** Draws a standing node from its record: properties, then position. */
  placeRecord(node: NodeModel, rec: BuildingEntry): void {
    const props = recordProps(rec, this.buildingDef(rec.buildingDefId))
    const current = node.properties as NodeProps
    const changed = Object.keys(props).filter((k) => !sameValue(current[k], props[k]))
    if (changed.every((k) => ROWLESS_PROPS.has(k))) {
      // What a running factory changes on every sync (progress, buffers, status)
      // changes no row or anchor: set in place, as a state push does, without
      // the platform's copy of every property.
      for (const k of changed) current[k] = props[k]
      if (changed.length > 0) showPushedState(node)
    } else if (this.updateNode(node, () => node.setProperties(props))) {
      this.realignEdges(node)
    }
    this.moveTo(node, recordPosition(rec))
  }

  /**
   * Moves a standing node and the ends of its edges, as the platform's move
   * does. The platform's own reads the text position of every edge in the
   * model (each one computed afresh) to find the few that follow the node;
   * here only the node's own edges are read.
   */
  moveTo(node: NodeModel, p: Point): void {
    moveNodeWithEdges(this.lf.graphModel, node, p)
  }

  /** Runs a change of a node's properties; true when its size or anchors changed. */
  updateNode(node: NodeModel, change: () => void): boolean {
    const before = anchorSignature(node)
    change()
    return anchorSignature(node) !== before
  }

  /** Edges follow anchors that moved when a node changed its rows. */
  realignEdges(node: NodeModel): void {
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

  /** Redraws every standing node, or every standing research node, stamping a property. */
  redraw(which: 'config' | 'research'): void {
    const now = Date.now()
    for (const node of [...this.lf.graphModel.nodes]) {
      if (which === 'research' && String(node.type) !== 'research') continue
      const key = which === 'config' ? '__configUpdate' : '__researchUpdate'
      if (this.updateNode(node, () => node.setProperty(key, now))) this.realignEdges(node)
    }
  }

  /** Copies a state push's three fields into a standing node, setting only what differs. */
  static patchNode(node: NodeModel, status: string, inputFull: string[], outputFull: string[]): void {
    // Set in place: the three fields change no row or anchor, and a whole
    // property update would rebuild every property of the node.
    const p = node.properties as NodeProps
    if (p.status !== status) p.status = status
    if (!sameValue(p.inputBufferFull ?? [], inputFull)) p.inputBufferFull = inputFull
    if (!sameValue(p.outputBufferFull ?? [], outputFull)) p.outputBufferFull = outputFull
    // no view follows these three: the box on screen takes them in place
    showPushedState(node)
  }
}

/**
 * A node's properties as an observable of their own fields only. The
 * platform would make a deep observable copy of them, every buffer and list
 * in them an observable of its own, and then a second copy as it takes the
 * rest of the node's data; but a property's value is only ever replaced
 * whole (a sync's, a push's or the platform's own update), never changed in
 * place, so its views learn of every change all the same.
 */
function shallowProps(props: NodeProps): NodeProps {
  return observable.object(props, {}, { deep: false })
}

function samePoint(a: Point, b: Point): boolean {
  return a.x === b.x && a.y === b.y
}

function edgeConfig(c: ConveyorEntry, source: NodeModel, target: NodeModel) {
  return {
    id: c.id,
    type: CONVEYOR_EDGE,
    sourceNodeId: c.sourceBuildingId,
    targetNodeId: c.targetBuildingId,
    sourceAnchorId: portAnchorId(source, 'output', c.sourcePortIndex ?? 0),
    targetAnchorId: portAnchorId(target, 'input', c.targetPortIndex ?? 0),
  }
}

/** A conveyor's end at a node: the node and the anchor of its port. */
function conveyorEnd(node: NodeModel, c: ConveyorEntry, source: boolean): ConveyorEnd {
  const id = source ? portAnchorId(node, 'output', c.sourcePortIndex ?? 0) : portAnchorId(node, 'input', c.targetPortIndex ?? 0)
  return { node, anchor: id ? node.anchors.find((a) => a.id === id) : undefined }
}

/**
 * The node's anchor of a port. A node with one unnumbered anchor a side
 * (storage access, a production node without ports) has it as port 0; for a
 * port the node lacks, none is named and the platform takes the nearest
 * anchor. Named an anchor it lacks, the platform takes the same one but warns
 * on the console for each such edge, which for a large world cost more than
 * drawing the edges.
 */
function portAnchorId(node: NodeModel, kind: 'input' | 'output', port: number): string | undefined {
  const numbered = anchorId(node.id, kind, port)
  const plain = port === 0 ? anchorId(node.id, kind) : null
  let found: string | undefined
  for (const a of node.anchors) {
    if (a.id === numbered) return numbered
    if (a.id === plain) found = plain
  }
  return found
}

function anchorSignature(node: NodeModel): string {
  return `${node.height}|${node.anchors.map((a) => `${a.id}@${a.x},${a.y}`).join(';')}`
}
