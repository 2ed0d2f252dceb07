// Kills saving servers with SIGKILL at random moments, many times over one
// saves folder. After every kill the index and each slot must still read
// and load, straight from disk and through a restarted server, and every
// save that was acknowledged must still be there, at least as new as
// acknowledged.
//
// Every building is placed at a new, greater x, so the greatest x in a save
// tells which moment of play it holds. The seed is printed; setting
// VELTRA_FAULT_SEED replays a run's choices (the kill moments still vary
// with the machine's speed).

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "internal/savegame/autosave.h"
#include "internal/savegame/manager.h"
#include "pkg/logger/logger.h"
#include "tests/support/faults/fault_server.h"
#include "tests/support/faults/play_requests.h"
#include "tests/support/faults/saves_on_disk.h"
#include "tests/support/game_session.h"
#include "tests/support/server_process.h"

namespace veltra::faults {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::ServerProcess;
using test_support::TempDir;

constexpr char kAutosave[] = "autosave";
const std::vector<std::string> kFixedSlots{"slot_a", "slot_b", "slot_c"};
// Older buildings are removed beyond this many, so saves keep their size.
constexpr std::size_t kKeptBuildings = 30;

std::uint32_t Seed() {
  if (const char* s = std::getenv("VELTRA_FAULT_SEED")) return static_cast<std::uint32_t>(std::stoul(s));
  return std::random_device{}();
}

int Uniform(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

void SleepFor(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

// What the test knows of one slot: the generation its last acknowledged
// save holds (none: acknowledged gone, or never saved), and the request for
// it that was still unanswered when the process died.
struct InFlight {
  bool remove = false;
  std::int64_t gen = 0;
};

struct SlotTruth {
  std::optional<std::int64_t> acked;
  std::optional<InFlight> inFlight;
};

struct Truth {
  std::map<std::string, SlotTruth> slots;
  // An unanswered save without a slot id: the server picks the id.
  std::optional<std::int64_t> newSlotInFlight;
};

std::string Show(std::optional<std::int64_t> gen) { return gen ? "generation " + std::to_string(*gen) : "absent"; }

// The generation a listed slot holds (0 for a save without buildings), -1
// when its file does not load, none when the index does not list it.
std::optional<std::int64_t> Found(const SavesOnDisk& disk, const std::string& id) {
  if (disk.Entry(id) == nullptr) return std::nullopt;
  auto file = disk.files.find(id);
  if (file == disk.files.end() || !file->second.error.empty()) return -1;
  return static_cast<std::int64_t>(file->second.newestX.value_or(0));
}

// Checks the folder against what was acknowledged; what it finds becomes the
// truth for slots whose last request went unanswered.
void CheckAgainstTruth(const SavesOnDisk& disk, Truth& truth) {
  ASSERT_EQ(disk.indexError, "") << "the index does not read";
  for (const auto& [id, file] : disk.files) EXPECT_EQ(file.error, "") << "slot file " << id << " does not load";
  std::set<std::string> unknown;
  for (const auto& entry : disk.index.Saves) {
    EXPECT_TRUE(disk.files.contains(entry.ID)) << "the index lists " << entry.ID << " without its file";
    if (!truth.slots.contains(entry.ID)) unknown.insert(entry.ID);
  }
  for (auto& [id, slot] : truth.slots) {
    const auto seen = Found(disk, id);
    bool allowed = seen == slot.acked;
    std::string inFlight = "nothing";
    if (slot.inFlight) {
      const auto wanted = slot.inFlight->remove ? std::nullopt : std::optional(slot.inFlight->gen);
      allowed = allowed || seen == wanted;
      inFlight = slot.inFlight->remove ? "a delete" : "a save of " + Show(wanted);
    }
    EXPECT_TRUE(allowed) << id << ": acknowledged " << Show(slot.acked) << ", in flight " << inFlight << ", found "
                         << Show(seen);
    slot.acked = seen;
    slot.inFlight.reset();
  }
  EXPECT_LE(unknown.size(), truth.newSlotInFlight ? 1u : 0u) << "slots nobody saved";
  for (const auto& id : unknown) {
    const auto seen = Found(disk, id);
    EXPECT_TRUE(truth.newSlotInFlight && seen == truth.newSlotInFlight)
        << "slot " << id << " nobody saved, holding " << Show(seen);
    truth.slots[id].acked = seen;
  }
  truth.newSlotInFlight.reset();
}

// Checks the folder after a kill; true when the kill cut a write short (a
// temporary file is left, which is then removed so the next kill counts
// afresh).
bool CheckAfterKill(const fs::path& saves, Truth& truth) {
  const SavesOnDisk disk = ReadSavesOnDisk(saves);
  CheckAgainstTruth(disk, truth);
  std::error_code ignored;
  for (const auto& tmp : disk.tmpFiles) fs::remove(tmp, ignored);
  return !disk.tmpFiles.empty();
}

// Through the restarted server: the list is the index on disk, and each
// listed slot loads and shows what its file holds. The player is left in
// the last slot loaded (in a new game when there is none).
std::optional<SeenWorld> CheckThroughServer(GameSession& game, const SavesOnDisk& disk, std::mt19937& rng) {
  auto list = AskOk(game, 6001);
  EXPECT_TRUE(list) << list.error().text;
  if (!list) return std::nullopt;
  std::map<std::string, std::int64_t> listed;
  for (const auto& e : list->at("saves").as_array()) {
    listed[Text(e.as_object(), "id")] = e.as_object().at("updatedAt").as_int64();
  }
  std::map<std::string, std::int64_t> indexed;
  for (const auto& e : disk.index.Saves) indexed[e.ID] = e.UpdatedAt;
  EXPECT_EQ(listed, indexed);

  std::vector<std::string> ids;
  for (const auto& [id, updatedAt] : listed) ids.push_back(id);
  std::shuffle(ids.begin(), ids.end(), rng);
  std::optional<SeenWorld> last;
  for (const auto& id : ids) {
    auto loaded = AskOk(game, 6005, SlotPayload(id));
    EXPECT_TRUE(loaded) << id << ": " << loaded.error().text;
    if (!loaded) continue;
    auto seen = LookAtWorld(game);
    EXPECT_TRUE(seen) << seen.error().text;
    if (!seen) continue;
    auto file = disk.files.find(id);
    if (file != disk.files.end()) {
      EXPECT_EQ(seen->newestX, file->second.newestX) << id;
    }
    last = std::move(*seen);
  }
  if (last) return last;
  auto login = AskOk(game, 1001, R"({"username":"Ann"})");
  EXPECT_TRUE(login) << login.error().text;
  if (!login) return std::nullopt;
  return SeenWorld{};
}

// How a round ends.
enum class Ending { kKillAtStart, kKillWhilePlaying, kKillWhileStopping };

class Round {
 public:
  Round(GameSession& game, Truth& truth, std::int64_t& gen, std::mt19937& rng, std::vector<std::string> buildings)
      : game_(game), truth_(truth), gen_(gen), rng_(rng), kept_(buildings.begin(), buildings.end()) {}

  // The generation of the player's newest building, from the start of the
  // round on.
  void StartFrom(std::int64_t playerGen) { playerGen_ = playerGen; }
  std::int64_t PlayerGen() const { return playerGen_; }
  // Why the last request got no answer.
  const std::string& LastError() const { return lastError_; }

  // One move of the player: a building of a new generation (the oldest one
  // removed when there are many), then a save to a named slot, a save
  // without slot id, a delete, or nothing. False once the server is gone.
  bool Step() {
    auto placed = Ask(2001, PlacePayload(++gen_));
    if (!placed) return false;
    kept_.push_back(Text(*placed, "buildingId"));
    playerGen_ = gen_;
    if (kept_.size() > kKeptBuildings) {
      if (!Ask(2003, R"({"buildingId":")" + kept_.front() + R"("})")) return false;
      kept_.pop_front();
    }
    const int choice = Uniform(rng_, 0, 99);
    if (choice < 45) return Save(kFixedSlots[Uniform(rng_, 0, static_cast<int>(kFixedSlots.size()) - 1)]);
    if (choice < 55) return SaveToNewSlot();
    if (choice < 65) return DeleteOne();
    return true;
  }

 private:
  // The answer when it came with code 0; a failure code is a fault here,
  // since the disk is healthy.
  std::optional<json::Object> Ask(std::uint32_t msgId, const std::string& payload) {
    auto reply = game_.Ask(msgId, payload);
    if (!reply) {
      lastError_ = std::to_string(msgId) + " " + payload + ": " + reply.error().text;
      return std::nullopt;
    }
    EXPECT_EQ(Code(*reply), 0) << msgId << " " << payload << ": " << Text(*reply, "message");
    if (Code(*reply) != 0) return std::nullopt;
    return std::move(*reply);
  }

  bool Save(const std::string& id) {
    auto& slot = truth_.slots[id];
    slot.inFlight = InFlight{.remove = false, .gen = gen_};
    if (!Ask(6003, R"({"saveId":")" + id + R"(","name":"存档 )" + id + R"("})")) return false;
    slot.acked = gen_;
    slot.inFlight.reset();
    return true;
  }

  bool SaveToNewSlot() {
    truth_.newSlotInFlight = gen_;
    auto reply = Ask(6003, "{}");
    if (!reply) return false;
    truth_.slots[Text(*reply, "saveId")].acked = gen_;
    truth_.newSlotInFlight.reset();
    return true;
  }

  bool DeleteOne() {
    std::vector<std::string> present;
    for (const auto& [id, slot] : truth_.slots) {
      if (slot.acked) present.push_back(id);
    }
    if (present.empty()) return true;
    const std::string id = present[Uniform(rng_, 0, static_cast<int>(present.size()) - 1)];
    auto& slot = truth_.slots[id];
    slot.inFlight = InFlight{.remove = true, .gen = gen_};
    if (!Ask(6007, SlotPayload(id))) return false;
    slot.acked.reset();
    slot.inFlight.reset();
    return true;
  }

  GameSession& game_;
  Truth& truth_;
  std::int64_t& gen_;
  std::mt19937& rng_;
  std::deque<std::string> kept_;
  std::int64_t playerGen_ = 0;
  std::string lastError_;
};

// The server's last lines of standard error, for a server that died on
// its own.
std::string ErrorTail(const ServerProcess& server) {
  const auto lines = server.StderrLines();
  std::string tail;
  for (std::size_t i = lines.size() > 40 ? lines.size() - 40 : 0; i < lines.size(); ++i) {
    tail += lines[i].substr(0, 300) + "\n";
  }
  return tail;
}

// Kills `server` after `delay`, or at once when stopped earlier.
std::jthread KillAfter(ServerProcess& server, std::chrono::milliseconds delay) {
  return std::jthread([&server, delay](std::stop_token stop) {
    std::mutex mu;
    std::condition_variable_any cv;
    std::unique_lock lock(mu);
    cv.wait_for(lock, stop, delay, [] { return false; });
    server.Signal(SIGKILL);
  });
}

void PlayRound(const fs::path& configHome, const fs::path& saves, Ending ending, Truth& truth, std::int64_t& gen,
               std::mt19937& rng) {
  auto started = StartServerOn(configHome);
  ASSERT_TRUE(started) << started.error().text;
  ServerProcess& server = **started;
  auto port = server.WaitForPort();
  ASSERT_TRUE(port) << "no port line";

  if (ending == Ending::kKillAtStart) {
    SleepFor(std::chrono::milliseconds(Uniform(rng, 0, 150)));
    server.Signal(SIGKILL);
    EXPECT_EQ(server.WaitForExit(), 128 + SIGKILL);
    return;
  }

  auto game = GameSession::Open(*port);
  ASSERT_TRUE(game) << game.error().text;
  auto world = CheckThroughServer(**game, ReadSavesOnDisk(saves), rng);
  ASSERT_TRUE(world);
  Round round(**game, truth, gen, rng, world->buildingIds);
  round.StartFrom(static_cast<std::int64_t>(world->newestX.value_or(0)));

  if (ending == Ending::kKillWhilePlaying) {
    auto killer = KillAfter(server, std::chrono::milliseconds(Uniform(rng, 0, 700)));
    // Plays until the kill; the bound only matters on a machine far faster
    // than the kill moments assume.
    for (int step = 0; step < 5000 && round.Step(); ++step) {
    }
  } else {
    for (int steps = Uniform(rng, 0, 12), step = 0; step < steps; ++step) {
      if (!round.Step()) {
        const auto status = server.WaitForExit();
        FAIL() << round.LastError() << "; exit status " << (status ? std::to_string(*status) : "none") << "\n"
               << ErrorTail(server);
      }
    }
    // The shutdown writes the current game to the autosave slot.
    truth.slots[kAutosave].inFlight = InFlight{.remove = false, .gen = round.PlayerGen()};
    server.Signal(SIGTERM);
    SleepFor(std::chrono::milliseconds(Uniform(rng, 0, 120)));
    server.Signal(SIGKILL);
  }
  game->reset();
  const auto status = server.WaitForExit();
  ASSERT_TRUE(status) << "the server did not end";
  if (ending == Ending::kKillWhilePlaying) {
    EXPECT_EQ(*status, 128 + SIGKILL) << ErrorTail(server);
  } else {
    EXPECT_TRUE(*status == 0 || *status == 128 + SIGKILL) << "exit status " << *status << "\n" << ErrorTail(server);
    // Either log line comes only after the autosave slot was written.
    if (server.WaitForStderr("[AUTOSAVE] Saved to slot autosave", 0ms) ||
        server.WaitForStdout("Final autosave completed", 0ms)) {
      truth.slots[kAutosave].acked = round.PlayerGen();
      truth.slots[kAutosave].inFlight.reset();
    }
  }
}

TEST(KillRoundsTest, AcknowledgedSavesSurviveKillsOfTheServer) {
  constexpr int kRounds = 32;
  // On a loaded machine fewer rounds run rather than the test timing out.
  constexpr auto kBudget = std::chrono::seconds(150);
  const std::uint32_t seed = Seed();
  std::cout << "[   SEED   ] VELTRA_FAULT_SEED=" << seed << std::endl;
  RecordProperty("seed", std::to_string(seed));
  std::mt19937 rng(seed);

  TempDir configHome;
  const fs::path saves = configHome.Path() / "veltra-client" / "saves";
  Truth truth;
  std::int64_t gen = 0;
  std::map<Ending, int> endings;
  int cutShort = 0;
  const auto began = std::chrono::steady_clock::now();
  int rounds = 0;
  for (; rounds < kRounds && !HasFailure() && std::chrono::steady_clock::now() - began < kBudget; ++rounds) {
    const int r = rounds;
    SCOPED_TRACE("round " + std::to_string(r) + ", seed " + std::to_string(seed));
    const int pick = Uniform(rng, 0, 9);
    const Ending ending = r == 0 || pick >= 4 ? Ending::kKillWhilePlaying
                          : pick == 0         ? Ending::kKillAtStart
                                              : Ending::kKillWhileStopping;
    ++endings[ending];
    PlayRound(configHome.Path(), saves, ending, truth, gen, rng);
    if (HasFatalFailure()) return;
    cutShort += CheckAfterKill(saves, truth) ? 1 : 0;
  }
  const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began);
  std::size_t slots = 0;
  for (const auto& [id, slot] : truth.slots) slots += slot.acked ? 1 : 0;
  std::cout << "[  ROUNDS  ] " << rounds << " in " << took.count() << " s: " << endings[Ending::kKillWhilePlaying]
            << " killed while playing, " << endings[Ending::kKillWhileStopping] << " while stopping, "
            << endings[Ending::kKillAtStart] << " at start; " << gen << " generations, " << slots
            << " slots at the end; " << cutShort << " kills cut a write short" << std::endl;
  // The rounds must have saved something for the checks to mean anything.
  EXPECT_GT(slots, 0u);
}

// The autosave task on a short period and manual saves from another thread
// share one Manager in a child process, killed at a random moment. The child
// tells over a pipe what it is about to save and what was saved (for the
// autosave, its own log line says so).
class SaveReport {
 public:
  explicit SaveReport(int fd) : fd_(fd) {}
  void Line(const std::string& text) const {
    std::lock_guard lock(mu_);
    const std::string line = text + "\n";
    (void)!::write(fd_, line.data(), line.size());
  }

 private:
  int fd_;
  mutable std::mutex mu_;
};

savegame::SavegameData Generation(std::int64_t gen) {
  savegame::SavegameData d;
  d.Version = savegame::SaveVersion;
  d.Player.ID = "p1";
  d.Player.Username = "Ann";
  auto& buildings = d.Player.Worlds["p1_root"].Workflow.Buildings;
  // Enough buildings that one write takes a while, so kills land inside it.
  for (int i = 0; i < 200; ++i) {
    auto& b = buildings["b" + std::to_string(i)];
    b.ID = "b" + std::to_string(i);
    b.BuildingDefID = "仓库";
    b.X = static_cast<double>(gen - i);
    b.InputBuffer["ore"] = gen * 7 + i;
  }
  return d;
}

[[noreturn]] void SaveUntilKilled(const fs::path& saves, int reportFd, std::int64_t firstGen) {
  auto report = std::make_shared<SaveReport>(reportFd);
  auto mgr = savegame::NewManager(saves).value();
  auto gen = std::make_shared<std::atomic<std::int64_t>>(firstGen);
  logger::SetPlainSink([report](std::string_view line) {
    constexpr std::string_view kSaved = "[AUTOSAVE] Saved to slot autosave (playtime: ";
    if (auto at = line.find(kSaved); at != std::string_view::npos) {
      const auto rest = line.substr(at + kSaved.size());
      report->Line("acked autosave " + std::string(rest.substr(0, rest.find('s'))));
    } else if (line.find("[AUTOSAVE] Failed") != std::string_view::npos) {
      report->Line("failed autosave 0");
    }
  });
  std::jthread autosave([mgr, report, gen](std::stop_token stop) {
    savegame::RunAutosave(stop, {.Interval = 3ms, .SlotID = kAutosave, .SlotName = "自动存档"},
                          [mgr, report, gen](std::string_view slot, std::string_view name) -> savegame::SaveResult {
                            const std::int64_t g = gen->fetch_add(1);
                            report->Line("sent autosave " + std::to_string(g));
                            if (auto w = mgr->WriteSave(slot, name, Generation(g), g); !w) {
                              return std::unexpected(savegame::SaveFailure{savegame::SaveStep::Write, w.error()});
                            }
                            return g;
                          });
  });
  for (int i = 0;; ++i) {
    const std::string slot = kFixedSlots[static_cast<std::size_t>(i) % kFixedSlots.size()];
    const std::int64_t g = gen->fetch_add(1);
    report->Line("sent " + slot + " " + std::to_string(g));
    const bool saved = mgr->WriteSave(slot, "存档", Generation(g), g).has_value();
    report->Line((saved ? "acked " : "failed ") + slot + " " + std::to_string(g));
    // Requests come some time apart, and the autosave gets its turn.
    std::this_thread::sleep_for(2ms);
  }
}

std::string ReadAll(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// Folds the child's report into the truth: the last unanswered save of a
// slot is in flight (one per slot at a time; the autosave has one writer and
// the manual slots are saved in turn by one thread).
void TakeReport(const std::string& text, Truth& truth) {
  std::istringstream in(text);
  std::string what, slot;
  std::int64_t gen = 0;
  while (in >> what >> slot >> gen) {
    auto& s = truth.slots[slot];
    if (what == "failed") {
      ADD_FAILURE() << "a save of " << slot << " failed on a healthy disk";
    } else if (what == "sent") {
      s.inFlight = InFlight{.remove = false, .gen = gen};
    } else if (s.inFlight && s.inFlight->gen == gen) {
      s.acked = gen;
      s.inFlight.reset();
    }
  }
}

TEST(KillRoundsTest, AutosaveAndManualSavesInOneProcessSurviveKills) {
  constexpr int kRounds = 30;
  const std::uint32_t seed = Seed();
  std::cout << "[   SEED   ] VELTRA_FAULT_SEED=" << seed << std::endl;
  std::mt19937 rng(seed);
  TempDir root;
  const fs::path saves = root.Path() / "saves";
  Truth truth;
  int cutShort = 0;
  for (int r = 0; r < kRounds && !HasFailure(); ++r) {
    SCOPED_TRACE("round " + std::to_string(r) + ", seed " + std::to_string(seed));
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeFds[0]);
      SaveUntilKilled(saves, pipeFds[1], (r + 1) * 1'000'000LL);
    }
    ::close(pipeFds[1]);
    // A forked child needs some milliseconds before its first write lands,
    // and each write some tens of milliseconds for its syncs.
    SleepFor(std::chrono::milliseconds(Uniform(rng, 20, 400)));
    ::kill(child, SIGKILL);
    const std::string report = ReadAll(pipeFds[0]);
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended on its own: " << status;
    TakeReport(report, truth);
    cutShort += CheckAfterKill(saves, truth) ? 1 : 0;
  }
  std::cout << "[  ROUNDS  ] " << kRounds << ": " << cutShort << " kills cut a write short" << std::endl;
  ASSERT_TRUE(truth.slots.contains(kAutosave));
  EXPECT_TRUE(truth.slots[kAutosave].acked) << "the autosave never fired";
}

}  // namespace
}  // namespace veltra::faults
