// What the building panel computes from the selected record, its detail and
// the panel's clock: title, bars and remaining time, slots, the linked world.
import type { BuildingDef, BuildingDetailResponse, BuildingEntry, ResourceAmount } from '@/api/protocol'
import { gameTexts } from '@/texts'

const t = gameTexts.building

export const DEFAULT_SLOT_CAPACITY = 6
export const DEFAULT_PRODUCTION_MS = 1000
export const DEFAULT_GATE_PORTS = 4
export const DEFAULT_GATE_BUFFER = 100

export type PanelRecord = Pick<BuildingEntry, 'id' | 'type' | 'buildingDefId' | 'status'> &
  Partial<Pick<BuildingEntry, 'isEntry' | 'inputPorts' | 'outputPorts' | 'linkedWorldId' | 'linkedWorldName'>>

export function panelTitle(record: PanelRecord, def: BuildingDef | undefined): string {
  return def?.name || t.kinds[record.type] || record.buildingDefId || record.type
}

export interface Bar {
  /** Width in percent. */
  width: number
  /** Whether the width glides (a linear transition) or jumps. */
  animated: boolean
}

export function productionTimeMs(def: BuildingDef | undefined): number {
  return def?.producerConfig?.productionTime || DEFAULT_PRODUCTION_MS
}

// While working the bar runs from the start time on the panel's clock;
// otherwise it shows the last reported progress.
export function productionBar(status: string, detail: BuildingDetailResponse | null, clock: number, timeMs: number): Bar {
  const start = detail?.craftStartTime
  if (status === 'working' && start) {
    return { width: Math.min(100, ((clock - start) / timeMs) * 100), animated: true }
  }
  return { width: (detail?.craftProgress ?? 0) * 100, animated: false }
}

export function remainingMs(status: string, detail: BuildingDetailResponse | null, clock: number, timeMs: number): number {
  if (status === 'working') {
    const start = detail?.craftStartTime || clock
    return Math.max(0, timeMs - (clock - start))
  }
  return (1 - (detail?.craftProgress ?? 0)) * timeMs
}

const two = (n: number) => String(n).padStart(2, '0')

export function formatRemaining(ms: number): string {
  const s = Math.ceil(ms / 1000)
  return `${two(Math.floor(s / 60))}:${two(s % 60)}`
}

// The maintenance bar empties as the interval runs out.
export function maintenanceBar(detail: BuildingDetailResponse | null, clock: number, configIntervalMs: number): Bar {
  const interval = detail?.maintenanceInterval || configIntervalMs
  const start = detail?.maintenanceStartTime
  if (!start) return { width: 100, animated: false }
  if (detail?.maintenancePaused) return { width: (1 - (detail.maintenanceProgress ?? 0)) * 100, animated: false }
  const used = interval > 0 ? Math.min(1, (clock - start) / interval) : 1
  return { width: (1 - used) * 100, animated: true }
}

export interface Slot {
  resourceId: string
  amount: number
  capacity: number
  full: boolean
}

export function producerSlots(
  entries: readonly ResourceAmount[] | null | undefined,
  buffer: Record<string, number> | null | undefined,
  capacity: Record<string, number> | null | undefined,
): Slot[] {
  return (entries ?? []).map((e) => {
    const amount = buffer?.[e.resourceId] ?? 0
    const cap = capacity?.[e.resourceId] ?? DEFAULT_SLOT_CAPACITY
    return { resourceId: e.resourceId, amount, capacity: cap, full: amount >= cap }
  })
}

export function linkedWorldName(record: PanelRecord, worldName: (id: string) => string | undefined): string {
  if (!record.linkedWorldId) return t.unlinked
  return record.linkedWorldName || worldName(record.linkedWorldId) || t.subWorld
}
