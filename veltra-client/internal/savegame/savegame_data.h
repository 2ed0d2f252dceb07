#pragma once
// The save record: what one save slot holds, in the key order and with the
// omit-when-empty rules of the .sav format. The player store fills it from
// the world model and restores the world model from it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/json/json.h"

namespace veltra::savegame {

// The format version written by this build.
inline constexpr std::int64_t SaveVersion = 1;

// Resource id (or other id) to an amount.
using AmountMap = std::map<std::string, std::int64_t>;
// Id to an unlocked flag.
using FlagMap = std::map<std::string, bool>;

struct ResearchProgressData {
  std::string TechID;
  double Progress = 0;  // completed research cycles

  static constexpr auto JsonFields() {
    return std::tuple{
        json::Field{"techId", &ResearchProgressData::TechID},
        json::Field{"progress", &ResearchProgressData::Progress},
    };
  }
};

struct PortData {
  std::string PortID;
  std::string ResourceID;
  std::string MirrorPortID;

  static constexpr auto JsonFields() {
    return std::tuple{
        json::Field{"portId", &PortData::PortID},
        json::Field{"resourceId", &PortData::ResourceID},
        json::Field{"mirrorPortId", &PortData::MirrorPortID},
    };
  }
};

struct ConnectionData {
  std::string ID;
  std::string SourceBuildingID;
  std::string TargetBuildingID;
  std::int64_t SourcePortIndex = 0;
  std::int64_t TargetPortIndex = 0;
  std::string ResourceID;

  static constexpr auto JsonFields() {
    return std::tuple{
        json::Field{"id", &ConnectionData::ID},
        json::Field{"sourceBuildingId", &ConnectionData::SourceBuildingID},
        json::Field{"targetBuildingId", &ConnectionData::TargetBuildingID},
        json::Field{"sourcePortIndex", &ConnectionData::SourcePortIndex},
        json::Field{"targetPortIndex", &ConnectionData::TargetPortIndex},
        json::Field{"resourceId", &ConnectionData::ResourceID},
    };
  }
};

// The first seven keys are always written; every other one only when it
// holds something.
struct BuildingData {
  std::string ID;
  std::string Type;  // building kind
  std::string BuildingDefID;
  std::int64_t Level = 0;
  double X = 0;
  double Y = 0;
  std::string Status;
  AmountMap InputBuffer;
  AmountMap OutputBuffer;
  std::string ResourceType;
  std::string BoundRecipe;
  double CraftProgress = 0;
  double CraftAccum = 0;
  std::int64_t CraftStartTime = 0;  // Unix milliseconds
  std::string StorageMode;
  std::string ResourceFilter;
  std::string TechID;
  double ResearchProgress = 0;
  double ResearchAccum = 0;
  AmountMap ConsumedResources;
  std::int64_t Capacity = 0;
  AmountMap Stored;
  bool IsManualActive = false;
  AmountMap ManualConsumedInputs;
  std::string LinkedWorldID;
  std::string MirrorBuildingID;
  std::vector<PortData> InputPorts;
  std::vector<PortData> OutputPorts;
  double MaintenanceProgress = 0;
  double MaintenanceAccum = 0;
  AmountMap MaintenanceBuffer;
  std::int64_t MaintenanceStartTime = 0;  // Unix milliseconds
  bool MaintenancePaused = false;

