import { canvasTexts } from '@/texts/canvas'
import { rowAnchors, type NodeAnchor } from '../geometry'
import { buildingDefOf, type NodeProps } from '../nodeProps'
import { gateRows, type Rows } from '../rows'
import { rowBox, RowNodeModel, RowNodeView, type RowBoxLook, type RowBoxState } from './rowNode'
import { pushedState, type PushedState } from './CanvasNodeView'

const DEFAULT_MAX_PORTS = 4

export class WorldGateNodeModel extends RowNodeModel {
  protected rows(): Rows {
    return gateRows(this.nodeProps)
  }

  protected rowAnchors(): NodeAnchor[] {
    const { inputs, outputs } = this.rows()
    return rowAnchors(
      { id: this.id, x: this.x, y: this.y, height: this.height },
      inputs.map((s) => s.resourceId),
      outputs.map((s) => s.resourceId),
    )
  }
}

export class WorldGateNodeView extends RowNodeView {
  protected look(): RowBoxLook {
    return gateLook((this.props.model as WorldGateNodeModel).nodeProps)
  }

  // a gate's footer counts its ports, which no push changes
  protected stateLook(pushed: PushedState): RowBoxState {
    return { inputFull: pushed.inputFull, outputFull: pushed.outputFull }
  }
}

export function gateContent(props: NodeProps): HTMLElement {
  return rowBox(gateLook(props))
}

function gateLook(props: NodeProps): RowBoxLook {
  const def = buildingDefOf(props)
  const name = props.buildingName || def?.name || canvasTexts.worldGateName
  const border = props.isEntry === true ? '#9b59b6' : '#5b8fb9'
  const rows = gateRows(props)
  const ports = rows.inputs.length + rows.outputs.length
  const max = def?.worldGateConfig?.maxPorts || DEFAULT_MAX_PORTS
  const pushed = pushedState(props)
  return {
    title: props.linkedWorldName ? `${name} - ${props.linkedWorldName}` : name,
    background: '#2a2a3e',
    border,
    rows,
    inputFull: pushed.inputFull,
    outputFull: pushed.outputFull,
    emptyRowText: canvasTexts.configurePorts,
    footerText: `${canvasTexts.portsPrefix}${ports}/${max}`,
    footerColor: border,
  }
}
