export type EventHandler<T = unknown> = (payload: T) => void
export type UnlistenFn = () => void

const listeners = new Map<string, Set<EventHandler>>()

function deliver(name: string, payload: unknown): void {
  const set = listeners.get(name)
  if (!set) return
  for (const handler of [...set]) {
    try {
      handler(payload)
    } catch (err) {
      console.error(`event handler for "${name}" failed:`, err)
    }
  }
}

// The shell evaluates window.__veltraEvent(name, payload); an event sent
// before this runs is lost, so the entry module imports this file first.
export function installEventReceiver(): void {
  if (typeof window !== 'undefined') window.__veltraEvent = deliver
}

installEventReceiver()

export async function listen<T = unknown>(name: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  let set = listeners.get(name)
  if (!set) {
    set = new Set()
    listeners.set(name, set)
  }
  // Each call is its own subscription, even for the same function.
  const own: EventHandler = (payload) => handler(payload as T)
  set.add(own)
  return () => {
    set.delete(own)
  }
}