  static constexpr auto JsonFields() {
    using B = BuildingData;
    constexpr unsigned omit = json::kOmitEmpty;
    return std::tuple{
        json::Field{"id", &B::ID},
        json::Field{"type", &B::Type},
        json::Field{"buildingDefId", &B::BuildingDefID},
        json::Field{"level", &B::Level},
        json::Field{"x", &B::X},
        json::Field{"y", &B::Y},
        json::Field{"status", &B::Status},
        json::Field{"inputBuffer", &B::InputBuffer, omit},
        json::Field{"outputBuffer", &B::OutputBuffer, omit},
        json::Field{"resourceType", &B::ResourceType, omit},
        json::Field{"boundRecipe", &B::BoundRecipe, omit},
        json::Field{"craftProgress", &B::CraftProgress, omit},
        json::Field{"craftAccum", &B::CraftAccum, omit},
        json::Field{"craftStartTime", &B::CraftStartTime, omit},
        json::Field{"storageMode", &B::StorageMode, omit},
        json::Field{"resourceFilter", &B::ResourceFilter, omit},
        json::Field{"techId", &B::TechID, omit},
        json::Field{"researchProgress", &B::ResearchProgress, omit},
        json::Field{"researchAccum", &B::ResearchAccum, omit},
        json::Field{"consumedResources", &B::ConsumedResources, omit},
        json::Field{"capacity", &B::Capacity, omit},
        json::Field{"stored", &B::Stored, omit},
        json::Field{"isManualActive", &B::IsManualActive, omit},
        json::Field{"manualConsumedInputs", &B::ManualConsumedInputs, omit},
        json::Field{"linkedWorldId", &B::LinkedWorldID, omit},
        json::Field{"mirrorBuildingId", &B::MirrorBuildingID, omit},
        json::Field{"inputPorts", &B::InputPorts, omit},
        json::Field{"outputPorts", &B::OutputPorts, omit},
        json::Field{"maintenanceProgress", &B::MaintenanceProgress, omit},
        json::Field{"maintenanceAccum", &B::MaintenanceAccum, omit},
        json::Field{"maintenanceBuffer", &B::MaintenanceBuffer, omit},
        json::Field{"maintenanceStartTime", &B::MaintenanceStartTime, omit},
        json::Field{"maintenancePaused", &B::MaintenancePaused, omit},
    };
  }
};

struct WorkflowData {
  std::map<std::string, BuildingData> Buildings;      // building key to building
  std::map<std::string, ConnectionData> Connections;  // connection key to connection

  static constexpr auto JsonFields() {
    return std::tuple{
        json::Field{"buildings", &WorkflowData::Buildings},
        json::Field{"connections", &WorkflowData::Connections},
    };
  }
};

struct WorldData {
  std::string ID;
  std::string Name;
  std::string PlayerID;
  std::string ParentWorldID;  // empty for the root world
  AmountMap Inventory;
  std::int64_t CreatedAt = 0;  // Unix milliseconds
  WorkflowData Workflow;

  static constexpr auto JsonFields() {
    return std::tuple{
        json::Field{"id", &WorldData::ID},
        json::Field{"name", &WorldData::Name},
        json::Field{"playerId", &WorldData::PlayerID},
        json::Field{"parentWorldId", &WorldData::ParentWorldID, json::kOmitEmpty},
        json::Field{"inventory", &WorldData::Inventory},
        json::Field{"createdAt", &WorldData::CreatedAt},
        json::Field{"workflow", &WorldData::Workflow},
    };
  }
};

struct PlayerData {
  std::string ID;
  std::string Username;
  std::string RootWorldID;
  std::string CurrentWorldID;
  FlagMap UnlockedTechs;
  FlagMap UnlockedRecipes;
  FlagMap UnlockedBuildings;
  FlagMap AppliedUpgrades;
  std::optional<ResearchProgressData> ActiveResearch;  // absent when none
  std::map<std::string, WorldData> Worlds;             // world key to world

  static constexpr auto JsonFields() {
    return std::tuple{
        json::Field{"id", &PlayerData::ID},
        json::Field{"username", &PlayerData::Username},
        json::Field{"rootWorldId", &PlayerData::RootWorldID},
        json::Field{"currentWorldId", &PlayerData::CurrentWorldID},
        json::Field{"unlockedTechs", &PlayerData::UnlockedTechs},
        json::Field{"unlockedRecipes", &PlayerData::UnlockedRecipes},
        json::Field{"unlockedBuildings", &PlayerData::UnlockedBuildings},
        json::Field{"appliedUpgrades", &PlayerData::AppliedUpgrades},
        json::Field{"activeResearch", &PlayerData::ActiveResearch, json::kOmitEmpty},
        json::Field{"worlds", &PlayerData::Worlds},
    };
  }
};

// A save file without a version decodes as version 0, which Migrate refuses;
// a record built for saving sets Version to SaveVersion.
//
// ScenarioID names the scenario whose game data the game runs on, over the
// base game's. It is left out for a base-game save, so such a file is what
// every save was before scenarios were recorded, and a file without it (any
// older save) is a base-game save. Older readers ignore the member.
struct SavegameData {
  std::int64_t Version = 0;
  std::string ScenarioID;
  PlayerData Player;

  static constexpr auto JsonFields() {
    return std::tuple{
        json::Field{"version", &SavegameData::Version},
        json::Field{"scenarioId", &SavegameData::ScenarioID, json::kOmitEmpty},
        json::Field{"player", &SavegameData::Player},
    };
  }
};

}  // namespace veltra::savegame
