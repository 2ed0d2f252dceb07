// Whether a full sync's record equals the one kept from the last sync, read
// field by field. A sync compares every record of the world; the generic
// walk (sameValue) looks each key up by its name on the other record, which
// for a large world's identical sync cost about as much as parsing it.
import type { BuildingEntry, ConveyorEntry } from '@/api/protocol'
import { sameValue } from './sameValue'

/**
 * 1 when both hold the same value, 0 when neither holds one, NaN when they
 * differ: summed over the fields, the number both hold, or NaN.
 */
function field(v: unknown, w: unknown): number {
  if (v === w) return v === undefined ? 0 : 1
  return typeof v === 'object' && sameValue(v, w) ? 1 : NaN
}

/** As `field`, for a position: its two coordinates read by name. */
function position(v: BuildingEntry['position'] | undefined, w: BuildingEntry['position'] | undefined): number {
  if (v === w) return v === undefined ? 0 : 1
  if (typeof v !== 'object' || typeof w !== 'object' || v === null || w === null) return NaN
  return settle(v, w, field(v.x, w.x) + field(v.y, w.y)) ? 1 : NaN
}

function keyCount(o: object): number {
  let n = 0
  for (const _ in o) n++
  return n
}

/**
 * Records equal in every field read hold the same fields among them; with
 * no key beyond those in either, they are equal. Otherwise the generic walk
 * decides (a field the protocol does not name yet).
 */
function settle(a: object, b: object, held: number): boolean {
  if (held !== held) return false
  return (keyCount(a) === held && keyCount(b) === held) || sameValue(a, b)
}

export function sameBuilding(a: BuildingEntry, b: BuildingEntry): boolean {
  const held =
    field(a.id, b.id) + field(a.status, b.status) + field(a.craftProgress, b.craftProgress) + field(a.craftStartTime, b.craftStartTime) +
    field(a.researchProgress, b.researchProgress) + position(a.position, b.position) + field(a.inputBuffer, b.inputBuffer) +
    field(a.outputBuffer, b.outputBuffer) + field(a.type, b.type) + field(a.buildingDefId, b.buildingDefId) + field(a.level, b.level) +
    field(a.resourceType, b.resourceType) + field(a.boundRecipe, b.boundRecipe) + field(a.storageMode, b.storageMode) +
    field(a.resourceFilter, b.resourceFilter) + field(a.techId, b.techId) + field(a.inputPorts, b.inputPorts) +
    field(a.outputPorts, b.outputPorts) + field(a.linkedWorldId, b.linkedWorldId) + field(a.mirrorBuildingId, b.mirrorBuildingId) +
    field(a.linkedWorldName, b.linkedWorldName) + field(a.isEntry, b.isEntry) + field(a.inputCapacity, b.inputCapacity) +
    field(a.outputCapacity, b.outputCapacity)
  return settle(a, b, held)
}

export function sameConveyor(a: ConveyorEntry, b: ConveyorEntry): boolean {
  const held =
    field(a.id, b.id) + field(a.sourceBuildingId, b.sourceBuildingId) + field(a.targetBuildingId, b.targetBuildingId) +
    field(a.sourcePortIndex, b.sourcePortIndex) + field(a.targetPortIndex, b.targetPortIndex) + field(a.resourceId, b.resourceId)
  return settle(a, b, held)
}
