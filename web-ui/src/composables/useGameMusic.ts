// The game screen's background music: a random track of the playlist, never
// the one that just played when there is another, one after the other.
import { attachMedia, releaseMedia } from '@/platform/media'
import { resolveResourcePath } from '@/api/resources'
import { chooseNext } from './chooseNext'

export const GAME_PLAYLIST = ['Assets/Audio/1.mp3', 'Assets/Audio/2.mp3'] as const

export function useGameMusic(playlist: readonly string[] = GAME_PLAYLIST) {
  let audio: HTMLAudioElement | null = null
  let last: string | null = null

  async function playNext(): Promise<void> {
    const track = chooseNext(playlist, last)
    const element = audio
    if (!track || !element) return
    last = track
    try {
      await attachMedia(element, resolveResourcePath(track))
      // stopped while the bytes were loading
      if (audio === element) await element.play()
    } catch (err) {
      // a missing or unplayable file leaves the screen silent
      console.warn('game music not played:', track, err)
    }
  }

  const onEnded = () => void playNext()

  function start(): void {
    if (!audio) {
      audio = new Audio()
      audio.addEventListener('ended', onEnded)
    }
    void playNext()
  }

  function stop(): void {
    if (!audio) return
    const element = audio
    audio = null
    element.pause()
    element.removeEventListener('ended', onEnded)
    releaseMedia(element)
  }

  return { start, stop, lastTrack: () => last }
}
