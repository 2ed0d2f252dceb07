// Payloads of the game protocol, typed once for every screen. Members the
// server writes only sometimes are optional; lists it may write as null say so.
import { MsgId } from './msgId'

export { MsgId, type MsgIdName, type MsgIdValue } from './msgId'

/** The envelope of every message, as the page sends it (keys in this order). */
export interface Packet<P = unknown> {
  msgId: number
  seq: number
  timestamp: number
  payload: P
}

/** The outcome part of every change or look-up reply. */
export interface Reply {
  code: number
  message: string
}

export interface Position {
  x: number
  y: number
}

export interface ResourceAmount {
  resourceId: string
  amount: number
}

export type AmountMap = Record<string, number>

export interface PortConfig {
  portId: string
  resourceId: string
  mirrorPortId: string
}

// ---- log-in, saves, scenarios, mods, settings ----

export interface LoginRequest {
  username: string
  password?: string
  saveId?: string
  scenarioId?: string
}
export interface LoginResponse extends Reply {
  playerId?: string
  username?: string
  token?: string
}

export interface HeartbeatRequest {
  clientTime: number
}
export interface HeartbeatResponse {
  clientTime: number
  serverTime: number
  serverTick: number
}
export interface ReconnectRequest {
  playerId: string
  token: string
}
export type ReconnectResponse = Reply

export interface SaveSlot {
  id: string
  name: string
  createdAt: number
  updatedAt: number
  playTime: number
  version: number
}
export interface ListSavesResponse {
  code: number
  message?: string
  saves?: SaveSlot[]
}
export interface SaveGameRequest {
  saveId: string
  name: string
}
export interface SaveGameResponse extends Reply {
  saveId?: string
}
export interface SaveIdRequest {
  saveId: string
}
export type LoadGameRequest = SaveIdRequest
export interface LoadGameResponse extends Reply {
  playerId?: string
  username?: string
}
export type DeleteSaveRequest = SaveIdRequest
export type DeleteSaveResponse = Reply

export interface ScenarioInfo {
  id: string
  name: string
  description: string
  author: string
  version: string
  source: 'data' | 'mods' | string
  previewPath: string
  required: boolean
  enabled: boolean
}
export interface ListScenariosResponse {
  scenarios: ScenarioInfo[] | null
}
export interface ListModsResponse {
  mods: ScenarioInfo[] | null
}
export interface SetModEnabledRequest {
  id: string
  enabled: boolean
}
export interface SetModEnabledResponse extends Reply {
  id?: string
  enabled?: boolean
}

export interface GameSettings {
  fullscreen: boolean
  masterVolume: number
  musicVolume: number
  sfxVolume: number
  showMinimap: boolean
  autosaveInterval: number
}
export type GetSettingsResponse = GameSettings
export type UpdateSettingsRequest = GameSettings
export type UpdateSettingsResponse = Reply & Partial<GameSettings>

// ---- buildings ----

export interface CreateBuildingRequest {
  type: string
  buildingId: string
  position: Position
}
export interface CreateBuildingResponse extends Reply {
  buildingId?: string
}
export interface DeleteBuildingRequest {
  buildingId: string
}
export interface DeleteBuildingResponse extends Reply {
  deletedWorldIds?: string[]
}
export interface UpdateBuildingConfigRequest {
  buildingId: string
  recipeId?: string
  techId?: string
  resourceId?: string
  storageMode?: string
  resourceFilter?: string
  position?: Position
  worldName?: string
}
export type UpdateBuildingConfigResponse = Reply
export interface SetActiveResearchRequest {
  techId: string
}
export interface SetActiveResearchResponse extends Reply {
  techId?: string
  progress?: number
  totalCycles?: number
}
export interface BuildingDetailRequest {
  buildingId: string
}
export interface BuildingDetailResponse extends Reply {
  id?: string
  type?: string
  buildingDefId?: string
  status?: string
  craftProgress?: number
  craftStartTime?: number
  researchProgress?: number
  inputBuffer?: AmountMap
  outputBuffer?: AmountMap
  inputPorts?: PortConfig[] | null
  outputPorts?: PortConfig[] | null
  linkedWorldId?: string
  storageMode?: string
  resourceFilter?: string
  linkedWorldName?: string
  maintenanceProgress?: number
  maintenanceStartTime?: number
  maintenancePaused?: boolean
  maintenanceBuffer?: AmountMap
  maintenanceInterval?: number
  inputCapacity?: AmountMap
  outputCapacity?: AmountMap
}

