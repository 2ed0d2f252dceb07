/*
 * Plays one connection of a load run: Play logs in where the role needs it, then repeats Step
 * until time is up or the connection ends. Step sends the periodic load or save when due and
 * otherwise draws a random action, and everything goes through Request, which times and counts it.
 * buildings_ and live_ are only this connection's view of what it owns; others can load a save or
 * change the world meanwhile, so a refusal is counted but is no fault. conveyors_ is never
 * shortened here and keeps deleted ones too.
 */
#include "tests/support/load/load_player.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "tests/support/game_session.h"
#include "tests/support/load/load_world_save.h"

namespace veltra::load {
namespace {

using test_support::Code;
using test_support::Text;

struct Def {
  const char* id;
  const char* output;   // resource at output port 0; null when it makes nothing
  const char* input;    // the one resource it takes; null when it takes any
  const char* inWorld;  // the large world's building of this definition, by block name
};
// The order matters: Connect draws its large-world source from the first two rows, and DefOf falls
// back to the fourth, the warehouse.
constexpr Def kDefs[] = {
    {"miner", "ore", nullptr, "mine1"},          {"smelter", "plate", "ore", "smelt"},
    {"assembler", "gear", "plate", "assemble"},  {"warehouse", nullptr, nullptr, "store"},
    {"trash", nullptr, nullptr, "bin"},          {"lab", nullptr, nullptr, "lab"},
    {"storage_access", nullptr, nullptr, "put"},
};

const Def& DefOf(const std::string& id) {
  for (const auto& d : kDefs)
    if (id == d.id) return d;
  return kDefs[3];
}

// Separates the two meanings of a null input: a miner takes nothing but has an output, while a
// warehouse has neither and takes anything.
bool Producer(const Def& d) { return d.input != nullptr || d.output != nullptr; }

std::string Position(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> at(0, 4000);
  return R"({"x":)" + std::to_string(at(rng)) + R"(,"y":)" + std::to_string(at(rng)) + "}";
}

// Nothing is escaped, so values must hold no quotes or backslashes.
std::string Quoted(std::string_view key, std::string_view value) {
  return "\"" + std::string(key) + R"(":")" + std::string(value) + "\"";
}

}  // namespace

// The seed comes from the index, so each connection draws its own repeatable sequence, though
// timing still varies between runs.
LoadPlayer::LoadPlayer(std::size_t index, PlayRole role, std::unique_ptr<LoadConnection> conn,
                       const PlayOptions& options, PlayShared& shared)
    : index_(index), role_(role), conn_(std::move(conn)), options_(options), shared_(shared), rng_(index + 1) {}

// n must be at least 1, since 0 - 1 wraps to the largest size; callers check for empty lists
// first.
std::size_t LoadPlayer::Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

// Nullopt stands alike for a refusal, a timeout and an ended connection; callers that care look at
// ended_ or the counts.
std::optional<json::Object> LoadPlayer::Request(std::uint32_t msgId, const std::string& payload) {
  auto& c = counts_.requests[msgId];
  ++c.sent;
  const auto pushesBefore = conn_->Pushes();
  const auto start = std::chrono::steady_clock::now();
  auto reply = conn_->Ask(msgId, payload, options_.replyTimeout);
  if (reply) {
    const auto us = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    counts_.roundTripsUs.push_back(us);
    c.maxUs = std::max(c.maxUs, us);
  }
  // Assigned, not added, because the connection already keeps a running total.
  counts_.pushes = conn_->Pushes();
  if (!reply) {
    const std::string what = "connection " + std::to_string(index_) + ": request " + std::to_string(msgId) + " " +
                             payload.substr(0, 120) + ": " + reply.error().text;
    if (reply.error().text == "timeout") {
      ++counts_.unanswered;
      // A timeout while pushes came in is only counted. One in complete silence goes on to be
      // recorded as a fault.
      if (conn_->Pushes() > pushesBefore) {
        ++counts_.unansweredWithPushes;
        return std::nullopt;
      }
    } else {
      ended_ = true;
    }
    counts_.faults.push_back(what);
    return std::nullopt;
  }
  // A reply without a code is a data-only one and counts as a success.
  if (reply->contains("code") && Code(*reply) != 0) {
    ++c.failed;
    return std::nullopt;
  }
  ++c.succeeded;
  return std::move(*reply);
}

// With 10 blocks, "smelt" gives b0_smelt to b9_smelt; a block count of 0 is treated as 1.
std::string LoadPlayer::WorldBuilding(const char* name) {
  return "b" + std::to_string(Pick(std::max<std::size_t>(options_.worldBlocks, 1))) + "_" + name;
}

void LoadPlayer::Place() {
  const Def& d = kDefs[Pick(std::size(kDefs))];
  auto made = Request(2001, "{" + Quoted("buildingId", d.id) + R"(,"position":)" + Position(rng_) + "}");
  if (made) buildings_.push_back({Text(*made, "buildingId"), d.id});
}

void LoadPlayer::Connect() {
  // The source: one of ours that makes something, or a miner or smelter of
  // the large world.
  std::vector<const Owned*> makers;
  for (const auto& b : buildings_)
    if (DefOf(b.def).output != nullptr) makers.push_back(&b);
  std::string source;
  const Def* sourceDef;
  // Even with makers of its own, the connection uses the large world one time in three.
  if (makers.empty() || Pick(3) == 0) {
    sourceDef = &kDefs[Pick(2)];
    source = WorldBuilding(sourceDef->inWorld);
  } else {
    const Owned* b = makers[Pick(makers.size())];
    source = b->id;
    sourceDef = &DefOf(b->def);
  }
  // The target: one of ours that takes that resource, or a warehouse or bin
  // of the large world.
  std::vector<const Owned*> takers;
  for (const auto& b : buildings_) {
    const Def& d = DefOf(b.def);
    // For a smelter's plate, an assembler fits by its input and a warehouse or lab because it
    // takes anything; another smelter wants ore, and a miner takes nothing.
    if (b.id != source && (d.input == nullptr ? !Producer(d) : std::string_view(d.input) == sourceDef->output))
      takers.push_back(&b);
  }
  std::string target;
  bool anyPort;
  if (takers.empty() || Pick(3) == 0) {
    target = WorldBuilding(Pick(2) == 0 ? "store" : "bin");
    anyPort = true;
  } else {
    const Owned* b = takers[Pick(takers.size())];
    target = b->id;
    anyPort = !Producer(DefOf(b->def));
  }
  // Buildings that take anything get a random port from 0 to 7, which lets several conveyors end
  // at one; the others get port 0.
  MadeConveyor c{.source = source, .target = target, .targetPort = anyPort ? static_cast<std::int64_t>(Pick(8)) : 0};
  auto made = Request(3001, "{" + Quoted("sourceBuildingId", c.source) + "," + Quoted("targetBuildingId", c.target) +
                                R"(,"sourcePortIndex":0,"targetPortIndex":)" + std::to_string(c.targetPort) + "}");
  if (!made) return;
  c.id = Text(*made, "connectionId");
  // Copied here first, because the next line moves c away.
  live_.push_back(c);
  conveyors_.push_back(std::move(c));
}

void LoadPlayer::DeleteConveyor() {
  // With nothing to delete it connects instead, so the turn still puts load on the server. The
  // other actions on owned things do the same.
  if (live_.empty()) return Connect();
  const std::size_t i = Pick(live_.size());
  // Either id member names the conveyor.
  Request(3003, "{" + Quoted(Pick(2) == 0 ? "connectionId" : "conveyorId", live_[i].id) + "}");
  // Dropped whatever the answer was, so a conveyor that is already gone is not asked for again.
  live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(i));
}

