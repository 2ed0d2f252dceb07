import { BezierEdge, BezierEdgeModel } from '@logicflow/core'

export class ConveyorEdgeModel extends BezierEdgeModel {
  override initEdgeData(data: Parameters<BezierEdgeModel['initEdgeData']>[0]): void {
    super.initEdgeData(data)
    this.text.value = ''
    this.text.editable = false
  }

  override getEdgeStyle() {
    return { ...super.getEdgeStyle(), stroke: '#4ecdc4', strokeWidth: 2 }
  }

  // The canvas reads the port numbers from the anchor ids.
  override getData() {
    return { ...super.getData(), sourceAnchorId: this.sourceAnchorId, targetAnchorId: this.targetAnchorId }
  }
}

export class ConveyorEdgeView extends BezierEdge {}
