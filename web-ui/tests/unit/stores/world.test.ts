import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'

const sent: Array<[number, unknown]> = []
vi.mock('@/api/websocket', () => ({
  sendGameMessage: (id: number, payload: unknown) => sent.push([id, payload]),
}))

const { useWorldStore } = await import('@/stores/world')
const { useGameStore } = await import('@/stores/game')
const { useInventoryStore } = await import('@/stores/inventory')

beforeEach(() => {
  sent.length = 0
  setActivePinia(createPinia())
})

type Node = { id: string; children: Node[] }
const shape = (nodes: Node[]): unknown => nodes.map((n) => (n.children.length ? { [n.id]: shape(n.children) } : n.id))

describe('world store', () => {
  it('builds the tree in creation order, with a world whose parent is missing as a root', () => {
    const world = useWorldStore()
    world.initWorlds(
      [
        { id: 'b', name: 'B', createdAt: 30, parentWorldId: 'root' },
        { id: 'orphan', name: 'O', createdAt: 20, parentWorldId: 'gone' },
        { id: 'root', name: '主世界', createdAt: 10 },
        { id: 'a', name: 'A', createdAt: 25, parentWorldId: 'root' },
        { id: 'a1', name: 'A1', createdAt: 40, parentWorldId: 'a' },
      ],
      'a',
      'root',
    )
    expect(shape(world.worldTree)).toEqual([{ root: [{ a: ['a1'] }, 'b'] }, 'orphan'])
    expect(world.currentWorld?.name).toBe('A')
    world.removeWorld('a')
    expect(world.currentWorld).toBeNull()
    expect(world.getWorld('b')?.name).toBe('B')
    expect(world.getWorld('a')).toBeUndefined()
  })

  it('switchWorld sends the request only for a known world', () => {
    vi.spyOn(console, 'log').mockImplementation(() => {})
    const world = useWorldStore()
    world.initWorlds([{ id: 'w1', name: 'W', createdAt: 1 }], 'w1', 'w1')
    expect(world.switchWorld('nope')).toBe(false)
    expect(world.switchWorld('constructor')).toBe(false)
    expect(sent).toEqual([])
    expect(world.switchWorld('w1')).toBe(true)
    expect(sent).toEqual([[5003, { worldId: 'w1' }]])
  })

  it('handleWorldSwitch moves to the world, clears the selection and inventory, and asks for a full sync', () => {
    const world = useWorldStore()
    const game = useGameStore()
    const inventory = useInventoryStore()
    world.initWorlds([{ id: 'w1', name: 'W', createdAt: 1 }, { id: 'w2', name: 'V', createdAt: 2 }], 'w1', 'w1')
    world.toggleWorldDropdown()
    game.setSelectedConveyor({ id: 'c', sourceBuildingId: 'x', targetBuildingId: 'y', sourcePortIndex: 0, targetPortIndex: 0, resourceId: 'ore' })
    inventory.updateResource('ore', 9)
    world.handleWorldSwitch('w2')
    expect([world.currentWorldId, world.isWorldDropdownOpen, game.selectedConveyor, game.selectedBuilding]).toEqual([
      'w2',
      false,
      null,
      null,
    ])
    expect(inventory.resources).toEqual({})
    expect(sent).toEqual([[4001, {}]])
    world.toggleWorldDropdown()
    world.closeWorldDropdown()
    expect(world.isWorldDropdownOpen).toBe(false)
  })
})
