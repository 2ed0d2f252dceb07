// The canvas platform draws its elements from one derived list, those in view
// sorted by depth, which it works out afresh whenever any element moves, the
// view pans or zooms, or the selection changes. Each new list, even one that
// holds the same elements in the same order, made the platform render its
// whole element layer again and diff every element on screen: an undo that
// moved one node took milliseconds at any world size.
import type LogicFlow from '@logicflow/core'
import { comparer, computed, getAtom, type IComputedValue } from 'mobx'

// What the platform counts as in view: the view and this margin in screen pixels around it.
const MARGIN = 200

interface Listed {
  BaseType: string
  zIndex: number
  visible: boolean
  isSelected: boolean
  x: number
  y: number
  width: number
  height: number
  startPoint: { x: number; y: number }
  endPoint: { x: number; y: number }
}

interface ListSource {
  nodes: readonly Listed[]
  edges: readonly Listed[]
  width: number
  height: number
  partial: boolean
  transformModel: {
    getCumulativeScale?: () => { scaleX: number; scaleY: number }
    getCumulativeTranslate?: () => { translateX: number; translateY: number }
  }
}

interface ListAtom {
  equals: (a: unknown, b: unknown) => boolean
  derivation: (this: ListSource) => unknown
}

/**
 * The element layer renders again only when the list of elements it draws
 * changed; and the list is worked out as the platform does, without the
 * points, arrays and copies its own way makes for every element, which cost
 * about 2 ms of every undo and every move of a node at a few hundred elements.
 * What the list reads of each element is kept per element (`placement`), so
 * a move of one node works out that node's and its edges' again and the
 * list reads one kept value per element, not the eight or so observables of
 * each it read before (most of an undo's cost at a few hundred elements).
 */
export function redrawElementListOnlyWhenChanged(lf: LogicFlow): void {
  const list = getAtom(lf.graphModel, 'sortElements') as unknown as ListAtom
  list.equals = comparer.shallow
  const platform = list.derivation
  list.derivation = function (this: ListSource) {
    const t = this.transformModel
    if (typeof t.getCumulativeScale !== 'function' || typeof t.getCumulativeTranslate !== 'function') return platform.call(this)
    return elementsInView(this, t.getCumulativeScale(), t.getCumulativeTranslate())
  }
}

/** What the list reads of an element: its depth, whether it shows, and its box or ends in canvas units. */
interface Placement {
  z: number
  visible: boolean
  selected: boolean
  kind: 'node' | 'edge' | 'other'
  // A node's box (left, top, right, bottom); an edge's start (x1, y1) and end (x2, y2).
  x1: number
  y1: number
  x2: number
  y2: number
}

// Each element's placement, worked out again only when what it reads changed.
const placements = new WeakMap<Listed, IComputedValue<Placement>>()

function placementOf(e: Listed): Placement {
  let p = placements.get(e)
  if (!p) {
    p = computed(() => place(e))
    placements.set(e, p)
  }
  return p.get()
}

function place(e: Listed): Placement {
  const z = e.zIndex
  const visible = e.visible
  const selected = e.isSelected
  if (e.BaseType === 'node') {
    const { x, y, width, height } = e
    return { z, visible, selected, kind: 'node', x1: x - width / 2, y1: y - height / 2, x2: x + width / 2, y2: y + height / 2 }
  }
  if (e.BaseType === 'edge') {
    const { startPoint: s, endPoint: t } = e
    return { z, visible, selected, kind: 'edge', x1: s.x, y1: s.y, x2: t.x, y2: t.y }
  }
  return { z, visible, selected, kind: 'other', x1: 0, y1: 0, x2: 0, y2: 0 }
}

/**
 * The platform's list: nodes then edges, sorted by depth (a stable sort), the
 * visible ones that are selected or lie in view when only part is drawn. A
 * node lies in view when a corner of its box does, an edge when one of its
 * ends does, strictly inside the view and its margin, in screen coordinates
 * computed as the platform computes them.
 */
function elementsInView(
  g: ListSource,
  { scaleX, scaleY }: { scaleX: number; scaleY: number },
  { translateX, translateY }: { translateX: number; translateY: number },
): Listed[] {
  const maxX = g.width + MARGIN
  const maxY = g.height + MARGIN
  const inX = (x: number) => {
    const h = x * scaleX + translateX
    return h > -MARGIN && h < maxX
  }
  const inY = (y: number) => {
    const h = y * scaleY + translateY
    return h > -MARGIN && h < maxY
  }
  const inView = (p: Placement): boolean => {
    if (p.kind === 'node') return (inX(p.x1) || inX(p.x2)) && (inY(p.y1) || inY(p.y2))
    if (p.kind === 'edge') return (inX(p.x1) && inY(p.y1)) || (inX(p.x2) && inY(p.y2))
    return false
  }
  const elements = g.nodes.slice().concat(g.edges.slice())
  const placed = new Array<Placement>(elements.length)
  let inOrder = true
  for (let i = 0; i < elements.length; i++) {
    placed[i] = placementOf(elements[i])
    if (i > 0 && placed[i].z < placed[i - 1].z) inOrder = false
  }
  // The same stable sort by depth the platform makes; the depths are mostly in order already.
  const order = inOrder ? null : elements.map((_, i) => i).sort((a, b) => placed[a].z - placed[b].z)
  const partial = g.partial
  const shown: Listed[] = []
  for (let k = 0; k < elements.length; k++) {
    const i = order ? order[k] : k
    const p = placed[i]
    if (p.visible && (!partial || p.selected || inView(p))) shown.push(elements[i])
  }
  return shown
}