// ---- conveyors ----

export interface CreateConveyorRequest {
  sourceBuildingId: string
  targetBuildingId: string
  sourcePortIndex: number
  targetPortIndex: number
  resourceId?: string
}
export interface CreateConveyorResponse extends Reply {
  connectionId?: string
  conveyorId?: string
}
export interface DeleteConveyorRequest {
  conveyorId: string
  connectionId?: string
}
export type DeleteConveyorResponse = Reply
export interface UpdateConveyorConfigRequest {
  conveyorId: string
  connectionId?: string
  resourceId: string
  // Sent by the conveyor panel; the server ignores them.
  speed?: number
  priority?: number
  allowedResources?: string[]
}
export type UpdateConveyorConfigResponse = Reply

// ---- full sync and pushes ----

export interface BuildingEntry {
  id: string
  type: string
  buildingDefId: string
  position: Position
  level: number
  status: string
  resourceType: string
  boundRecipe: string
  craftProgress: number
  craftStartTime: number
  researchProgress: number
  storageMode: string
  resourceFilter: string
  techId: string
  inputBuffer: AmountMap | null
  outputBuffer: AmountMap | null
  inputPorts: PortConfig[] | null
  outputPorts: PortConfig[] | null
  linkedWorldId: string
  mirrorBuildingId: string
  linkedWorldName?: string
  isEntry?: boolean
  inputCapacity?: AmountMap
  outputCapacity?: AmountMap
}

export interface ConveyorEntry {
  id: string
  sourceBuildingId: string
  targetBuildingId: string
  sourcePortIndex: number
  targetPortIndex: number
  resourceId: string
}

export interface WorldEntry {
  id: string
  name: string
  createdAt: number
  parentWorldId?: string
}

export interface ActiveResearch {
  techId: string
  progress: number
  totalCycles: number
}

export interface ResourceDef {
  id: string
  name: string
  category: string
  icon: string
  maxStack: number
}

export interface RecipeDef {
  id: string
  name: string
  category: string
  inputs: ResourceAmount[]
  outputs: ResourceAmount[]
  craftTime: number
  requiredBuilding: string[] | null
  proliferator: number
  unlockTech?: string
}

export interface CollectorConfig {
  availableResources: string[] | null
  baseRate: number
}
export interface ManufacturerConfig {
  recipeCategory: string
  speedMultiplier: number
  inputSlots: number
  outputSlots: number
}
export interface ProducerConfig {
  inputs: ResourceAmount[]
  outputs: ResourceAmount[]
  productionTime: number
  maintenance?: { resources: ResourceAmount[]; interval: number }
}
export interface WorldGateConfig {
  maxPorts: number
  bufferSize: number
}
export interface TrashConfig {
  bufferSize: number
}
export interface ConveyorConfig {
  throughput: number
}

export interface BuildingDef {
  id: string
  name: string
  type: string
  groupName: string
  category: string
  categoryPriority: number
  buildingPriority: number
  baseCost?: ResourceAmount[]
  bgcolor?: string
  bordercolor?: string
  icon?: string
  collectorConfig?: CollectorConfig
  manufacturerConfig?: ManufacturerConfig
  producerConfig?: ProducerConfig
  worldGateConfig?: WorldGateConfig
  trashConfig?: TrashConfig
  conveyorConfig?: ConveyorConfig
}

export interface TechDef {
  id: string
  name: string
  groupName: string
  description: string
  tier: number
  researchCost: ResourceAmount[]
  prerequisites: string[] | null
  unlocks?: { recipes: string[] | null; buildings: string[] | null }
}

