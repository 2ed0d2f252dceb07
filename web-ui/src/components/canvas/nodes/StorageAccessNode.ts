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
  override setHtml(rootEl: SVGForeignObjectElement): void {
    rootEl.replaceChildren(storageContent((this.props.model as StorageAccessNodeModel).nodeProps))
  }
}

export function storageContent(props: NodeProps): HTMLElement {
  const mode = props.storageMode || 'store'
  const level = props.level || 1
  const status = props.status || 'idle'
  const filter = props.resourceFilter || ''
  const name = props.buildingName || canvasTexts.storageAccessName

  const header = el('div', { cls: 'node-header' }, [
    el('span', { cls: 'node-icon', text: canvasTexts.storageIcon }),
    el('span', { cls: 'node-title', text: `${name}${canvasTexts.levelPrefix}${level}` }),
  ])
  const modeText = `${mode === 'store' ? canvasTexts.modeStore : canvasTexts.modeRetrieve}${canvasTexts.modeSeparator}${filterLabel(filter)}`
  const modeClass = mode === 'store' ? 'mode-store' : mode === 'retrieve' ? 'mode-retrieve' : 'mode-other'
  const chipClass = CHIP_STATES.has(status) ? status : 'idle'
  const body = el('div', { cls: 'node-body' }, [
    el('div', { cls: `mode-line ${modeClass}`, text: modeText }),
    el('span', {
      cls: `status-chip status-${chipClass}`,
      text: status === 'working' ? canvasTexts.chipWorking : canvasTexts.chipIdle,
    }),
  ])
  const children = [header, body]
  if (filter) {
    const fullList = (mode === 'store' ? props.inputBufferFull : props.outputBufferFull) ?? []
    children.push(
      el('div', { cls: 'filter-strip' }, [
        resourceIconImage(filter, 24),
        el('span', { cls: 'filter-badge', text: fullList.includes(filter) ? '1' : '0' }),
      ]),
    )
  }
  return el('div', { cls: 'storage-access-node' }, children)
}
