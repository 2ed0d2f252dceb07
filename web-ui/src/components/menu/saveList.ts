import { menuTexts } from '@/texts'

const t = menuTexts.loadGame

// A save time in Unix milliseconds as the load screen shows it.
export function formatSaveTime(value: unknown): string {
  // The server leaves a time it does not know at 0; that is no date either.
  if (value === undefined || value === null || value === '' || value === 0) return t.missingTime
  const date = new Date(value as number | string)
  if (Number.isNaN(date.getTime())) return String(value)
  return date.toLocaleString('zh-CN')
}

// A play time in seconds as whole hours and minutes.
export function formatPlayTime(seconds: unknown): string {
  const total = typeof seconds === 'number' && Number.isFinite(seconds) && seconds > 0 ? seconds : 0
  const hours = Math.floor(total / 3600)
  const minutes = Math.floor((total % 3600) / 60)
  return hours > 0 ? `${hours}${t.hours}${minutes}${t.minutes}` : `${minutes}${t.minutes}`
}

// The save that "continue" loads: the largest updatedAt, the earlier entry on a tie.
export function newestSave<T extends { updatedAt: number }>(saves: readonly T[]): T | null {
  let best: T | null = null
  for (const save of saves) {
    if (best === null || save.updatedAt > best.updatedAt) best = save
  }
  return best
}
