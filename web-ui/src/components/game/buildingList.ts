// What the building list shows: which definitions, in which groups and
// categories, in which order, and the texts of a cell's tooltip.
import type { BuildingDef, ResourceAmount } from '@/api/protocol'
import { gameTexts } from '@/texts'
import { compareText } from '@/components/textOrder'

const t = gameTexts.buildingList

export interface CategoryView {
  id: string
  name: string
  defs: BuildingDef[]
}
export interface GroupView {
  id: string
  name: string
  count: number
  categories: CategoryView[]
}

const slug = (name: string) => name.toLowerCase().replace(/\s+/g, '-')
export const groupName = (def: BuildingDef) => def.groupName || t.defaultGroup
export const categoryName = (def: BuildingDef) => def.category || t.defaultCategory
export const groupId = (group: string) => slug(group)
export const categoryId = (group: string, category: string) => `${groupId(group)}-${slug(category)}`

export function isUnlocked(def: BuildingDef, unlockMap: ReadonlyMap<string, string>, unlocked: ReadonlySet<string>): boolean {
  const tech = unlockMap.get(def.id)
  return !tech || unlocked.has(tech)
}

export function matchesSearch(def: BuildingDef, search: string): boolean {
  const q = search.trim().toLowerCase()
  return q === '' || (def.name ?? '').toLowerCase().includes(q) || def.id.toLowerCase().includes(q)
}

export function isAffordable(def: BuildingDef, amounts: Readonly<Record<string, number>>): boolean {
  return (def.baseCost ?? []).every((c) => (amounts[c.resourceId] ?? 0) >= c.amount)
}

const priority = (n: number | null | undefined) => n ?? 999

// Groups by name, categories by the priority of their first definition in
// configuration order (then name), definitions by priority, then id.
export function groupDefinitions(defs: readonly BuildingDef[]): GroupView[] {
  const groups = new Map<string, Map<string, { priority: number; defs: BuildingDef[] }>>()
  for (const def of defs) {
    const g = groupName(def)
    let cats = groups.get(g)
    if (!cats) groups.set(g, (cats = new Map()))
    const c = categoryName(def)
    let cat = cats.get(c)
    if (!cat) cats.set(c, (cat = { priority: priority(def.categoryPriority), defs: [] }))
    cat.defs.push(def)
  }
  return [...groups.entries()]
    .sort(([a], [b]) => compareText(a, b))
    .map(([g, cats]) => {
      const categories = [...cats.entries()]
        .sort(([an, a], [bn, b]) => a.priority - b.priority || compareText(an, bn))
        .map(([c, cat]) => ({
          id: categoryId(g, c),
          name: c,
          defs: [...cat.defs].sort((a, b) => priority(a.buildingPriority) - priority(b.buildingPriority) || compareText(a.id, b.id)),
        }))
      return { id: groupId(g), name: g, count: categories.reduce((n, c) => n + c.defs.length, 0), categories }
    })
}

// The ids expanded when the list first shows: the first definition's group,
// and the named categories of every group.
export function initialExpansion(defs: readonly BuildingDef[]): { groups: Set<string>; categories: Set<string> } {
  const first = defs[0]
  const groups = new Set([groupId(first ? groupName(first) : t.defaultGroup)])
  const categories = new Set<string>()
  for (const def of defs) {
    for (const name of t.initialCategories) categories.add(categoryId(groupName(def), name))
  }
  return { groups, categories }
}

export const amountsText = (list: readonly ResourceAmount[] | null | undefined) =>
  (list ?? []).map((c) => `${c.resourceId}*${c.amount}`).join(' + ')

const seconds = (ms: number) => `${t.timer}${ms / 1000}${t.seconds}`

// The tooltip's lines below the name and the rule.
export function tooltipLines(def: BuildingDef): string[] {
  const lines = [t.cost + amountsText(def.baseCost)]
  const p = def.producerConfig
  if (p) {
    lines.push(`${t.recipe}${amountsText(p.inputs)}${t.arrow}${amountsText(p.outputs)}${seconds(p.productionTime)}`)
    if (p.maintenance && (p.maintenance.resources ?? []).length > 0) {
      lines.push(`${t.maintenance}${amountsText(p.maintenance.resources)}${seconds(p.maintenance.interval)}`)
    }
  }
  return lines
}
