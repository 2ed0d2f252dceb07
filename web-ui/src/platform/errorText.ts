// A failure as the text the player or the log sees: the desktop program's
// own text when it sent one, an Error's message (its name when the message
// is empty), else the value as JSON.
export function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason
  if (reason instanceof Error) return reason.message || String(reason)
  try {
    return JSON.stringify(reason) ?? String(reason)
  } catch {
    return String(reason)
  }
}
