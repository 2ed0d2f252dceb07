// A node's anchors, drawn by a view of their own inside the node's: the
// platform's anchors (each a component with its own drag to draw a conveyor)
// were drawn again on every move of the node, a drag's step or an undo, with
// the whole node. Here a move shifts the anchors' shapes where they stand;
// they are drawn again when what they show changes, and before the player
// can start a conveyor from one (the anchor's drag reads where it stands).
import { Component, observer, type h } from '@logicflow/core'
import { comparer, computed, untracked, type IComputedValue } from 'mobx'
import type { Point } from '../spatialIndex'
import { endRenderReaction } from './observerView'

/** What the anchors' view needs of the node's view. */
export interface AnchoredView {
  props: { model: object }
  getAnchors(): h.JSX.Element[]
}

interface AnchoredModel {
  x: number
  y: number
  anchors: ReadonlyArray<Point & Record<string, unknown>>
  isHitable: boolean
  isSelected: boolean
  isShowAnchor: boolean
  isDragging: boolean
  state: number
}

const modelOf = (view: AnchoredView) => view.props.model as AnchoredModel

// The anchors drawn for each node view that has them.
const drawn = new WeakMap<AnchoredView, NodeAnchorsView>()

/** The node moved: its anchors' shapes shift with it until they are drawn again. */
export function anchorsFollow(view: AnchoredView): void {
  drawn.get(view)?.follow()
}

/** Draws the node's anchors again where it stands, unless they are drawn there. */
export function anchorsWhereTheNodeStands(view: AnchoredView): void {
  drawn.get(view)?.redrawIfMoved()
}

// Each node's anchors relative to its centre: equal, so no news to the view, after a move.
const layouts = new WeakMap<AnchoredModel, IComputedValue<unknown>>()

function relativeLayout(model: AnchoredModel): unknown {
  let layout = layouts.get(model)
  if (!layout) {
    layout = computed(() => model.anchors.map((a) => ({ ...a, x: a.x - model.x, y: a.y - model.y })), { equals: comparer.structural })
    layouts.set(model, layout)
  }
  return layout.get()
}

class NodeAnchorsView extends Component<{ view: AnchoredView }> {
  // where the node stood when the anchors were drawn, and their shapes'
  // groups once a move has shifted them
  private at: Point = { x: 0, y: 0 }
  private shifted: SVGGElement[] | null = null

  override render() {
    const { view } = this.props
    const model = modelOf(view)
    // What the anchors show but their place, which a move changes without a
    // render: their layout on the node, the platform's rule for showing them,
    // and the node's state, which their shapes read.
    relativeLayout(model)
    void [model.isHitable, model.isSelected, model.isShowAnchor, model.isDragging, model.state]
    return untracked(() => {
      this.at = { x: model.x, y: model.y }
      return view.getAnchors()
    })
  }

  override componentDidMount(): void {
    drawn.set(this.props.view, this)
  }

  // Drawn again where the node stands: no shift.
  override componentDidUpdate(): void {
    for (const shape of this.shifted ?? []) shape.removeAttribute('transform')
    this.shifted = null
  }

  override componentWillUnmount(): void {
    if (drawn.get(this.props.view) === this) drawn.delete(this.props.view)
    endRenderReaction(this)
  }

  // The shape of each anchor is the first child of its group; the line it
  // draws while dragged is not shifted.
  private shapes(): SVGGElement[] {
    const layer = (this.base as Element | null | undefined)?.parentElement
    return layer ? [...layer.querySelectorAll<SVGGElement>(':scope > .lf-anchor > g:first-child')] : []
  }

  follow(): void {
    const { x, y } = modelOf(this.props.view)
    const dx = x - this.at.x
    const dy = y - this.at.y
    this.shifted ??= this.shapes()
    for (const shape of this.shifted) {
      if (dx === 0 && dy === 0) shape.removeAttribute('transform')
      else shape.setAttribute('transform', `translate(${dx} ${dy})`)
    }
  }

  redrawIfMoved(): void {
    const { x, y } = modelOf(this.props.view)
    if (x !== this.at.x || y !== this.at.y) this.forceUpdate()
  }
}

export const NodeAnchors = observer(NodeAnchorsView)
