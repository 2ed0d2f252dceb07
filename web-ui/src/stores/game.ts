import { defineStore } from 'pinia'
import { computed, ref, shallowRef } from 'vue'
import type {
  ActiveResearch,
  BuildingDef,
  BuildingEntry,
  ConveyorEntry,
  GameConfigSnapshot,
  ResourceDef,
} from '@/api/protocol'
import { currentConnectionStatus, onConnectionStatus, type ConnectionStatus } from '@/api/connection'

export const useGameStore = defineStore('game', () => {
  const connectionStatus = ref<ConnectionStatus>(currentConnectionStatus())
  const serverTick = ref(0)
  const latency = ref(0)
  // Replaced as a whole by each full sync; shallow so the derived maps are
  // rebuilt only on replacement.
  const gameConfig = shallowRef<GameConfigSnapshot | null>(null)
  const unlockedTechs = ref(new Set<string>())
  const activeResearch = ref<ActiveResearch | null>(null)
  const storageCapacity = ref(0)
  const selectedBuilding = ref<BuildingEntry | null>(null)
  const selectedConveyor = ref<ConveyorEntry | null>(null)

  const resourceMap = computed(() => {
    const map = new Map<string, ResourceDef>()
    for (const r of gameConfig.value?.resources ?? []) map.set(r.id, r)
    return map
  })

  const buildingDefMap = computed(() => {
    const map = new Map<string, BuildingDef>()
    for (const b of gameConfig.value?.buildings ?? []) map.set(b.id, b)
    return map
  })

  const buildingUnlockMap = computed(() => {
    const map = new Map<string, string>()
    for (const tech of gameConfig.value?.techs ?? []) {
      for (const buildingId of tech.unlocks?.buildings ?? []) map.set(buildingId, tech.id)
    }
    return map
  })

  const allResources = computed(() =>
    (gameConfig.value?.resources ?? []).map((r) => ({ id: r.id, name: r.name })),
  )

  function setConnectionStatus(status: ConnectionStatus) {
    connectionStatus.value = status
  }
  function updateTick(tick: number) {
    serverTick.value = tick
  }
  function updateLatency(ms: number) {
    latency.value = ms
  }
  function setGameConfig(config: GameConfigSnapshot | null) {
    gameConfig.value = config
  }
  function setUnlockedTechs(ids: readonly string[]) {
    unlockedTechs.value = new Set(ids)
  }
  function unlockTech(id: string) {
    unlockedTechs.value.add(id)
  }
  function isTechUnlocked(id: string): boolean {
    return unlockedTechs.value.has(id)
  }
  function setActiveResearch(research: ActiveResearch | null) {
    activeResearch.value = research
  }
  function clearActiveResearch() {
    activeResearch.value = null
  }
  function setStorageCapacity(capacity: number) {
    storageCapacity.value = capacity
  }
  function setSelectedBuilding(building: BuildingEntry | null) {
    selectedBuilding.value = building
  }
  function setSelectedConveyor(conveyor: ConveyorEntry | null) {
    selectedConveyor.value = conveyor
  }

  return {
    connectionStatus,
    serverTick,
    latency,
    gameConfig,
    unlockedTechs,
    activeResearch,
    storageCapacity,
    selectedBuilding,
    selectedConveyor,
    resourceMap,
    buildingDefMap,
    buildingUnlockMap,
    allResources,
    setConnectionStatus,
    updateTick,
    updateLatency,
    setGameConfig,
    setUnlockedTechs,
    unlockTech,
    isTechUnlocked,
    setActiveResearch,
    clearActiveResearch,
    setStorageCapacity,
    setSelectedBuilding,
    setSelectedConveyor,
  }
})

// The connection state comes from the protocol client; it lands in the store
// of the page's active store set at the moment it changes.
onConnectionStatus((status) => useGameStore().setConnectionStatus(status))
