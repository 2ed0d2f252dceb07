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
    const inside = (p: Point) => p.x >= area.minX && p.x <= area.maxX && p.y >= area.minY && p.y <= area.maxY
    // An area wider than the world's occupied cells is cheaper to answer cell by cell of the world.
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > this.cells.size) {
      for (const cell of this.cells.values()) for (const [id, p] of cell) if (inside(p)) found(id)
      return
    }
    for (let cx = x0; cx <= x1; cx++) {
      for (let cy = y0; cy <= y1; cy++) {
        const cell = this.cells.get(keyOf(cx, cy))
        if (cell) for (const [id, p] of cell) if (inside(p)) found(id)
      }
    }
  }
}
