/*
 * Runs the game's request handlers and ticks inside one process, with no network, on files in a
 * scratch folder. The constructor builds the game objects once; Reset then clears what the last
 * input left and makes new managers, store and handlers over the same base data. Dispatch passes a
 * frame to its handler, and Tick lets an engine work on the store the handler changed. Replies,
 * pushes and written paths are checked on the way, and a failed check ends in Die.
 */
#include "tests/fuzz/fuzz_game.h"

#include <stdlib.h>

#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "internal/config/mods_config.h"
#include "internal/config/settings.h"
#include "internal/saves/save_service.h"
#include "internal/store/client_store.h"
#include "internal/ws/packet.h"

namespace veltra::fuzz {
namespace fs = std::filesystem;

void Die(std::string_view what, std::string_view detail) {
  // A string_view need not end in a null character, so the texts are printed by length, which %.*s
  // takes as an int.
  std::fprintf(stderr, "fuzz: %.*s: %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// Any non-empty value of the variable counts, so FUZZ_VERBOSE=0 keeps the lines too, while an
// empty one silences them.
std::shared_ptr<logger::Logger> QuietLogger() {
  // FUZZ_VERBOSE=1 keeps the server's lines, to see what an input did.
  if (const char* v = std::getenv("FUZZ_VERBOSE"); v && *v) return logger::New();
  logger::SetPlainSink([](std::string_view) {});
  return std::make_shared<logger::Logger>([](std::string_view) {}, [](std::string_view) {});
}

namespace {

// What the client would receive: the envelope must encode and the payload
// must be one JSON value.
void CheckOutgoing(std::string_view who, std::uint32_t msgId, const std::string& payload) {
  if (!json::Parse(payload)) Die(who, "payload of " + std::to_string(msgId) + " is not JSON: " + payload);
  if (!ws::EncodePacket(msgId, 0, payload)) Die(who, "envelope of " + std::to_string(msgId) + " does not encode");
}

}  // namespace

void FuzzConn::SendEncoded(std::uint32_t msg_id, std::string payload) {
  CheckOutgoing("reply", msg_id, payload);
  if (const char* v = std::getenv("FUZZ_VERBOSE"); v && *v)
    std::fprintf(stderr, "reply %u %s\n", msg_id, payload.c_str());
  // Stored last: the check and the printout above still read the payload, which is moved away
  // here. Each reply overwrites the one before.
  lastId = msg_id;
  lastPayload = std::move(payload);
}

// Only checks the push; neither the player's id nor the payload is kept.
void FuzzPlayerChannel::SendToPlayer(const std::string&, std::uint32_t msg_id, std::string payload) {
  CheckOutgoing("push", msg_id, payload);
}

std::shared_ptr<engine::TickEngine> NewFuzzTickEngine(std::shared_ptr<config::GameConfigManager> cfg,
                                                      std::shared_ptr<domain::Store> store,
                                                      std::shared_ptr<engine::PlayerChannel> hub,
                                                      std::shared_ptr<logger::Logger> log) {
  auto tick = engine::NewTickEngine(std::move(cfg), std::move(store), std::move(hub), std::move(log));
  // Index 0 is valid for any list that is not empty, and the fixed clock below gives every run the
  // same time.
  tick->SetRandomSource([](std::size_t) { return std::size_t{0}; });
  tick->SetWallClock([] { return std::int64_t{1'800'000'000'000}; });
  return tick;
}

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/veltra-fuzz-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so after success the pattern holds the
  // real path.
  if (::mkdtemp(pattern.data()) == nullptr) Die("scratch folder", pattern);
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

std::string ShippedDataDir() { return std::string(VELTRA_SOURCE_DIR) + "/resources/Data"; }
std::string ShippedModsDir() { return std::string(VELTRA_SOURCE_DIR) + "/resources/Mods"; }

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The environment is set before BuildGameObjects, which finds its folders through it. It belongs
// to the whole process, so a second FuzzGame would redirect it for both. home_ is the first
// member: it exists before this body runs and is removed after the other members are gone.
FuzzGame::FuzzGame() : log_(QuietLogger()) {
  // The per-user folder the server finds through the environment.
  ::setenv("XDG_CONFIG_HOME", (home_.Path() / "config").c_str(), 1);
  ::setenv("HOME", home_.Path().c_str(), 1);
  game_ = cmd::BuildGameObjects(log_, cmd::CommandLine{ShippedDataDir(), ShippedModsDir()});
  saveDir_ = game_.clientCfg.SaveDir;
  userDir_ = saveDir_.parent_path();
  // Two views of the same data: a copy to publish again later, and the pointer by which Reset
  // notices that something else was published.
  baseCfg_ = *game_.gameCfgMgr->Get();
  publishedCfg_ = game_.gameCfgMgr->Get();
  hub_ = ws::NewHub(log_);
  pushHub_ = std::make_shared<FuzzPlayerChannel>();
  Reset();
}

FuzzGame::~FuzzGame() {
  // The handlers hold the hub whose table holds them: a table of empty
  // entries lets both go.
  cmd::RegisterHandlers(*hub_, cmd::RequestHandlers{});
}

// Reads the files into memory, because Reset deletes the folder they are in. Subfolders are passed
// over.
void FuzzGame::KeepSaves() {
  keptSaves_.clear();
  for (const auto& entry : fs::directory_iterator(saveDir_)) {
    if (entry.is_regular_file()) keptSaves_.emplace_back(entry.path().filename().string(), ReadWholeFile(entry.path()));
  }
}

// A request names slots and files; nothing it does may write anywhere but
// the saves folder and the two files of the per-user folder.
void FuzzGame::CheckWrittenPaths() const {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(home_.Path(), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path& p = it->path();
    const fs::path parent = p.parent_path();
    const std::string name = p.filename().string();
    // Lets the folders leading to the saves folder pass. The added slash makes whole names count:
    // for /h/config/saves, the folder /h/config passes and /h/conf does not.
    const bool onTheWay = saveDir_.string().starts_with(p.string() + "/") || p == saveDir_;
    const bool slotFile = parent == saveDir_ && it->is_regular_file();
    // Matching the start of the name also admits neighbours such as settings.json.tmp.
    const bool userFile =
        parent == userDir_ && (name.starts_with("mods-config.json") || name.starts_with("settings.json"));
    if (!onTheWay && !slotFile && !userFile) Die("written outside the game's folders", p.string());
  }
}

void FuzzGame::RemoveUserFiles() {
  // Has to come before the deletion, which would wipe out a file written in the wrong place.
  CheckWrittenPaths();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(userDir_, ec)) fs::remove_all(entry.path(), ec);
  // The loop above removed the saves folder along with the rest, and ofstream does not create
  // missing folders.
  fs::create_directories(saveDir_, ec);
  for (const auto& [name, bytes] : keptSaves_) {
    std::ofstream(saveDir_ / name, std::ios::binary) << bytes;
  }
}

// The order matters: files are put back before the managers that use them are made, the store and
// save service are built on the new save manager, and the handlers come last because they take the
// finished objects.
void FuzzGame::Reset() {
  // A log-in with a scenario publishes that scenario's data.
  if (game_.gameCfgMgr->Get() != publishedCfg_) {
    game_.gameCfgMgr = config::NewGameConfigManager();
    game_.gameCfgMgr->Publish(baseCfg_);
    // Publishing gives a new pointer. If it were not noted, every later Reset would see a
    // difference and publish again.
    publishedCfg_ = game_.gameCfgMgr->Get();
  }
  RemoveUserFiles();
  auto saveMgr = savegame::NewManager(saveDir_);
  if (!saveMgr) Die("save manager", saveMgr.error().text);
  game_.saveMgr = std::move(*saveMgr);
  game_.modsCfg = std::make_shared<config::ModsConfig>(config::ModsConfigPath(userDir_.string()));
  game_.modsCfg->InitDefaults(game_.scenarios);
  game_.settings = std::make_shared<config::Settings>(config::SettingsPath(userDir_.string()), config::DefaultSettings());
  game_.clientStore = store::NewClientStore(game_.saveMgr);
  // On the store, the slots and the game data just made, as the server builds it.
  game_.saves = saves::NewSaveService(game_.clientStore, game_.saveMgr, saves::PlayTimeSinceNow(),
                                      saves::NewGameData(game_.gameCfgMgr, game_.scenarios, game_.dataDir, log_));
  // Each Tick runs a fresh engine: the heartbeat reports tick 0.
  handlers_ = cmd::NewRequestHandlers(game_, log_, {});
  // The hub stays the same through all resets, so its table must be refilled, or Dispatch would
  // still reach handlers made for the previous objects.
  cmd::RegisterHandlers(*hub_, handlers_);
}

// True means that a handler ran, not that the request succeeded; a refusal shows only in the reply
// kept by the connection.
bool FuzzGame::Dispatch(FuzzConn& conn, std::string_view frame) {
  auto packet = ws::DecodePacket(frame);
  if (!packet) return false;
  const protocol::MessageHandler* handler = hub_->FindHandler(packet->msgId);
  if (handler == nullptr) return false;
  (*handler)(conn, packet->payload);
  return true;
}

// The payload is inserted as it stands, so it must be JSON text itself: id 7 with {} gives
// {"msgId":7,"seq":1,"timestamp":0,"payload":{}}.
bool FuzzGame::Ask(FuzzConn& conn, std::uint32_t msgId, std::string_view payload) {
  return Dispatch(conn, R"({"msgId":)" + std::to_string(msgId) + R"(,"seq":1,"timestamp":0,"payload":)" +
                            std::string(payload) + "}");
}

void FuzzGame::Tick(const FuzzConn& conn, std::int64_t elapsedMs) {
  pushHub_->active = {conn.PlayerID()};
  // The engine lives for this one call, so only what it writes to the store carries over to the
  // next tick.
  NewFuzzTickEngine(game_.gameCfgMgr, game_.clientStore, pushHub_, log_)->CountAndTick(elapsedMs);
}

}  // namespace veltra::fuzz
