/*
 * Follows the helper process from start to end: its arguments, the port it prints, the events that
 * result and the way it is stopped. Real shell scripts play the helper, so pipes, signals and exit
 * states are genuine. The port and the process handle sit in holders reached through With; an
 * exception thrown inside With leaves the holder poisoned. Two tests cause this on purpose to
 * check that ports are still announced and that stopping quietly does nothing.
 */
#include "desktop/src/app/sidecar.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/json/serialize.hpp>

#include "desktop/src/app/text.h"
#include "desktop/tests/test_support.h"

namespace veltra::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// After PORT: and optional white space there may be one plus sign, then ASCII digits up to the
// end, with a value of at most 65535. Leading zeros are allowed, so 0008080 is 8080. The prefix is
// case-sensitive and must come first.
TEST(SidecarTest, PortLines) {
  const struct {
    std::string line;  // as printed, before trimming
    std::optional<std::uint16_t> want;
  } cases[] = {
      {"PORT:8080", 8080},
      {"PORT: 8080 ", 8080},
      {"  PORT:8080\r", 8080},
      {"PORT:\t8080", 8080},
      {"PORT:\xE3\x80\x80" "8080", 8080},  // ideographic space counts as white space
      {"PORT:+8080", 8080},
      {"PORT:0", 0},
      {"PORT:65535", 65535},
      {"PORT:0008080", 8080},
      {"PORT:65536", std::nullopt},
      {"PORT:99999999999999999999", std::nullopt},
      {"port:8080", std::nullopt},
      {"PORT:", std::nullopt},
      {"PORT: ", std::nullopt},
      {"PORT:-1", std::nullopt},
      {"PORT:++8080", std::nullopt},
      {"PORT:+", std::nullopt},
      {"PORT:8080x", std::nullopt},
      {"PORT:80 80", std::nullopt},
      {"PORT:\xEF\xBC\x98", std::nullopt},  // a full-width digit is not a digit
      {"PORT 8080", std::nullopt},
      {"xPORT:8080", std::nullopt},
  };
  for (const auto& c : cases) {
    // Decodes and trims as a first step, since the parser expects a trimmed line; that is why a
    // trailing blank or carriage return is accepted in the table.
    const std::string text = Utf8Lossy(c.line);
    EXPECT_EQ(ParsePortLine(TrimWhiteSpace(text)), c.want) << c.line;
  }
}

// The data argument depends on the Data folder inside e: with e alone there is no argument at all.
// When both are present, the data folder comes first.
TEST(SidecarTest, ArgumentsNameOnlyFoldersThatExist) {
  testing::TempHome home;
  const fs::path e = home.Root() / "e", m = home.Root() / "m";
  fs::create_directories(e);
  EXPECT_TRUE(SidecarArgs(e, m).empty());
  fs::create_directories(m);
  EXPECT_EQ(SidecarArgs(e, m), (std::vector<std::string>{"--mods-dir", m.string()}));
  fs::create_directories(e / "Data");
  EXPECT_EQ(SidecarArgs(e, m), (std::vector<std::string>{"--data-dir", (e / "Data").string(), "--mods-dir", m.string()}));
}

// Collects events as "name=payload" text in order of arrival. The sink points back to this object,
// which must outlive it.
struct Emitted {
  std::vector<std::string> events;
  EmitEvent Sink() {
    return [this](std::string_view name, boost::json::value payload) {
      events.push_back(std::string(name) + "=" + boost::json::serialize(payload));
    };
  }
};

TEST(SidecarTest, WatcherLogsEveryLineStoresAndEmitsPorts) {
  testing::TempHome home;
  const auto log = testing::LogToFile(home.Root());
  // Two valid port lines, invalid ones, stderr, bytes that are not UTF-8, then exit code 1.
  auto spawned = framework::Spawn({"/bin/sh",
                                   {"-c",
                                    "printf '  starting \\r\\nPORT: 4100\\nport:1\\nPORT:70000\\n';"
                                    "printf 'bad \\377 byte\\n' >&2; printf 'PORT:+4200\\r\\n'; exit 1"}});
  ASSERT_TRUE(spawned) << spawned.error().text;
  SidecarPort port;
  Emitted emitted;
  // Runs on this thread and returns after the process has ended, so the port, the events and the
  // log can be checked without waiting.
  HandleSidecarEvents(std::move(spawned->events), port, emitted.Sink());

  EXPECT_EQ(emitted.events, (std::vector<std::string>{"sidecar-port=4100", "sidecar-port=4200"}));
  // A later valid port replaces the earlier one; the invalid lines between them neither clear it
  // nor emit anything.
  EXPECT_EQ(*port.With([](auto& p) { return p; }), std::optional<std::uint16_t>(4200));
  auto records = testing::LogRecords(log);
  // The stderr line may come anywhere before the last stdout line; check it apart.
  const std::string err = "[app_lib][WARN] [sidecar stderr] bad \xEF\xBF\xBD byte";
  auto at = std::find(records.begin(), records.end(), err);
  ASSERT_NE(at, records.end());
  records.erase(at);
  // Lines are logged trimmed, and a port line is logged as output before the record of its
  // detection. The port that is out of range, 70000, appears as plain output only.
  EXPECT_EQ(records, (std::vector<std::string>{
                         "[app_lib][INFO] [sidecar stdout] starting",
                         "[app_lib][INFO] [sidecar stdout] PORT: 4100",
                         "[app_lib][INFO] sidecar port detected: 4100",
                         "[app_lib][INFO] [sidecar stdout] port:1",
                         "[app_lib][INFO] [sidecar stdout] PORT:70000",
                         "[app_lib][INFO] [sidecar stdout] PORT:+4200",
                         "[app_lib][INFO] sidecar port detected: 4200",
                         "[app_lib][ERROR] sidecar terminated with status: {code: 1, signal: none}",
                     }));
}

