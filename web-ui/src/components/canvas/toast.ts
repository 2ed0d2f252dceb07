// The canvas's notification channel: small messages stacked at the top right.

export type ToastType = 'success' | 'error' | 'warning' | 'info'

export interface ToastOptions {
  message: string
  type?: ToastType
  duration?: number
}

const COLORS: Record<ToastType, { background: string; border: string }> = {
  success: { background: '#52c41a', border: '#389e0d' },
  error: { background: '#ff4d4f', border: '#cf1322' },
  warning: { background: '#faad14', border: '#d48806' },
  info: { background: '#1890ff', border: '#096dd9' },
}

const ANIMATION_MS = 300

function container(): HTMLElement {
  const found = document.getElementById('toast-container')
  if (found) return found
  const box = document.createElement('div')
  box.id = 'toast-container'
  Object.assign(box.style, {
    position: 'fixed',
    top: '20px',
    right: '20px',
    zIndex: '10000',
    display: 'flex',
    flexDirection: 'column',
    gap: '10px',
    pointerEvents: 'none',
  })
  document.body.appendChild(box)
  return box
}

function ensureKeyframes(): void {
  if (document.getElementById('toast-animation-style')) return
  const style = document.createElement('style')
  style.id = 'toast-animation-style'
  style.textContent =
    '@keyframes slideInRight { from { transform: translateX(100%); opacity: 0; } to { transform: translateX(0); opacity: 1; } }\n' +
    '@keyframes slideOutRight { from { transform: translateX(0); opacity: 1; } to { transform: translateX(100%); opacity: 0; } }'
  document.head.appendChild(style)
}

export function showToast(options: string | ToastOptions): HTMLElement {
  const opts = typeof options === 'string' ? { message: options } : options
  const type: ToastType = opts.type && Object.hasOwn(COLORS, opts.type) ? opts.type : 'info'
  const duration = opts.duration ?? 3000
  ensureKeyframes()

  const item = document.createElement('div')
  item.className = `toast toast-${type}`
  // The message may carry a server text: set as text, never as markup.
  item.textContent = opts.message
  Object.assign(item.style, {
    background: COLORS[type].background,
    border: `1px solid ${COLORS[type].border}`,
    color: '#fff',
    fontSize: '14px',
    borderRadius: '4px',
    padding: '12px 16px',
    boxShadow: '0 4px 12px rgba(0, 0, 0, 0.15)',
    maxWidth: '400px',
    overflowWrap: 'break-word',
    wordBreak: 'break-word',
    cursor: 'pointer',
    pointerEvents: 'auto',
    animation: `slideInRight ${ANIMATION_MS / 1000}s ease-out`,
  })

  let closing = false
  const close = () => {
    if (closing) return
    closing = true
    item.style.animation = `slideOutRight ${ANIMATION_MS / 1000}s ease-in forwards`
    setTimeout(() => item.remove(), ANIMATION_MS)
  }
  item.addEventListener('click', close)
  setTimeout(close, duration)
  container().appendChild(item)
  return item
}

export const toast = {
  success: (message: string, duration?: number) => showToast({ message, type: 'success', duration }),
  error: (message: string, duration?: number) => showToast({ message, type: 'error', duration }),
  warning: (message: string, duration?: number) => showToast({ message, type: 'warning', duration }),
  info: (message: string, duration?: number) => showToast({ message, type: 'info', duration }),
}
