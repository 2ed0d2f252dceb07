// A standing node moved to a point with the ends of its edges, to the same
// state the platform's own move leaves, without the work its move does that
// changes nothing: a rotation matrix worked out afresh for an unrotated node
// (the same text every time), the node's text set twice, and for each edge
// a deep copy of its control points made after moving them in place. An undo
// and a redo are this move of one node; so is every rebuild's.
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
    const { x, y } = edge.textPosition
    moveEdgeEnds(edge, edge.sourceNodeId === node.id, edge.targetNodeId === node.id, dx, dy)
    g.handleEdgeTextMove(edge, x, y)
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
  // One text of the same value where the platform sets one per axis.
  if ((dx || dy) && node.text) node.moveText(dx, dy)
  // An unrotated node keeps its matrix's text; the setter works it out as the platform does.
  if (node.rotate !== 0 || node.transform !== UNROTATED) node.rotate = node.rotate
  return [dx, dy]
}

type Bezier = BaseEdgeModel & { pointsList: Point[]; getPath(points: Point[]): string }

/**
 * A curved edge whose start, end or both moved by the distance: the same
 * points and path as the platform's moveStartPoint and moveEndPoint, with
 * the control point beside a moved end moving with it, in one pass. The
 * platform copies the four points into a new list each time; here they are
 * set in place (the edge's view and text position read each point).
 */
function moveEdgeEnds(edge: BaseEdgeModel, atStart: boolean, atEnd: boolean, dx: number, dy: number): void {
  const points = (edge as Bezier).pointsList
  if (edge.modelType !== ModelType.BEZIER_EDGE || points.length !== 4) {
    if (atStart) edge.moveStartPoint(dx, dy)
    if (atEnd) edge.moveEndPoint(dx, dy)
    return
  }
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
  edge.path = (edge as Bezier).getPath(points)
}
