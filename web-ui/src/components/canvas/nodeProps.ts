import type { ActiveResearch, BuildingDef, GameConfigSnapshot, PortConfig, ProducerConfig, ResourceDef } from '@/api/protocol'

/** Properties the canvas gives each building node; every field may be missing. */
export interface NodeProps {
  buildingDefId?: string
  // Set on a node just dropped from the building list.
  buildingId?: string
  buildingType?: string
  buildingName?: string
  bgcolor?: string
  bordercolor?: string
  producerConfig?: ProducerConfig | null
  status?: string
  inputBufferFull?: string[]
  outputBufferFull?: string[]
  storageMode?: string
  resourceFilter?: string
  level?: number
  inputPorts?: PortConfig[] | null
  outputPorts?: PortConfig[] | null
  linkedWorldId?: string
  linkedWorldName?: string
  isEntry?: boolean
  [key: string]: unknown
}

declare global {
  interface Window {
    __GAME_CONFIG__?: GameConfigSnapshot | null
    __RESOURCE_MAP__?: ReadonlyMap<string, ResourceDef> | Record<string, ResourceDef> | null
    __ACTIVE_RESEARCH__?: ActiveResearch | null
  }
}

export function gameConfig(): GameConfigSnapshot | null {
  return window.__GAME_CONFIG__ ?? null
}

export function resourceDef(id: string): ResourceDef | undefined {
  const map = window.__RESOURCE_MAP__
  if (!map) return undefined
  if (map instanceof Map) return map.get(id)
  const rec = map as Record<string, ResourceDef>
  return Object.hasOwn(rec, id) ? rec[id] : undefined
}

export function buildingDefOf(props: NodeProps): BuildingDef | undefined {
  const id = props.buildingDefId || props.buildingId
  if (!id) return undefined
  return gameConfig()?.buildings?.find((b) => b.id === id)
}
