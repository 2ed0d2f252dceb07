import { ref } from 'vue'
import { useRouter } from 'vue-router'
import { MsgId, useGameSocket } from '@/api/websocket'
import { useUserStore } from '@/stores/user'
import { menuTexts } from '@/texts'

// The menu logs in as the one local player; the server keys the game by name only.
export const PLAYER_NAME = 'Player'

export type GameChoice = { saveId: string } | { scenarioId: string }

// Log-in from a menu screen, into a save or a new scenario: busy while it
// runs, the server's refusal (or `fallback`) in `error`, "/game" on success.
export function useMenuLogin(fallback: string) {
  const user = useUserStore()
  const router = useRouter()
  const { connect, send, onMessage } = useGameSocket()
  const busy = ref(false)
  const error = ref('')

  onMessage(MsgId.LOGIN_RESPONSE, (reply) => {
    if (!busy.value) return // not ours
    busy.value = false
    if (reply.code === 0) {
      user.setLogin({ playerId: reply.playerId ?? '', username: PLAYER_NAME, token: reply.token ?? '' })
      void router.push('/game')
    } else {
      error.value = reply.message || fallback
    }
  })

  async function login(choice: GameChoice): Promise<void> {
    if (busy.value) return
    busy.value = true
    error.value = ''
    try {
      await connect()
    } catch {
      busy.value = false
      error.value = menuTexts.common.noConnection
      return
    }
    send(MsgId.LOGIN_REQUEST, { username: PLAYER_NAME, password: '', ...choice })
  }

  return { busy, error, login }
}
