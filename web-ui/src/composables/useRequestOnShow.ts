import { onMounted } from 'vue'
import type { Payload } from '@/api/protocol'
import type { UseGameSocket } from '@/api/websocket'

// A menu screen asks the server afresh each time it is shown: connect, then
// send the request; `unreachable` runs instead when no connection opens.
export function useRequestOnShow<K extends number>(
  socket: UseGameSocket,
  msgId: K,
  payload: Payload<K>,
  unreachable: () => void = () => {},
): void {
  onMounted(async () => {
    try {
      await socket.connect()
    } catch {
      unreachable()
      return
    }
    socket.send(msgId, payload)
  })
}
