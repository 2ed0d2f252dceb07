// A box's footer as pushes switch its status: each status is drawn once and
// then only shown or hidden, one shown at a time, and a footer keeps few.
import { afterEach, describe, expect, test } from 'vitest'
import { showRowBox, type RowBoxLook, type ShownBox } from '@/components/canvas/nodes/rowNode'

afterEach(() => document.body.replaceChildren())

const furnace = (footerText: string, footerColor: string): RowBoxLook => ({
  title: '熔炉', background: '#2a2a3e', border: '#4ecdc4',
  rows: { inputs: [{ resourceId: 'ore', label: 'ore' }], outputs: [] },
  inputFull: [], outputFull: [], footerText, footerColor,
})
const IDLE = furnace('空闲', '#666')
const WORKING = furnace('生产中', '#4ecdc4')
const FULL = furnace('已满', '#f7dc6f')
const MAINTENANCE = furnace('需维护', '#666')

// a colour as the page's style gives it back
function cssColor(color: string): string {
  const e = document.createElement('i')
  e.style.color = color
  return e.style.color
}

/** The footer's labels: the one shown, and every one drawn as [text, shown]. */
function footer(root: Element) {
  const stack = root.querySelector('.row-node')!.lastElementChild!
  const labels = [...stack.children] as HTMLElement[]
  const shown = labels.filter((l) => l.classList.contains('row-node-footer'))
  return {
    shown,
    drawn: labels.map((l) => [l.textContent, l.classList.contains('row-node-footer') ? 'shown' : l.className]),
    byText: (text: string) => labels.find((l) => l.textContent === text),
  }
}

describe('a footer switched by pushes', () => {
  test.each<[string, RowBoxLook[]]>([
    ['two statuses in turn', [WORKING, IDLE, WORKING, IDLE]],
    ['every status, then back', [WORKING, FULL, MAINTENANCE, IDLE, FULL, WORKING]],
    ['the same text in another colour', [furnace('空闲', '#4ecdc4'), IDLE]],
  ])('%s: one label shown, each drawn once and shown again in place', (_, steps) => {
    const root = document.createElement('div')
    let shown: ShownBox = showRowBox(root, IDLE)
    const drawnFor = new Map<string, Element>([['#666 空闲', footer(root).shown[0]]])
    for (const look of steps) {
      shown = showRowBox(root, look, shown)
      const f = footer(root)
      expect(f.shown).toHaveLength(1)
      expect([f.shown[0].textContent, f.shown[0].style.color]).toEqual([look.footerText, cssColor(look.footerColor)])
      const key = `${look.footerColor} ${look.footerText}`
      if (drawnFor.has(key)) expect(f.shown[0]).toBe(drawnFor.get(key))
      drawnFor.set(key, f.shown[0])
      for (const [, state] of f.drawn) expect(['shown', 'row-node-footer-spare']).toContain(state)
    }
    expect(footer(root).drawn).toHaveLength(drawnFor.size)
  })

  test('a footer that showed many texts keeps only a few drawn, and shows the last', () => {
    const root = document.createElement('div')
    let shown = showRowBox(root, IDLE)
    for (let i = 0; i < 20; i++) shown = showRowBox(root, furnace(`端口 ${i}/20`, '#5b8fb9'), shown)
    const f = footer(root)
    expect(f.drawn.length).toBeLessThanOrEqual(6)
    expect(f.shown.map((l) => l.textContent)).toEqual(['端口 19/20'])
    expect(f.byText('空闲')).toBeUndefined()
  })
})
