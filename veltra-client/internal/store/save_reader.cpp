#include "internal/store/save_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/json/stream_decode.h"
#include "internal/domain/entity/building.h"
#include "internal/domain/entity/connection.h"
#include "internal/domain/entity/port_config.h"
#include "internal/savegame/gzip.h"
#include "internal/savegame/savegame_data.h"
#include "internal/store/huge_pages.h"
#include "internal/store/inflate_ahead.h"
#include "internal/store/object_slab.h"
#include "internal/store/parallel.h"
#include "internal/store/repair_player.h"
#include "internal/store/save_mapping.h"

namespace veltra::store {
namespace {

namespace js = json::stream;
using js::ContainerOps;
using js::Frame;
using js::Scalar;
using js::ValueOps;

// What the reader keeps beside the model objects it fills, until the parse
// has ended and the worlds can be indexed and repaired.
template <class T>
struct Keyed {
  std::vector<std::shared_ptr<T>, LoadListAllocator<std::shared_ptr<T>>> items;  // in file order, which is key order
  std::string lastKey;
  ObjectSlab* slab = nullptr;  // where the items are made; none: the heap
};

struct WorldLoad {
  std::string key;
  std::shared_ptr<entity::World> world;
  std::string parent;  // the record's text: empty for none
  Keyed<entity::Building> buildings;
  Keyed<entity::Connection> connections;
  bool uniqueConnectionIds = true;
};

struct PlayerLoad {
  std::shared_ptr<entity::Player> player = std::make_shared<entity::Player>();
  // The worlds' buildings and conveyors, in a big game.
  ObjectSlab slab;
  bool inSlab = false;
  // The small parts go through the record's own types and the mapping's
  // rules, so they come out exactly as restorePlayer makes them.
  savegame::FlagMap techs, recipes, buildingDefs, upgrades;
  std::optional<savegame::ResearchProgressData> research;
  std::vector<std::unique_ptr<WorldLoad>> worlds;
};

struct SaveLoad {
  std::int64_t version = 0;
  std::string scenarioId;
  PlayerLoad player;
};

template <class T>
T& As(void* p) {
  return *static_cast<T*>(p);
}

// One member of an object the reader fills: where its value goes and how
// that value takes the parser's events. The names are the save record's.
struct Member {
  std::string_view name;
  void* (*address)(void* target);
  const ValueOps* ops;
};

template <std::size_t N>
constexpr std::array<std::string_view, N> NamesOf(const std::array<Member, N>& members) {
  std::array<std::string_view, N> names{};
  for (std::size_t i = 0; i < N; ++i) names[i] = members[i].name;
  return names;
}

// Matches members to fields as the record decoder does: the same names,
// the same order tried first, a field met twice refused.
template <const auto& kMembers>
bool MemberKey(Frame& f, std::string_view key) {
  static constexpr auto names = NamesOf(kMembers);
  return js::FieldKey(f, names, kMembers, key);
}

// An object or a map takes null (it stays as it is) and no other scalar.
bool OnlyNull(void*, const Scalar& s) { return s.kind == Scalar::Kind::kNull; }

template <const ContainerOps& kKeys>
bool OpenObject(std::vector<Frame>& frames, void* target, bool object) {
  if (!object) return false;
  frames.push_back(Frame{target, &kKeys});
  return true;
}

template <const auto& kMembers>
inline constexpr ContainerOps kMemberKeys{&MemberKey<kMembers>, nullptr};
template <const auto& kMembers>
inline constexpr ValueOps kObject{&OnlyNull, &OpenObject<kMemberKeys<kMembers>>};

// The record's maps sort their keys, and ours are written sorted: keys
// that come in any other order (or twice) are left to the record path.
bool InOrder(bool first, std::string_view last, std::string_view key) { return first || last < key; }

// Amounts keep the order they come in, which is the record map's order.
bool AmountKey(Frame& f, std::string_view key) {
  auto& m = As<entity::AmountMap>(f.target);
  if (!InOrder(m.empty(), m.empty() ? std::string_view() : (m.end() - 1)->first, key)) return false;
  f.slot = &m.emplace(std::string(key), 0).first->second;
  f.slotOps = &js::kOps<std::int64_t>;
  return true;
}
constexpr ContainerOps kAmountKeys{&AmountKey, nullptr};
constexpr ValueOps kAmounts{&OnlyNull, &OpenObject<kAmountKeys>};

template <class T>
constexpr const ValueOps* OpsFor() {
  if constexpr (std::is_same_v<T, entity::AmountMap>) {
    return &kAmounts;
  } else {
    return &js::kOps<T>;
  }
}

template <class C, class T>
C ClassOf(T C::*);

template <auto kField>
void* At(void* target) {
  return &(As<decltype(ClassOf(kField))>(target).*kField);
}

template <auto kField>
using FieldType = std::remove_reference_t<decltype(std::declval<decltype(ClassOf(kField))&>().*kField)>;

// A model field holds what the record's field of the same name holds.
template <class Saved, class Model>
constexpr bool kSameShape =
    std::is_same_v<Saved, Model> ||
    (std::is_same_v<Saved, savegame::AmountMap> && std::is_same_v<Model, entity::AmountMap>) ||
    (std::is_same_v<Saved, std::vector<savegame::PortData>> && std::is_same_v<Model, std::vector<entity::PortConfig>>);
static_assert(json::FieldNames<entity::PortConfig>() == json::FieldNames<savegame::PortData>());

// The members of a model type whose fields are the record's, one for one
// and in the record's order.
template <class Record, const auto& kFields, std::size_t... I>
constexpr auto MembersOf(std::index_sequence<I...>) {
  static_assert(sizeof...(I) == std::tuple_size_v<decltype(Record::JsonFields())>);
  static_assert((kSameShape<js::MemberType<Record, I>, FieldType<std::get<I>(kFields)>> && ...));
  constexpr auto names = json::FieldNames<Record>();
  return std::array<Member, sizeof...(I)>{
      Member{names[I], &At<std::get<I>(kFields)>, OpsFor<FieldType<std::get<I>(kFields)>>()}...};
}
template <class Record, const auto& kFields>
constexpr auto MembersOf() {
  return MembersOf<Record, kFields>(std::make_index_sequence<std::tuple_size_v<std::decay_t<decltype(kFields)>>>());
}

using B = entity::Building;
constexpr auto kBuildingFields = std::tuple{
    &B::ID, &B::Type, &B::BuildingDefID, &B::Level, &B::X, &B::Y, &B::Status, &B::InputBuffer, &B::OutputBuffer,
    &B::ResourceType, &B::BoundRecipe, &B::CraftProgress, &B::CraftAccum, &B::CraftStartTime, &B::StorageMode,
    &B::ResourceFilter, &B::TechID, &B::ResearchProgress, &B::ResearchAccum, &B::ConsumedResources, &B::Capacity,
    &B::Stored, &B::IsManualActive, &B::ManualConsumedInputs, &B::LinkedWorldID, &B::MirrorBuildingID,
    &B::InputPorts, &B::OutputPorts, &B::MaintenanceProgress, &B::MaintenanceAccum, &B::MaintenanceBuffer,
    &B::MaintenanceStartTime, &B::MaintenancePaused};
constexpr auto kBuildingMembers = MembersOf<savegame::BuildingData, kBuildingFields>();

using C = entity::Connection;
constexpr auto kConnectionFields =
    std::tuple{&C::ID, &C::SourceBuildingID, &C::TargetBuildingID, &C::SourcePortIndex, &C::TargetPortIndex,
               &C::ResourceID};
constexpr auto kConnectionMembers = MembersOf<savegame::ConnectionData, kConnectionFields>();

// A building restored from a record that says nothing: what every record's
// building starts from, since every field the record leaves out is left
// empty, not a new building's default.
const entity::Building& EmptyBuilding() {
  static const std::shared_ptr<entity::Building> empty = restoreBuilding(savegame::BuildingData{});
  return *empty;
}

template <class T>
std::shared_ptr<T> NewItem(ObjectSlab* slab) {
  if constexpr (std::is_same_v<T, entity::Building>) {
    if (!slab) return std::make_shared<entity::Building>(EmptyBuilding());
    return std::allocate_shared<entity::Building>(SlabAllocator<entity::Building>(*slab), EmptyBuilding());
  } else {
    if (!slab) return std::make_shared<T>();
    return std::allocate_shared<T>(SlabAllocator<T>(*slab));
  }
}

// A workflow's buildings or connections: each new key makes the object its
// value fills.
template <class T, const auto& kMembers>
bool ItemKey(Frame& f, std::string_view key) {
  auto& list = As<Keyed<T>>(f.target);
  if (!InOrder(list.items.empty(), list.lastKey, key)) return false;
  list.lastKey.assign(key);
  list.items.push_back(NewItem<T>(list.slab));
  f.slot = list.items.back().get();
  f.slotOps = &kObject<kMembers>;
  return true;
}
constexpr ContainerOps kBuildingKeys{&ItemKey<entity::Building, kBuildingMembers>, nullptr};
constexpr ValueOps kBuildings{&OnlyNull, &OpenObject<kBuildingKeys>};
constexpr ContainerOps kConnectionKeys{&ItemKey<entity::Connection, kConnectionMembers>, nullptr};
constexpr ValueOps kConnections{&OnlyNull, &OpenObject<kConnectionKeys>};

template <class T>
constexpr std::size_t kRecordFields = std::tuple_size_v<decltype(T::JsonFields())>;

// The members below reach into the loader's own state as well, so they are
// listed by hand; their names are still the record's.
template <class Record, std::size_t N>
constexpr bool NamedAs(const std::array<Member, N>& members) {
  return N == kRecordFields<Record> && NamesOf(members) == json::FieldNames<Record>();
}

constexpr std::array kWorkflowMembers{
    Member{"buildings", [](void* t) -> void* { return &As<WorldLoad>(t).buildings; }, &kBuildings},
    Member{"connections", [](void* t) -> void* { return &As<WorldLoad>(t).connections; }, &kConnections},
};
static_assert(NamedAs<savegame::WorkflowData>(kWorkflowMembers));

constexpr std::array kWorldMembers{
    Member{"id", [](void* t) -> void* { return &As<WorldLoad>(t).world->ID; }, &js::kOps<std::string>},
    Member{"name", [](void* t) -> void* { return &As<WorldLoad>(t).world->Name; }, &js::kOps<std::string>},
    Member{"playerId", [](void* t) -> void* { return &As<WorldLoad>(t).world->PlayerID; }, &js::kOps<std::string>},
    Member{"parentWorldId", [](void* t) -> void* { return &As<WorldLoad>(t).parent; }, &js::kOps<std::string>},
    Member{"inventory", [](void* t) -> void* { return &As<WorldLoad>(t).world->Inventory; }, &kAmounts},
    Member{"createdAt", [](void* t) -> void* { return &As<WorldLoad>(t).world->CreatedAt; },
           &js::kOps<std::int64_t>},
    Member{"workflow", [](void* t) -> void* { return t; }, &kObject<kWorkflowMembers>},
};
static_assert(NamedAs<savegame::WorldData>(kWorldMembers));

// Each world is filed under its key as it comes, in key order, as
// restorePlayer files them.
bool WorldKey(Frame& f, std::string_view key) {
  auto& load = As<PlayerLoad>(f.target);
  if (!InOrder(load.worlds.empty(), load.worlds.empty() ? std::string_view() : load.worlds.back()->key, key)) {
    return false;
  }
  auto w = std::make_unique<WorldLoad>();
  w->key.assign(key);
  w->world = std::make_shared<entity::World>();
  if (load.inSlab) w->buildings.slab = w->connections.slab = &load.slab;
  load.player->Worlds.insert_or_assign(w->key, w->world);
  f.slot = w.get();
  f.slotOps = &kObject<kWorldMembers>;
  load.worlds.push_back(std::move(w));
  return true;
}
constexpr ContainerOps kWorldKeys{&WorldKey, nullptr};
constexpr ValueOps kWorlds{&OnlyNull, &OpenObject<kWorldKeys>};

constexpr std::array kPlayerMembers{
    Member{"id", [](void* t) -> void* { return &As<PlayerLoad>(t).player->ID; }, &js::kOps<std::string>},
    Member{"username", [](void* t) -> void* { return &As<PlayerLoad>(t).player->Username; },
           &js::kOps<std::string>},
    Member{"rootWorldId", [](void* t) -> void* { return &As<PlayerLoad>(t).player->RootWorldID; },
           &js::kOps<std::string>},
    Member{"currentWorldId", [](void* t) -> void* { return &As<PlayerLoad>(t).player->CurrentWorldID; },
           &js::kOps<std::string>},
    Member{"unlockedTechs", [](void* t) -> void* { return &As<PlayerLoad>(t).techs; },
           &js::kOps<savegame::FlagMap>},
    Member{"unlockedRecipes", [](void* t) -> void* { return &As<PlayerLoad>(t).recipes; },
           &js::kOps<savegame::FlagMap>},
    Member{"unlockedBuildings", [](void* t) -> void* { return &As<PlayerLoad>(t).buildingDefs; },
           &js::kOps<savegame::FlagMap>},
    Member{"appliedUpgrades", [](void* t) -> void* { return &As<PlayerLoad>(t).upgrades; },
           &js::kOps<savegame::FlagMap>},
    Member{"activeResearch", [](void* t) -> void* { return &As<PlayerLoad>(t).research; },
           &js::kOps<std::optional<savegame::ResearchProgressData>>},
    Member{"worlds", [](void* t) -> void* { return t; }, &kWorlds},
};
static_assert(NamedAs<savegame::PlayerData>(kPlayerMembers));

constexpr std::array kSaveMembers{
    Member{"version", [](void* t) -> void* { return &As<SaveLoad>(t).version; }, &js::kOps<std::int64_t>},
    Member{"scenarioId", [](void* t) -> void* { return &As<SaveLoad>(t).scenarioId; }, &js::kOps<std::string>},
    Member{"player", [](void* t) -> void* { return &As<SaveLoad>(t).player; }, &kObject<kPlayerMembers>},
};
static_assert(NamedAs<savegame::SavegameData>(kSaveMembers));

std::size_t Items(const WorldLoad& w) { return w.buildings.items.size() + w.connections.items.size(); }

// A world this big is indexed in three parts side by side (its buildings,
// its conveyors by id, its port pairs); its conveyors are checked in chunks
// of kCheckChunk.
constexpr std::size_t kSplitItems = 20'000;
constexpr std::size_t kCheckChunk = 16'384;
// How many conveyors ahead the check prefetches the buildings' table slots.
constexpr std::size_t kCheckAhead = 8;

// One piece of the indexing: a whole small world, or one part of a big one.
struct Fill {
  WorldLoad* world;
  int part;  // -1: all three
};

void RunFill(const Fill& fill) {
  WorldLoad& load = *fill.world;
  entity::Workflow& flow = *load.world->Workflow;
  auto& conns = load.connections.items;
  if (fill.part < 0 || fill.part == 0) {
    flow.RestoreBuildings(load.buildings.items, [&load](entity::Building& b) { RepairBuilding(b, load.key); });
  }
  if (fill.part < 0 || fill.part == 1) load.uniqueConnectionIds = flow.RestoreConnections(conns);
  if (fill.part < 0 || fill.part == 2) flow.RestoreIndex(conns);
}

// A chunk of one world's conveyors, checked for both ends.
struct Check {
  WorldLoad* world;
  std::size_t begin, end;
  std::vector<std::string> doomed;
};

// The worlds are indexed and repaired as restoreWorld and RepairPlayer do
// it, the big ones' work and the independent worlds side by side.
void FinishWorlds(std::vector<std::unique_ptr<WorldLoad>>& worlds) {
  const unsigned threads = LoadThreads();
  std::vector<Fill> fills;
  for (auto& w : worlds) {
    if (Items(*w) < kSplitItems) {
      fills.push_back({w.get(), -1});
    } else {
      for (int part = 0; part < 3; ++part) fills.push_back({w.get(), part});
    }
  }
  std::stable_sort(fills.begin(), fills.end(),
                   [](const Fill& a, const Fill& b) { return Items(*a.world) > Items(*b.world); });
  ParallelFor(fills.size(), threads, [&fills](std::size_t i) { RunFill(fills[i]); });

  std::vector<Check> checks;
  for (auto& w : worlds) {
    entity::Workflow& flow = *w->world->Workflow;
    auto& conns = w->connections.items;
    if (!w->uniqueConnectionIds) {
      // Two conveyors under one id: the index must see them one by one.
      flow.RestoreConnectionsInOrder(conns);
      conns.clear();
      for (const auto& [id, c] : flow.Connections) conns.push_back(c);
    }
    flow.EndRestore();
    RepairInventory(*w->world);
    for (std::size_t begin = 0; begin < conns.size(); begin += kCheckChunk) {
      checks.push_back({w.get(), begin, std::min(conns.size(), begin + kCheckChunk), {}});
    }
  }
  ParallelFor(checks.size(), threads, [&checks](std::size_t i) {
    Check& check = checks[i];
    const entity::Workflow& flow = *check.world->world->Workflow;
    const auto& conns = check.world->connections.items;
    for (std::size_t k = check.begin; k < check.end; ++k) {
      // Two steps ahead the table, one step ahead the buildings it holds.
      if (k + 2 * kCheckAhead < check.end) {
        const entity::Connection& ahead = *conns[k + 2 * kCheckAhead];
        flow.Buildings.prefetch(ahead.SourceBuildingID);
        flow.Buildings.prefetch(ahead.TargetBuildingID);
      }
      if (k + kCheckAhead < check.end) {
        const entity::Connection& ahead = *conns[k + kCheckAhead];
        flow.Buildings.prefetch_object(ahead.SourceBuildingID);
        flow.Buildings.prefetch_object(ahead.TargetBuildingID);
      }
      if (!JoinsTwoBuildings(flow, *conns[k])) check.doomed.push_back(conns[k]->ID);
    }
  });
  for (Check& check : checks) {
    for (const auto& id : check.doomed) check.world->world->Workflow->RemoveConnection(id);
  }
  ParallelFor(worlds.size(), threads, [&worlds](std::size_t i) {
    WorldLoad& w = *worlds[i];
    w.buildings = {};
    w.connections = {};
    KeepOneConveyorPerPair(*w.world->Workflow);
  });
}

RestoredSave Finish(SaveLoad& save) {
  PlayerLoad& load = save.player;
  entity::Player& p = *load.player;
  p.UnlockedTechs = entity::FlagMap(load.techs.begin(), load.techs.end());
  p.UnlockedRecipes = entity::FlagMap(load.recipes.begin(), load.recipes.end());
  p.UnlockedBuildings = entity::FlagMap(load.buildingDefs.begin(), load.buildingDefs.end());
  p.AppliedUpgrades = entity::FlagMap(load.upgrades.begin(), load.upgrades.end());
  if (load.research) {
    p.ActiveResearch = entity::ResearchProgress{std::move(load.research->TechID), 0, load.research->Progress};
  }
  FinishWorlds(load.worlds);
  for (auto& w : load.worlds) {
    if (!w->parent.empty()) w->world->ParentWorldID = std::move(w->parent);
  }
  load.worlds.clear();
  RepairPlayerItself(p);
  return RestoredSave{std::move(save.scenarioId), std::move(load.player)};
}

// From this much text (about 12,000 buildings) a game's objects go into a
// slab of their own, faulted in on threads of their own just ahead of the
// fill, and the file is inflated on a thread of its own a few pieces ahead
// of the parse. Zeroing fresh memory on the parsing thread was a fifth of a
// 100,000-building load, and inflating it in line another eighth.
constexpr std::size_t kBigText = std::size_t{4} << 20;

}  // namespace

std::optional<RestoredSave> ReadSaveIntoModel(std::string_view bytes) {
  SaveLoad save;
  // A save of plain buildings holds about two bytes of objects for each
  // byte of its text; room reserved and not used goes back after the fill.
  // A small game's objects stay on the heap.
  const std::size_t text = std::min(savegame::GunzipSizeHint(bytes), savegame::kMaxDecompressedBytes);
  const bool big = text >= kBigText;
  save.player.inSlab = big;
  if (big) save.player.slab.Reserve(2 * text);
  {
    js::Decoder decoder(&save, &kObject<kSaveMembers>);
    auto feed = [&decoder](std::string_view piece) { return decoder.Feed(piece); };
    auto read = big ? InflateAhead(bytes, savegame::kMaxDecompressedBytes, feed)
                    : savegame::GunzipEach(bytes, savegame::kMaxDecompressedBytes, feed);
    if (!read || !decoder.Finish()) return std::nullopt;
  }
  if (save.version < savegame::SaveVersion) return std::nullopt;
  return Finish(save);
}

}  // namespace veltra::store
