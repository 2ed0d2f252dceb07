import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { showToast, toast } from '@/components/canvas/toast'

beforeEach(() => vi.useFakeTimers())
afterEach(() => {
  vi.useRealTimers()
  document.head.replaceChildren()
  document.body.replaceChildren()
})

const shown = () => [...document.querySelectorAll('#toast-container .toast')].map((t) => [t.className, t.textContent])

describe('toasts', () => {
  test('stack in one container, slide out at the end of their time and leave 300 ms later', () => {
    showToast('plain')
    toast.error('<b>server text</b>', 1000)
    expect(document.querySelectorAll('#toast-container')).toHaveLength(1)
    expect(document.querySelectorAll('#toast-animation-style')).toHaveLength(1)
    expect(shown()).toEqual([
      ['toast toast-info', 'plain'],
      ['toast toast-error', '<b>server text</b>'],
    ])
    expect(document.querySelector('#toast-container b')).toBeNull()

    vi.advanceTimersByTime(1000)
    const leaving = document.querySelector<HTMLElement>('.toast-error')!
    expect(leaving.style.animation).toContain('slideOutRight')
    vi.advanceTimersByTime(300)
    expect(shown()).toEqual([['toast toast-info', 'plain']])
    vi.advanceTimersByTime(2000)
    expect(shown()).toEqual([])
  })

  test('a click closes a toast at once; an unknown kind shows as info', () => {
    const item = showToast({ message: 'x', type: 'nonsense' as 'info' })
    expect(item.className).toBe('toast toast-info')
    item.click()
    vi.advanceTimersByTime(300)
    expect(shown()).toEqual([])
  })
})
