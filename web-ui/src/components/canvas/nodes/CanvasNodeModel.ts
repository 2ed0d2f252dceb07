import { HtmlNodeModel } from '@logicflow/core'
import type { NodeAnchor } from '../geometry'
import type { NodeProps } from '../nodeProps'

type SharedStyles = {
  node: ReturnType<HtmlNodeModel['getNodeStyle']>
  anchor: ReturnType<HtmlNodeModel['getAnchorStyle']>
  line: ReturnType<HtmlNodeModel['getAnchorLineStyle']>
}
const sharedStyles = new WeakMap<object, SharedStyles>()

type NodeData = Parameters<HtmlNodeModel['initNodeData']>[0]

/** What every building node shares: no editable text, anchors always shown, cheap anchor look-ups. */
export abstract class CanvasNodeModel extends HtmlNodeModel {
  override initNodeData(data: NodeData): void {
    if (isBuildingNode(data)) this.initBuilding(data)
    else super.initNodeData(data)
    this.text.editable = false
    this.isShowAnchor = true
  }

  /**
   * A building's node as the canvas makes it from its record (an id, a place,
   * its properties, no text): what the platform's set-up gives such a node,
   * without its generic copy of the node's fields and its subscription to the
   * overlap mode, which this canvas never changes (each node's subscription
   * stayed behind it once the node was gone, and the canvas makes and drops
   * nodes as the view moves).
   */
  private initBuilding(data: NodeData & { id: string }): void {
    const g = this.graphModel
    const { nodeTextDraggable, nodeTextEdit } = g.editConfigModel
    data.properties ??= {}
    const text = { value: '', x: data.x, y: data.y, draggable: nodeTextDraggable, editable: nodeTextEdit }
    data.text = text
    Object.assign(this, { id: data.id, type: data.type, x: data.x, y: data.y, text, properties: data.properties })
    this.updateZIndexByOverlap(g.overlapMode, 1)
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

// The fields of a building's node data as the canvas gives it.
const BUILDING_FIELDS = new Set(['id', 'type', 'x', 'y', 'text', 'properties'])

/** Node data as the canvas gives a building: an id, a place, and no text or other field of the platform's. */
function isBuildingNode(data: NodeData): data is NodeData & { id: string } {
  return !!data.id && !data.text && typeof data.x === 'number' && typeof data.y === 'number' && Object.keys(data).every((k) => BUILDING_FIELDS.has(k))
}
