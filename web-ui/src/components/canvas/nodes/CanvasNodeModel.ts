import { HtmlNodeModel } from '@logicflow/core'
import type { NodeAnchor } from '../geometry'
import type { NodeProps } from '../nodeProps'

type SharedStyles = {
  node: ReturnType<HtmlNodeModel['getNodeStyle']>
  anchor: ReturnType<HtmlNodeModel['getAnchorStyle']>
  line: ReturnType<HtmlNodeModel['getAnchorLineStyle']>
}
const sharedStyles = new WeakMap<object, SharedStyles>()

/** What every building node shares: no editable text, anchors always shown, cheap anchor look-ups. */
export abstract class CanvasNodeModel extends HtmlNodeModel {
  override initNodeData(data: Parameters<HtmlNodeModel['initNodeData']>[0]): void {
    super.initNodeData(data)
    this.text.editable = false
    this.isShowAnchor = true
  }

  abstract override getDefaultAnchor(): NodeAnchor[]

  private anchorMemo?: { key: readonly unknown[]; anchors: ReturnType<HtmlNodeModel['getAnchorsByOffset']> }

  // Nodes never rotate, so the anchors are their offsets as they stand; the
  // platform would run a rotation matrix over each anchor on every read. They
  // are read for every edge drawn and every point it updates, and change only
  // with the node's place, size or properties (replaced as a whole on each
  // update, also when the configuration or the research changes).
  override get anchors() {
    if (this.rotate) return super.anchors
    const key = [this.x, this.y, this.width, this.height, this.properties] as const
    const memo = this.anchorMemo
    if (memo && memo.key.every((v, i) => v === key[i])) return memo.anchors
    const anchors = this.getAnchorsByOffset()
    this.anchorMemo = { key, anchors }
    return anchors
  }

  // The platform deep-copies its observable theme for every node and anchor
  // drawn; the nodes of one canvas share one copy (no node has a style of its own).
  private styles(): SharedStyles {
    let s = sharedStyles.get(this.graphModel)
    if (!s) {
      s = { node: super.getNodeStyle(), anchor: super.getAnchorStyle(), line: super.getAnchorLineStyle() }
      sharedStyles.set(this.graphModel, s)
    }
    return s
  }

  override getNodeStyle() {
    return this.styles().node
  }

  override getAnchorStyle() {
    return this.styles().anchor
  }

  override getAnchorLineStyle() {
    return this.styles().line
  }

  override setIsShowAnchor(): void {
    this.isShowAnchor = true
  }

  get nodeProps(): NodeProps {
    return this.properties as NodeProps
  }
}
