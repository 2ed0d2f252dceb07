import { BezierEdge, BezierEdgeModel } from '@logicflow/core'

const styles = new WeakMap<object, ReturnType<BezierEdgeModel['getEdgeStyle']>>()

export class ConveyorEdgeModel extends BezierEdgeModel {
  override initEdgeData(data: Parameters<BezierEdgeModel['initEdgeData']>[0]): void {
    super.initEdgeData(data)
    this.text.value = ''
    this.text.editable = false
  }

  // The platform deep-copies its observable theme on every call; conveyors
  // share one fixed style per canvas instead.
  override getEdgeStyle() {
    let style = styles.get(this.graphModel)
    if (!style) {
      style = { ...super.getEdgeStyle(), stroke: '#4ecdc4', strokeWidth: 2 }
      styles.set(this.graphModel, style)
    }
    return { ...style }
  }

  // The canvas reads the port numbers from the anchor ids.
  override getData() {
    return { ...super.getData(), sourceAnchorId: this.sourceAnchorId, targetAnchorId: this.targetAnchorId }
  }
}

export class ConveyorEdgeView extends BezierEdge {}
