// Building ids by where they stand, so the canvas finds what lies in an area
// without walking the whole world.

export interface Point {
  x: number
  y: number
}

export interface Area {
  minX: number
  minY: number
  maxX: number
  maxY: number
}

const CELL = 1024
// A cell's key is one number: its column and row, each offset to be positive
// (a world spans far less than 2^20 cells a side). Building a text key for
// every building made the first full sync of a large world pay for as many
// strings.
const SPAN = 2 ** 21
const OFFSET = 2 ** 20

function cellOf(v: number): number {
  return Math.floor(v / CELL)
}

function keyOf(cx: number, cy: number): number {
  return (cx + OFFSET) * SPAN + (cy + OFFSET)
}

function areaCells(a: Area): number {
  return (cellOf(a.maxX) - cellOf(a.minX) + 1) * (cellOf(a.maxY) - cellOf(a.minY) + 1)
}

/** Whether a point lies in an area, its edges included. */
export function inArea(p: Point, a: Area): boolean {
  return p.x >= a.minX && p.x <= a.maxX && p.y >= a.minY && p.y <= a.maxY
}

export class SpatialIndex {
  private cells = new Map<number, Map<string, Point>>()
  private where = new Map<string, number>()

  get size(): number {
    return this.where.size
  }

  /** Places an id at a point, moving it when it is already there. */
  set(id: string, p: Point): void {
    const key = keyOf(cellOf(p.x), cellOf(p.y))
    const old = this.where.get(id)
    if (old !== undefined && old !== key) this.cells.get(old)?.delete(id)
    let cell = this.cells.get(key)
    if (!cell) {
      cell = new Map()
      this.cells.set(key, cell)
    }
    cell.set(id, p)
    this.where.set(id, key)
  }

  delete(id: string): void {
    const key = this.where.get(id)
    if (key === undefined) return
    const cell = this.cells.get(key)
    cell?.delete(id)
    if (cell?.size === 0) this.cells.delete(key)
    this.where.delete(id)
  }

  clear(): void {
    this.cells.clear()
    this.where.clear()
  }

  /** Calls back for every id whose point lies in the area (edges included). */
  query(area: Area, found: (id: string) => void): void {
    const x0 = cellOf(area.minX)
    const x1 = cellOf(area.maxX)
    const y0 = cellOf(area.minY)
    const y1 = cellOf(area.maxY)
    // An area wider than the world's occupied cells is cheaper to answer cell by cell of the world.
    if (areaCells(area) > this.cells.size) {
      for (const cell of this.cells.values()) for (const [id, p] of cell) if (inArea(p, area)) found(id)
      return
    }
    for (let cx = x0; cx <= x1; cx++) {
      for (let cy = y0; cy <= y1; cy++) {
        const cell = this.cells.get(keyOf(cx, cy))
        if (cell) for (const [id, p] of cell) if (inArea(p, area)) found(id)
      }
    }
  }
}

/**
 * What `query` gives, in its order, on an index made by setting these
 * points one after the other, without making one: for a single look-up over
 * points not indexed yet, one read of them and no map per point.
 */
export function queryPoints(points: (visit: (id: string, p: Point) => void) => void, area: Area, found: (id: string) => void): void {
  // each occupied cell by the order it was first set, as the index's map of cells holds them
  const cells = new Map<number, number>()
  const hits: Array<{ id: string; cell: number; cx: number; cy: number }> = []
  points((id, p) => {
    const cx = cellOf(p.x)
    const cy = cellOf(p.y)
    const key = keyOf(cx, cy)
    let cell = cells.get(key)
    if (cell === undefined) cells.set(key, (cell = cells.size))
    if (inArea(p, area)) hits.push({ id, cell, cx, cy })
  })
  // stable: within a cell, the order they were set
  if (areaCells(area) > cells.size) hits.sort((a, b) => a.cell - b.cell)
  else hits.sort((a, b) => a.cx - b.cx || a.cy - b.cy)
  for (const h of hits) found(h.id)
}
