// A tooltip that appears 600 ms after the pointer enters an element (each
// entry restarts the delay) and hides when it leaves; the pending delay ends
// with the component.
import { onBeforeUnmount, reactive } from 'vue'

export const TOOLTIP_DELAY_MS = 600

export interface TooltipState<T> {
  visible: boolean
  x: number
  y: number
  item: T | null
}

export function useHoverTooltip<T>() {
  const state = reactive({ visible: false, x: 0, y: 0, item: null }) as TooltipState<T>
  let timer: ReturnType<typeof setTimeout> | null = null

  function cancel(): void {
    if (timer !== null) clearTimeout(timer)
    timer = null
  }

  // The tooltip's lower edge stands 6 px above the element, its left edge at the element's.
  function enter(item: T, el: HTMLElement): void {
    cancel()
    timer = setTimeout(() => {
      timer = null
      const r = el.getBoundingClientRect()
      state.x = r.left
      state.y = r.top - 6
      state.item = item
      state.visible = true
    }, TOOLTIP_DELAY_MS)
  }

  function leave(): void {
    cancel()
    state.visible = false
  }

  onBeforeUnmount(cancel)
  return { state, enter, leave }
}
