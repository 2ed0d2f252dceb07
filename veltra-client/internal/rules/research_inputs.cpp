/*
 * Finds the research buildings of the root world, then the conveyors ending at them, and removes
 * those, all under one hold of the workflow lock.
 */
#include "internal/rules/research_inputs.h"

#include <mutex>
#include <string>
#include <vector>

#include "internal/domain/entity/building_kind.h"
#include "internal/domain/entity/string_map.h"

namespace veltra::rules {

std::optional<std::size_t> ClearResearchInputs(const entity::Player& player) {
  auto root = player.GetRootWorld();
  if (!root) return std::nullopt;
  entity::Workflow& wf = *root->Workflow;
  std::unique_lock lock(wf.Mu);

  entity::FlagMap research;
  for (const auto& [id, b] : wf.Buildings) {
    if (b->Type == entity::kKindResearch) research.emplace(id, true);
  }
  // Ids are gathered first because removing a connection while walking the map would invalidate
  // the iteration.
  std::vector<std::string> feeding;
  for (const auto& [id, c] : wf.Connections) {
    if (research.contains(c->TargetBuildingID)) feeding.push_back(id);
  }
  for (const auto& id : feeding) wf.RemoveConnection(id);
  return feeding.size();
}

}  // namespace veltra::rules
