/*
 * Checks OriginAllowed against a table of origins, running one named test per row that compares
 * the decision with the row's expected value.
 */
#include "internal/ws/origin.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

namespace veltra::ws {
namespace {

struct Case {
  // Empty optional means no origin at all, a separate row from an origin that is an empty string.
  std::optional<std::string> origin;
  bool allowed;
};

class OriginTest : public ::testing::TestWithParam<Case> {};

TEST_P(OriginTest, Decides) {
  const Case& c = GetParam();
  std::optional<std::string_view> origin;
  if (c.origin) origin = *c.origin;
  EXPECT_EQ(OriginAllowed(origin), c.allowed) << (c.origin ? *c.origin : "<absent>");
}

INSTANTIATE_TEST_SUITE_P(
    Table, OriginTest,
    ::testing::Values(Case{std::nullopt, true}, Case{"", true},
                      Case{"http://localhost", true}, Case{"http://localhost:5173", true},
                      Case{"http://127.0.0.1:8080", true}, Case{"https://tauri.localhost", true},
                      Case{"tauri://localhost", true}, Case{"HTTP://LOCALHOST", true},
                      Case{"http://App.LocalHost:1/path?q", true},
                      Case{"http://localhost.evil.com", false}, Case{"http://evil.com/.localhost", false},
                      Case{"http://evil.com?.localhost", false}, Case{"http://localhost@evil.com", false},
                      Case{"http://evil.com:80@localhost", true}, Case{"http://notlocalhost", false},
                      Case{"http://127.0.0.2", false}, Case{"http://[::1]:80", false},
                      Case{"null", false}, Case{"localhost", false}, Case{"https://example.com", false}),
    [](const auto& info) {
      std::string name = info.param.origin ? "_" + *info.param.origin : "Absent";
      for (char& c : name) {
        // The cast matters because std::isalnum is undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      // The index keeps names unique: the "/.localhost" and "?.localhost" rows both sanitize to
      // "_http___evil_com__localhost".
      return std::to_string(info.index) + name;
    });

}  // namespace
}  // namespace veltra::ws
