// The inventory panel's entries: resources held above 0, by id.
import type { ResourceDef } from '@/api/protocol'
import { compareText } from '@/components/textOrder'

export interface InventoryEntry {
  id: string
  name: string
  category: string
  icon: string
  amount: number
}

export function inventoryEntries(
  amounts: Readonly<Record<string, number>>,
  resources: ReadonlyMap<string, ResourceDef>,
): InventoryEntry[] {
  return Object.entries(amounts)
    .filter(([, amount]) => amount > 0)
    .sort(([a], [b]) => compareText(a, b))
    .map(([id, amount]) => {
      const def = resources.get(id)
      return { id, name: def?.name || id, category: def?.category ?? '', icon: def?.icon ?? '', amount }
    })
}
