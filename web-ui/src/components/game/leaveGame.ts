// Leaving the game keeps it: the game goes into the autosave slot before the
// log-in is dropped, so the menu offers 继续游戏 at once and it brings the
// game back as the player left it.
import { watch } from 'vue'
import { MsgId, getGameSocket } from '@/api/websocket'
import type { SaveGameResponse } from '@/api/protocol'
import { useGameStore } from '@/stores/game'
import { gameTexts } from '@/texts'

/** The slot the server's own autosave writes, under the name it gives it. */
const AUTOSAVE_SLOT = { saveId: 'autosave', name: '自动存档' } as const

// Long enough for a large factory's save; a server that says nothing in this
// time is not going to.
const LEAVE_SAVE_WAIT_MS = 10_000

/**
 * Saves the game into the autosave slot. Resolves with null once the server
 * has written it, else with the reason it was not written; it never rejects.
 */
export function saveBeforeLeaving(): Promise<string | null> {
  const t = gameTexts.menu
  const game = useGameStore()
  if (game.connectionStatus !== 'connected') return Promise.resolve(t.notConnected)
  const socket = getGameSocket()
  return new Promise((resolve) => {
    const done = (reason: string | null) => {
      clearTimeout(timer)
      stopWatching()
      socket.off(MsgId.SAVE_GAME_RESPONSE, onReply)
      resolve(reason)
    }
    const onReply = (reply: SaveGameResponse) => done(reply.code === 0 ? null : reply.message || t.saveFailed)
    const timer = setTimeout(() => done(t.noAnswer), LEAVE_SAVE_WAIT_MS)
    // A connection lost meanwhile brings no reply.
    const stopWatching = watch(
      () => game.connectionStatus,
      (status) => status !== 'connected' && done(t.notConnected),
    )
    socket.on(MsgId.SAVE_GAME_RESPONSE, onReply)
    socket.send(MsgId.SAVE_GAME_REQUEST, { ...AUTOSAVE_SLOT })
  })
}
