/*
 * Checks the table that turns a configuration's type word into an entity kind. Several words share
 * the kind "warehouse", and a word outside the table becomes "producer".
 */
#include "internal/rules/building_type_mapping.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

namespace veltra::rules {
namespace {

TEST(BuildingTypeMappingTest, EveryWordOfTheTableAndTheRestAsProducers) {
  // Matching is exact: "Research" and "trash" fail on case and "WORLD_GATE " on its trailing
  // space, so all three fall through to "producer", as the empty word does.
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"RESEARCH", "research"},     {"STORAGE_ACCESS", "storage_access"},
      {"WAREHOUSE", "warehouse"},   {"STORAGE", "warehouse"},
      {"WORLD_GATE", "world_gate"}, {"TRASH", "trash"},
      {"PRODUCER", "producer"},     {"LOGISTICS_STATION", "warehouse"},
      {"CONVEYOR", "warehouse"},    {"SPLITTER", "warehouse"},
      {"PILER", "warehouse"},       {"SORTER", "warehouse"},
      {"MONITOR", "warehouse"},     {"DELIVERY", "warehouse"},
      {"COLLECTOR", "producer"},    {"MANUFACTURER", "producer"},
      {"Research", "producer"},     {"trash", "producer"},
      {"WORLD_GATE ", "producer"},  {"", "producer"},
  };
  for (const auto& [word, kind] : cases) {
    EXPECT_EQ(mapConfigTypeToEntityType(word), kind) << "type word \"" << word << "\"";
  }
}

}  // namespace
}  // namespace veltra::rules
