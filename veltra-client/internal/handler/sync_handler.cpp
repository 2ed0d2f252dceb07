#include "internal/handler/sync_handler.h"

#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/platform/large_buffer.h"
#include "internal/engine/amount_math.h"
#include "internal/handler/building_entry.h"
#include "internal/handler/game_config_snapshot.h"
#include "internal/protocol/conn.h"
#include "internal/protocol/full_sync_response.h"
#include "internal/protocol/message_catalogue.h"
#include "internal/rules/buffer_capacity.h"
#include "internal/rules/current_config.h"
#include "internal/rules/research.h"

namespace veltra::handler {

namespace {

// Room reserved per encoded building and conveyor, and for the rest of the
// reply: guesses above the usual sizes, so that the reply is written into
// one allocation.
constexpr std::size_t kBytesPerBuilding = 640;
constexpr std::size_t kBytesPerConveyor = 160;
constexpr std::size_t kReplyBytesBesideLists = std::size_t{64} << 10;

// Writes the JSON list of make(item) for each map entry, each entry encoded
// as soon as it is made: the text is the copy, and no list of entries is built.
template <class Map, class Make>
void WriteEach(json::Writer& w, const Map& items, Make make) {
  w.BeginArray();
  for (const auto& [id, item] : items) json::Write(w, make(*item));
  w.EndArray();
}

bool Holds(const entity::FlagMap& set, std::string_view id) {
  auto it = set.find(id);
  return it != set.end() && it->second;
}

// What the reply needs of the player itself, copied under its read lock.
struct PlayerPart {
  std::vector<std::string> unlockedTechs;
  std::vector<std::shared_ptr<entity::World>> worlds;
  std::string currentWorldID;
  std::string rootWorldID;
  bool storageUpgrade = false;
  std::optional<entity::ResearchProgress> research;
};

PlayerPart CopyPlayerPart(const entity::Player& player) {
  PlayerPart p;
  auto lock = player.ReadLock();
  for (const auto& [id, unlocked] : player.UnlockedTechs) {
    if (unlocked) p.unlockedTechs.push_back(id);
  }
  p.worlds.reserve(player.Worlds.size());
  for (const auto& [id, w] : player.Worlds) p.worlds.push_back(w);
  p.currentWorldID = player.CurrentWorldID;
  p.rootWorldID = player.RootWorldID;
  p.storageUpgrade = Holds(player.AppliedUpgrades, rules::kStorageUpgradeID);
  p.research = player.ActiveResearch;
  return p;
}

// Names are read under each world's own lock, with the player's released.
std::vector<protocol::WorldEntry> WorldEntries(const std::vector<std::shared_ptr<entity::World>>& worlds) {
  std::vector<protocol::WorldEntry> out;
  out.reserve(worlds.size());
  for (const auto& w : worlds) {
    out.push_back(protocol::WorldEntry{
        .id = w->ID, .name = w->GetName(), .createdAt = w->CreatedAt, .parentWorldId = w->ParentWorldID});
  }
  return out;
}

protocol::ActiveResearchEntry ResearchEntry(const config::GameConfig& cfg, const entity::ResearchProgress& research) {
  const config::TechDef* tech = cfg.FindTech(research.TechID);
  return {.techId = research.TechID,
          .progress = engine::TruncToAmount(research.Progress),
          .totalCycles = tech ? rules::TotalCycles(*tech) : 0};
}

}  // namespace

SyncHandler::SyncHandler(std::shared_ptr<config::GameConfigManager> gameCfg, std::shared_ptr<domain::Store> store,
                         std::shared_ptr<logger::Logger> log)
    : gameCfg(std::move(gameCfg)), store(std::move(store)), log(std::move(log)) {}

void SyncHandler::HandleRequestFullSync(protocol::Conn& client, const json::Value& /*payload*/) {
  auto player = store->GetPlayer(client.PlayerID());
  if (!player) return;
  auto world = player->GetCurrentWorld();
  if (!world) return;
  // One configuration for every look-up of this reply.
  const auto cfg = rules::CurrentConfig(*gameCfg);

  json::Writer out;
  out.BeginObject();
  {
    const entity::Workflow& wf = *world->Workflow;
    std::shared_lock lock(wf.Mu);
    platform::ReserveLarge(out.Text(), wf.Buildings.size() * kBytesPerBuilding +
                                           wf.Connections.size() * kBytesPerConveyor + kReplyBytesBesideLists +
                                           protocol::kEnvelopeRoom);
    out.Key(protocol::kFullSyncBuildingsKey);
    WriteEach(out, wf.Buildings,
              [&](const entity::Building& b) { return MakeBuildingEntry(*cfg, *player, *world, b); });
    out.Key(protocol::kFullSyncConnectionsKey);
    WriteEach(out, wf.Connections, [](const entity::Connection& c) {
      return protocol::ConnectionEntry{
          c.ID, c.SourceBuildingID, c.TargetBuildingID, c.SourcePortIndex, c.TargetPortIndex, c.ResourceID};
    });
  }

  protocol::FullSyncResponse reply;
  const auto inventory = world->GetInventory();
  reply.inventory.reserve(inventory.size());
  for (const auto& [resourceID, amount] : inventory) reply.inventory.push_back({resourceID, amount});

  PlayerPart p = CopyPlayerPart(*player);
  reply.unlockedTechs = std::move(p.unlockedTechs);
  reply.worlds = WorldEntries(p.worlds);
  reply.currentWorldId = std::move(p.currentWorldID);
  reply.rootWorldId = std::move(p.rootWorldID);

  reply.gameConfig = buildGameConfigSnapshot(*cfg);
  reply.storageCapacity = rules::InventoryCapacity(*cfg, *world, p.storageUpgrade);
  if (p.research) reply.activeResearch = ResearchEntry(*cfg, *p.research);

  json::WriteMembers(out, reply);
  out.EndObject();
  // An unencodable reply (NaN or infinity) is dropped, as SendMessage drops one.
  if (out.Ok()) client.SendEncoded(protocol::FULL_SYNC_RESPONSE, std::move(out.Text()));
  log->Info("Full sync sent to player:", client.PlayerID());
}

std::shared_ptr<SyncHandler> NewSyncHandler(std::shared_ptr<config::GameConfigManager> gameCfg,
                                            std::shared_ptr<domain::Store> store, std::shared_ptr<logger::Logger> log) {
  return std::make_shared<SyncHandler>(std::move(gameCfg), std::move(store), std::move(log));
}

}  // namespace veltra::handler
