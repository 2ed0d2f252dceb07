// Entries of the scenario and mod lists under their source's heading, in list
// order; each keeps its position in the list, since ids may repeat. An entry of
// any other source is in no group, and a group without entries is left out.
export interface SourceGroup<T> {
  source: 'data' | 'mods'
  title: string
  entries: Array<{ entry: T; index: number }>
}

export function groupBySource<T extends { source: string }>(
  list: readonly T[],
  titles: { data: string; mods: string },
): SourceGroup<T>[] {
  return (['data', 'mods'] as const)
    .map((source) => ({
      source,
      title: titles[source],
      entries: list.map((entry, index) => ({ entry, index })).filter(({ entry }) => entry.source === source),
    }))
    .filter((group) => group.entries.length > 0)
}
