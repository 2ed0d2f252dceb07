#pragma once
// The server's objects as the fuzz harnesses and the seed writer use them:
// the shipped game data loaded once, the request table built by the
// server's own wiring, and a reset before each input so that every input
// starts from the same state and a finding reproduces from its file alone.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cmd/client/game_objects.h"
#include "cmd/client/request_handlers.h"
#include "internal/config/game_config.h"
#include "internal/engine/player_channel.h"
#include "internal/engine/tick_engine.h"
#include "internal/protocol/conn.h"
#include "internal/savegame/savegame_data.h"
#include "internal/ws/hub.h"
#include "pkg/logger/logger.h"

namespace veltra::fuzz {

// Ends the process through abort(), which the fuzzer records as a crash.
[[noreturn]] void Die(std::string_view what, std::string_view detail);

// A logger whose lines go nowhere, and the plain log silenced with it
// (unless FUZZ_VERBOSE is set).
std::shared_ptr<logger::Logger> QuietLogger();

// A connection that checks every reply is an envelope the real client could
// send, and keeps the last reply.
class FuzzConn : public protocol::Conn {
 public:
  const std::string& PlayerID() const override { return playerID_; }
  void BindPlayer(const std::string& player_id) override { playerID_ = player_id; }
  void SendEncoded(std::uint32_t msg_id, std::string payload) override;

  std::uint32_t lastId = 0;
  std::string lastPayload;

 private:
  std::string playerID_;
};

// The engine's view of the hub: the given players count as connected, and
// every push must be an encodable envelope.
class FuzzPlayerChannel : public engine::PlayerChannel {
 public:
  std::unordered_set<std::string> GetActivePlayerIDs() const override { return active; }
  void SendToPlayer(const std::string& player_id, std::uint32_t msg_id, std::string payload) override;

  std::unordered_set<std::string> active;
};

// A tick engine over the store, with walks that always start at the first
// item so that a run repeats exactly.
std::shared_ptr<engine::TickEngine> NewFuzzTickEngine(std::shared_ptr<config::GameConfigManager> cfg,
                                                      std::shared_ptr<domain::Store> store,
                                                      std::shared_ptr<engine::PlayerChannel> hub,
                                                      std::shared_ptr<logger::Logger> log);

// A folder under TMPDIR, removed with the object. (The test support's
// TempDir lives in a library whose network clients do not build with the
// fuzz compilers' warnings.)
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The repository's shipped data and mods folders.
std::string ShippedDataDir();
std::string ShippedModsDir();

// The whole server minus its network: game objects from the shipped data,
// the handler table of a real hub, and a configuration folder of its own.
class FuzzGame {
 public:
  FuzzGame();
  ~FuzzGame();
  FuzzGame(const FuzzGame&) = delete;
  FuzzGame& operator=(const FuzzGame&) = delete;

  // Back to the start state: the base game data, new save slots, mods list,
  // settings and store, the saves folder holding only the files given to
  // KeepSaves, and fresh handlers in the hub's table.
  void Reset();

  // Makes the current contents of the saves folder the ones Reset restores.
  void KeepSaves();

  // Runs one incoming frame as a connection's reader would: decode, look
  // up the handler, call it. False when the frame does not decode or no
  // handler has its id.
  bool Dispatch(FuzzConn& conn, std::string_view frame);
  // Dispatch of an envelope built from an id and a payload text.
  bool Ask(FuzzConn& conn, std::uint32_t msgId, std::string_view payload);

  // One tick of elapsedMs with the connection's player counted as connected.
  void Tick(const FuzzConn& conn, std::int64_t elapsedMs);

  cmd::GameObjects& Game() { return game_; }
  const std::filesystem::path& SaveDir() const { return saveDir_; }

 private:
  void CheckWrittenPaths() const;
  void RemoveUserFiles();

  ScratchDir home_;
  std::filesystem::path userDir_;
  std::filesystem::path saveDir_;
  std::shared_ptr<logger::Logger> log_;
  std::shared_ptr<ws::Hub> hub_;
  std::shared_ptr<FuzzPlayerChannel> pushHub_;
  cmd::GameObjects game_;
  cmd::RequestHandlers handlers_;
  config::GameConfig baseCfg_;
  std::shared_ptr<const config::GameConfig> publishedCfg_;
  std::vector<std::pair<std::string, std::string>> keptSaves_;
};

// Reads a whole file; empty when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace veltra::fuzz
