#pragma once
// One connection's play in a load run: a weighted random mix of the game's
// requests (placing, configuring and deleting buildings, conveyors between
// them and into the large world, building details, sub-worlds with gate
// ports, world switches, full syncs, log-ins), plus the loader's loads and
// the saver's saves. All connections play the one stored player, as a
// single-player server binds every log-in of that name to it.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/load/load_connection.h"
#include "tests/support/load/load_counts.h"

namespace veltra::load {

// The save slots of a run: the large world, and the one the saver rewrites.
inline constexpr std::string_view kWorldSlot = "load-world";
inline constexpr std::string_view kRunSlot = "load-run";

struct PlayOptions {
  std::size_t worldBlocks = 0;         // the large world's blocks: b0_ .. b<n-1>_
  std::chrono::milliseconds pause{0};  // between two requests of one connection
  std::chrono::milliseconds replyTimeout{30'000};
  std::chrono::milliseconds loadEvery{8'000};  // the loader's period
  std::chrono::milliseconds saveEvery{4'000};  // the saver's period
};

// Shared by the players of one run.
struct PlayShared {
  std::atomic<bool> runSaved{false};  // kRunSlot holds a save of this run
};

enum class PlayRole { kPlayer, kLoader, kSaver };

// A conveyor a connection made.
struct MadeConveyor {
  std::string id;
  std::string source;
  std::string target;
  std::int64_t sourcePort = 0;
  std::int64_t targetPort = 0;
};

class LoadPlayer {
 public:
  LoadPlayer(std::size_t index, PlayRole role, std::unique_ptr<LoadConnection> conn, const PlayOptions& options,
             PlayShared& shared);

  // One request; the reply payload when it reports success (code 0, or a
  // reply that carries only data), nullopt otherwise. Counted either way.
  std::optional<json::Object> Request(std::uint32_t msgId, const std::string& payload = "{}");

  // Plays until the deadline or until the connection ends.
  void Play(std::chrono::steady_clock::time_point until);

  const LoadCounts& Counts() const { return counts_; }
  const std::vector<MadeConveyor>& Conveyors() const { return conveyors_; }

 private:
  struct Owned {
    std::string id;
    std::string def;
  };

  void Step();
  void Place();
  void Connect();
  void DeleteConveyor();
  void RetargetConveyor();
  void DeleteBuilding();
  void Detail();
  void Move();
  void WorldCycle();
  std::string WorldBuilding(const char* name);
  std::size_t Pick(std::size_t n);

  std::size_t index_;
  PlayRole role_;
  std::unique_ptr<LoadConnection> conn_;
  PlayOptions options_;
  PlayShared& shared_;
  std::mt19937_64 rng_;
  LoadCounts counts_;
  std::vector<Owned> buildings_;
  std::vector<MadeConveyor> live_;       // made and not yet deleted by this connection
  std::vector<MadeConveyor> conveyors_;  // every one made
  int worlds_ = 0;
  bool ended_ = false;
  std::chrono::steady_clock::time_point nextPeriodic_;
};

}  // namespace veltra::load
