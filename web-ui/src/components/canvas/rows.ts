import { canvasTexts } from '@/texts/canvas'
import { buildingDefOf, gameConfig, type NodeProps } from './nodeProps'

export const ANY = 'any'

/** One row side: the resource the port carries and the text it shows. */
export interface RowSlot {
  resourceId: string
  label: string
  // The "any resource" placeholder is never drawn as full.
  placeholder?: boolean
}

export interface Rows {
  inputs: RowSlot[]
  outputs: RowSlot[]
}

const anySlot = (): RowSlot => ({ resourceId: ANY, label: canvasTexts.anyResource, placeholder: true })
const idSlot = (resourceId: string): RowSlot => ({ resourceId, label: resourceId })

function researchRows(): Rows {
  const techId = window.__ACTIVE_RESEARCH__?.techId
  const tech = techId ? gameConfig()?.techs?.find((t) => t.id === techId) : undefined
  return { inputs: (tech?.researchCost ?? []).map((c) => idSlot(c.resourceId)), outputs: [] }
}

/** Rows of a producer-family node, by its node type. */
export function producerRows(nodeType: string, props: NodeProps): Rows {
  switch (nodeType) {
    case 'warehouse':
      return { inputs: [anySlot()], outputs: [anySlot()] }
    case 'trash':
      return { inputs: [anySlot()], outputs: [] }
    case 'research':
      return researchRows()
    default: {
      const cfg = props.producerConfig ?? buildingDefOf(props)?.producerConfig
      return {
        inputs: (cfg?.inputs ?? []).map((r) => idSlot(r.resourceId)),
        outputs: (cfg?.outputs ?? []).map((r) => idSlot(r.resourceId)),
      }
    }
  }
}

function resourceName(id: string): string {
  return gameConfig()?.resources?.find((r) => r.id === id)?.name || id
}

/** Rows of a world gate: its input ports on the left, output ports on the right. */
export function gateRows(props: NodeProps): Rows {
  const slot = (p: { resourceId: string }): RowSlot => ({ resourceId: p.resourceId, label: resourceName(p.resourceId) })
  return { inputs: (props.inputPorts ?? []).map(slot), outputs: (props.outputPorts ?? []).map(slot) }
}

