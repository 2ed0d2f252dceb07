// The canvas platform draws its elements from one derived list, those in view
// sorted by depth, which it works out afresh whenever any element moves, the
// view pans or zooms, or the selection changes. Each new list, even one that
// holds the same elements in the same order, made the platform render its
// whole element layer again and diff every element on screen: an undo that
// moved one node took milliseconds at any world size.
import type LogicFlow from '@logicflow/core'
import { comparer, getAtom } from 'mobx'

/** The element layer renders again only when the list of elements it draws changed. */
export function redrawElementListOnlyWhenChanged(lf: LogicFlow): void {
  const list = getAtom(lf.graphModel, 'sortElements') as unknown as { equals: (a: unknown, b: unknown) => boolean }
  list.equals = comparer.shallow
}