TEST(SidecarTest, UnusablePortStateStillEmits) {
  testing::TempHome home;
  testing::LogToFile(home.Root());
  SidecarPort port;
  // Poisons the holder: the exception still reaches the caller, but later use of the stored port
  // is refused.
  EXPECT_THROW((void)port.With([](auto&) -> int { throw std::runtime_error("holder failed"); }), std::runtime_error);
  auto spawned = framework::Spawn({"/bin/sh", {"-c", "echo PORT:5000"}});
  ASSERT_TRUE(spawned);
  Emitted emitted;
  HandleSidecarEvents(std::move(spawned->events), port, emitted.Sink());
  // The event goes out although the port could not be stored, so a listener still learns it.
  EXPECT_EQ(emitted.events, std::vector<std::string>{"sidecar-port=5000"});
  EXPECT_TRUE(port.Poisoned());
}

// Stopping sends the terminate signal first and kills only if the process outlives the grace
// period. The first script exits with code 0 from its trap; the second ignores the signal and ends
// by signal 9.
TEST(SidecarTest, StopOnExitTerminatesThenKills) {
  struct Case {
    std::string name;
    std::string script;  // prints "ready" once its signal handling is in place
    bool poison;
    std::vector<std::string> wantLog;
    std::string wantEnd;
  } cases[] = {
      {"ends on the terminate signal", "trap 'exit 0' TERM; echo ready; while :; do sleep 0.05; done", false,
       {"[app_lib][INFO] killing sidecar process on exit"}, "code 0"},
      {"ignores it", "trap '' TERM; echo ready; while :; do sleep 0.05; done", false,
       {"[app_lib][INFO] killing sidecar process on exit",
        "[app_lib][WARN] sidecar did not end within 300 ms of the terminate signal; killed it"},
       "signal 9"},
      // The handle cannot be taken: nothing is stopped (the test ends the process itself).
      {"unusable state", "echo ready; exec sleep 30", true, {}, "signal 15"},
  };
  for (const auto& c : cases) {
    testing::TempHome home;
    const auto log = testing::LogToFile(home.Root());
    auto spawned = framework::Spawn({"/bin/sh", {"-c", c.script}});
    ASSERT_TRUE(spawned);
    // Waiting for this line ensures the trap is installed before any signal is sent; otherwise the
    // default action could end the script early and give a different result.
    ASSERT_EQ(spawned->events.Next()->text, "ready");
    // Read before the process is moved into the holder, as the poisoned case needs the pid later.
    const int pid = spawned->process.Pid();
    SidecarChild child;
    (void)child.With([&](auto& held) { held.emplace(std::move(spawned->process)); });
    // Throwing inside With makes the handle unreachable for StopSidecar, which then neither stops
    // nor logs anything.
    if (c.poison) {
      EXPECT_ANY_THROW((void)child.With([](auto&) { throw 1; }));
    }

    StopSidecar(child, 300ms);
    EXPECT_EQ(testing::LogRecords(log), c.wantLog) << c.name;
    if (c.poison) {
      // Still running, hence not reaped, so the pid is still its own.
      EXPECT_EQ(::kill(pid, SIGTERM), 0);
    }
    // Reads until the stream is finished; the last event tells how the process ended.
    std::optional<framework::ChildEvent> last;
    while (auto e = spawned->events.Next()) last = e;
    ASSERT_TRUE(last) << c.name;
    // An exit code is present only after a normal exit; otherwise the signal is used, and -1 would
    // mean that neither was reported.
    EXPECT_EQ(last->code ? "code " + std::to_string(*last->code) : "signal " + std::to_string(last->signal.value_or(-1)),
              c.wantEnd)
        << c.name;
    StopSidecar(child, 300ms);  // a second exit event finds nothing to stop
  }
}

}  // namespace
}  // namespace veltra::app
