// The tech tree's content: groups, which technologies are shown, their states,
// the column layout by prerequisite depth, and the styles of nodes and links.
import type { TechDef } from '@/api/protocol'
import { gameTexts } from '@/texts'
import { compareText } from '@/components/textOrder'

const t = gameTexts.tech

export type TechState = 'unlocked' | 'available' | 'locked'

export const STATE_STYLE: Record<TechState, { fill: string; border: string; borderWidth: number; size: number; label: string }> = {
  unlocked: { fill: '#4ade80', border: '#22c55e', borderWidth: 2, size: 45, label: t.unlocked },
  available: { fill: '#fbbf24', border: '#fbbf24', borderWidth: 3, size: 40, label: t.available },
  locked: { fill: '#6b7280', border: '#374151', borderWidth: 2, size: 32, label: t.locked },
}

export const groupOf = (tech: TechDef) => tech.groupName || t.defaultGroup
export const prerequisitesOf = (tech: TechDef) => tech.prerequisites ?? []

export function techGroups(techs: readonly TechDef[]): string[] {
  return [...new Set(techs.map(groupOf))]
}

export function shownTechs(techs: readonly TechDef[], group: string): TechDef[] {
  if (!group || techGroups(techs).length <= 1) return [...techs]
  return techs.filter((x) => groupOf(x) === group)
}

export function techState(tech: TechDef, unlocked: ReadonlySet<string>): TechState {
  if (unlocked.has(tech.id)) return 'unlocked'
  return prerequisitesOf(tech).every((p) => unlocked.has(p)) ? 'available' : 'locked'
}

// Depth: 0 without a shown prerequisite, else one more than the deepest one.
// Walked with an explicit stack, so a long chain cannot exhaust the call
// stack; a prerequisite met again while its own depth is being worked out
// closes a cycle and is left out of that count.
export function techDepths(techs: readonly TechDef[]): Map<string, number> {
  const byId = new Map(techs.map((x) => [x.id, x]))
  const shownPrereqs = (id: string) => prerequisitesOf(byId.get(id)!).filter((p) => byId.has(p))
  const depth = new Map<string, number>()
  const open = new Set<string>()
  for (const root of byId.keys()) {
    if (depth.has(root)) continue
    const stack: Array<{ id: string; next: number; prereqs: string[] }> = [{ id: root, next: 0, prereqs: shownPrereqs(root) }]
    open.add(root)
    while (stack.length > 0) {
      const top = stack[stack.length - 1]!
      if (top.next < top.prereqs.length) {
        const p = top.prereqs[top.next++]!
        if (!depth.has(p) && !open.has(p)) {
          open.add(p)
          stack.push({ id: p, next: 0, prereqs: shownPrereqs(p) })
        }
        continue
      }
      let d = 0
      for (const p of top.prereqs) {
        const pd = depth.get(p)
        if (pd !== undefined) d = Math.max(d, pd + 1)
      }
      depth.set(top.id, d)
      open.delete(top.id)
      stack.pop()
    }
  }
  return depth
}

export interface PlacedTech {
  tech: TechDef
  x: number
  y: number
}

// Columns by depth, each ordered by tier then name and centred on y = 0.
export function layoutTechs(techs: readonly TechDef[]): PlacedTech[] {
  const depth = techDepths(techs)
  const columns = new Map<number, TechDef[]>()
  for (const tech of new Map(techs.map((x) => [x.id, x])).values()) {
    const d = depth.get(tech.id) ?? 0
    const col = columns.get(d)
    if (col) col.push(tech)
    else columns.set(d, [tech])
  }
  const placed: PlacedTech[] = []
  for (const [d, col] of columns) {
    col.sort((a, b) => (a.tier ?? 0) - (b.tier ?? 0) || compareText(a.name ?? '', b.name ?? ''))
    col.forEach((tech, r) => placed.push({ tech, x: d, y: r - (col.length - 1) / 2 }))
  }
  return placed
}

export interface TechLink {
  source: string
  target: string
  color: string
  width: number
}

export function techLinks(techs: readonly TechDef[], unlocked: ReadonlySet<string>): TechLink[] {
  const shown = new Set(techs.map((x) => x.id))
  const links: TechLink[] = []
  for (const tech of techs) {
    for (const p of prerequisitesOf(tech)) {
      if (!shown.has(p)) continue
      const from = unlocked.has(p)
      const to = unlocked.has(tech.id)
      links.push({
        source: p,
        target: tech.id,
        color: from && to ? '#4ade80' : from ? '#fbbf24' : '#6b7280',
        width: from ? 2 : 1,
      })
    }
  }
  return links
}

export function researchRatio(progress: number, totalCycles: number): number {
  return totalCycles > 0 ? progress / totalCycles : 0
}