void LoadPlayer::RetargetConveyor() {
  if (live_.empty()) return Connect();
  Request(3005, "{" + Quoted("conveyorId", live_[Pick(live_.size())].id) + R"(,"resourceId":"ore"})");
}

void LoadPlayer::DeleteBuilding() {
  if (buildings_.empty()) return Place();
  const std::size_t i = Pick(buildings_.size());
  // A copy, as the erase below destroys the entry while the id is still needed to find its
  // conveyors.
  const std::string id = buildings_[i].id;
  Request(2003, "{" + Quoted("buildingId", id) + "}");
  buildings_.erase(buildings_.begin() + static_cast<std::ptrdiff_t>(i));
  std::erase_if(live_, [&](const MadeConveyor& c) { return c.source == id || c.target == id; });
}

void LoadPlayer::Detail() {
  const std::string id = buildings_.empty() || Pick(2) == 0 ? WorldBuilding(kDefs[Pick(std::size(kDefs))].inWorld)
                                                            : buildings_[Pick(buildings_.size())].id;
  Request(2015, "{" + Quoted("buildingId", id) + "}");
}

void LoadPlayer::Move() {
  if (buildings_.empty()) return Place();
  Request(2005, "{" + Quoted("buildingId", buildings_[Pick(buildings_.size())].id) + R"(,"position":)" +
                    Position(rng_) + "}");
}

