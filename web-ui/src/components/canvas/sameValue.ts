/** Structural equality of JSON-shaped values (records of a full sync), without serialising them. */
export function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false
  // Members equal as they stand (most of a record's) are passed over without a call.
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false
    for (let i = 0; i < a.length; i++) {
      const v: unknown = a[i]
      const w: unknown = b[i]
      if (v !== w && (typeof v !== 'object' || !sameValue(v, w))) return false
    }
    return true
  }
  if (Array.isArray(b)) return false
  // Parsed JSON has no inherited keys and no undefined values, so a plain
  // key walk and an undefined check stand for own-key tests.
  const ra = a as Record<string, unknown>
  const rb = b as Record<string, unknown>
  let count = 0
  for (const k in ra) {
    count++
    const v = ra[k]
    const w = rb[k]
    if (v === w) continue
    if (w === undefined || typeof v !== 'object' || !sameValue(v, w)) return false
  }
  for (const _ in rb) count--
  return count === 0
}
