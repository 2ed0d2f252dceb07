import { h, HtmlNode } from '@logicflow/core'
import { untracked } from 'mobx'
import type { NodeProps } from '../nodeProps'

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

// The views on screen, by their node model.
const shown = new WeakMap<object, CanvasNodeView>()

/**
 * Shows a node's pushed fields on its box, when the box is on screen, in
 * place of the platform's render of the whole node (its shape, anchors and
 * the diff of both), which made every push cost a render of every node in view.
 */
export function showPushedState(model: object): void {
  shown.get(model)?.showBox()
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

  override componentDidMount(): void {
    shown.set(this.props.model, this)
    super.componentDidMount()
  }

  override componentWillUnmount(): void {
    if (shown.get(this.props.model) === this) shown.delete(this.props.model)
    super.componentWillUnmount()
  }

  /** Draws the box from the node's properties as they stand. */
  showBox(): void {
    const root = this.rootEl as SVGForeignObjectElement | null
    if (root) this.setHtml(root)
  }

  override getShape() {
    const model = this.props.model
    const { x, y, width, height } = model
    const { shadow, ...style } = model.getNodeStyle()
    this.currentProperties = this.contentKey()
    const frame = { x: x - width / 2, y: y - height / 2, width, height }
    return h('g', {}, [
      h('rect', { ...style, ...frame, rx: style.radius, ry: style.radius }),
      h('foreignObject', { ...style, ...frame, ref: this.ref }),
    ])
  }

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
      !hideAnchors && this.getAnchors(),
    ])
    const stateClass = `${this.getStateClassName()} ${className}`
    if (!model.isHitable) return h('g', { className: stateClass, ...rest }, content)
    return h(
      'g',
      {
        className: stateClass,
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
