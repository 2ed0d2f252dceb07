// The save list of an in-game panel: asked for when the panel opens and
// again on demand; a refused list leaves the shown one as it was.
import { ref } from 'vue'
import { MsgId, type SaveSlot } from '@/api/protocol'
import type { UseGameSocket } from '@/api/websocket'

export function useSaveList(socket: UseGameSocket) {
  const saves = ref<SaveSlot[]>([])
  socket.onMessage(MsgId.LIST_SAVES_RESPONSE, (reply) => {
    if (reply.code === 0 && reply.saves) saves.value = reply.saves
  })
  const refresh = () => socket.send(MsgId.LIST_SAVES_REQUEST, {})
  refresh()
  return { saves, refresh }
}
