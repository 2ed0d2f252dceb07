import { createRef, h, HtmlNode } from '@logicflow/core'
import { comparer, computed, reaction, untracked, type IComputedValue, type IReactionDisposer } from 'mobx'
import type { NodeProps } from '../nodeProps'
import { anchorsFollow, anchorsWhereTheNodeStands, NodeAnchors } from './nodeAnchors'

// What a state push changes: a running factory sets these on many nodes on
// every push, so the views do not follow them; the push sets them on the
// boxes on screen itself (`showPushedState`).
const PUSHED = new Set(['status', 'inputBufferFull', 'outputBufferFull'])

export interface PushedState {
  status: string | undefined
  inputFull: readonly string[]
  outputFull: readonly string[]
}

/** A node's pushed fields, read without a view's render following them. */
export function pushedState(props: NodeProps): PushedState {
  return untracked(() => ({
    status: props.status,
    inputFull: props.inputBufferFull ?? [],
    outputFull: props.outputBufferFull ?? [],
  }))
}

// The views drawn, by their node model.
const shown = new WeakMap<object, CanvasNodeView>()

/**
 * Shows a node's pushed fields on its box, when the box is drawn, in place
 * of the platform's render of the whole node (its shape, anchors and the diff
 * of both), which made every push cost a render of every node in view. The
 * platform draws boxes up to a margin around the view: a box in that margin
 * takes them once the view's move, zoom or resize brings it on screen, so a
 * push lays out and paints only the boxes the player sees.
 */
export function showPushedState(model: object): void {
  const view = shown.get(model)
  if (!view) return
  if (view.onScreen()) view.showBox()
  else offScreen(view.props.graphModel).add(view)
}

type Graph = CanvasNodeView['props']['graphModel']

// The drawn boxes whose pushed fields wait until they are on screen, by their graph.
const waiting = new WeakMap<Graph, Set<CanvasNodeView>>()

function offScreen(graph: Graph): Set<CanvasNodeView> {
  let views = waiting.get(graph)
  if (!views) {
    const set = new Set<CanvasNodeView>()
    const show = (width = graph.width, height = graph.height) => {
      for (const view of set) {
        if (!view.onScreen(width, height)) continue
        set.delete(view)
        view.showBox()
      }
    }
    // The transform's event comes with every move and zoom of the view, before
    // the frame that shows it; the platform learns of a new size a little
    // after the frame that shows it, so the size is watched here as well.
    graph.eventCenter.on('graph:transform', () => show())
    const sized = new ResizeObserver((entries) => {
      if (!graph.rootEl.isConnected) return sized.disconnect()
      for (const e of entries) show(Math.max(graph.width, e.contentRect.width), Math.max(graph.height, e.contentRect.height))
    })
    sized.observe(graph.rootEl)
    waiting.set(graph, set)
    views = set
  }
  return views
}

/**
 * What every building node's view shares: its HTML box in a foreignObject over
 * a bare frame, and no text of the platform's (a building's texts are in its box).
 * The platform's own shape puts an SVG drop-shadow filter on the frame, which is
 * transparent, so the shadow never shows; yet the filter is rasterised again for
 * every node on every frame the view pans or zooms, which made each step of a
 * pan over a few dozen nodes take hundreds of ms.
 */
export abstract class CanvasNodeView extends HtmlNode {
  /**
   * What the box shows, as text: the platform draws the box again only when
   * it changes. Read while the view renders, so the properties it reads are
   * the ones a redraw follows (all but the pushed ones).
   */
  protected contentKey(): string {
    const props = this.props.model.properties as NodeProps
    const rest: Record<string, unknown> = {}
    for (const k of Object.keys(props)) if (!PUSHED.has(k)) rest[k] = props[k]
    return JSON.stringify([rest, pushedState(props)])
  }

  // The box's key for the model drawn, worked out again only when what it
  // reads changed: a move of the node (a drag's step, an undo) renders the
  // node again without reading every property and making the key afresh.
  private key?: { model: object; value: IComputedValue<string> }

  private boxKey(): string {
    const model = this.props.model
    if (this.key?.model !== model) this.key = { model, value: computed(() => this.contentKey()) }
    return this.key.value.get()
  }

  // The frame under the box, and what sets both where the node stands.
  private readonly frame = createRef<SVGRectElement>()
  private placing?: IReactionDisposer

  override componentDidMount(): void {
    shown.set(this.props.model, this)
    super.componentDidMount()
    this.placing = reaction(() => this.corner(), (at) => this.place(at), { equals: comparer.structural })
  }

  override componentWillUnmount(): void {
    this.placing?.()
    if (shown.get(this.props.model) === this) shown.delete(this.props.model)
    waiting.get(this.props.graphModel)?.delete(this)
    super.componentWillUnmount()
  }

