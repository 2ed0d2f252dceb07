import { BezierEdge, BezierEdgeModel, createRef, degrees, getBezierControlPoints, getEndTangent, getThetaOfVector, h } from '@logicflow/core'
import { observable, reaction, untracked, type IReactionDisposer } from 'mobx'
import { endRenderReaction } from './observerView'

type Styles = {
  edge: ReturnType<BezierEdgeModel['getEdgeStyle']>
  animation: ReturnType<BezierEdgeModel['getEdgeAnimationStyle']>
  text: ReturnType<BezierEdgeModel['getTextStyle']>
  // the arrow's, with the line drawn still and animated
  arrow: ReturnType<BezierEdgeModel['getArrowStyle']>
  animatedArrow: ReturnType<BezierEdgeModel['getArrowStyle']>
}
const styles = new WeakMap<object, Styles>()
// Edges whose data has been taken, with the curve's points as last set, plain.
const initialised = new WeakMap<object, Point[] | undefined>()

type EdgeData = Parameters<BezierEdgeModel['initEdgeData']>[0]
type Point = { x: number; y: number }

export class ConveyorEdgeModel extends BezierEdgeModel {
  // The platform's curved edge takes its data twice: its base's constructor
  // and then its own run the whole of it, which sets every observable field
  // again, computes the text's place again and subscribes the edge a second
  // time to the overlap mode. The second time would set every value as the
  // first did, but for the path its own constructor emptied in between: only
  // that is made again (from the points the first time computed, read from
  // a plain list rather than through the observable one).
  override initEdgeData(data: EdgeData): void {
    if (initialised.has(this)) {
      const points = initialised.get(this)
      if (points) this.path = curvePath(points)
      else this.initPoints()
      return
    }
    initialised.set(this, undefined)
    if (isConveyor(data)) this.initConveyor(data)
    else super.initEdgeData(data)
    this.text.value = ''
    this.text.editable = false
  }

  /**
   * A conveyor the canvas draws from its record (an id, two nodes and their
   * anchors, no text, no points): what the platform's set-up gives such an
   * edge, without the generic copy of its fields and its subscription to
   * the overlap mode, which this canvas never changes (each edge's
   * subscription stayed behind it once the edge was gone).
   */
  private initConveyor(data: EdgeData & { id: string }): void {
    const g = this.graphModel
    const offset = (data.properties as { offset?: number } | undefined)?.offset
    this.offset = offset ?? 100
    data.properties ??= {}
    this.arrowConfig.markerEnd = `url(#marker-end-${data.id})`
    this.arrowConfig.markerStart = `url(#marker-start-${data.id})`
    this.isShowAdjustPoint = g.editConfigModel.adjustEdgeStartAndEnd
    this.id = data.id
    if (data.type !== undefined) this.type = data.type
    this.sourceNodeId = data.sourceNodeId
    this.targetNodeId = data.targetNodeId
    if (data.sourceAnchorId !== undefined) this.sourceAnchorId = data.sourceAnchorId
    if (data.targetAnchorId !== undefined) this.targetAnchorId = data.targetAnchorId
    this.properties = data.properties
    this.updateZIndexByOverlap(g.overlapMode, data.zIndex ?? 0)
    this.setAnchors()
    this.initPoints()
    const { x, y } = this.textPosition
    const { edgeTextDraggable, edgeTextEdit } = g.editConfigModel
    this.text = { value: '', x, y, draggable: edgeTextDraggable, editable: edgeTextEdit }
  }

  // The platform keeps the curve's four points deeply observable, each one an
  // observable object of its own; they are only ever replaced together, so a
  // shallow list of plain points tells its views the same.
  override updatePath(sNext: Point, ePre: Point): void {
    const start = { x: this.startPoint.x, y: this.startPoint.y }
    const end = { x: this.endPoint.x, y: this.endPoint.y }
    if (!sNext || !ePre) {
      const { sourceNode, targetNode, offset } = this
      ;({ sNext, ePre } = getBezierControlPoints({ start: this.startPoint, end: this.endPoint, sourceNode, targetNode, offset }))
    }
    const points = [start, { x: sNext.x, y: sNext.y }, { x: ePre.x, y: ePre.y }, end]
    this.pointsList = observable.array(points, { deep: false })
    this.path = curvePath(points)
    initialised.set(this, points)
  }

