#pragma once
// The merged game data of one load. Published once through
// GameConfigManager and never changed afterwards, so a reader may keep the
// one it took for as long as it likes.

#include <cstdint>
#include <string_view>
#include <vector>

#include "internal/config/building_def.h"
#include "internal/config/conveyor_config.h"
#include "internal/config/recipe_def.h"
#include "internal/config/resource_amount.h"
#include "internal/config/resource_def.h"
#include "internal/config/tech_def.h"
#include "pkg/utils/string_map.h"

namespace veltra::config {

// Keyed by the key a definition stands under in its file (not its id field).
// Looks up by std::string_view without allocating.
template <class Def>
using DefinitionMap = utils::StringMap<Def>;

struct GameConfig {
  DefinitionMap<ResourceDef> Resources;
  DefinitionMap<RecipeDef> Recipes;
  DefinitionMap<BuildingDef> Buildings;
  DefinitionMap<TechDef> TechTree;
  ConveyorConfig Conveyor;
  std::vector<DefaultResourceConfig> DefaultResources;
  std::int64_t Version = 0;

  // nullptr when the key is missing. Never allocate.
  const ResourceDef* FindResource(std::string_view key) const noexcept { return Find(Resources, key); }
  const RecipeDef* FindRecipe(std::string_view key) const noexcept { return Find(Recipes, key); }
  const BuildingDef* FindBuilding(std::string_view key) const noexcept { return Find(Buildings, key); }
  const TechDef* FindTech(std::string_view key) const noexcept { return Find(TechTree, key); }

 private:
  template <class Def>
  static const Def* Find(const DefinitionMap<Def>& defs, std::string_view key) noexcept {
    auto it = defs.find(key);
    return it == defs.end() ? nullptr : &it->second;
  }
};

}  // namespace veltra::config