// A sub-world's life: made with its gate pair, a gate port, a visit, back
// to the root world, then deleted by its gate or by request. During the
// visit the others' requests act on the sub-world too: the player has one
// current world.
void LoadPlayer::WorldCycle() {
  // The third world of connection 4 is "w4-2". The number grows only after a world was made, so a
  // refused name is tried again.
  const std::string name = "w" + std::to_string(index_) + "-" + std::to_string(worlds_);
  auto made = Request(5001, "{" + Quoted("worldName", name) + R"(,"position":)" + Position(rng_) + "}");
  if (!made) return;
  const std::string world = Text(*made, "worldId");
  const std::string gate = Text(*made, "parentGateId");
  Request(5009, "{" + Quoted("buildingId", gate) + R"(,"portType":"input","resourceId":"plate"})");
  Request(5003, "{" + Quoted("worldId", world) + "}");
  Request(5007);
  // Sent even if an earlier step of the cycle was refused, so that the shared player is not left
  // in the sub-world.
  Request(5003, "{" + Quoted("worldId", kLoadRootWorld) + "}");
  if (worlds_++ % 2 == 0) {
    Request(2003, "{" + Quoted("buildingId", gate) + "}");
  } else {
    Request(5005, "{" + Quoted("worldId", world) + "}");
  }
}

void LoadPlayer::Step() {
  const auto now = std::chrono::steady_clock::now();
  if (role_ != PlayRole::kPlayer && now >= nextPeriodic_) {
    // Set from the present time, so periods missed during a slow request are not made up. The
    // periodic request takes the place of this step's random action.
    nextPeriodic_ = now + (role_ == PlayRole::kLoader ? options_.loadEvery : options_.saveEvery);
    if (role_ == PlayRole::kSaver) {
      if (Request(6003, "{" + Quoted("saveId", kRunSlot) + R"(,"name":"load run"})")) shared_.runSaved = true;
    } else {
      // A load replaces the player (every connection's buildings with it).
      const bool own = shared_.runSaved && Pick(2) == 0;
      if (Request(6005, "{" + Quoted("saveId", own ? kRunSlot : kWorldSlot) + "}")) {
        buildings_.clear();
        live_.clear();
      }
    }
    return;
  }
  // Weights out of 100.
  const std::size_t roll = Pick(100);
  // The bounds are running totals: Connect has 40 less 20, so 20 in 100, and a roll of 47 deletes
  // a conveyor.
  if (roll < 20) return Place();
  if (roll < 40) return Connect();
  if (roll < 48) return DeleteConveyor();
  if (roll < 51) return RetargetConveyor();
  if (roll < 59) return DeleteBuilding();
  if (roll < 74) return Detail();
  if (roll < 79) return Move();
  if (roll < 83) return WorldCycle();
  if (roll < 86) {
    Request(5007);
    return;
  }
  if (roll < 88) {
    Request(4001);
    return;
  }
  if (roll < 90) {
    Request(1001, "{" + Quoted("username", kLoadUsername) + "}");
    return;
  }
  if (roll < 93) {
    Request(6001);
    return;
  }
  if (roll < 96) {
    Request(8001);
    return;
  }
  // Takes the remaining rolls, 96 to 99, so 4 in 100.
  Request(7003);
}

void LoadPlayer::Play(std::chrono::steady_clock::time_point until) {
  if (role_ != PlayRole::kLoader) {
    // Request does not record a refusal as a fault, so a refused log-in is added here; play goes
    // on unless the connection ended.
    if (!Request(1001, "{" + Quoted("username", kLoadUsername) + "}"))
      counts_.faults.push_back("connection " + std::to_string(index_) + ": log-in failed");
  }
  // A saver's first save is due at once, while a loader waits one full period before its first
  // load.
  nextPeriodic_ = std::chrono::steady_clock::now() + (role_ == PlayRole::kLoader ? options_.loadEvery : 0ms);
  // Time is checked only between steps, so a world cycle of up to six requests that has begun runs
  // to its end, past the limit if need be.
  while (!ended_ && std::chrono::steady_clock::now() < until) {
    Step();
    if (options_.pause > 0ms) std::this_thread::sleep_for(options_.pause);
  }
}

}  // namespace veltra::load
