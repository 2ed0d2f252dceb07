import type LogicFlow from '@logicflow/core'
import { NODE_TYPES } from '../nodeType'
import { ConveyorEdgeModel, ConveyorEdgeView } from './ConveyorEdge'
import { ProducerNodeModel, ProducerNodeView } from './ProducerNode'
import { StorageAccessNodeModel, StorageAccessNodeView } from './StorageAccessNode'
import { WorldGateNodeModel, WorldGateNodeView } from './WorldGateNode'

export const CONVEYOR_EDGE = 'conveyor-edge'

/** Registers the eleven node types and the conveyor edge on one canvas. */
export function registerCanvasShapes(lf: LogicFlow): void {
  for (const type of NODE_TYPES) {
    if (type === 'storage_access') lf.register({ type, view: StorageAccessNodeView, model: StorageAccessNodeModel })
    else if (type === 'world_gate') lf.register({ type, view: WorldGateNodeView, model: WorldGateNodeModel })
    else lf.register({ type, view: ProducerNodeView, model: ProducerNodeModel })
  }
  lf.register({ type: CONVEYOR_EDGE, view: ConveyorEdgeView, model: ConveyorEdgeModel })
}
