#include "internal/engine/state_sync.h"

#include <optional>
#include <utility>

#include "common/json/encode.h"
#include "common/json/writer.h"

#include "internal/engine/amount_math.h"
#include "internal/engine/buffer_capacity.h"
#include "internal/engine/research_step.h"

namespace veltra::engine {

namespace {

// One building's entry: {"id","inputBufferFull","outputBufferFull","status"}.
void WriteState(json::Writer& w, const config::GameConfig& cfg, const entity::Player& player,
                const LaidBuilding& laid) {
  const entity::Building& b = *laid.b;
  w.BeginObject();
  w.Key("id");
  w.String(b.ID);
  w.Key("inputBufferFull");
  w.BeginArray();
  for (const auto& [r, amount] : b.InputBuffer) {
    if (amount >= InputBufferCapacity(cfg, laid.def, player, b, r)) w.String(r);
  }
  w.EndArray();
  w.Key("outputBufferFull");
  w.BeginArray();
  for (const auto& [r, amount] : b.OutputBuffer) {
    if (amount >= OutputBufferCapacity(laid.def, b)) w.String(r);
  }
  w.EndArray();
  w.Key("status");
  w.String(b.Status);
  w.EndObject();
}

}  // namespace

std::string EncodeStateUpdate(const config::GameConfig& cfg, const entity::Player& player,
                              const entity::World& world, const WorldLayout& layout, std::uint64_t serverTick) {
  std::optional<ActiveResearchState> research;
  {
    auto lock = player.ReadLock();
    if (player.ActiveResearch) {
      ActiveResearchState& ar = research.emplace();
      ar.techId = player.ActiveResearch->TechID;
      ar.progress = TruncToAmount(player.ActiveResearch->Progress);
      const config::TechDef* tech = cfg.FindTech(ar.techId);
      ar.totalCycles = tech ? SmallestCostAmount(*tech) : 0;
    }
  }

  json::Writer w;
  // About a hundred bytes a building.
  w.Text().reserve(128 + layout.all.size() * 112);
  w.BeginObject();
  if (research) {
    w.Key("activeResearch");
    json::Write(w, *research);
  }
  w.Key("buildings");
  w.BeginArray();
  for (const LaidBuilding& laid : layout.all) WriteState(w, cfg, player, laid);
  w.EndArray();
  w.Key("serverTick");
  w.Uint(serverTick);
  w.Key("worldId");
  w.String(world.ID);
  w.EndObject();
  if (!w.Ok()) return {};
  return std::move(w.Text());
}

std::vector<InventoryChange> InventoryChanges(const entity::AmountMap& now, const entity::AmountMap* last) {
  std::vector<InventoryChange> changes;
  for (const auto& [r, amount] : now) {
    if (!last || entity::AmountOf(*last, r) != amount) changes.push_back({amount, r});
  }
  if (last) {
    for (const auto& [r, amount] : *last) {
      if (!now.contains(r)) changes.push_back({0, r});
    }
  }
  return changes;
}

}  // namespace veltra::engine