export interface GameConfigSnapshot {
  resources: ResourceDef[]
  recipes: RecipeDef[]
  buildings: BuildingDef[]
  techs: TechDef[]
}

export interface FullSyncResponse {
  buildings: BuildingEntry[] | null
  connections: ConveyorEntry[] | null
  inventory: ResourceAmount[] | null
  unlockedTechs: string[] | null
  serverTick: number
  gameConfig: GameConfigSnapshot
  worlds: WorldEntry[] | null
  currentWorldId: string
  rootWorldId: string
  storageCapacity: number
  activeResearch?: ActiveResearch
}

export interface BuildingStateEntry {
  id: string
  status: string
  inputBufferFull: string[]
  outputBufferFull: string[]
}
export interface BuildingStateUpdate {
  buildings: BuildingStateEntry[]
  serverTick: number
  worldId: string
  activeResearch?: ActiveResearch
}
export interface InventoryUpdate {
  changes: ResourceAmount[]
  serverTick: number
  worldId: string
}
export interface TechUnlockNotify {
  techId: string
  newlyUnlockedRecipes: string[] | null
  newlyUnlockedBuildings: string[] | null
}

// ---- worlds and world gates ----

export interface CreateWorldGateRequest {
  worldName: string
  position: Position
}
export interface CreateWorldGateResponse extends Reply {
  worldId?: string
  worldName?: string
  parentGateId?: string
  childGateId?: string
}
export interface WorldIdRequest {
  worldId: string
}
export type SwitchWorldRequest = WorldIdRequest
export interface SwitchWorldResponse extends Reply {
  worldId?: string
  worldName?: string
}
export type DeleteWorldRequest = WorldIdRequest
export type DeleteWorldResponse = Reply
export interface GetWorldsResponse extends Reply {
  worlds?: WorldEntry[] | null
  currentWorldId?: string
  rootWorldId?: string
}
export interface AddWorldGatePortRequest {
  buildingId: string
  portType: 'input' | 'output' | string
  resourceId: string
}
export interface AddWorldGatePortResponse extends Reply {
  portId?: string
  mirrorPortId?: string
}
export interface RemoveWorldGatePortRequest {
  buildingId: string
  portId: string
}
export type RemoveWorldGatePortResponse = Reply

