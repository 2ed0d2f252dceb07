#pragma once
// What a world pass needs of a workflow's maps, laid out flat: the
// buildings of each kind with their definitions, and every conveyor with its
// two ends. It is derived from the maps and the game data alone, so it is
// built again only when the workflow's revision or the game data changes;
// a steady tick then finds nothing by id and hashes no text.
//
// Everything in a layout points into one workflow and one game data; use it
// only while that workflow's Mu is held and its revision still matches.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "internal/config/game_config.h"
#include "internal/domain/entity/building.h"
#include "internal/domain/entity/connection.h"
#include "internal/domain/entity/workflow.h"

namespace veltra::engine {

struct LaidBuilding {
  entity::Building* b = nullptr;
  // Null when the game data has no such definition.
  const config::BuildingDef* def = nullptr;
};

// A conveyor with its ends; an end the workflow does not hold is null.
struct LaidConveyor {
  entity::Connection* conn = nullptr;
  entity::Building* source = nullptr;
  entity::Building* target = nullptr;
  const config::BuildingDef* targetDef = nullptr;
  // The conveyor's resource (conn->ResourceID) in WorldLayout::resources.
  std::uint32_t resource = 0;
};

struct LaidWarehouse : LaidBuilding {
  // [feedBegin, feedEnd) in WorldLayout::conveyors: the conveyors leaving it.
  std::uint32_t feedBegin = 0;
  std::uint32_t feedEnd = 0;
};

struct WorldLayout {
  std::uint64_t revision = 0;
  std::shared_ptr<const config::GameConfig> cfg;
  // Every building, in address order; the kind lists keep that order.
  std::vector<LaidBuilding> all;
  // Conveyors in address order of their source buildings (those without
  // one first): the order walks rotate.
  std::vector<LaidConveyor> conveyors;
  // The distinct resource ids of the conveyors (an empty one included when
  // a conveyor carries nothing); a handful, so they stay in cache.
  std::vector<std::string> resources;
  std::vector<LaidWarehouse> warehouses;
  std::vector<LaidBuilding> storageAccess, research, producers, trash;
  std::vector<entity::Building*> gates;
  // Conveyors with an end the workflow does not hold. While there are any,
  // a building added may be such an end, and only a new lay-out finds it.
  std::size_t unresolved = 0;

  // Whether the layout still describes the workflow under that game data.
  bool Fits(const config::GameConfig* data, const entity::Workflow& flow) const {
    return cfg.get() == data && revision == flow.Revision();
  }
};

// Lays the workflow out again into `out`, reusing its buffers. The caller
// holds flow.Mu.
void Lay(WorldLayout& out, std::shared_ptr<const config::GameConfig> cfg, const entity::Workflow& flow);

// Brings a layout of the same game data up to the workflow's revision from
// the changes made since its own, into the lists Lay would lay (the
// resource list may keep ids no conveyor carries any more); false, with
// `out` unchanged, when those changes are not enough to tell. Costs one
// pass over the lists a change touches instead of a look-up of every
// conveyor's ends. The caller holds flow.Mu.
bool Patch(WorldLayout& out, const entity::Workflow& flow, std::span<const entity::WorkflowChange> changes);

// The tick's layouts, one per workflow, kept between ticks. Belongs to the
// tick task alone.
class WorldLayouts {
 public:
  // The workflow's layout, laid again when it no longer fits. The caller
  // holds flow.Mu.
  const WorldLayout& For(const std::shared_ptr<const config::GameConfig>& cfg, const entity::Workflow& flow);
  // Drops the layouts of workflows not asked for since the last sweep.
  void Sweep();

 private:
  struct Entry {
    WorldLayout layout;
    bool used = false;
  };
  // Keyed by address: a workflow made later at a freed one's address has a
  // revision no layout was laid from, so it never finds a stale layout.
  std::unordered_map<const entity::Workflow*, Entry> entries_;
};

}  // namespace veltra::engine
