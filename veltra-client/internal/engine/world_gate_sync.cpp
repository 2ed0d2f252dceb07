#include "internal/engine/world_gate_sync.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "internal/domain/entity/building_kind.h"
#include "internal/engine/amount_math.h"
#include "internal/engine/pass_slices.h"

namespace veltra::engine {
namespace {

constexpr std::int64_t kDefaultGateSize = 100;

bool Links(const entity::Building& b) {
  return b.Type == entity::kKindWorldGate && !b.LinkedWorldID.empty() && !b.MirrorBuildingID.empty() &&
         (!b.InputPorts.empty() || !b.OutputPorts.empty());
}

// Gates of one slice, fewer than a pass's items: each looks up two
// buildings in two worlds' maps, so a slice of a pass's size held a quick
// read of either world for milliseconds.
constexpr std::size_t kGateSliceItems = 512;

// The two worlds' locks held for writing through a run of gates into one
// world, marked as a pass in slices: a request's quick read of either world
// then waits for the next slice rather than being turned away to the
// handler thread.
class GateRunHold {
 public:
  GateRunHold(entity::WorkflowMutex& from, entity::WorkflowMutex& into) : held_(from, into), from_(from), into_(into) {
    from_.BeginSlices();
    into_.BeginSlices();
  }
  // Before held_ lets go of the locks.
  ~GateRunHold() {
    from_.EndSlices();
    into_.EndSlices();
  }
  GateRunHold(const GateRunHold&) = delete;
  GateRunHold& operator=(const GateRunHold&) = delete;

  // After each gate of the run: a reader that waits for either lock gets
  // in at the next one.
  void Done() { count_.Done(*this); }

  bool ReadersWaiting() const { return from_.ReadersWaiting() || into_.ReadersWaiting(); }
  void LetReadersIn() {
    from_.LetReadersIn();
    into_.LetReadersIn();
  }

 private:
  std::scoped_lock<entity::WorkflowMutex, entity::WorkflowMutex> held_;
  entity::WorkflowMutex& from_;
  entity::WorkflowMutex& into_;
  SliceCount count_{kGateSliceItems};
};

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

void processWorldGateSyncs(const std::shared_ptr<const config::GameConfig>& cfgHeld, const entity::Player& player,
                           const std::vector<std::shared_ptr<entity::World>>& worlds, const RandomSource& random,
                           WorldLayouts& layouts, std::vector<GateRef>& gates) {
  const config::GameConfig& cfg = *cfgHeld;
  WalkRandomly(worlds, random, [&](const std::shared_ptr<entity::World>& w) {
    gates.clear();
    {
      std::shared_lock lock(w->Workflow->Mu);
      for (const entity::Building* b : layouts.For(cfgHeld, *w->Workflow).gates) {
        if (Links(*b)) gates.push_back({b->ID, b->LinkedWorldID});
      }
    }
    // Gates one after another into the same world share one hold of the
    // two locks, which lets the readers in every slice: taken for each gate
    // anew, the locks of a world with thousands of gates waited thousands
    // of times a tick for the readers in it (a save's copy among them).
    std::shared_ptr<entity::World> heldWith;
    std::optional<GateRunHold> both;
    WalkRandomly(gates, random, [&](const GateRef& ref) {
      // Under the two locks when they are held: the player's lock comes
      // after them in the order.
      auto linked = player.GetWorld(ref.linkedWorldID);
      // A gate into its own world would ask for the same lock twice.
      if (!linked || linked->Workflow.get() == w->Workflow.get()) return;
      if (linked != heldWith) {
        both.reset();
        heldWith = linked;
        both.emplace(w->Workflow->Mu, linked->Workflow->Mu);
      } else {
        both->Done();
      }
      // The world was open to requests between the two steps: look again.
      entity::Building* g = w->Workflow->FindBuilding(ref.id);
      if (!g || !Links(*g) || g->LinkedWorldID != ref.linkedWorldID) return;
      if (entity::Building* mirror = linked->Workflow->FindBuilding(g->MirrorBuildingID)) SyncGate(cfg, *g, *mirror);
    });
  });
}

}  // namespace veltra::engine