/** What each id carries, for typed subscriptions and sends. */
export interface PayloadOf {
  [MsgId.LOGIN_REQUEST]: LoginRequest
  [MsgId.LOGIN_RESPONSE]: LoginResponse
  [MsgId.HEARTBEAT]: HeartbeatRequest
  [MsgId.HEARTBEAT_RESPONSE]: HeartbeatResponse
  [MsgId.RECONNECT_REQUEST]: ReconnectRequest
  [MsgId.RECONNECT_RESPONSE]: ReconnectResponse
  [MsgId.CREATE_BUILDING_REQUEST]: CreateBuildingRequest
  [MsgId.CREATE_BUILDING_RESPONSE]: CreateBuildingResponse
  [MsgId.DELETE_BUILDING_REQUEST]: DeleteBuildingRequest
  [MsgId.DELETE_BUILDING_RESPONSE]: DeleteBuildingResponse
  [MsgId.UPDATE_BUILDING_CONFIG_REQUEST]: UpdateBuildingConfigRequest
  [MsgId.UPDATE_BUILDING_CONFIG_RESPONSE]: UpdateBuildingConfigResponse
  [MsgId.SET_ACTIVE_RESEARCH_REQUEST]: SetActiveResearchRequest
  [MsgId.SET_ACTIVE_RESEARCH_RESPONSE]: SetActiveResearchResponse
  [MsgId.GET_BUILDING_DETAIL_REQUEST]: BuildingDetailRequest
  [MsgId.GET_BUILDING_DETAIL_RESPONSE]: BuildingDetailResponse
  [MsgId.CREATE_CONVEYOR_REQUEST]: CreateConveyorRequest
  [MsgId.CREATE_CONVEYOR_RESPONSE]: CreateConveyorResponse
  [MsgId.DELETE_CONVEYOR_REQUEST]: DeleteConveyorRequest
  [MsgId.DELETE_CONVEYOR_RESPONSE]: DeleteConveyorResponse
  [MsgId.UPDATE_CONVEYOR_CONFIG_REQUEST]: UpdateConveyorConfigRequest
  [MsgId.UPDATE_CONVEYOR_CONFIG_RESPONSE]: UpdateConveyorConfigResponse
  [MsgId.REQUEST_FULL_SYNC]: Record<string, never>
  [MsgId.FULL_SYNC_RESPONSE]: FullSyncResponse
  [MsgId.BUILDING_STATE_UPDATE]: BuildingStateUpdate
  [MsgId.INVENTORY_UPDATE]: InventoryUpdate
  [MsgId.TECH_UNLOCK_NOTIFY]: TechUnlockNotify
  [MsgId.CREATE_WORLD_GATE_REQUEST]: CreateWorldGateRequest
  [MsgId.CREATE_WORLD_GATE_RESPONSE]: CreateWorldGateResponse
  [MsgId.SWITCH_WORLD_REQUEST]: SwitchWorldRequest
  [MsgId.SWITCH_WORLD_RESPONSE]: SwitchWorldResponse
  [MsgId.DELETE_WORLD_REQUEST]: DeleteWorldRequest
  [MsgId.DELETE_WORLD_RESPONSE]: DeleteWorldResponse
  [MsgId.GET_WORLDS_REQUEST]: Record<string, never>
  [MsgId.GET_WORLDS_RESPONSE]: GetWorldsResponse
  [MsgId.ADD_WORLD_GATE_PORT_REQUEST]: AddWorldGatePortRequest
  [MsgId.ADD_WORLD_GATE_PORT_RESPONSE]: AddWorldGatePortResponse
  [MsgId.REMOVE_WORLD_GATE_PORT_REQUEST]: RemoveWorldGatePortRequest
  [MsgId.REMOVE_WORLD_GATE_PORT_RESPONSE]: RemoveWorldGatePortResponse
  [MsgId.LIST_SAVES_REQUEST]: Record<string, never>
  [MsgId.LIST_SAVES_RESPONSE]: ListSavesResponse
  [MsgId.SAVE_GAME_REQUEST]: SaveGameRequest
  [MsgId.SAVE_GAME_RESPONSE]: SaveGameResponse
  [MsgId.LOAD_GAME_REQUEST]: LoadGameRequest
  [MsgId.LOAD_GAME_RESPONSE]: LoadGameResponse
  [MsgId.DELETE_SAVE_REQUEST]: DeleteSaveRequest
  [MsgId.DELETE_SAVE_RESPONSE]: DeleteSaveResponse
  [MsgId.LIST_SCENARIOS_REQUEST]: Record<string, never>
  [MsgId.LIST_SCENARIOS_RESPONSE]: ListScenariosResponse
  [MsgId.LIST_MODS_REQUEST]: Record<string, never>
  [MsgId.LIST_MODS_RESPONSE]: ListModsResponse
  [MsgId.SET_MOD_ENABLED_REQUEST]: SetModEnabledRequest
  [MsgId.SET_MOD_ENABLED_RESPONSE]: SetModEnabledResponse
  [MsgId.GET_SETTINGS_REQUEST]: Record<string, never>
  [MsgId.GET_SETTINGS_RESPONSE]: GetSettingsResponse
  [MsgId.UPDATE_SETTINGS_REQUEST]: UpdateSettingsRequest
  [MsgId.UPDATE_SETTINGS_RESPONSE]: UpdateSettingsResponse
}

/** The payload of a known id; other ids carry an object of unknown shape. */
export type Payload<K extends number> = K extends keyof PayloadOf ? PayloadOf[K] : Record<string, unknown>
