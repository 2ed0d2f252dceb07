// A saves folder that fills up or turns read-only under the running server:
// saves and deletes fail with their error replies, the server goes on, and
// every slot saved before stays byte for byte, listed and loadable.
//
// The folder is a small tmpfs mounted in a mount namespace of the test's
// own, so nothing outside sees it and it goes away with the process. That
// needs root; elsewhere the tests are skipped.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

constexpr std::size_t kPage = 4096;

std::string Errno(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

// A private mount namespace for this process, made once; the reason when
// mounting is not possible here.
const std::string& MountRefusal() {
  static const std::string refusal = []() -> std::string {
    if (::geteuid() != 0) return "mounting a tmpfs over the saves folder needs root";
    if (::unshare(CLONE_NEWNS) != 0) return Errno("unshare(CLONE_NEWNS)");
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return Errno("make mounts private");
    return "";
  }();
  return refusal;
}

class DiskFaultTest : public ::testing::Test {
 protected:
  // The tmpfs mount options for the saves folder.
  virtual std::string MountOptions() const = 0;

  // Mounts the tmpfs over the saves folder, starts the server on it and
  // plays a game with three saved slots.
  void SetUp() override {
    if (!MountRefusal().empty()) GTEST_SKIP() << MountRefusal();
    saves_ = home_.Path() / "veltra-client" / "saves";
    fs::create_directories(saves_);
    if (::mount("tmpfs", saves_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, MountOptions().c_str()) != 0) {
      GTEST_SKIP() << Errno("mount tmpfs over the saves folder");
    }
    mounted_ = true;
    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_TRUE(AskOk(*game_, 1001, R"({"username":"Ann"})"));
    for (const char* slot : {"slot_a", "slot_b"}) ASSERT_NO_FATAL_FAILURE(SaveOk(slot));
    ASSERT_NO_FATAL_FAILURE(SaveOk(""));
    before_ = ReadSavesOnDisk(saves_);
    ASSERT_EQ(before_.index.Saves.size(), 3u);
  }

  void StartServer() {
    auto server = StartServerOn(home_.Path());
    ASSERT_TRUE(server) << server.error().text;
    server_ = std::move(*server);
    auto port = server_->WaitForPort();
    ASSERT_TRUE(port) << "no port line";
    auto game = GameSession::Open(*port);
    ASSERT_TRUE(game) << game.error().text;
    game_ = std::move(*game);
  }

  // Stops the server with SIGTERM; its exit status.
  std::optional<int> StopServer() {
    game_.reset();
    server_->Signal(SIGTERM);
    return server_->WaitForExit();
  }

  void TearDown() override {
    game_.reset();
    server_.reset();
    if (mounted_ && ::umount2(saves_.c_str(), MNT_DETACH) != 0) ADD_FAILURE() << Errno("unmount");
  }

  // A building of a new generation, so the next save holds something new.
  std::int64_t Build() {
    auto placed = PlaceAt(*game_, ++gen_);
    EXPECT_TRUE(placed) << placed.error().text;
    return gen_;
  }

  // A save of a new generation that must succeed; "" lets the server pick
  // the slot id.
  void SaveOk(const std::string& slot) {
    const std::int64_t gen = Build();
    auto reply = AskOk(*game_, 6003, slot.empty() ? "{}" : SlotPayload(slot));
    ASSERT_TRUE(reply) << reply.error().text;
    const std::string id = Text(*reply, "saveId");
    const SavesOnDisk disk = ReadSavesOnDisk(saves_);
    ASSERT_NE(disk.Entry(id), nullptr) << id;
    EXPECT_EQ(disk.files.at(id).newestX, gen) << id;
  }

  // Every slot that was saved before the fault still holds the same bytes,
  // the index lists it, and the server loads it.
  void ExpectEarlierSlotsIntact() {
    const SavesOnDisk now = ReadSavesOnDisk(saves_);
    ASSERT_EQ(now.indexError, "");
    for (const auto& entry : before_.index.Saves) {
      SCOPED_TRACE(entry.ID);
      EXPECT_NE(now.Entry(entry.ID), nullptr);
      ASSERT_TRUE(now.files.contains(entry.ID));
      EXPECT_EQ(now.files.at(entry.ID).bytes, before_.files.at(entry.ID).bytes);
      auto loaded = AskOk(*game_, 6005, SlotPayload(entry.ID));
      EXPECT_TRUE(loaded) << loaded.error().text;
    }
    auto list = AskOk(*game_, 6001);
    ASSERT_TRUE(list) << list.error().text;
    std::vector<std::string> listed;
    for (const auto& e : list->at("saves").as_array()) listed.push_back(Text(e.as_object(), "id"));
    for (const auto& entry : before_.index.Saves) {
      EXPECT_NE(std::find(listed.begin(), listed.end(), entry.ID), listed.end()) << entry.ID << " not listed";
    }
  }

  TempDir home_;
  fs::path saves_;
  bool mounted_ = false;
  std::unique_ptr<ServerProcess> server_;
  std::unique_ptr<GameSession> game_;
  std::int64_t gen_ = 0;
  SavesOnDisk before_;
};

bool Fails(const json::Object& reply, std::string_view prefix, std::string_view cause) {
  const std::string message = Text(reply, "message");
  return Code(reply) == -1 && message.starts_with(prefix) && message.ends_with(": " + std::string(cause));
}

// What fills the folder: its bytes, or its inodes.
enum class Fill { kBytes, kInodes };

struct FullCase {
  const char* name;
  Fill fill;
  const char* options;
};

void PrintTo(const FullCase& c, std::ostream* os) { *os << c.name << " (" << c.options << ")"; }

class DiskFullTest : public DiskFaultTest, public ::testing::WithParamInterface<FullCase> {
 protected:
  std::string MountOptions() const override { return GetParam().options; }

  // Takes all that is left of the folder's bytes or inodes.
  void FillUp() {
    if (GetParam().fill == Fill::kBytes) {
      const int fd = ::open((saves_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0) << Errno("open filler");
      const std::string block(kPage, 'x');
      while (::write(fd, block.data(), block.size()) > 0) {
      }
      EXPECT_EQ(errno, ENOSPC);
      ::close(fd);
      return;
    }
    for (int i = 0;; ++i) {
      const int fd = ::open((saves_ / ("filler_" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0) {
        EXPECT_EQ(errno, ENOSPC);
        break;
      }
      ::close(fd);
      fillers_ = i + 1;
    }
  }

  // Gives back one page or one inode; false when nothing is left to give.
  bool FreeSome() {
    if (GetParam().fill == Fill::kBytes) {
      std::error_code ec;
      const auto size = fs::file_size(saves_ / "filler", ec);
      if (ec || size == 0) return false;
      fs::resize_file(saves_ / "filler", size - std::min<std::uintmax_t>(size, kPage));
      return true;
    }
    if (fillers_ == 0) return false;
    return fs::remove(saves_ / ("filler_" + std::to_string(--fillers_)));
  }

  void FreeAll() {
    while (FreeSome()) {
    }
  }

  // A save that may fail for want of space, and what it must leave: on
  // success the new generation listed; on a failed save-file write the
  // slot's file and the index untouched; on a failed index write the new
  // file in place and the index untouched. Other slots never change. True
  // when the save succeeded.
  bool TrySave(const std::string& slot) {
    const SavesOnDisk was = ReadSavesOnDisk(saves_);
    const std::int64_t gen = Build();
    auto reply = game_->Ask(6003, SlotPayload(slot));
    EXPECT_TRUE(reply) << "no reply: " << reply.error().text;
    if (!reply) return false;
    const SavesOnDisk now = ReadSavesOnDisk(saves_);
    EXPECT_EQ(now.indexError, "");
    for (const auto& [id, file] : was.files) {
      if (id == slot) continue;
      auto still = now.files.find(id);
      EXPECT_TRUE(still != now.files.end() && still->second.bytes == file.bytes) << id << " changed";
    }
    const std::string cause = std::strerror(ENOSPC);
    const auto oldFile = was.files.find(slot);
    if (Code(*reply) == 0) {
      EXPECT_NE(now.Entry(slot), nullptr);
      EXPECT_EQ(now.files.at(slot).newestX, gen);
      walk_ += " " + slot + ":saved";
      return true;
    }
    EXPECT_EQ(now.indexText, was.indexText) << Text(*reply, "message");
    if (Fails(*reply, "save failed: write save file: write tmp: ", cause)) {
      walk_ += " " + slot + ":no-file";
      if (oldFile == was.files.end()) {
        EXPECT_FALSE(now.files.contains(slot));
      } else {
        EXPECT_EQ(now.files.at(slot).bytes, oldFile->second.bytes);
      }
    } else if (Fails(*reply, "save failed: write tmp: ", cause)) {
      walk_ += " " + slot + ":no-index";
      EXPECT_EQ(now.files.at(slot).newestX, gen);
    } else {
      ADD_FAILURE() << "unexpected reply: " << Text(*reply, "message");
    }
    return false;
  }

  int fillers_ = 0;
  std::string walk_;  // what each attempt came to, for the log
};

TEST_P(DiskFullTest, SavesFailWithTheirErrorAndLoseNothingUntilSpaceReturns) {
  ASSERT_NO_FATAL_FAILURE(FillUp());

  // Nothing can be written: an existing slot and a new one both fail at
  // their save file.
  for (const std::string& payload : {SlotPayload("slot_a"), std::string("{}")}) {
    Build();
    auto reply = game_->Ask(6003, payload);
    ASSERT_TRUE(reply) << reply.error().text;
    EXPECT_TRUE(Fails(*reply, "save failed: write save file: write tmp: ", std::strerror(ENOSPC)))
        << payload << ": " << Text(*reply, "message");
  }
  ExpectEarlierSlotsIntact();

  // Space comes back a little at a time; each attempt fails cleanly or
  // succeeds in full.
  bool existing = false;
  bool fresh = false;
  for (int step = 0; step < 64 && !(existing && fresh); ++step) {
    SCOPED_TRACE("freed " + std::to_string(step));
    if (step > 0) {
      ASSERT_TRUE(FreeSome()) << "freed everything and still no save";
      walk_ += " |";
    }
    if (!existing) existing = TrySave("slot_a");
    if (!fresh) fresh = TrySave("slot_new");
  }
  EXPECT_TRUE(existing && fresh);
  std::cout << "[   WALK   ]" << walk_ << std::endl;

  FreeAll();
  ASSERT_NO_FATAL_FAILURE(SaveOk("slot_b"));
  ASSERT_NO_FATAL_FAILURE(SaveOk(""));
  const SavesOnDisk after = ReadSavesOnDisk(saves_);
  for (const auto& entry : after.index.Saves) EXPECT_EQ(after.files.at(entry.ID).error, "") << entry.ID;
  EXPECT_EQ(StopServer(), 0);
}

INSTANTIATE_TEST_SUITE_P(Fills, DiskFullTest,
                         ::testing::Values(FullCase{"Bytes", Fill::kBytes, "size=128k,mode=0755"},
                                           FullCase{"Inodes", Fill::kInodes, "size=1m,nr_inodes=32,mode=0755"}),
                         [](const auto& info) { return std::string(info.param.name); });

class ReadOnlyTest : public DiskFaultTest {
 protected:
  std::string MountOptions() const override { return "size=1m,mode=0755"; }

  void Remount(unsigned long flags) {
    ASSERT_EQ(::mount(nullptr, saves_.c_str(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV | flags, nullptr), 0)
        << Errno("remount the saves folder");
  }
};

TEST_F(ReadOnlyTest, SavesAndDeletesFailWithTheirErrorAndTheSlotsStayAsTheyWere) {
  const std::string indexText = ReadSavesOnDisk(saves_).indexText;
  ASSERT_NO_FATAL_FAILURE(Remount(MS_RDONLY));

  const std::string cause = std::strerror(EROFS);
  struct Case {
    std::uint32_t msgId;
    std::string payload;
    std::string prefix;
  };
  const std::vector<Case> cases{
      {6003, SlotPayload("slot_a"), "save failed: write save file: write tmp: "},
      {6003, "{}", "save failed: write save file: write tmp: "},
      {6007, SlotPayload("slot_b"), "delete failed: write tmp: "},
  };
  for (const auto& c : cases) {
    Build();
    auto reply = game_->Ask(c.msgId, c.payload);
    ASSERT_TRUE(reply) << reply.error().text;
    EXPECT_TRUE(Fails(*reply, c.prefix, cause)) << c.msgId << " " << c.payload << ": " << Text(*reply, "message");
  }
  ExpectEarlierSlotsIntact();
  EXPECT_EQ(ReadSavesOnDisk(saves_).indexText, indexText);

  // The shutdown's saves fail the same way, and the server still ends well.
  EXPECT_EQ(StopServer(), 0);
  EXPECT_TRUE(server_->WaitForStderr("[AUTOSAVE] Failed to write: write save file: write tmp: ", 0ms));
  EXPECT_TRUE(server_->WaitForStderr("Final autosave failed:", 0ms) ||
              server_->WaitForStdout("Final autosave failed:", 0ms));

  // A server started on the read-only folder serves it.
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ExpectEarlierSlotsIntact();
  EXPECT_EQ(ReadSavesOnDisk(saves_).indexText, indexText);

  // Writable again, saving and deleting work.
  ASSERT_NO_FATAL_FAILURE(Remount(0));
  ASSERT_NO_FATAL_FAILURE(SaveOk("slot_a"));
  EXPECT_TRUE(AskOk(*game_, 6007, SlotPayload("slot_b")));
  EXPECT_EQ(ReadSavesOnDisk(saves_).Entry("slot_b"), nullptr);
  EXPECT_EQ(StopServer(), 0);
}

}  // namespace
}  // namespace veltra::faults