  // The platform deep-copies its observable theme on every call, several
  // times in each render of an edge (its line, its arrow, its text); conveyors
  // share one fixed set of styles per canvas instead, each handed out as a copy.
  private styles(): Styles {
    let s = styles.get(this.graphModel)
    if (!s) {
      const edge = { ...super.getEdgeStyle(), stroke: '#4ecdc4', strokeWidth: 2 }
      const animation = super.getEdgeAnimationStyle()
      const arrow = this.graphModel.theme.arrow
      s = {
        edge,
        animation,
        text: super.getTextStyle(),
        // as the platform makes it from the two above and the theme's arrow
        arrow: { ...edge, fill: edge.stroke, stroke: edge.stroke, ...arrow },
        animatedArrow: { ...edge, fill: animation.stroke, stroke: animation.stroke, ...arrow },
      }
      styles.set(this.graphModel, s)
    }
    return s
  }

  override getEdgeStyle() {
    return { ...this.styles().edge }
  }

  override getEdgeAnimationStyle() {
    return { ...this.styles().animation }
  }

  override getTextStyle() {
    return { ...this.styles().text }
  }

  // Read three times in each render of an edge's arrow.
  override getArrowStyle() {
    const s = this.styles()
    return { ...(this.isAnimation ? s.animatedArrow : s.arrow) }
  }

  // The canvas reads the port numbers from the anchor ids.
  override getData() {
    return { ...super.getData(), sourceAnchorId: this.sourceAnchorId, targetAnchorId: this.targetAnchorId }
  }
}

/** Edge data as the canvas gives a conveyor: an id, and neither text nor points of its own. */
function isConveyor(data: EdgeData): data is EdgeData & { id: string } {
  return !!data.id && data.text === undefined && !data.startPoint && !data.endPoint && !data.pointsList
}

/** The curve's path as the platform writes it. */
function curvePath([start, sNext, ePre, end]: Point[]): string {
  return `M ${start.x} ${start.y}\n    C ${sNext.x} ${sNext.y},\n    ${ePre.x} ${ePre.y},\n    ${end.x} ${end.y}`
}

type Shape = ReturnType<BezierEdge['getShape']>
// the platform's own, kept to itself
type WithAdjustPoints = { getAdjustPoints(): Shape }

// What a conveyor's view draws the same on every render, for one model and look.
interface FixedParts {
  model: object
  animated: boolean
  // the curve's attributes but its path, as the platform's Path shape filters them
  line: Record<string, unknown>
  refX: number
  refY: number
  offset: number
  startMarker: Shape
  endArrow: Shape | null
}

const EDGE_GROUP_STYLE = { touchAction: 'none', WebkitTouchCallout: 'none' }

export class ConveyorEdgeView extends BezierEdge {
  private fixed?: FixedParts
  // What a move of a node changes: the curve, drawn twice (the line and the
  // wider band that takes the pointer), and the angle of the arrow at its end.
  private readonly line = createRef<SVGPathElement>()
  private readonly band = createRef<SVGPathElement>()
  private readonly endMarker = createRef<SVGMarkerElement>()
  private following?: IReactionDisposer

  /**
   * A move of a node at either end (a drag's step, an undo, a sync) sets the
   * curve and the arrow's angle in place, in place of a render of the whole
   * conveyor: the view draws the curve as it stands whenever it renders, and
   * renders only on other changes.
   */
  override componentDidMount(): void {
    this.following = reaction(
      () => this.props.model.path,
      (path) => {
        const model = this.props.model as ConveyorEdgeModel
        this.line.current?.setAttribute('d', path)
        this.band.current?.setAttribute('d', path)
        this.endMarker.current?.setAttribute('orient', String(this.endAngle(model, this.fixedParts(model).offset)))
      },
    )
  }

  override componentWillUnmount(): void {
    this.following?.()
    endRenderReaction(this)
  }

  // A conveyor has no text: the platform's text component, an observer of
  // its own, drew an empty group for every conveyor.
  override getText() {
    return this.props.model.text?.value ? super.getText() : null
  }

