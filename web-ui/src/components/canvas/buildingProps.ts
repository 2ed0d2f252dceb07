import type { BuildingDef, BuildingEntry } from '@/api/protocol'
import { nodeTypeOf, type NodeType } from './nodeType'
import type { NodeProps } from './nodeProps'

const DEFAULT_COORD = 200

function coord(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined
}

/** Where a full-sync record goes: its position, else its own x/y, else 200 (0 is a coordinate). */
export function recordPosition(rec: Partial<BuildingEntry> & { x?: unknown; y?: unknown }): { x: number; y: number } {
  return {
    x: coord(rec.position?.x) ?? coord(rec.x) ?? DEFAULT_COORD,
    y: coord(rec.position?.y) ?? coord(rec.y) ?? DEFAULT_COORD,
  }
}

export function recordNodeType(rec: Partial<BuildingEntry>, def: BuildingDef | undefined): NodeType {
  return nodeTypeOf(def ? def.type : rec.type)
}

/** The node properties a full-sync record gives its node. */
export function recordProps(rec: BuildingEntry, def: BuildingDef | undefined): NodeProps {
  return {
    status: rec.status,
    resourceType: rec.resourceType,
    boundRecipe: rec.boundRecipe,
    craftProgress: rec.craftProgress,
    researchProgress: rec.researchProgress,
    inputBuffer: rec.inputBuffer,
    outputBuffer: rec.outputBuffer,
    inputCapacity: rec.inputCapacity,
    outputCapacity: rec.outputCapacity,
    storageMode: rec.storageMode,
    resourceFilter: rec.resourceFilter,
    level: rec.level || 1,
    techId: rec.techId,
    buildingDefId: rec.buildingDefId,
    buildingName: def?.name || rec.type,
    bgcolor: def?.bgcolor || '',
    bordercolor: def?.bordercolor || '',
    producerConfig: def?.producerConfig ?? null,
    inputPorts: rec.inputPorts,
    outputPorts: rec.outputPorts,
    linkedWorldId: rec.linkedWorldId,
    linkedWorldName: rec.linkedWorldName,
    isEntry: rec.isEntry,
  }
}

/** The properties a node dropped from the building list starts with. */
export function dropProps(def: BuildingDef): NodeProps {
  return {
    buildingId: def.id,
    buildingType: def.type,
    buildingName: def.name,
    bgcolor: def.bgcolor || '',
    bordercolor: def.bordercolor || '',
    producerConfig: def.producerConfig ?? null,
  }
}

/** The selection shown for a node the server has not confirmed yet. */
export function placeholderRecord(id: string, nodeType: string, props: NodeProps, x: number, y: number): BuildingEntry {
  return {
    id,
    type: nodeType,
    buildingDefId: typeof props.buildingDefId === 'string' ? props.buildingDefId : '',
    position: { x, y },
    level: 1,
    status: 'idle',
    resourceType: '',
    boundRecipe: '',
    craftProgress: 0,
    craftStartTime: 0,
    researchProgress: 0,
    storageMode: 'store',
    resourceFilter: '',
    techId: '',
    inputBuffer: null,
    outputBuffer: null,
    inputPorts: null,
    outputPorts: null,
    linkedWorldId: '',
    mirrorBuildingId: '',
  }
}
