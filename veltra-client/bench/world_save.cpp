// Writes the synthetic world of about BUILDINGS buildings into a save slot of
// a saves folder, its root world's buildings laid out on a grid in block
// order, so that a client opening the save shows a screenful of them rather
// than every building on one spot. The web benchmarks (scripts/bench-web)
// open such a save the way a player does.
//   world_save SAVES_DIR BUILDINGS
// Prints the counts as JSON: {"buildings":N,"conveyors":M}.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/load/load_world_save.h"

namespace {

using namespace veltra;

constexpr const char* kSlot = "bench_world";
constexpr int kColumns = 50;
constexpr double kLeft = 120, kTop = 80, kColumnStep = 220, kRowStep = 140;

// "b12_smelt" sorts as (12, "smelt"): blocks in order, their buildings beside each other.
std::tuple<unsigned long, std::string> BlockOrder(const std::string& id) {
  const auto cut = id.find('_');
  return {std::stoul(id.substr(1, cut - 1)), id.substr(cut + 1)};
}

void LayOut(entity::World& world) {
  std::vector<std::string> ids;
  for (const auto& entry : world.Workflow->Buildings) ids.push_back(entry.first);
  std::sort(ids.begin(), ids.end(), [](const auto& a, const auto& b) { return BlockOrder(a) < BlockOrder(b); });
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto& b = *world.Workflow->Buildings.at(ids[i]);
    b.X = kLeft + static_cast<double>(i % kColumns) * kColumnStep;
    b.Y = kTop + static_cast<double>(i / kColumns) * kRowStep;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: world_save SAVES_DIR BUILDINGS\n");
    return 2;
  }
  const std::size_t buildings = std::stoul(argv[2]);
  load::SyntheticGame game = load::BuildSyntheticGame(buildings);
  for (const auto& world : game.player->GetAllWorlds()) LayOut(*world);
  if (auto written = load::WriteGameSave(argv[1], kSlot, game); !written) {
    std::fprintf(stderr, "world_save: %s\n", written.error().text.c_str());
    return 1;
  }
  std::printf("{\"buildings\":%zu,\"conveyors\":%zu}\n", game.buildings, game.conveyors);
  return 0;
}
