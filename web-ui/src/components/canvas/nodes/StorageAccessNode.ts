import { CanvasNodeModel } from './CanvasNodeModel'
import { CanvasNodeView } from './CanvasNodeView'
import { canvasTexts } from '@/texts/canvas'
import { STORAGE_NODE, storageAnchors, type NodeAnchor } from '../geometry'
import type { NodeProps } from '../nodeProps'
import { resourceIconImage } from '../resourceIcon'
import { el } from '../dom'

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
  chipClass: string
  chipText: string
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
    chipClass: `status-chip status-${CHIP_STATES.has(status) ? status : 'idle'}`,
    chipText: status === 'working' ? canvasTexts.chipWorking : canvasTexts.chipIdle,
    badge: filter && fullList.includes(filter) ? '1' : '0',
  }
}

/** A storage access box in the page, its status chip and filter badge, and the look it was drawn from. */
export interface ShownStorageBox {
  box: HTMLElement
  chip: HTMLElement
  badge: HTMLElement | null
  look: StorageLook
}

/**
 * Shows a look in a node's root element. A push changes only the status
 * chip and the filter badge: those are set on the box standing, and only
 * where they differ; any other change draws a new box.
 */
export function showStorageBox(root: Element, look: StorageLook, shown?: ShownStorageBox): ShownStorageBox {
  if (shown && shown.box.parentNode === root) {
    const was = shown.look
    if (was.title === look.title && was.modeText === look.modeText && was.modeClass === look.modeClass && was.filter === look.filter) {
      if (was.chipClass !== look.chipClass) shown.chip.className = look.chipClass
      if (was.chipText !== look.chipText) shown.chip.textContent = look.chipText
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

function storageBox(look: StorageLook): ShownStorageBox {
  const header = el('div', { cls: 'node-header' }, [
    el('span', { cls: 'node-icon', text: canvasTexts.storageIcon }),
    el('span', { cls: 'node-title', text: look.title }),
  ])
  const chip = el('span', { cls: look.chipClass, text: look.chipText })
  const body = el('div', { cls: 'node-body' }, [el('div', { cls: `mode-line ${look.modeClass}`, text: look.modeText }), chip])
  const children = [header, body]
  let badge: HTMLElement | null = null
  if (look.filter) {
    badge = el('span', { cls: 'filter-badge', text: look.badge })
    children.push(el('div', { cls: 'filter-strip' }, [resourceIconImage(look.filter, 24), badge]))
  }
  return { box: el('div', { cls: 'storage-access-node' }, children), chip, badge, look }
}
