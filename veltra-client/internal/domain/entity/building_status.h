/*
 * Gives each building state one spelling for setting and comparing Status; NewBuilding starts with
 * idle, and assigning a word copies its text.
 */
#pragma once
// The status words of Building::Status.

#include <string_view>

namespace veltra::entity {

inline constexpr std::string_view kStatusIdle = "idle";
inline constexpr std::string_view kStatusWorking = "working";
inline constexpr std::string_view kStatusFull = "full";
inline constexpr std::string_view kStatusNoResource = "no_resource";
inline constexpr std::string_view kStatusNoMaintenance = "no_maintenance";

}  // namespace veltra::entity
