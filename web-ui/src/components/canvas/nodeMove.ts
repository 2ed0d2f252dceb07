// A standing node moved to a point with the ends of its edges, to the same
// values the platform's own move leaves, without the work its move does that
// changes nothing: a rotation matrix worked out afresh for an unrotated node
// (the same text every time), a new observable text for the node once per
// axis and for each edge, each edge's control points moved in place and then
// deep-copied into a new observable list, and each edge's text position
// computed through an observation of it. Here the texts and points are set
// in place (every view reads their coordinates). An undo and a redo are this
// move of one node; so is every rebuild's.
import { computed, type IComputedValue } from 'mobx'
import { ModelType, type BaseEdgeModel, type default as LogicFlow } from '@logicflow/core'
import type { Point } from './spatialIndex'

type NodeModel = NonNullable<ReturnType<LogicFlow['getNodeModelById']>>
type Graph = LogicFlow['graphModel']

// What the platform's matrix gives an unrotated node at any finite point.
const UNROTATED = 'matrix(1 0 0 1 0 0)'

/** Moves a node to a point and its edges' ends with it; the platform's move of a node, with its edges. */
export function moveNodeWithEdges(g: Graph, node: NodeModel, p: Point): void {
  if (node.x === p.x && node.y === p.y) return
  const [dx, dy] = moveNodeBy(node, p.x - node.x, p.y - node.y)
  if (dx === 0 && dy === 0) return
  for (const edge of edgesAt(g, node.id)) {
    const atStart = edge.sourceNodeId === node.id
    const atEnd = edge.targetNodeId === node.id
    if (!isBezier(edge)) {
      const { x, y } = edge.textPosition
      if (atStart) edge.moveStartPoint(dx, dy)
      if (atEnd) edge.moveEndPoint(dx, dy)
      g.handleEdgeTextMove(edge, x, y)
      continue
    }
    const before = edge.getTextPosition()
    moveBezierEnds(edge, atStart, atEnd, dx, dy)
    // the platform's handleEdgeTextMove of a curved edge
    if (edge.customTextPosition) edge.resetTextPosition()
    else if (edge.text) {
      const after = edge.getTextPosition()
      edge.text.x = edge.text.x + (after.x - before.x)
      edge.text.y = edge.text.y + (after.y - before.y)
    }
  }
}

// The model's edges by the nodes they join, in the model's order: what the
// platform's getNodeEdges finds by reading the two ends of every edge in the
// model, worked out again only after the edges or their ends changed.
const edgeIndexes = new WeakMap<Graph, IComputedValue<Map<string, BaseEdgeModel[]>>>()

/** The edges at a node, as the platform's getNodeEdges lists them. */
export function edgesAt(g: Graph, nodeId: string): readonly BaseEdgeModel[] {
  let index = edgeIndexes.get(g)
  if (!index) {
    index = computed(() => indexEdges(g.edges), { keepAlive: true })
    edgeIndexes.set(g, index)
  }
  return index.get().get(nodeId) ?? NONE
}

const NONE: readonly BaseEdgeModel[] = Object.freeze([])

function indexEdges(edges: readonly BaseEdgeModel[]): Map<string, BaseEdgeModel[]> {
  const at = new Map<string, BaseEdgeModel[]>()
  const add = (id: string, edge: BaseEdgeModel) => {
    const list = at.get(id)
    if (list) list.push(edge)
    else at.set(id, [edge])
  }
  for (const edge of edges) {
    const { sourceNodeId, targetNodeId } = edge
    add(sourceNodeId, edge)
    if (targetNodeId !== sourceNodeId) add(targetNodeId, edge)
  }
  return at
}

/** The platform's getMoveDistance(dx, dy, true): the distance moved, with the same values set. */
function moveNodeBy(node: NodeModel, dx: number, dy: number): [number, number] {
  if (dx) node.x = node.x + dx
  if (dy) node.y = node.y + dy
  if (node.text) {
    if (dx) node.text.x = node.text.x + dx
    if (dy) node.text.y = node.text.y + dy
  }
  // An unrotated node keeps its matrix's text; the setter works it out as the platform does.
  if (node.rotate !== 0 || node.transform !== UNROTATED) node.rotate = node.rotate
  return [dx, dy]
}

type Bezier = BaseEdgeModel & { pointsList: Point[]; getPath(points: Point[]): string }

function isBezier(edge: BaseEdgeModel): edge is Bezier {
  return edge.modelType === ModelType.BEZIER_EDGE && (edge as Bezier).pointsList.length === 4
}

/**
 * A curved edge whose start, end or both moved by the distance: the same
 * points and path as the platform's moveStartPoint and moveEndPoint, with
 * the control point beside a moved end moving with it, in one pass.
 */
function moveBezierEnds(edge: Bezier, atStart: boolean, atEnd: boolean, dx: number, dy: number): void {
  const points = edge.pointsList
  const [start, sNext, ePre, end] = points
  if (atStart) {
    edge.startPoint.x += dx
    edge.startPoint.y += dy
    sNext.x += dx
    sNext.y += dy
  }
  if (atEnd) {
    edge.endPoint.x += dx
    edge.endPoint.y += dy
    ePre.x += dx
    ePre.y += dy
  }
  start.x = edge.startPoint.x
  start.y = edge.startPoint.y
  end.x = edge.endPoint.x
  end.y = edge.endPoint.y
  edge.path = edge.getPath(points)
}