  // The platform draws its box again only when its properties differ from the last render's.
  override componentDidUpdate(): void {
    super.componentDidUpdate()
    this.showIfWaiting()
  }

  /** The box's top left corner, in canvas units. */
  private corner(): { x: number; y: number } {
    const { x, y, width, height } = this.props.model
    return { x: x - width / 2, y: y - height / 2 }
  }

  /**
   * A move of the node (a drag's step, an undo, a sync) sets the frame and
   * the box where it stands, the two attributes the move changes, and shifts
   * the anchors, in place of the platform's render of the whole node: the
   * view draws the place as it stands whenever it renders, and renders only
   * on other changes.
   */
  private place({ x, y }: { x: number; y: number }): void {
    for (const el of [this.frame.current, this.rootEl]) {
      el?.setAttribute('x', String(x))
      el?.setAttribute('y', String(y))
    }
    anchorsFollow(this)
    this.showIfWaiting()
  }

  // A node moved or grown onto the screen takes what waited.
  private showIfWaiting(): void {
    const views = waiting.get(this.props.graphModel)
    if (!views?.has(this) || !this.onScreen()) return
    views.delete(this)
    this.showBox()
  }

  /** Whether any of the box lies within the canvas's visible area, of the canvas's size or the one given. */
  onScreen(width = this.props.graphModel.width, height = this.props.graphModel.height): boolean {
    const { model, graphModel } = this.props
    const { SCALE_X, SCALE_Y, TRANSLATE_X, TRANSLATE_Y } = graphModel.transformModel
    const left = (model.x - model.width / 2) * SCALE_X + TRANSLATE_X
    const top = (model.y - model.height / 2) * SCALE_Y + TRANSLATE_Y
    return left < width && top < height && left + model.width * SCALE_X > 0 && top + model.height * SCALE_Y > 0
  }

  /** Draws the box from the node's properties as they stand. */
  showBox(): void {
    const root = this.rootEl as SVGForeignObjectElement | null
    if (root) this.setHtml(root)
  }

  override getShape() {
    const model = this.props.model
    const { width, height } = model
    const { shadow, ...style } = model.getNodeStyle()
    this.currentProperties = this.boxKey()
    // where it stands, as it stands: a move sets it without a render (`place`)
    const frame = { ...untracked(() => this.corner()), width, height }
    return h('g', {}, [
      h('rect', { ...style, ...frame, rx: style.radius, ry: style.radius, ref: this.frame }),
      h('foreignObject', { ...style, ...frame, ref: this.ref }),
    ])
  }

  // The anchors as their own view, handed to the renderer as the same element
  // on every render, which it then skips (`nodeAnchors.ts`).
  private anchors?: object

  // Any press on the node may start a conveyor from one of its anchors.
  private readonly beforePress = (): void => anchorsWhereTheNodeStands(this)

  override getText() {
    return null
  }

  /**
   * The platform's render of a node as it stands, but for one read: it sets
   * the drag's step from the view's scale there, so every zoom step rendered
   * every node on screen again, shape, box key and anchors, though nothing a
   * node draws depends on the scale (the view's transform scales it). The
   * step is set where a drag starts instead (`handleMouseDown`).
   */
  override render() {
    const { model, graphModel } = this.props
    const { hideAnchors, allowRotate, allowResize } = graphModel.editConfigModel
    const { className = '', ...rest } = model.getOuterGAttributes()
    const content = h('g', { className: 'lf-node-content' }, [
      h('g', { transform: model.transform }, [
        this.getShape(),
        this.getText(),
        allowResize && this.getResizeControl(),
        allowRotate && this.getRotateControl(),
      ]),
      !hideAnchors && (this.anchors ??= h(NodeAnchors, { view: this })),
    ])
    const stateClass = `${this.getStateClassName()} ${className}`
    if (!model.isHitable) return h('g', { className: stateClass, ...rest }, content)
    return h(
      'g',
      {
        className: stateClass,
        onPointerDownCapture: this.beforePress,
        onPointerDown: this.startDrag,
        onPointerUp: this.handleMouseUp,
        onClick: this.handleClick,
        onMouseEnter: this.setHoverOn,
        onMouseOver: this.setHoverOn,
        onMouseLeave: this.setHoverOff,
        onMouseOut: this.onMouseOut,
        onContextMenu: this.handleContextMenu,
        onFocus: this.handleFocus,
        onBlur: this.handleBlur,
        ...rest,
      },
      content,
    )
  }

  // The drag moves in steps of the grid as the screen shows it at the scale of the moment.
  private readonly startDrag = (ev: PointerEvent): void => {
    const { graphModel } = this.props
    const { adjustNodePosition } = graphModel.editConfigModel
    if (adjustNodePosition && this.props.model.draggable) {
      this.stepDrag.setStep(graphModel.gridSize * graphModel.transformModel.SCALE_X)
    }
    this.handleMouseDown(ev)
  }
}