  /**
   * The platform's render of a curved edge, element for element and
   * attribute for attribute, without what it works out again on every
   * render though it cannot change while the edge stands: the style copied
   * five times, the arrow's marker at the start and the arrow's own path.
   * Those are made once per model and look, and handed to the renderer as
   * the same elements, which it then skips. The view renders again when the
   * conveyor's selection, look or pointer state changes, not when it moves.
   */
  override render() {
    const model = this.props.model as ConveyorEdgeModel
    const { id, isSelected, isHitable, isShowAdjustPoint } = model
    const f = this.fixedParts(model)
    const className = ['lf-edge', !isHitable && 'pointer-none', isSelected && 'lf-edge-selected'].filter(Boolean).join(' ')
    // the curve as it stands: a move sets it without a render (`componentDidMount`)
    const [path, orient] = untracked(() => [model.path, this.endAngle(model, f.offset)])
    const endMarker = h(
      'marker',
      { id: `marker-end-${id}`, refX: f.refX, refY: f.refY, overflow: 'visible', orient, markerUnits: 'userSpaceOnUse', ref: this.endMarker },
      f.endArrow,
    )
    return h('g', null, [
      h(
        'g',
        {
          className,
          style: EDGE_GROUP_STYLE,
          onClick: this.handleClick,
          onContextMenu: this.handleContextMenu,
          onPointerDown: this.handleMouseDown,
          onPointerUp: this.handleMouseUp,
          onPointerCancel: this.handleMouseUp,
          onMouseOver: this.setHoverOn,
          onMouseEnter: this.setHoverOn,
          onMouseLeave: this.setHoverOff,
          onFocus: this.handleFocus,
          onBlur: this.handleBlur,
        },
        [
          h('g', null, h('path', { d: path, ...f.line, ref: this.line })),
          h('g', { className: 'lf-edge-append' }, h('path', { d: path, strokeWidth: 10, stroke: 'transparent', fill: 'none', ref: this.band })),
          this.getText(),
          h('g', null, h('defs', null, [f.startMarker, endMarker])),
        ],
      ),
      isShowAdjustPoint && isSelected ? (this as unknown as WithAdjustPoints).getAdjustPoints() : '',
    ])
  }

  /** The end marker's angle as the platform works it out: along the curve's last stretch, else its own. */
  private endAngle(model: ConveyorEdgeModel, offset: number): number | 'auto' {
    const [start, end] = getEndTangent(model.pointsList, offset)
    if (!start || !end) return 'auto'
    const dx = end.x - start.x
    const dy = end.y - start.y
    if (dx === 0 && dy === 0) return 'auto'
    const angle = degrees(getThetaOfVector({ x: dx, y: dy, z: 0 }))
    return Number.isFinite(angle) ? angle : 'auto'
  }

  private fixedParts(model: ConveyorEdgeModel): FixedParts {
    const animated = !!model.isAnimation
    const f = this.fixed
    if (f && f.model === model && f.animated === animated) return f
    const arrow = model.getArrowStyle()
    const { refX = 2, refY = 0, offset } = arrow as typeof arrow & { refX?: number; refY?: number }
    const line: Record<string, unknown> = {}
    for (const [k, v] of Object.entries({ ...model.getEdgeStyle(), ...model.arrowConfig, ...(animated ? animationAttributes(model) : {}) })) {
      if (k === 'style' || typeof v !== 'object') line[k] = v
    }
    const startMarker = h(
      'marker',
      { id: `marker-start-${model.id}`, refX: -refX, refY, overflow: 'visible', orient: 'auto', markerUnits: 'userSpaceOnUse' },
      this.getStartArrow(),
    )
    const fixed = { model, animated, line, refX, refY, offset, startMarker, endArrow: this.getEndArrow() }
    this.fixed = fixed
    return fixed
  }
}

/** What the platform's curved edge adds to its line while it is animated. */
function animationAttributes(model: ConveyorEdgeModel) {
  const a = model.getEdgeAnimationStyle()
  return {
    strokeDasharray: a.strokeDasharray,
    stroke: a.stroke,
    style: {
      strokeDashoffset: a.strokeDashoffset,
      animationName: a.animationName,
      animationDuration: a.animationDuration,
      animationIterationCount: a.animationIterationCount,
      animationTimingFunction: a.animationTimingFunction,
      animationDirection: a.animationDirection,
    },
  }
}
