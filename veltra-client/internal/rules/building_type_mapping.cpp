/*
 * Turns the type word of a definition into the entity kind that the rules compare against, by
 * searching a small table from the top.
 */
#include "internal/rules/building_type_mapping.h"

#include <array>
#include <utility>

#include "internal/domain/entity/building_kind.h"

namespace veltra::rules {

namespace {

// Several words may share a kind, but the first match wins, so a word repeated further down would
// have no effect. The array's size is written out and has to grow with each row added.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kKindOfType{{
    {"RESEARCH", entity::kKindResearch},
    {"STORAGE_ACCESS", entity::kKindStorageAccess},
    {"WAREHOUSE", entity::kKindWarehouse},
    {"STORAGE", entity::kKindWarehouse},
    {"WORLD_GATE", entity::kKindWorldGate},
    {"TRASH", entity::kKindTrash},
    {"PRODUCER", entity::kKindProducer},
    {"LOGISTICS_STATION", entity::kKindWarehouse},
    {"CONVEYOR", entity::kKindWarehouse},
    {"SPLITTER", entity::kKindWarehouse},
    {"PILER", entity::kKindWarehouse},
    {"SORTER", entity::kKindWarehouse},
    {"MONITOR", entity::kKindWarehouse},
    {"DELIVERY", entity::kKindWarehouse},
}};

}  // namespace

// The result views static text rather than the argument, so it may outlive the word passed in. For
// example, "SORTER" gives the warehouse kind, while "sorter" matches nothing and gives the
// producer kind.
std::string_view mapConfigTypeToEntityType(std::string_view configType) {
  for (const auto& [type, kind] : kKindOfType) {
    if (type == configType) return kind;
  }
  return entity::kKindProducer;
}

}  // namespace veltra::rules
