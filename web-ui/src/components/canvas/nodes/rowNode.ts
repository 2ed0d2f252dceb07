// Shared parts of the two row-based node families (producers and world gates):
// the model's size and anchors, the anchor shape, and the box with header,
// rows and footer.
import { ElementState, h } from '@logicflow/core'
import { CanvasNodeView } from './CanvasNodeView'
import { ROW_NODE, rowCount, rowNodeHeight, type NodeAnchor } from '../geometry'
import { CanvasNodeModel } from './CanvasNodeModel'
import type { Rows, RowSlot } from '../rows'
import { withAlpha } from '../colors'
import { el } from '../dom'

const FULL_COLOR = '#ff4444'

export abstract class RowNodeModel extends CanvasNodeModel {
  protected abstract rows(): Rows
  protected abstract rowAnchors(): NodeAnchor[]

  override initNodeData(data: Parameters<CanvasNodeModel['initNodeData']>[0]): void {
    super.initNodeData(data)
    this.width = ROW_NODE.width
  }

  override setAttributes(): void {
    const { inputs, outputs } = this.rows()
    this.height = rowNodeHeight(inputs.length, outputs.length)
  }

  override getDefaultAnchor(): NodeAnchor[] {
    return this.rowAnchors()
  }
}

export abstract class RowNodeView extends CanvasNodeView {
  override getAnchorShape(anchor?: Record<string, unknown>) {
    if (!anchor) return null
    const x = Number(anchor.x)
    const y = Number(anchor.y)
    const kind = anchor.type === 'output' ? 'output-anchor' : 'input-anchor'
    const refused = this.props.model.state === ElementState.NOT_ALLOW_CONNECT ? ' anchor-refused' : ''
    return h('rect', {
      x: x - 5,
      y: y - 5,
      width: 10,
      height: 10,
      rx: 3,
      ry: 3,
      className: `custom-anchor ${kind}${refused}`,
    })
  }

  override setHtml(rootEl: SVGForeignObjectElement): void {
    rootEl.replaceChildren(this.content())
  }

  protected abstract content(): HTMLElement
}

export interface RowBoxSpec {
  title: string
  background: string
  border: string
  rows: Rows
  inputFull: readonly string[]
  outputFull: readonly string[]
  // Shown in the single row of a node that has no rows at all.
  emptyRowText?: string
  footerText: string
  footerColor: string
}

function slotCell(slot: RowSlot | undefined, full: readonly string[], align: 'left' | 'right'): HTMLElement {
  const isFull = slot !== undefined && !slot.placeholder && full.includes(slot.resourceId)
  return el('span', {
    cls: `row-node-slot row-node-slot-${align}`,
    style: { color: isFull ? FULL_COLOR : '#fff' },
    text: slot?.label ?? '',
  })
}

export function rowBox(spec: RowBoxSpec): HTMLElement {
  const { inputs, outputs } = spec.rows
  const header = el('div', {
    cls: 'row-node-header',
    style: {
      height: `${ROW_NODE.header}px`,
      background: withAlpha(spec.border, '30'),
      'border-bottom': `1px solid ${withAlpha(spec.border, '40')}`,
    },
    text: spec.title,
  })
  const rows: HTMLElement[] = []
  const count = rowCount(inputs.length, outputs.length)
  for (let i = 0; i < count; i++) {
    const row = el('div', { cls: 'row-node-row', style: { height: `${ROW_NODE.row}px` } })
    if (spec.emptyRowText !== undefined && inputs.length === 0 && outputs.length === 0) {
      row.appendChild(el('span', { cls: 'row-node-empty', text: spec.emptyRowText }))
    } else {
      row.appendChild(slotCell(inputs[i], spec.inputFull, 'left'))
      row.appendChild(slotCell(outputs[i], spec.outputFull, 'right'))
    }
    rows.push(row)
  }
  const footer = el('div', {
    cls: 'row-node-footer',
    style: { height: `${ROW_NODE.footer}px`, color: spec.footerColor },
    text: spec.footerText,
  })
  return el('div', { cls: 'row-node', style: { background: spec.background, outline: `2px solid ${spec.border}` } }, [
    header,
    ...rows,
    footer,
  ])
}
