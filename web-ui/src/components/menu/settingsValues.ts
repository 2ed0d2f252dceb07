import { menuTexts } from '@/texts'

export const VOLUME_RANGE = { min: 0, max: 100 } as const
export const AUTOSAVE_RANGE = { min: 0, max: 99 } as const

// A slider's value rounded to its step of 1 and kept inside its range.
export function clampSlider(value: unknown, range: { min: number; max: number }): number {
  const n = Math.round(Number(value))
  if (Number.isNaN(n)) return range.min
  return Math.min(range.max, Math.max(range.min, n))
}

export function autosaveText(minutes: number): string {
  return minutes === 0 ? menuTexts.settings.never : `${minutes}${menuTexts.settings.minutes}`
}

// The menu video plays as music: master volume scaled by the music volume.
export function videoVolume(masterVolume: number, musicVolume: number): number {
  const master = clampSlider(masterVolume, VOLUME_RANGE) / 100
  const music = clampSlider(musicVolume, VOLUME_RANGE) / 100
  return master * music
}
