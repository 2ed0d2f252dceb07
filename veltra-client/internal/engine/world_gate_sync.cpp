#include "internal/engine/world_gate_sync.h"

#include <algorithm>
#include <mutex>

#include "internal/domain/entity/building_kind.h"
#include "internal/engine/amount_math.h"

namespace veltra::engine {
namespace {

constexpr std::int64_t kDefaultGateSize = 100;

bool Links(const entity::Building& b) {
  return b.Type == entity::kKindWorldGate && !b.LinkedWorldID.empty() && !b.MirrorBuildingID.empty() &&
         (!b.InputPorts.empty() || !b.OutputPorts.empty());
}

}  // namespace

void SyncGate(const config::GameConfig& cfg, entity::Building& gate, entity::Building& mirror) {
  const config::BuildingDef* def = cfg.FindBuilding(gate.BuildingDefID);
  const std::int64_t size = def && def->WorldGateConfig ? def->WorldGateConfig->BufferSize : kDefaultGateSize;
  for (const auto& port : gate.InputPorts) {
    const std::string_view r = port.ResourceID;
    const std::int64_t a = entity::AmountOf(gate.InputBuffer, r);
    if (a <= 0) continue;
    const std::int64_t space = entity::SaturatingSub(size, entity::AmountOf(mirror.OutputBuffer, r));
    if (space <= 0) continue;
    MoveAmount(gate.InputBuffer, mirror.OutputBuffer, r, std::min(space, a));
  }
}

void processWorldGateSyncs(const config::GameConfig& cfg, const entity::Player& player,
                           const std::vector<std::shared_ptr<entity::World>>& worlds, const RandomSource& random,
                           std::vector<entity::Building*>& gates) {
  WalkRandomly(worlds, random, [&](const std::shared_ptr<entity::World>& w) {
    std::unique_lock lock(w->Workflow->Mu);
    gates.clear();
    for (auto& [id, b] : w->Workflow->Buildings) {
      if (Links(*b)) gates.push_back(b.get());
    }
    WalkRandomly(gates, random, [&](entity::Building* g) {
      auto linked = player.GetWorld(g->LinkedWorldID);
      // A gate into its own world would wait for the lock held here.
      if (!linked || linked->Workflow.get() == w->Workflow.get()) return;
      std::unique_lock linkedLock(linked->Workflow->Mu);
      if (entity::Building* mirror = linked->Workflow->FindBuilding(g->MirrorBuildingID)) SyncGate(cfg, *g, *mirror);
    });
  });
}

}  // namespace veltra::engine
