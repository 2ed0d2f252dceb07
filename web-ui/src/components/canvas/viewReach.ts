// Whether what a conveyor draws can reach into an area of the canvas, from
// what is known before the platform draws it: one end's node and anchor, and
// the other end's node or only its position.
import { getExpandedBBox, getExpandedBBoxPoint, getNodeBBox, type BaseNodeModel } from '@logicflow/core'
import { ROW_NODE, STORAGE_NODE } from './geometry'
import type { Area, Point } from './spatialIndex'

// How far a conveyor's curve runs out from its nodes: the platform's bend,
// each control point this far beyond the node's box.
const CURVE_BEND = 100
// What is drawn beyond a box or a curve: anchors (5 units past the box), the
// line's width and its arrow.
export const DRAWN_PAD = 20
// Half the widest node, and half the tallest one's height, in canvas units.
export const NODE_HALF_WIDTH = Math.max(ROW_NODE.width, STORAGE_NODE.width) / 2
export const NODE_HALF_HEIGHT = 160

export function grown(a: Area, dx: number, dy = dx): Area {
  return { minX: a.minX - dx, minY: a.minY - dy, maxX: a.maxX + dx, maxY: a.maxY + dy }
}

function meets(a: Area, b: Area): boolean {
  return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY
}

/** One end of a conveyor: a node made, with the anchor named (none: the platform takes one on its box), or only the position of a building. */
export type ConveyorEnd = { node: BaseNodeModel; anchor: Point | undefined } | { at: Point }

/**
 * Whether a conveyor may reach into the area. The curve stays within the
 * box of its four points: at a node made, its anchor and the control point
 * beyond the node's box; at a building's position alone, what lies within the
 * largest node's box around it, widened by the bend.
 */
export function conveyorMayReach(a: ConveyorEnd, b: ConveyorEnd, area: Area): boolean {
  const ea = endArea(a)
  const eb = endArea(b)
  const hull = { minX: Math.min(ea.minX, eb.minX), minY: Math.min(ea.minY, eb.minY), maxX: Math.max(ea.maxX, eb.maxX), maxY: Math.max(ea.maxY, eb.maxY) }
  return meets(grown(hull, DRAWN_PAD), area)
}

function endArea(end: ConveyorEnd): Area {
  if ('at' in end) {
    const { x, y } = end.at
    return grown({ minX: x, minY: y, maxX: x, maxY: y }, NODE_HALF_WIDTH + CURVE_BEND, NODE_HALF_HEIGHT + CURVE_BEND)
  }
  const bbox = getNodeBBox(end.node)
  if (!end.anchor) return grown({ minX: bbox.minX, minY: bbox.minY, maxX: bbox.maxX, maxY: bbox.maxY }, CURVE_BEND)
  const control = getExpandedBBoxPoint(getExpandedBBox(bbox, CURVE_BEND), bbox, end.anchor)
  return {
    minX: Math.min(end.anchor.x, control.x),
    minY: Math.min(end.anchor.y, control.y),
    maxX: Math.max(end.anchor.x, control.x),
    maxY: Math.max(end.anchor.y, control.y),
  }
}
