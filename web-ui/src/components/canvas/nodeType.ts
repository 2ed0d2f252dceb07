// Node type of a building from its definition's type keyword.

export const NODE_TYPES = [
  'collector',
  'manual_collector',
  'manufacturer',
  'manual_manufacturer',
  'research',
  'manual_research',
  'warehouse',
  'producer',
  'trash',
  'storage_access',
  'world_gate',
] as const

export type NodeType = (typeof NODE_TYPES)[number]

const KEYWORDS: Readonly<Record<string, NodeType>> = {
  COLLECTOR: 'collector',
  MANUFACTURER: 'manufacturer',
  RESEARCH: 'research',
  STORAGE_ACCESS: 'storage_access',
  WAREHOUSE: 'warehouse',
  MANUAL_COLLECTOR: 'manual_collector',
  MANUAL_MANUFACTURER: 'manual_manufacturer',
  MANUAL_RESEARCH: 'manual_research',
  PRODUCER: 'producer',
  WORLD_GATE: 'world_gate',
  world_gate: 'world_gate',
  TRASH: 'trash',
  trash: 'trash',
  STORAGE: 'warehouse',
  LOGISTICS_STATION: 'warehouse',
  PILER: 'warehouse',
  CONVEYOR: 'warehouse',
  SORTER: 'warehouse',
  SPLITTER: 'warehouse',
  MONITOR: 'warehouse',
  DELIVERY: 'warehouse',
}

/** Exact match, case included; anything else (or nothing) draws as a producer. */
export function nodeTypeOf(keyword: string | undefined | null): NodeType {
  if (!keyword || !Object.hasOwn(KEYWORDS, keyword)) return 'producer'
  return KEYWORDS[keyword]
}
