#include "internal/engine/state_sync.h"

#include <optional>
#include <utility>

#include "common/json/json.h"
#include "common/json/writer.h"
#include "common/platform/large_buffer.h"
#include "internal/engine/amount_math.h"
#include "internal/protocol/conn.h"
#include "internal/rules/buffer_capacity.h"
#include "internal/rules/research.h"

namespace veltra::engine {
namespace {

// One building's entry, {"id":…,"inputBufferFull":[…],"outputBufferFull":[…],"status":…},
// appended as the writer would put it: the fixed parts as they stand, the
// texts quoted. A million of these go out every fifth tick of a large world.
void AppendState(std::string& out, const config::GameConfig& cfg, const entity::Player& player,
                 const LaidBuilding& laid) {
  const entity::Building& b = *laid.b;
  out += R"({"id":)";
  json::AppendQuoted(out, b.ID);
  out += R"(,"inputBufferFull":[)";
  bool first = true;
  for (const auto& [r, amount] : b.InputBuffer) {
    if (amount < rules::InputBufferCapacity(cfg, laid.def, player, b, r)) continue;
    if (!first) out += ',';
    first = false;
    json::AppendQuoted(out, r);
  }
  out += R"(],"outputBufferFull":[)";
  first = true;
  for (const auto& [r, amount] : b.OutputBuffer) {
    if (amount < rules::OutputBufferCapacity(laid.def, b)) continue;
    if (!first) out += ',';
    first = false;
    json::AppendQuoted(out, r);
  }
  out += R"(],"status":)";
  json::AppendQuoted(out, b.Status);
  out += '}';
}

}  // namespace

std::string EncodeStateUpdate(const config::GameConfig& cfg, const entity::Player& player,
                              const entity::World& world, const WorldLayout& layout, std::uint64_t serverTick) {
  std::optional<protocol::ActiveResearchState> research;
  {
    auto lock = player.ReadLock();
    if (player.ActiveResearch) {
      protocol::ActiveResearchState& ar = research.emplace();
      ar.techId = player.ActiveResearch->TechID;
      ar.progress = TruncToAmount(player.ActiveResearch->Progress);
      const config::TechDef* tech = cfg.FindTech(ar.techId);
      ar.totalCycles = tech ? rules::TotalCycles(*tech) : 0;
    }
  }

  // Members in the writer's order and form; the research, when there is
  // one, through the writer itself.
  std::string out;
  platform::ReserveLarge(out, protocol::kEnvelopeRoom + 160 + layout.all.size() * 112);
  out += '{';
  if (research) {
    auto encoded = json::Encode(*research);
    if (!encoded) return {};
    out += R"("activeResearch":)";
    out += *encoded;
    out += ',';
  }
  out += R"("buildings":[)";
  bool first = true;
  for (const LaidBuilding& laid : layout.all) {
    if (!first) out += ',';
    first = false;
    AppendState(out, cfg, player, laid);
  }
  out += R"(],"serverTick":)";
  out += std::to_string(serverTick);
  out += R"(,"worldId":)";
  json::AppendQuoted(out, world.ID);
  out += '}';
  return out;
}

std::vector<protocol::InventoryChange> InventoryChanges(const entity::AmountMap& now, const entity::AmountMap* last) {
  std::vector<protocol::InventoryChange> changes;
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
