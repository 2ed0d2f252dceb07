import { BezierEdge, BezierEdgeModel } from '@logicflow/core'

type Styles = {
  edge: ReturnType<BezierEdgeModel['getEdgeStyle']>
  animation: ReturnType<BezierEdgeModel['getEdgeAnimationStyle']>
  text: ReturnType<BezierEdgeModel['getTextStyle']>
}
const styles = new WeakMap<object, Styles>()
// Edges whose data has been taken.
const initialised = new WeakSet<object>()

export class ConveyorEdgeModel extends BezierEdgeModel {
  // The platform's curved edge takes its data twice: its base's constructor
  // and then its own run the whole of it, which sets every observable field
  // again, computes the text's place again and subscribes the edge a second
  // time to the overlap mode. The second time would set every value as the
  // first did, but for the path its own constructor emptied in between: only
  // that is made again (from the points the first time computed).
  override initEdgeData(data: Parameters<BezierEdgeModel['initEdgeData']>[0]): void {
    if (initialised.has(this)) {
      this.initPoints()
      return
    }
    initialised.add(this)
    super.initEdgeData(data)
    this.text.value = ''
    this.text.editable = false
  }

  // The platform deep-copies its observable theme on every call, several
  // times in each render of an edge (its line, its arrow, its text); conveyors
  // share one fixed set of styles per canvas instead, each handed out as a copy.
  private styles(): Styles {
    let s = styles.get(this.graphModel)
    if (!s) {
      s = {
        edge: { ...super.getEdgeStyle(), stroke: '#4ecdc4', strokeWidth: 2 },
        animation: super.getEdgeAnimationStyle(),
        text: super.getTextStyle(),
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

  // The canvas reads the port numbers from the anchor ids.
  override getData() {
    return { ...super.getData(), sourceAnchorId: this.sourceAnchorId, targetAnchorId: this.targetAnchorId }
  }
}

export class ConveyorEdgeView extends BezierEdge {}
