import { CanvasNodeModel } from './CanvasNodeModel'
import { CanvasNodeView } from './CanvasNodeView'
import { canvasTexts } from '@/texts/canvas'
import { STORAGE_NODE, storageAnchors, type NodeAnchor } from '../geometry'
import type { NodeProps } from '../nodeProps'
import { resourceIconImage } from '../resourceIcon'
import { el } from '../dom'
import { clipUnlessFits, type TextRoom } from '../textFits'

export function filterLabel(filter: string | undefined): string {
  if (!filter) return canvasTexts.filterAll
  return Object.hasOwn(canvasTexts.filterLabels, filter) ? canvasTexts.filterLabels[filter] : filter
}

const CHIP_STATES = new Set(['idle', 'working', 'no_resource', 'full'])

export class StorageAccessNodeModel extends CanvasNodeModel {
  override initNodeData(data: Parameters<CanvasNodeModel['initNodeData']>[0]): void {
    super.initNodeData(data)
    this.width = STORAGE_NODE.width
    this.height = STORAGE_NODE.height
  }

  override setAttributes(): void {
    this.width = STORAGE_NODE.width
    this.height = STORAGE_NODE.height
  }

  override getDefaultAnchor(): NodeAnchor[] {
    return storageAnchors(this.id, this.x, this.y)
  }
}

export class StorageAccessNodeView extends CanvasNodeView {
  // What the box shows now, so a change of state is set on it in place.
  private shown?: ShownStorageBox

  override setHtml(rootEl: SVGForeignObjectElement): void {
    this.shown = showStorageBox(rootEl, storageLook((this.props.model as StorageAccessNodeModel).nodeProps), this.shown)
  }
}

/** What a storage access box shows, as text. */
export interface StorageLook {
  title: string
  modeText: string
  modeClass: string
  filter: string
  /** The status the chip shows: one of CHIP_STATES. */
  chip: string
  badge: string
}

export function storageLook(props: NodeProps): StorageLook {
  const mode = props.storageMode || 'store'
  const level = props.level || 1
  const status = props.status || 'idle'
  const filter = props.resourceFilter || ''
  const name = props.buildingName || canvasTexts.storageAccessName
  const fullList = (mode === 'store' ? props.inputBufferFull : props.outputBufferFull) ?? []
  return {
    title: `${name}${canvasTexts.levelPrefix}${level}`,
    modeText: `${mode === 'store' ? canvasTexts.modeStore : canvasTexts.modeRetrieve}${canvasTexts.modeSeparator}${filterLabel(filter)}`,
    modeClass: mode === 'store' ? 'mode-store' : mode === 'retrieve' ? 'mode-retrieve' : 'mode-other',
    filter,
    chip: CHIP_STATES.has(status) ? status : 'idle',
    badge: filter && fullList.includes(filter) ? '1' : '0',
  }
}

/** A storage access box in the page, its status chips and filter badge, and the look it was drawn from. */
export interface ShownStorageBox {
  box: HTMLElement
  chips: HTMLElement
  badge: HTMLElement | null
  look: StorageLook
}

/**
 * Shows a look in a node's root element. A push changes only the status
 * chip shown and the filter badge: those are set on the box standing, and only
 * where they differ; any other change draws a new box.
 */
export function showStorageBox(root: Element, look: StorageLook, shown?: ShownStorageBox): ShownStorageBox {
  if (shown && shown.box.parentNode === root) {
    const was = shown.look
    if (was.title === look.title && was.modeText === look.modeText && was.modeClass === look.modeClass && was.filter === look.filter) {
      if (was.chip !== look.chip) showChip(shown.chips, look.chip)
      if (shown.badge && was.badge !== look.badge) shown.badge.textContent = look.badge
      return { ...shown, look }
    }
  }
  const drawn = storageBox(look)
  root.replaceChildren(drawn.box)
  return drawn
}

export function storageContent(props: NodeProps): HTMLElement {
  return storageBox(storageLook(props)).box
}

/*
 * The chip has two texts, one for working and one for every other status
 * (whose colour its class gives). Both are drawn, stacked in one place, and a
 * status shows one and hides the other: a new text would lay the box out
 * again, for every storage box on every push that changes its status.
 */
const CHIP_TEXTS = [
  { working: true, text: canvasTexts.chipWorking },
  { working: false, text: canvasTexts.chipIdle },
]

function chipClass(status: string, working: boolean): string {
  const shown = (status === 'working') === working ? 'status-chip' : 'status-chip-spare'
  return `${shown} status-${working ? 'working' : status === 'working' ? 'idle' : status}`
}

function chipStack(status: string): HTMLElement {
  return el(
    'div',
    { cls: 'label-stack status-chips' },
    CHIP_TEXTS.map((c) => el('span', { cls: chipClass(status, c.working), text: c.text })),
  )
}

function showChip(stack: HTMLElement, status: string): void {
  CHIP_TEXTS.forEach((c, i) => {
    const chip = stack.children[i]
    const cls = chipClass(status, c.working)
    if (chip.className !== cls) chip.className = cls
  })
}

// The rooms of the header's icon and title, and of the mode line, as canvas.css
// lays them out: the box's width less its border and paddings (and the gap
// between icon and title).
const CONTENT_WIDTH = STORAGE_NODE.width - 2 * 2 - 2 * 10
const HEADER_ROOM: TextRoom = { font: 'bold 12px', width: CONTENT_WIDTH - 6 }
const MODE_ROOM: TextRoom = { font: '12px', width: CONTENT_WIDTH }

function storageBox(look: StorageLook): ShownStorageBox {
  // the icon and the title measured as one text: the title's room is what the icon leaves
  const titleClass = clipUnlessFits('node-title', `${canvasTexts.storageIcon}${look.title}`, HEADER_ROOM)
  const header = el('div', { cls: 'node-header' }, [
    el('span', { cls: 'node-icon', text: canvasTexts.storageIcon }),
    el('span', { cls: titleClass, text: look.title }),
  ])
  const chips = chipStack(look.chip)
  const mode = el('div', { cls: clipUnlessFits(`mode-line ${look.modeClass}`, look.modeText, MODE_ROOM), text: look.modeText })
  const body = el('div', { cls: 'node-body' }, [mode, chips])
  const children = [header, body]
  let badge: HTMLElement | null = null
  if (look.filter) {
    badge = el('span', { cls: 'filter-badge', text: look.badge })
    children.push(el('div', { cls: 'filter-strip' }, [resourceIconImage(look.filter, 24), badge]))
  }
  return { box: el('div', { cls: 'storage-access-node' }, children), chips, badge, look }
}
