/*
 * Answers two questions about the ends of a conveyor: which resource a port carries, and whether a
 * given resource fits both ends. Small lookups return a pointer to the resource id at a port
 * index, taken from a recipe, a producer block or a gate's ports, or null when there is none. The
 * infer functions try these sources in a fixed order and answer an empty string when nothing is
 * found. Validation instead checks the source end, then the target end, and reports the first that
 * does not fit.
 */
#include "internal/rules/conveyor_resource.h"

#include <fmt/format.h>

#include <optional>
#include <vector>

#include "internal/domain/entity/building_kind.h"

namespace veltra::rules {
namespace {

// Entry `index` of a list, or nullptr when out of range (negative included).
template <class T>
const T* At(const std::vector<T>& list, std::int64_t index) {
  // The sign is tested first because the cast would turn -1 into a huge number. In a list of 3 the
  // indexes 0 to 2 are found and 3 gives null.
  if (index < 0 || static_cast<std::uint64_t>(index) >= list.size()) return nullptr;
  return &list[static_cast<std::size_t>(index)];
}

// Null covers three cases alike: no recipe bound, a recipe the game data lacks, and a port beyond
// the recipe's outputs. The pointer leads into the game data, so nothing is copied.
const std::string* RecipeOutput(const config::GameConfig& cfg, const entity::Building& b, std::int64_t i) {
  if (b.BoundRecipe.empty()) return nullptr;
  const auto* recipe = cfg.FindRecipe(b.BoundRecipe);
  if (recipe == nullptr) return nullptr;
  const auto* out = At(recipe->Outputs, i);
  return out ? &out->ResourceID : nullptr;
}

const std::string* RecipeInput(const config::GameConfig& cfg, const entity::Building& b, std::int64_t i) {
  if (b.BoundRecipe.empty()) return nullptr;
  const auto* recipe = cfg.FindRecipe(b.BoundRecipe);
  if (recipe == nullptr) return nullptr;
  const auto* in = At(recipe->Inputs, i);
  return in ? &in->ResourceID : nullptr;
}

const std::string* ProducerOutput(const config::BuildingDef* def, std::int64_t i) {
  if (def == nullptr || !def->ProducerConfig) return nullptr;
  const auto* out = At(def->ProducerConfig->Outputs, i);
  return out ? &out->ResourceID : nullptr;
}

const std::string* ProducerInput(const config::BuildingDef* def, std::int64_t i) {
  if (def == nullptr || !def->ProducerConfig) return nullptr;
  const auto* in = At(def->ProducerConfig->Inputs, i);
  return in ? &in->ResourceID : nullptr;
}

// The pointer leads into the building's own port list, so it holds only as long as that list is
// not changed.
const std::string* PortResource(const std::vector<entity::PortConfig>& ports, std::int64_t i) {
  const auto* port = At(ports, i);
  return port ? &port->ResourceID : nullptr;
}

// What one end of a conveyor makes of the resource: whether it can handle
// it, the resource its port names (when one was found), and whether it took
// anything as a warehouse does.
struct EndCheck {
  bool ok = false;
  std::optional<std::string> atPort;
  bool warehouse = false;
};

// Finding nothing leaves the check as it was, so a resource recorded by an earlier source survives
// for the error text. A later find replaces both the port's resource and the verdict.
void Compare(EndCheck& check, const std::string* found, const std::string& resource) {
  if (found == nullptr) return;
  check.atPort = *found;
  check.ok = *found == resource;
}

EndCheck CheckSource(const config::GameConfig& cfg, const config::BuildingDef* def, const entity::Building& s,
                     const std::string& r, std::int64_t si) {
  EndCheck check;
  // Without a definition even a warehouse is not accepted by kind; only the bound recipe can then
  // make the end fit.
  if (def != nullptr) {
    if (s.Type == entity::kKindWarehouse) {
      check.ok = check.warehouse = true;
    } else if (s.Type == entity::kKindWorldGate) {
      Compare(check, PortResource(s.OutputPorts, si), r);
    } else if (s.Type == entity::kKindProducer && def->ProducerConfig) {
      Compare(check, ProducerOutput(def, si), r);
    } else {
      // Storage access handles any resource but leaves `warehouse` false, which affects only the
      // debug line. Other kinds get false here and depend on the recipe below.
      check.ok = s.Type == entity::kKindStorageAccess;
    }
  }
  // A second chance, also for a gate or producer whose own port named something else. If port 0 of
  // the block gives iron and the recipe's output 0 is steel, steel passes; asking for copper
  // fails, and the error then names steel.
  if (!check.ok) Compare(check, RecipeOutput(cfg, s, si), r);
  return check;
}

EndCheck CheckTarget(const config::GameConfig& cfg, const config::BuildingDef* def, const entity::Building& t,
                     const std::string& r, std::int64_t ti) {
  EndCheck check;
  if (def != nullptr) {
    if (t.Type == entity::kKindWarehouse) {
      check.ok = check.warehouse = true;
    } else if (t.Type == entity::kKindWorldGate) {
      Compare(check, PortResource(t.InputPorts, ti), r);
    } else if (t.Type == entity::kKindProducer && def->ProducerConfig) {
      Compare(check, ProducerInput(def, ti), r);
    } else {
      // Research and trash take any resource at this point; the active technology is not
      // consulted.
      check.ok =
          t.Type == entity::kKindStorageAccess || t.Type == entity::kKindResearch || t.Type == entity::kKindTrash;
    }
  }
  if (!check.ok) Compare(check, RecipeInput(cfg, t, ti), r);
  return check;
}

}  // namespace

std::string inferOutputResource(const config::GameConfig& cfg, const entity::Building& b, std::int64_t port) {
  // The bound recipe outranks the building's own resource type, which in turn outranks the gate
  // ports and the producer block. The resource type ignores the port number, so every port of such
  // a building gives the same answer.
  if (const auto* r = RecipeOutput(cfg, b, port)) return *r;
  if (!b.ResourceType.empty()) return b.ResourceType;
  if (b.Type == entity::kKindWorldGate) {
    const auto* r = PortResource(b.OutputPorts, port);
    return r ? *r : std::string();
  }
  const auto* r = ProducerOutput(cfg.FindBuilding(b.BuildingDefID), port);
  return r ? *r : std::string();
}

std::string inferInputResource(const config::GameConfig& cfg, const entity::Player& p, const entity::Building& b,
                               std::int64_t port) {
  // Research is settled first and never falls through to a recipe: port i stands for entry i of
  // the active technology's cost. Its second entry, for example, is port 1.
  if (b.Type == entity::kKindResearch) {
    std::string techID;
    {
      // The id is copied out so that the player's lock is released before the game data is
      // searched.
      auto lock = p.ReadLock();
      if (p.ActiveResearch) techID = p.ActiveResearch->TechID;
    }
    if (techID.empty()) return {};
    const auto* tech = cfg.FindTech(techID);
    if (tech == nullptr) return {};
    const auto* cost = At(tech->ResearchCost, port);
    return cost ? cost->ResourceID : std::string();
  }
  if (b.Type == entity::kKindWorldGate) {
    const auto* r = PortResource(b.InputPorts, port);
    return r ? *r : std::string();
  }
  // Unlike the output side, the building's ResourceType is not consulted for inputs.
  if (const auto* r = RecipeInput(cfg, b, port)) return *r;
  const auto* r = ProducerInput(cfg.FindBuilding(b.BuildingDefID), port);
  return r ? *r : std::string();
}

Result<void> validateResourceMatching(const config::GameConfig& cfg, const entity::Building& source,
                                      const entity::Building& target, const std::string& resource,
                                      std::int64_t sourcePort, std::int64_t targetPort, const logger::Logger& log) {
  // Has to come first, because a warehouse end would accept an empty name like any other.
  if (resource.empty()) return Fail("resource type not specified");

  const auto* sourceDef = cfg.FindBuilding(source.BuildingDefID);
  const auto* targetDef = cfg.FindBuilding(target.BuildingDefID);
  log.Debug("[ValidateResource] sourceDefOk:", sourceDef != nullptr, "targetDefOk:", targetDef != nullptr,
            "srcBuildingDefID:", source.BuildingDefID, "tgtBuildingDefID:", target.BuildingDefID,
            "srcType:", source.Type, "tgtType:", target.Type);

  const auto src = CheckSource(cfg, sourceDef, source, resource, sourcePort);
  if (!src.ok) {
    // A known port resource gives the precise message; without one the port had nothing to name,
    // and the general message is used. When both ends are wrong, only the source is reported.
    if (src.atPort) return Fail(fmt::format("source port {} outputs {}, not {}", sourcePort, *src.atPort, resource));
    return Fail("source building cannot output resource: " + resource);
  }

  const auto tgt = CheckTarget(cfg, targetDef, target, resource, targetPort);
  if (!tgt.ok) {
    if (tgt.atPort) return Fail(fmt::format("target port {} accepts {}, not {}", targetPort, *tgt.atPort, resource));
    return Fail("target building cannot accept resource: " + resource);
  }

  log.Debug("[ValidateResource] Match OK", "resource:", resource, "sourcePort:", sourcePort, "targetPort:", targetPort,
            "sourceWarehouse:", src.warehouse, "targetWarehouse:", tgt.warehouse);
  return {};
}

}  // namespace veltra::rules
