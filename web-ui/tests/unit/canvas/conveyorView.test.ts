// A conveyor's view draws what the platform's curved edge draws, element for
// element and attribute for attribute, through moves, selection and animation.
// (This canvas draws nothing in jsdom, so the renders are compared as trees.)
import { BezierEdge } from '@logicflow/core'
import { afterEach, describe, expect, test } from 'vitest'
import { moveNodeWithEdges } from '@/components/canvas/nodeMove'
import { ConveyorEdgeView } from '@/components/canvas/nodes/ConveyorEdge'
import { makeCanvas, threeConveyors } from './canvasFixture'

afterEach(() => document.body.replaceChildren())

type Canvas = ReturnType<typeof makeCanvas>
type Edge = Canvas['lf']['graphModel']['edges'][number]

interface Drawn {
  type: string
  props: Record<string, unknown>
  children: Array<Drawn | string>
}

/**
 * What a render draws: its elements with their attributes and children, the
 * function components in it (the platform's shapes) expanded into what they
 * draw, as the renderer would.
 */
function drawn(node: unknown): Array<Drawn | string> {
  if (Array.isArray(node)) return node.flatMap(drawn)
  if (node === null || node === undefined || typeof node === 'boolean') return []
  if (typeof node !== 'object') return [String(node)]
  const { type, props } = node as { type: unknown; props: Record<string, unknown> }
  if (typeof type === 'function') return drawn((type as (p: unknown) => unknown)(props))
  // a ref is the renderer's hold on an element, not a part of what it draws
  const { children, ref: _, ...attributes } = props
  return [{ type: String(type), props: attributes, children: drawn(children) }]
}

/** The conveyor's view as the canvas draws it, and the platform's render of a curved edge, of the same view. */
function bothRenders(c: Canvas, edge: Edge) {
  // as the renderer makes a view: its props are set on it once made
  const view = Object.assign(new ConveyorEdgeView(), { props: { model: edge, graphModel: c.lf.graphModel } })
  return () => ({ ours: drawn(view.render()), platform: drawn(BezierEdge.prototype.render.call(view)) })
}

describe('a conveyor drawn', () => {
  test('as the platform draws it, as first drawn, moved, selected, animated and still again', () => {
    const c = makeCanvas()
    c.controller.rebuild(threeConveyors())
    const g = c.lf.graphModel
    const edges = g.edges.map((e) => ({ edge: e, render: bothRenders(c, e) }))
    const same = () => {
      for (const { edge, render } of edges) {
        const { ours, platform } = render()
        expect(ours, edge.id).toEqual(platform)
      }
    }
    same()
    // the marker's angle and the paths follow; what stays is handed out again
    moveNodeWithEdges(g, g.getNodeModelById('f1')!, { x: 250, y: 300 })
    moveNodeWithEdges(g, g.getNodeModelById('m1')!, { x: 90.5, y: -40 })
    same()
    g.getEdgeModelById('c2')!.setSelected(true)
    const animated = g.getEdgeModelById('c1')!
    animated.openEdgeAnimation()
    same()
    animated.closeEdgeAnimation()
    moveNodeWithEdges(g, g.getNodeModelById('f1')!, { x: 420, y: 90 })
    same()
  })
})
