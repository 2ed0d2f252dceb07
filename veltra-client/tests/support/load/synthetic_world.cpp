/*
 * Builds game data and a matching player in memory, without reading any files. SyntheticGameData
 * defines the resources, building kinds and one technology; BuildSyntheticGame fills a root world
 * with repeated blocks of buildings and conveyors that refer to those definitions by ID. A Builder
 * per world adds the parts and keeps the counts that end up in the result. The IDs in the two
 * functions have to stay in step.
 */
#include "tests/support/load/synthetic_world.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <utility>

#include "internal/domain/entity/building.h"
#include "internal/domain/entity/building_kind.h"
#include "internal/domain/entity/connection.h"
#include "internal/domain/entity/world.h"

namespace veltra::load {
namespace {

// Counts the ten buildings each block has in the root world. Gates and their exits come on top and
// are not part of the rounding.
constexpr std::size_t kBlock = 10;
constexpr const char* kChildWorld = "p1_child";
// Large enough that the research never completes during a run.
constexpr std::int64_t kTechCost = 1'000'000'000'000;

// The ends are name suffixes; the block's prefix is put before them, so "mine1" becomes "b0_mine1"
// in the first block.
struct Conveyor {
  const char* from;
  const char* to;
  const char* resource;
};
// The conveyors of one block, between its buildings' names.
constexpr Conveyor kBlockConveyors[] = {
    {"mine1", "smelt", "ore"}, {"mine2", "smelt", "ore"}, {"mine2", "put", "ore"},       {"mine3", "put", "ore"},
    {"take", "smelt", "ore"},  {"take", "bin", "ore"},    {"mine1", "bin", "ore"},       {"smelt", "assemble", "plate"},
    {"smelt", "lab", "plate"}, {"smelt", "put", "plate"}, {"assemble", "store", "gear"}, {"assemble", "bin", "gear"},
    {"store", "bin", "gear"},
};

config::BuildingDef Def(std::string id, std::string type) {
  config::BuildingDef d;
  d.ID = std::move(id);
  d.Type = std::move(type);
  return d;
}

config::ProducerConfig Producer(std::vector<config::ResourceAmount> in, std::vector<config::ResourceAmount> out,
                                std::int64_t ms, bool maintenance) {
  config::ProducerConfig pc;
  pc.Inputs = std::move(in);
  pc.Outputs = std::move(out);
  pc.ProductionTime = ms;
  if (maintenance) pc.Maintenance = config::MaintenanceConfig{{{"ore", 1}}, 60'000};
  return pc;
}

// The key is copied out before the definition is moved. A second definition with the same ID
// replaces the first.
template <class Def>
void Put(config::DefinitionMap<Def>& map, Def d) {
  std::string key = d.ID;
  map.insert_or_assign(std::move(key), std::move(d));
}

// Adds to one world, which it only refers to, so the world must outlive it. Conveyor IDs and port
// numbers start at 0 in each Builder.
class Builder {
 public:
  explicit Builder(entity::World& w) : world(w) {}

  // The reference is taken before the pointer moves into the workflow, so callers can go on to set
  // fields such as StorageMode or the gate links.
  entity::Building& Place(std::string id, std::string_view kind, std::string defID) {
    auto b = entity::NewBuilding(std::move(id), std::string(kind), 0, 0);
    b->BuildingDefID = std::move(defID);
    entity::Building& ref = *b;
    world.Workflow->AddBuilding(std::move(b));
    ++buildings;
    return ref;
  }
  // Each conveyor takes a new number from nextPort, so no two in a world share it, while the other
  // port is 0 throughout. A refused conveyor throws, as the counts and the layout would otherwise
  // no longer agree.
  void Connect(const std::string& from, const std::string& to, std::string resource) {
    auto r = world.Workflow->AddConnection(
        entity::NewConnection("c" + std::to_string(conveyors), from, to, nextPort++, 0, std::move(resource)));
    if (!r) throw std::runtime_error(r.error().text);
    ++conveyors;
  }

  entity::World& world;
  std::size_t buildings = 0;
  std::size_t conveyors = 0;
  std::int64_t nextPort = 0;
};

}  // namespace

config::GameConfig SyntheticGameData() {
  config::GameConfig cfg;
  for (const char* r : {"ore", "plate", "gear"}) {
    config::ResourceDef d;
    d.ID = r;
    d.Name = r;
    Put(cfg.Resources, std::move(d));
  }
  // The producers form a chain: miners make ore from nothing, a smelter turns two ore into one
  // plate, and an assembler turns one plate into one gear.
  auto miner = Def("miner", "PRODUCER");
  miner.ProducerConfig = Producer({}, {{"ore", 1}}, 1'000, false);
  auto smelter = Def("smelter", "PRODUCER");
  smelter.ProducerConfig = Producer({{"ore", 2}}, {{"plate", 1}}, 2'000, true);
  auto assembler = Def("assembler", "PRODUCER");
  assembler.ProducerConfig = Producer({{"plate", 1}}, {{"gear", 1}}, 3'000, true);
  auto warehouse = Def("warehouse", "WAREHOUSE");
  warehouse.StorageConfig = config::StorageConfig{1'000'000'000};
  auto access = Def("storage_access", "STORAGE_ACCESS");
  access.StorageAccessConfig = config::StorageAccessConfig{"store", 5};
  auto lab = Def("lab", "RESEARCH");
  lab.ResearchConfig = config::ResearchConfig{1, 2, 1};
  auto trash = Def("trash", "TRASH");
  trash.TrashConfig = config::TrashConfig{50};
  auto gate = Def("world_gate", "WORLD_GATE");
  gate.WorldGateConfig = config::WorldGateConfig{4, 100};
  // Moves the definitions out of the locals, which must not be used after this loop.
  for (auto* d : {&miner, &smelter, &assembler, &warehouse, &access, &lab, &trash, &gate})
    Put(cfg.Buildings, std::move(*d));

  config::TechDef tech;
  tech.ID = "metallurgy";
  tech.Name = "Metallurgy";
  // Paid in plates, the resource the smelter's conveyor brings to each lab.
  tech.ResearchCost = {{"plate", kTechCost}};
  Put(cfg.TechTree, std::move(tech));
  return cfg;
}

SyntheticGame BuildSyntheticGame(std::size_t buildings) {
  SyntheticGame game;
  game.player = entity::NewPlayer("p1", "bench", "");
  entity::Player& player = *game.player;
  // Names the technology that SyntheticGameData defines, so the labs have research to work on.
  player.ActiveResearch = entity::ResearchProgress{"metallurgy", 0, 0};
  auto root = player.GetRootWorld();
  root->InitDefaultResources({{"ore", 1'000'000'000}, {"plate", 1'000}});
  // Holds nothing but the exits of the gates; its parent is the root world.
  auto child = entity::NewWorld(kChildWorld, "Child", player.ID, root->ID);
  player.AddWorld(child);

  Builder r(*root), c(*child);
  // Rounds up: 25 buildings make 3 blocks, and 0 make none, leaving the worlds without buildings.
  const std::size_t blocks = (buildings + kBlock - 1) / kBlock;
  for (std::size_t i = 0; i < blocks; ++i) {
    const std::string p = "b" + std::to_string(i) + "_";
    auto id = [&](const char* name) { return p + name; };
    r.Place(id("mine1"), entity::kKindProducer, "miner");
    r.Place(id("mine2"), entity::kKindProducer, "miner");
    r.Place(id("mine3"), entity::kKindProducer, "miner");
    r.Place(id("smelt"), entity::kKindProducer, "smelter");
    r.Place(id("assemble"), entity::kKindProducer, "assembler");
    r.Place(id("store"), entity::kKindWarehouse, "warehouse");
    r.Place(id("put"), entity::kKindStorageAccess, "storage_access");
    r.Place(id("take"), entity::kKindStorageAccess, "storage_access").StorageMode = "take";
    r.Place(id("lab"), entity::kKindResearch, "lab");
    r.Place(id("bin"), entity::kKindTrash, "trash");
    // Blocks 0, 10, 20 and so on get a gate. Asking for 100 buildings gives 10 blocks with one
    // gate pair, so 102 buildings and 10 * 13 + 1 = 131 conveyors.
    const bool gated = i % 10 == 0;
    if (gated) {
      // The two gates must name each other's world, building and port: plates enter at "in" in the
      // root world and belong to "out" on the exit.
      auto& g = r.Place(id("gate"), entity::kKindWorldGate, "world_gate");
      g.LinkedWorldID = kChildWorld;
      g.MirrorBuildingID = id("exit");
      g.AddInputPort("in", "plate", "out");
      auto& e = c.Place(id("exit"), entity::kKindWorldGate, "world_gate");
      e.LinkedWorldID = root->ID;
      e.MirrorBuildingID = id("gate");
      e.AddOutputPort("out", "plate", "in");
    }
    // Runs after the block's buildings are placed, so both ends of each conveyor already exist.
    for (const auto& [from, to, resource] : kBlockConveyors) r.Connect(id(from), id(to), resource);
    if (gated) r.Connect(id("smelt"), id("gate"), "plate");
  }
  game.buildings = r.buildings + c.buildings;
  game.conveyors = r.conveyors + c.conveyors;
  return game;
}

std::size_t ResidentBytes() {
  std::ifstream in("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  if (!(in >> size >> resident)) return 0;
  // The values in statm are counted in pages, hence the factor.
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace veltra::load
