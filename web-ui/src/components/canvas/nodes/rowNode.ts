// Shared parts of the two row-based node families (producers and world gates):
// the model's size and anchors, the anchor shape, and the box with header,
// rows and footer.
import { ElementState, h } from '@logicflow/core'
import { CanvasNodeView, pushedState, type PushedState } from './CanvasNodeView'
import { ROW_NODE, rowCount, rowNodeHeight, type NodeAnchor } from '../geometry'
import { CanvasNodeModel } from './CanvasNodeModel'
import type { Rows, RowSlot } from '../rows'
import { withAlpha } from '../colors'
import { el } from '../dom'
import { labelStack, showLabel, type LabelKind } from './labelStack'
import { sameValue } from '../sameValue'
import { clipUnlessFits, type TextRoom } from '../textFits'
import type { NodeProps } from '../nodeProps'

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
  private next?: RowBoxLook

  // The box is drawn from its look alone (and the configuration, whose
  // changes stamp the node's properties), so the look is the key: cheaper
  // than the text of every observed property, and blind to those no row shows.
  protected override contentKey(): string {
    const props = this.props.model.properties as Record<string, unknown>
    this.next = this.look()
    return JSON.stringify([this.next, props.__configUpdate, props.__researchUpdate])
  }

  override setHtml(rootEl: SVGForeignObjectElement): void {
    // the look the last render found, else (a push shown in place) the properties as they stand
    this.shown = showRowBox(rootEl, this.next ?? this.look(), this.shown)
    this.next = undefined
  }

  /**
   * A push's state (or a sync's change of what no row shows): the box standing
   * takes the pushed fields on the look it was drawn from, without reading the
   * node's other properties again (each read of one is an observable's).
   */
  override showBox(): void {
    const root = this.rootEl as SVGForeignObjectElement | null
    if (!root) return
    const shown = this.shown
    this.next = shown && shown.box.parentNode === root ? { ...shown.look, ...this.stateLook(pushedState(this.props.model.properties as NodeProps)) } : undefined
    this.setHtml(root)
  }

  protected abstract look(): RowBoxLook
  /** The part of the look the pushed fields give. */
  protected abstract stateLook(pushed: PushedState): RowBoxState
}

/** What of a box a push changes. */
export type RowBoxState = Pick<RowBoxLook, 'inputFull' | 'outputFull'> & Partial<Pick<RowBoxLook, 'footerText' | 'footerColor'>>

export interface RowBoxLook {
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

// The room of a header's title and of a slot's label as canvas.css lays them
// out: the box's width less the paddings, and a slot half of a row at most.
const TITLE_ROOM: TextRoom = { font: 'bold 13px', width: ROW_NODE.width - 2 * 12 }
const SLOT_ROOM: TextRoom = { font: 'bold 12px', width: (ROW_NODE.width - 2 * 20) / 2 }

function slotCell(slot: RowSlot | undefined, full: readonly string[], align: 'left' | 'right'): HTMLElement {
  return el('span', {
    cls: clipUnlessFits(`row-node-slot row-node-slot-${align}`, slot?.label ?? '', SLOT_ROOM),
    style: { color: slotColor(slot, full) },
    text: slot?.label ?? '',
  })
}

/** A box in the page and the look it was drawn from. */
export interface ShownBox {
  box: HTMLElement
  look: RowBoxLook
}

/**
 * Shows a look in a node's root element. A running factory changes only the
 * status and the full buffers on most updates: those are set on the box
 * standing, which spares building it again and laying it out anew for every
 * node on every push; any other change draws a new box.
 */
export function showRowBox(root: Element, look: RowBoxLook, shown?: ShownBox): ShownBox {
  if (shown && shown.box.parentNode === root && sameLayout(shown.look, look)) {
    patchRowBox(shown.box, shown.look, look)
    return { box: shown.box, look }
  }
  const box = rowBox(look)
  root.replaceChildren(box)
  return { box, look }
}

/** Whether two looks draw the same box but for the status and the full buffers. */
function sameLayout(a: RowBoxLook, b: RowBoxLook): boolean {
  return (
    a.title === b.title &&
    a.background === b.background &&
    a.border === b.border &&
    a.emptyRowText === b.emptyRowText &&
    sameValue(a.rows, b.rows)
  )
}

/** Sets on a box drawn from `was` what differs in `look`, which has the same layout. */
function patchRowBox(box: HTMLElement, was: RowBoxLook, look: RowBoxLook): void {
  const footer = box.lastElementChild!
  if (was.footerText !== look.footerText || was.footerColor !== look.footerColor) showLabel(footer, FOOTER, footerKey(look), () => footerLabel(look))
  if (sameValue(was.inputFull, look.inputFull) && sameValue(was.outputFull, look.outputFull)) return
  const { inputs, outputs } = look.rows
  if (look.emptyRowText !== undefined && inputs.length === 0 && outputs.length === 0) return
  // the rows stand between the header and the footer, an input and an output slot each
  for (let i = 0, row = box.children[1]; row !== footer; i++, row = row.nextElementSibling!) {
    ;(row.children[0] as HTMLElement).style.setProperty('color', slotColor(inputs[i], look.inputFull))
    ;(row.children[1] as HTMLElement).style.setProperty('color', slotColor(outputs[i], look.outputFull))
  }
}

// The footer's status, each one shown drawn once (`labelStack.ts`).
const FOOTER: LabelKind = { stack: 'label-stack', shown: 'row-node-footer', spare: 'row-node-footer-spare' }
const footerKey = (look: RowBoxLook) => `${look.footerColor} ${look.footerText}`
const footerLabel = (look: RowBoxLook) =>
  el('div', { cls: FOOTER.shown, style: { height: `${ROW_NODE.footer}px`, color: look.footerColor }, text: look.footerText })

export function rowBox(look: RowBoxLook): HTMLElement {
  const { inputs, outputs } = look.rows
  const header = el('div', {
    cls: clipUnlessFits('row-node-header', look.title, TITLE_ROOM),
    style: {
      height: `${ROW_NODE.header}px`,
      background: withAlpha(look.border, '30'),
      'border-bottom': `1px solid ${withAlpha(look.border, '40')}`,
    },
    text: look.title,
  })
  const rows: HTMLElement[] = []
  const count = rowCount(inputs.length, outputs.length)
  for (let i = 0; i < count; i++) {
    const row = el('div', { cls: 'row-node-row', style: { height: `${ROW_NODE.row}px` } })
    if (look.emptyRowText !== undefined && inputs.length === 0 && outputs.length === 0) {
      row.appendChild(el('span', { cls: 'row-node-empty', text: look.emptyRowText }))
    } else {
      row.appendChild(slotCell(inputs[i], look.inputFull, 'left'))
      row.appendChild(slotCell(outputs[i], look.outputFull, 'right'))
    }
    rows.push(row)
  }
  const footer = labelStack(FOOTER, footerKey(look), footerLabel(look))
  return el('div', { cls: 'row-node', style: { background: look.background, outline: `2px solid ${look.border}` } }, [
    header,
    ...rows,
    footer,
  ])
}
