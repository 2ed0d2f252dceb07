// Node sizes and anchor placement. Anchor ids carry the protocol's port
// numbers, so their form is part of the conveyor requests.

export const ROW_NODE = { width: 180, header: 36, row: 20, footer: 24, minRows: 1 } as const
export const STORAGE_NODE = { width: 160, height: 120 } as const
export const ANCHOR_INSET = 10

export type AnchorKind = 'input' | 'output'

export interface NodeAnchor {
  x: number
  y: number
  id: string
  type: AnchorKind
  resourceId?: string
  [key: string]: unknown
}

export function rowCount(inputs: number, outputs: number): number {
  return Math.max(inputs, outputs, ROW_NODE.minRows)
}

export function rowNodeHeight(inputs: number, outputs: number): number {
  return ROW_NODE.header + rowCount(inputs, outputs) * ROW_NODE.row + ROW_NODE.footer
}

export function anchorId(nodeId: string, kind: AnchorKind, index?: number): string {
  return index === undefined ? `${nodeId}_${kind}` : `${nodeId}_${kind}_${index}`
}

/** Port number of an anchor id: the last "_" part when there are at least three, else 0. */
export function portIndexOfAnchor(id: string | undefined | null): number {
  if (!id) return 0
  const parts = id.split('_')
  if (parts.length < 3) return 0
  const last = parts[parts.length - 1]
  return /^\d+$/.test(last) ? Number.parseInt(last, 10) : 0
}

export interface RowNodeFrame {
  id: string
  x: number
  y: number
  height: number
}

function rowY(frame: RowNodeFrame, row: number): number {
  const top = frame.y - frame.height / 2
  return top + ROW_NODE.header + ROW_NODE.row / 2 + row * ROW_NODE.row
}

/**
 * Anchors of a row-based node: input i on the left of row i, output j on the
 * right of row j. Resources are given per port ("any" for warehouse ports).
 */
export function rowAnchors(frame: RowNodeFrame, inputs: readonly string[], outputs: readonly string[]): NodeAnchor[] {
  const left = frame.x - ROW_NODE.width / 2 + ANCHOR_INSET
  const right = frame.x + ROW_NODE.width / 2 - ANCHOR_INSET
  const anchors: NodeAnchor[] = []
  inputs.forEach((resourceId, i) => {
    anchors.push({ x: left, y: rowY(frame, i), id: anchorId(frame.id, 'input', i), type: 'input', resourceId })
  })
  outputs.forEach((resourceId, i) => {
    anchors.push({ x: right, y: rowY(frame, i), id: anchorId(frame.id, 'output', i), type: 'output', resourceId })
  })
  return anchors
}

/** The two unindexed anchors of a production node without ports, at its vertical centre. */
export function centreAnchors(frame: RowNodeFrame): NodeAnchor[] {
  return [
    { x: frame.x - ROW_NODE.width / 2 + ANCHOR_INSET, y: frame.y, id: anchorId(frame.id, 'input'), type: 'input' },
    { x: frame.x + ROW_NODE.width / 2 - ANCHOR_INSET, y: frame.y, id: anchorId(frame.id, 'output'), type: 'output' },
  ]
}

/** Storage-access anchors sit exactly on the middle of the left and right edges. */
export function storageAnchors(id: string, x: number, y: number): NodeAnchor[] {
  return [
    { x: x - STORAGE_NODE.width / 2, y, id: anchorId(id, 'input'), type: 'input' },
    { x: x + STORAGE_NODE.width / 2, y, id: anchorId(id, 'output'), type: 'output' },
  ]
}
