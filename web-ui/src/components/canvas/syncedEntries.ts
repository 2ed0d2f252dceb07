// A full sync's list of entries (buildings, conveyors), taken by difference
// against the ones kept from the last sync.
/**
 * The entries of the last full sync by id, updated in place from each next
 * one: an entry equal to the one kept stays as it was, so a sync that changed
 * little allocates little and leaves the message it came in to die young.
 * The server lists its entries in the same order from one sync to the next:
 * an entry is looked for first where the last sync had it, then by its id. A
 * sync names each entry once, so one that lists as many as are kept removed none.
 */
export class SyncedEntries<T extends { id: string }> {
  readonly byId = new Map<string, T>()
  private order: readonly T[] = []

  /** `same` tells whether an entry equals the one kept. */
  constructor(private readonly same: (kept: T, entry: T) => boolean) {}

  /**
   * Takes a sync's list: `changed` for each entry that is new or differs from
   * the one kept (given beside it), `removed` for each kept one it no longer lists.
   */
  take(list: readonly T[], changed: (entry: T, old: T | undefined) => void, removed: (old: T) => void): void {
    const byId = this.byId
    const same = this.same
    const last = this.order
    const order: T[] = new Array(list.length)
    for (let i = 0; i < list.length; i++) {
      const entry = list[i]
      const at = last[i]
      const old = at !== undefined && at.id === entry.id ? at : byId.get(entry.id)
      if (old === entry || (old !== undefined && same(old, entry))) {
        order[i] = old
        continue
      }
      order[i] = entry
      byId.set(entry.id, entry)
      changed(entry, old)
    }
    if (byId.size !== list.length) {
      const listed = new Set(list.map((e) => e.id))
      for (const [id, old] of byId) {
        if (listed.has(id)) continue
        byId.delete(id)
        removed(old)
      }
    }
    this.order = order
  }

  /** Takes an entry out between syncs (the player's removal); the last sync's order no longer holds. */
  delete(id: string): boolean {
    this.order = []
    return this.byId.delete(id)
  }
}
