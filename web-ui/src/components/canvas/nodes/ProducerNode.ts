import { canvasTexts } from '@/texts/canvas'
import { centreAnchors, rowAnchors, type NodeAnchor } from '../geometry'
import { buildingDefOf, type NodeProps } from '../nodeProps'
import { producerRows, type Rows } from '../rows'
import { pickColor } from '../colors'
import { rowBox, RowNodeModel, RowNodeView, type RowBoxLook, type RowBoxState } from './rowNode'
import { pushedState, type PushedState } from './CanvasNodeView'

const STATUS_COLORS: Record<string, string> = {
  working: '#4ecdc4',
  no_resource: '#ff6b6b',
  full: '#f7dc6f',
  no_maintenance: '#666',
}

export function statusLabel(status: string): { text: string; color: string } {
  const text = Object.hasOwn(canvasTexts.statusLabels, status) ? canvasTexts.statusLabels[status] : undefined
  return text ? { text, color: STATUS_COLORS[status] } : { text: canvasTexts.statusIdle, color: '#666' }
}

export class ProducerNodeModel extends RowNodeModel {
  protected rows(): Rows {
    return producerRows(this.type, this.nodeProps)
  }

  protected rowAnchors(): NodeAnchor[] {
    const frame = { id: this.id, x: this.x, y: this.y, height: this.height }
    const { inputs, outputs } = this.rows()
    // A research building without active research takes no conveyor at all.
    if (String(this.type) === 'research' && inputs.length === 0) return []
    const anchors = rowAnchors(
      frame,
      inputs.map((s) => s.resourceId),
      outputs.map((s) => s.resourceId),
    )
    return anchors.length > 0 ? anchors : centreAnchors(frame)
  }
}

export class ProducerNodeView extends RowNodeView {
  protected look(): RowBoxLook {
    const model = this.props.model as ProducerNodeModel
    return producerLook(model.type, model.nodeProps)
  }

  protected stateLook(pushed: PushedState): RowBoxState {
    return producerState(pushed)
  }
}

export function producerContent(nodeType: string, props: NodeProps): HTMLElement {
  return rowBox(producerLook(nodeType, props))
}

function producerLook(nodeType: string, props: NodeProps): RowBoxLook {
  const def = buildingDefOf(props)
  return {
    title: props.buildingName || def?.name || props.buildingDefId || props.buildingId || canvasTexts.producerName,
    background: pickColor('#2a2a3e', props.bgcolor, def?.bgcolor),
    border: pickColor('#4ecdc4', props.bordercolor, def?.bordercolor),
    rows: producerRows(nodeType, props),
    ...producerState(pushedState(props)),
  }
}

function producerState(pushed: PushedState): Required<RowBoxState> {
  const status = statusLabel(pushed.status || 'idle')
  return { inputFull: pushed.inputFull, outputFull: pushed.outputFull, footerText: status.text, footerColor: status.color }
}
