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
import { sameValue } from '../sameValue'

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

  // What the box shows now, to take a change of state in place, and what the
  // last render found it should show.
  private shown?: ShownBox
  private next?: RowBoxSpec

  // The box is drawn from its spec alone (and the configuration, whose
  // changes stamp the node's properties), so the spec is the key: cheaper
  // than the text of every observed property, and blind to those no row shows.
  protected override contentKey(): string {
    const props = this.props.model.properties as Record<string, unknown>
    this.next = this.spec()
    return JSON.stringify([this.next, props.__configUpdate, props.__researchUpdate])
  }

  override setHtml(rootEl: SVGForeignObjectElement): void {
    // the spec the last render found, else (a push shown in place) the properties as they stand
    this.shown = showRowBox(rootEl, this.next ?? this.spec(), this.shown)
    this.next = undefined
  }

  // A render whose key had not changed left its spec unused: a push's state is read afresh.
  override showBox(): void {
    this.next = undefined
    super.showBox()
  }

  protected abstract spec(): RowBoxSpec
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

const slotColor = (slot: RowSlot | undefined, full: readonly string[]) =>
  slot !== undefined && !slot.placeholder && full.includes(slot.resourceId) ? FULL_COLOR : '#fff'

function slotCell(slot: RowSlot | undefined, full: readonly string[], align: 'left' | 'right'): HTMLElement {
  return el('span', {
    cls: `row-node-slot row-node-slot-${align}`,
    style: { color: slotColor(slot, full) },
    text: slot?.label ?? '',
  })
}

/** A box in the page and the spec it was drawn from. */
export interface ShownBox {
  box: HTMLElement
  spec: RowBoxSpec
}

/**
 * Shows a spec in a node's root element. A running factory changes only the
 * status and the full buffers on most updates: those are set on the box
 * standing, which spares building it again and laying it out anew for every
 * node on every push; any other change draws a new box.
 */
export function showRowBox(root: Element, spec: RowBoxSpec, shown?: ShownBox): ShownBox {
  if (shown && shown.box.parentNode === root && sameLayout(shown.spec, spec)) {
    patchRowBox(shown.box, shown.spec, spec)
    return { box: shown.box, spec }
  }
  const box = rowBox(spec)
  root.replaceChildren(box)
  return { box, spec }
}

/** Whether two specs draw the same box but for the status and the full buffers. */
function sameLayout(a: RowBoxSpec, b: RowBoxSpec): boolean {
  return (
    a.title === b.title &&
    a.background === b.background &&
    a.border === b.border &&
    a.emptyRowText === b.emptyRowText &&
    sameValue(a.rows, b.rows)
  )
}

/** Sets on a box drawn from `was` what differs in `spec`, which has the same layout. */
function patchRowBox(box: HTMLElement, was: RowBoxSpec, spec: RowBoxSpec): void {
  const footer = box.lastElementChild as HTMLElement
  if (was.footerText !== spec.footerText) footer.textContent = spec.footerText
  if (was.footerColor !== spec.footerColor) footer.style.setProperty('color', spec.footerColor)
  if (sameValue(was.inputFull, spec.inputFull) && sameValue(was.outputFull, spec.outputFull)) return
  const { inputs, outputs } = spec.rows
  if (spec.emptyRowText !== undefined && inputs.length === 0 && outputs.length === 0) return
  // the rows stand between the header and the footer, an input and an output slot each
  for (let i = 0, row = box.children[1]; row !== footer; i++, row = row.nextElementSibling!) {
    ;(row.children[0] as HTMLElement).style.setProperty('color', slotColor(inputs[i], spec.inputFull))
    ;(row.children[1] as HTMLElement).style.setProperty('color', slotColor(outputs[i], spec.outputFull))
  }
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
