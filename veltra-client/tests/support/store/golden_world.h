/*
 * Builds one player with a root and a child world from literal values only, so that each call
 * gives the same content. The player's own sets are filled first, then the worlds, then the
 * buildings, and last the conveyors, which refer to buildings by id. Two local helpers do the
 * placing and connecting, each holding the workflow's lock for just one insertion. Changing a
 * value here also changes the encoded forms that the fixtures hold.
 */
#pragma once
// A fixed game whose encoded forms (the full sync and the save record) are
// kept as files under fixtures/codec: every field set somewhere, texts that
// need escaping, numbers at the edges of their written forms, maps filled
// out of key order, a child world behind a gate pair, conveyors and an
// active research. Every value is one a load keeps as it is. Building
// definitions are those of fixtures/sync.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "internal/domain/entity/amount_map.h"
#include "internal/domain/entity/building.h"
#include "internal/domain/entity/building_kind.h"
#include "internal/domain/entity/connection.h"
#include "internal/domain/entity/player.h"
#include "internal/domain/entity/world.h"

namespace veltra::store::testing {

// Filled one entry at a time, in the order given.
inline entity::AmountMap Amounts(std::initializer_list<std::pair<const char*, std::int64_t>> entries) {
  entity::AmountMap m;
  // An id given twice keeps its last amount.
  for (const auto& [id, amount] : entries) m.insert_or_assign(std::string(id), amount);
  return m;
}

inline std::shared_ptr<entity::Player> BuildGoldenPlayer() {
  // Mixes non-ASCII text with quotes, which JSON must escape, and with angle brackets and an
  // ampersand, which some encoders escape for HTML.
  auto player = entity::NewPlayer("p1", "玩家 <one> & \"two\"", "");
  player->UnlockedTechs.insert_or_assign("optics", true);
  player->UnlockedTechs.insert_or_assign("basics", true);
  // A present entry with the value false differs from a missing one, and both the entry and its
  // value belong to the fixture.
  player->UnlockedTechs.insert_or_assign("advanced", false);
  player->UnlockedRecipes.insert_or_assign("make_gear", true);
  player->UnlockedBuildings.insert_or_assign("mine", true);
  player->UnlockedBuildings.insert_or_assign("gate", true);
  player->AppliedUpgrades.insert_or_assign("仓库容量提升-1", true);
  player->ActiveResearch = entity::ResearchProgress{"basics", 0, 7};

  auto root = player->GetRootWorld();
  // JSON requires the tab to be escaped. U+2028 may stand as it is, but some encoders escape it
  // because older JavaScript took it for a line end.
  root->SetName("Home\tbase \u2028 line");
  root->CreatedAt = 1765000000000;
  // 9007199254740991 is 2^53 - 1, the top of the range in which a double holds every integer
  // exactly. The -3 brings in a negative amount.
  root->InitDefaultResources(Amounts({{"plate", 40}, {"ore", 9007199254740991}, {"coal", -3}}));

  auto child = entity::NewWorld("p1_w2", "Mine <deep>", player->ID, root->ID);
  child->CreatedAt = 1765000000999;
  child->InitDefaultResources(Amounts({{"gear", 2}}));
  player->AddWorld(child);

  auto place = [](entity::World& w, std::string id, std::string_view kind, std::string def, double x, double y) {
    auto b = entity::NewBuilding(std::move(id), std::string(kind), x, y);
    b->BuildingDefID = std::move(def);
    // Taken before the move below empties b. The returned pointer does not own the building and is
    // good only while the workflow keeps it. Callers fill in fields through it without the lock,
    // which is fine while no other thread has the player.
    entity::Building& ref = *b;
    std::unique_lock lock(w.Workflow->Mu);
    w.Workflow->AddBuilding(std::move(b));
    return &ref;
  };

  auto* mine = place(*root, "b_mine", entity::kKindProducer, "mine", 12.5, -4);
  mine->Status = "working";
  mine->Level = 3;
  // The zero for "ash" is an entry of its own, so an encoder that dropped zeros would change the
  // result.
  mine->InputBuffer = Amounts({{"ore", 4}, {"coal", 9}, {"ash", 0}});
  mine->OutputBuffer = Amounts({{"plate", 2}});
  mine->CraftProgress = 0.1;
  // JavaScript-style formatting writes 1e-7 with an exponent, whereas 0.1 above stays in plain
  // decimals.
  mine->CraftAccum = 1e-7;
  mine->CraftStartTime = 1765000000123;
  mine->MaintenanceProgress = 0.25;
  mine->MaintenanceAccum = 3;
  mine->MaintenanceBuffer = Amounts({{"coal", 1}});
  mine->MaintenanceStartTime = 1765000000456;
  mine->MaintenancePaused = true;

  // The coordinates sit on both edges of that formatting: 1e21 is the first large number written
  // with an exponent, 0.000001 the last small power of ten written without one.
  auto* press = place(*root, "b_press", entity::kKindProducer, "assembler", 1e21, 0.000001);
  press->BoundRecipe = "make_gear";
  press->ConsumedResources = Amounts({{"plate", 3}});
  press->IsManualActive = true;
  press->ManualConsumedInputs = Amounts({{"plate", 1}});
  press->Capacity = 500;
  press->Stored = Amounts({{"gear", 120}, {"bolt", 1}});

  auto* lab = place(*root, "b_lab", entity::kKindResearch, "lab", -0.5, 3);
  lab->TechID = "basics";
  lab->ResearchProgress = 0.75;
  lab->ResearchAccum = 0.5;

  auto* access = place(*root, "b_access", entity::kKindStorageAccess, "crate", 7, 7);
  access->ResourceFilter = "plate \"best\"\\";
  access->ResourceType = "plate";

  place(*root, "b_bin", entity::kKindTrash, "bin", 100, 200);
  place(*root, "b_unknown", entity::kKindProducer, "no such definition", 0, 0);

  auto* gate = place(*root, "b_gate", entity::kKindWorldGate, "gate", 1, 1);
  // The two gates must name each other: b_gate points to the child and c_gate, c_gate to the root
  // and b_gate. Their ports cross too, port_out here against port_in there, so an id changed on
  // one side must change on the other.
  gate->LinkedWorldID = child->ID;
  gate->MirrorBuildingID = "c_gate";
  gate->AddOutputPort("port_out", "plate", "port_in");
  gate->AddOutputPort("port_out2", "", "");

  auto* back = place(*child, "c_gate", entity::kKindWorldGate, "gate", 2, 2);
  back->LinkedWorldID = root->ID;
  back->MirrorBuildingID = "b_gate";
  back->AddInputPort("port_in", "plate", "port_out");

  auto connect = [](entity::World& w, std::string id, std::string from, std::string to, std::int64_t fromPort,
                    std::int64_t toPort, std::string resource) {
    std::unique_lock lock(w.Workflow->Mu);
    auto r = w.Workflow->AddConnection(
        entity::NewConnection(std::move(id), std::move(from), std::move(to), fromPort, toPort, std::move(resource)));
    // A refused conveyor stops the build at once; otherwise the player would be one short and only
    // the encoded text would show it.
    if (!r) throw std::runtime_error(r.error().text);
  };
  connect(*root, "c1", "b_mine", "b_press", 0, 0, "plate");
  connect(*root, "c2", "b_press", "b_access", 0, 1, "gear");
  connect(*root, "c3", "b_mine", "b_gate", 1, 0, "plate");
  // The empty resource covers a conveyor that names none.
  connect(*root, "c4", "b_access", "b_bin", 0, 0, "");
  return player;
}

}  // namespace veltra::store::testing
