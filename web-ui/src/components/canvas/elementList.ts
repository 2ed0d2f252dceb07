// The canvas platform draws its elements from one derived list, those in view
// sorted by depth, which it works out afresh whenever any element moves, the
// view pans or zooms, or the selection changes. Each new list, even one that
// holds the same elements in the same order, made the platform render its
// whole element layer again and diff every element on screen: an undo that
// moved one node took milliseconds at any world size.
import type LogicFlow from '@logicflow/core'
import { comparer, getAtom } from 'mobx'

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
  const inView = (e: Listed): boolean => {
    if (e.BaseType === 'node') {
      const { x, y, width, height } = e
      return (inX(x - width / 2) || inX(x + width / 2)) && (inY(y - height / 2) || inY(y + height / 2))
    }
    if (e.BaseType === 'edge') {
      const { startPoint: s, endPoint: t } = e
      return (inX(s.x) && inY(s.y)) || (inX(t.x) && inY(t.y))
    }
    return false
  }
  // Each element's depth read once (each read is an observable's), then the
  // same stable sort by depth the platform makes.
  const elements = g.nodes.slice().concat(g.edges.slice())
  const depths = new Map<Listed, number>()
  for (const e of elements) depths.set(e, e.zIndex)
  elements.sort((a, b) => depths.get(a)! - depths.get(b)!)
  const partial = g.partial
  const shown: Listed[] = []
  for (const e of elements) if (e.visible && (!partial || e.isSelected || inView(e))) shown.push(e)
  return shown
}
