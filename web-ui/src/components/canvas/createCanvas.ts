import LogicFlow, { h } from '@logicflow/core'
import { OutlineOverlay } from '@logicflow/core/es/view/overlay/OutlineOverlay'
// Only the box-selection plugin: the package's root pulls in every other extension.
import { SelectionSelect } from '@logicflow/extension/es/components/selection-select'
import { CONVEYOR_EDGE, registerCanvasShapes } from './nodes/register'

/** The production-flow canvas on an element, with its node and edge types registered. */
export function createCanvas(container: HTMLElement, onBackspace: () => void): LogicFlow {
  const lf = new LogicFlow({
    container,
    grid: { size: 20, visible: true, type: 'dot', config: { color: '#333', thickness: 1 } },
    background: { backgroundColor: '#1a1a2e' },
    edgeType: CONVEYOR_EDGE,
    snapline: true,
    // The wheel zooms and never scrolls; dragging the blank canvas pans.
    stopScrollGraph: true,
    stopZoomGraph: false,
    stopMoveGraph: false,
    hoverOutline: false,
    nodeSelectedOutline: false,
    edgeSelectedOutline: false,
    edgeTextEdit: false,
    nodeTextEdit: false,
    adjustEdge: false,
    adjustEdgeStartAndEnd: false,
    adjustNodePosition: true,
    allowRotate: false,
    allowResize: false,
    snapGrid: false,
    partial: true,
    history: false,
    plugins: [SelectionSelect],
    keyboard: {
      enabled: true,
      // Backspace deletes the selection as the player's own removal; Delete stays unbound.
      shortcuts: [{ keys: ['backspace'], callback: onBackspace }],
    },
  })
  registerCanvasShapes(lf)
  copyGraphWhenRead(lf)
  return lf
}

/**
 * The platform copies every node and edge of its model after each redraw of
 * the canvas (each pan or zoom step), only to hand the copy to graph:updated,
 * which nothing here listens to. The copy is made when it is first read.
 */
function copyGraphWhenRead(lf: LogicFlow): void {
  const g = lf.graphModel
  const copy = g.modelToGraphData.bind(g)
  g.modelToGraphData = () => {
    let data: ReturnType<typeof copy> | undefined
    return {
      get nodes() {
        return (data ??= copy()).nodes
      },
      get edges() {
        return (data ??= copy()).edges
      },
    }
  }
}

/**
 * The platform's outline layer draws an outline around hovered and selected
 * elements, which this canvas turns off; yet it went over every node and
 * edge whenever one was hovered or selected, and drew itself again on every
 * move of a hovered or selected node (it read the node's place): each undo
 * of a move did. With every outline off it draws its empty layer alone.
 */
const outlines = OutlineOverlay.prototype.render
OutlineOverlay.prototype.render = function (this: OutlineOverlay) {
  const { hoverOutline, nodeSelectedOutline, edgeSelectedOutline } = this.props.graphModel.editConfigModel
  if (hoverOutline || nodeSelectedOutline || edgeSelectedOutline) return outlines.call(this)
  return h('g', { className: 'lf-outline' })
}
