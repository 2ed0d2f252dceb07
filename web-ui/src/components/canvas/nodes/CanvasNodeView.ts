import { h, HtmlNode } from '@logicflow/core'

/**
 * What every building node's view shares: its HTML box in a foreignObject over
 * a bare frame. The platform's own shape puts an SVG drop-shadow filter on the
 * frame, which is transparent, so the shadow never shows; yet the filter is
 * rasterised again for every node on every frame the view pans or zooms,
 * which made each step of a pan over a few dozen nodes take hundreds of ms.
 */
export abstract class CanvasNodeView extends HtmlNode {
  override getShape() {
    const model = this.props.model
    const { x, y, width, height } = model
    const { shadow, ...style } = model.getNodeStyle()
    // The platform redraws the HTML only when this text changes.
    this.currentProperties = JSON.stringify(model.properties)
    const frame = { x: x - width / 2, y: y - height / 2, width, height }
    return h('g', {}, [
      h('rect', { ...style, ...frame, rx: style.radius, ry: style.radius }),
      h('foreignObject', { ...style, ...frame, ref: this.ref }),
    ])
  }
}
