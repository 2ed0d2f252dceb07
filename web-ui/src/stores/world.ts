import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { MsgId, type WorldEntry } from '@/api/protocol'
import { sendGameMessage } from '@/api/websocket'
import { useGameStore } from './game'
import { useInventoryStore } from './inventory'

export interface WorldTreeNode extends WorldEntry {
  children: WorldTreeNode[]
}

export const useWorldStore = defineStore('world', () => {
  const worlds = ref<Record<string, WorldEntry>>({})
  const currentWorldId = ref('')
  const rootWorldId = ref('')
  const isWorldDropdownOpen = ref(false)

  const currentWorld = computed(() => worlds.value[currentWorldId.value] ?? null)

  const worldTree = computed<WorldTreeNode[]>(() => {
    const sorted = Object.values(worlds.value).sort((a, b) => a.createdAt - b.createdAt)
    const nodes = new Map<string, WorldTreeNode>()
    for (const w of sorted) nodes.set(w.id, { ...w, children: [] })
    const roots: WorldTreeNode[] = []
    for (const w of sorted) {
      const node = nodes.get(w.id)!
      const parent = w.parentWorldId ? nodes.get(w.parentWorldId) : undefined
      // A world listed as its own parent would vanish from the tree.
      if (parent && parent !== node) parent.children.push(node)
      else roots.push(node)
    }
    return roots
  })

  function initWorlds(list: readonly WorldEntry[], currentId: string, rootId: string) {
    const map: Record<string, WorldEntry> = {}
    for (const w of list) map[w.id] = w
    worlds.value = map
    currentWorldId.value = currentId
    rootWorldId.value = rootId
  }

  function removeWorld(id: string) {
    delete worlds.value[id]
  }

  function getWorld(id: string): WorldEntry | undefined {
    return worlds.value[id]
  }

  function switchWorld(id: string): boolean {
    if (!Object.hasOwn(worlds.value, id)) {
      console.log('World not found:', id)
      return false
    }
    sendGameMessage(MsgId.SWITCH_WORLD_REQUEST, { worldId: id })
    return true
  }

  function handleWorldSwitch(id: string) {
    currentWorldId.value = id
    isWorldDropdownOpen.value = false
    const game = useGameStore()
    game.setSelectedBuilding(null)
    game.setSelectedConveyor(null)
    useInventoryStore().reset()
    sendGameMessage(MsgId.REQUEST_FULL_SYNC, {})
  }

  function toggleWorldDropdown() {
    isWorldDropdownOpen.value = !isWorldDropdownOpen.value
  }

  function closeWorldDropdown() {
    isWorldDropdownOpen.value = false
  }

  return {
    worlds,
    currentWorldId,
    rootWorldId,
    isWorldDropdownOpen,
    currentWorld,
    worldTree,
    initWorlds,
    removeWorld,
    getWorld,
    switchWorld,
    handleWorldSwitch,
    toggleWorldDropdown,
    closeWorldDropdown,
  }
})
