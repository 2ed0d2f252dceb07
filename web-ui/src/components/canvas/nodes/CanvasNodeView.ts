import { h, HtmlNode } from '@logicflow/core'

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
   * the ones a redraw follows.
   */
  protected contentKey(): string {
    return JSON.stringify(this.props.model.properties)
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
}
