// Colours that come from game data are used only when they parse as CSS colours.

const HEX6 = /^#[0-9a-fA-F]{6}$/
const FALLBACK_COLOR = /^(#[0-9a-fA-F]{3,8}|[a-zA-Z]+|(rgb|rgba|hsl|hsla)\([0-9.,%\s/+-]+\))$/

// The engine's answer for each colour text asked about: a node's look is read
// again on every change of its state, and the few colours of the game's data
// would be parsed anew each time.
const parsed = new Map<string, boolean>()

export function isCssColor(value: unknown): value is string {
  if (typeof value !== 'string' || value.trim() === '') return false
  if (typeof CSS === 'undefined' || typeof CSS.supports !== 'function') return FALLBACK_COLOR.test(value.trim())
  let ok = parsed.get(value)
  if (ok === undefined) {
    ok = CSS.supports('color', value)
    parsed.set(value, ok)
  }
  return ok
}

/** The first candidate that is a CSS colour, else the fallback. */
export function pickColor(fallback: string, ...candidates: unknown[]): string {
  for (const c of candidates) if (isCssColor(c)) return c
  return fallback
}

/** A colour at the alpha given as two hex digits (0x30 -> "30"). */
export function withAlpha(color: string, alphaHex: string): string {
  if (HEX6.test(color)) return color + alphaHex
  const percent = Math.round((Number.parseInt(alphaHex, 16) / 255) * 100)
  return `color-mix(in srgb, ${color} ${percent}%, transparent)`
}
