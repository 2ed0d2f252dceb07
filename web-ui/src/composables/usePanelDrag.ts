import { onBeforeUnmount, onMounted, type Ref } from 'vue'

// Controls inside a header that keep their own click instead of grabbing the panel.
const NOT_A_HANDLE = 'button, a, input, select, textarea, label, [role="tab"], [role="button"]'

interface Grab {
  panel: HTMLElement
  container: HTMLElement
  offsetX: number
  offsetY: number
}

// Moves the menu panel inside `layer` by its header. The first grab pins the
// panel where it stands; a new screen brings a new, centred panel.
export function usePanelDrag(layer: Ref<HTMLElement | null | undefined>): void {
  let grab: Grab | null = null

  function onDown(event: MouseEvent): void {
    if (event.button !== 0 || !layer.value) return
    const target = event.target as Element | null
    const header = target?.closest('.menu-panel-header')
    if (!header || !layer.value.contains(header) || target?.closest(NOT_A_HANDLE)) return
    const panel = header.closest<HTMLElement>('[data-menu-panel]')
    if (!panel) return
    const container = layer.value
    const box = panel.getBoundingClientRect()
    if (panel.dataset.pinned !== 'true') {
      const outer = container.getBoundingClientRect()
      panel.style.position = 'absolute'
      panel.style.margin = '0'
      panel.style.left = `${box.left - outer.left}px`
      panel.style.top = `${box.top - outer.top}px`
      panel.dataset.pinned = 'true'
    }
    grab = { panel, container, offsetX: event.clientX - box.left, offsetY: event.clientY - box.top }
    event.preventDefault()
  }

  function onMove(event: MouseEvent): void {
    if (!grab) return
    const outer = grab.container.getBoundingClientRect()
    grab.panel.style.left = `${event.clientX - outer.left - grab.offsetX}px`
    grab.panel.style.top = `${event.clientY - outer.top - grab.offsetY}px`
  }

  function onUp(): void {
    grab = null
  }

  onMounted(() => {
    document.addEventListener('mousedown', onDown)
    document.addEventListener('mousemove', onMove)
    document.addEventListener('mouseup', onUp)
  })
  onBeforeUnmount(() => {
    document.removeEventListener('mousedown', onDown)
    document.removeEventListener('mousemove', onMove)
    document.removeEventListener('mouseup', onUp)
  })
}
