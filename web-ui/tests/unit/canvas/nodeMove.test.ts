// The canvas's own move of a node (undo, redo, rebuilds) leaves the model as
// the platform's move does, and finds a node's edges as the platform does.
import { afterEach, describe, expect, test } from 'vitest'
import { edgesAt, moveNodeWithEdges } from '@/components/canvas/nodeMove'
import { building, conveyor, makeCanvas, sync, threeConveyors } from './canvasFixture'

afterEach(() => document.body.replaceChildren())

type Canvas = ReturnType<typeof makeCanvas>

/** Everything a move sets on the nodes and edges, as plain values. */
function state(c: Canvas) {
  const g = c.lf.graphModel
  const plain = (v: unknown) => JSON.parse(JSON.stringify(v))
  return {
    nodes: g.nodes.map((n) => plain({ id: n.id, x: n.x, y: n.y, text: n.text, transform: n.transform, anchors: n.anchors })),
    edges: g.edges.map((e) => plain({ id: e.id, start: e.startPoint, end: e.endPoint, points: (e as unknown as { pointsList: unknown }).pointsList, path: e.path, text: e.text, at: e.textPosition })),
  }
}

function canvas(): Canvas {
  const c = makeCanvas()
  c.controller.rebuild(threeConveyors())
  return c
}

describe('moving a node with its conveyors', () => {
  test.each([
    { name: 'the start of two conveyors', id: 'm1', dx: 30, dy: 45, rotate: 0 },
    { name: 'the end of one and the start of another', id: 'f1', dx: -120.5, dy: 7.25, rotate: 0 },
    { name: 'the end of two, along one axis', id: 'f2', dx: 0, dy: -80.1, rotate: 0 },
    { name: 'a rotated node', id: 'f1', dx: 40, dy: -33.3, rotate: 0.5 },
  ])('$name: the same model as the platform’s move, there and back', ({ id, dx, dy, rotate }) => {
    const platform = canvas()
    const own = canvas()
    for (const c of [platform, own]) c.lf.getNodeModelById(id)!.rotate = rotate
    expect(state(own)).toEqual(state(platform))
    const node = own.lf.getNodeModelById(id)!
    const [x, y] = [node.x, node.y]
    for (const [px, py] of [[x + dx, y + dy], [x, y]]) {
      platform.lf.graphModel.moveNode2Coordinate(id, px, py, true)
      moveNodeWithEdges(own.lf.graphModel, node, { x: px, y: py })
      expect(state(own)).toEqual(state(platform))
    }
    expect(node.x).toBe(x)
  })

  test('an undo and a redo of a drag draw the node and its conveyors where the drag had them', () => {
    const c = canvas()
    const node = c.lf.getNodeModelById('f1')!
    // the matrix a node takes at its first move
    node.rotate = 0
    const before = state(c)
    c.lf.emit('node:dragstart' as string, { data: node.getData() })
    c.lf.graphModel.moveNode2Coordinate('f1', 520, 260, true)
    c.lf.emit('node:drop' as string, { data: node.getData() })
    const dragged = state(c)
    c.controller.undo()
    expect(state(c)).toEqual(before)
    c.controller.redo()
    expect(state(c)).toEqual(dragged)
  })

  test('a node’s edges are found as the platform finds them while conveyors come and go', () => {
    const c = canvas()
    const g = c.lf.graphModel
    const same = () => {
      for (const id of ['m1', 'f1', 'f2', 'n1']) expect(edgesAt(g, id).map((e) => e.id)).toEqual(g.getNodeEdges(id).map((e) => e.id))
    }
    same()
    c.lf.deleteEdge('c2')
    same()
    expect(edgesAt(g, 'f1').map((e) => e.id)).toEqual(['c1'])
    c.controller.rebuild(
      sync(
        [...threeConveyors().buildings!, building('n1', 'iron_furnace', 1000, 100)],
        [...threeConveyors().connections!, conveyor('c4', 'f2', 0, 'n1', 0), conveyor('c5', 'n1', 0, 'f1', 0)],
      ),
    )
    same()
    expect(edgesAt(g, 'n1').map((e) => e.id)).toEqual(['c4', 'c5'])
    // a conveyor's end moved to another node
    g.getEdgeModelById('c5')!.targetNodeId = 'm1'
    same()
  })
})
