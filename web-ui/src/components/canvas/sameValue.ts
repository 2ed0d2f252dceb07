/** Structural equality of JSON-shaped values (records of a full sync), without serialising them. */
export function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false
    for (let i = 0; i < a.length; i++) if (!sameValue(a[i], b[i])) return false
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
    const w = rb[k]
    if (w === undefined || !sameValue(ra[k], w)) return false
  }
  for (const _ in rb) count--
  return count === 0
}
