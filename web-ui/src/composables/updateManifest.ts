import { menuTexts } from '@/texts'

// The version this build carries; the update manifest is compared with it.
export const APP_VERSION = '0.1.2'

export type ManifestVerdict =
  | { kind: 'available'; version: string; notes: string; fullUrl: string }
  | { kind: 'up-to-date' }
  | { kind: 'error'; message: string }

function asText(value: unknown): string {
  if (typeof value === 'string') return value
  if (typeof value === 'object' && value !== null) return JSON.stringify(value)
  return String(value)
}

// What the answer of fetch_url for the manifest means. Any version other than
// ours is offered, older ones too: the update server decides what players run.
export function readManifest(answer: unknown, rootUrl: string): ManifestVerdict {
  if (answer === null || answer === undefined) {
    return { kind: 'error', message: menuTexts.update.emptyManifest }
  }
  if (typeof answer !== 'object' || Array.isArray(answer)) return { kind: 'up-to-date' }
  const manifest = answer as Record<string, unknown>
  const version = manifest.version
  const empty = version === undefined || version === null || version === '' || version === false || version === 0
  if (empty || version === APP_VERSION) return { kind: 'up-to-date' }
  const notes = manifest.notes
  const fullUrl = manifest.full_url
  return {
    kind: 'available',
    version: asText(version),
    notes: notes === undefined || notes === null ? '' : asText(notes),
    fullUrl: fullUrl === undefined || fullUrl === null ? rootUrl : asText(fullUrl),
  }
}

// Only https pages are opened; anything else a manifest names falls back to the
// update server's root page.
export function safeDownloadUrl(url: string, rootUrl: string): string {
  if (url === '') return rootUrl
  try {
    return new URL(url).protocol === 'https:' ? url : rootUrl
  } catch {
    return rootUrl
  }
}
