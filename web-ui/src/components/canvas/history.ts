// The player's own canvas actions, for undo and redo: each step is the nodes
// one drag moved, with where they were and where they went.
import type { Point } from './spatialIndex'

export interface NodeMove {
  id: string
  from: Point
  to: Point
}

export type HistoryStep = readonly NodeMove[]

export const HISTORY_LIMIT = 100

export class CanvasHistory {
  private done: HistoryStep[] = []
  private undone: HistoryStep[] = []

  constructor(private readonly limit = HISTORY_LIMIT) {}

  /** A new action: the oldest step goes when the history is full, and nothing is left to redo. */
  record(step: HistoryStep): void {
    if (step.length === 0) return
    this.done.push(step)
    if (this.done.length > this.limit) this.done.shift()
    this.undone.length = 0
  }

  undo(): HistoryStep | undefined {
    const step = this.done.pop()
    if (step) this.undone.push(step)
    return step
  }

  redo(): HistoryStep | undefined {
    const step = this.undone.pop()
    if (step) this.done.push(step)
    return step
  }
}
