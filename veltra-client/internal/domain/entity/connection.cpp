/*
 * Makes conveyors and reduces each to the port pair that identifies it, with a hash that leaves
 * out ResourceID, so conveyors between the same ports match whatever they carry.
 */
#include "internal/domain/entity/connection.h"

#include <functional>
#include <utility>

namespace veltra::entity {

std::shared_ptr<Connection> NewConnection(std::string id, std::string sourceID, std::string targetID,
                                          std::int64_t sourcePortIndex, std::int64_t targetPortIndex,
                                          std::string resourceID) {
  return std::make_shared<Connection>(Connection{std::move(id), std::move(sourceID), std::move(targetID),
                                                 sourcePortIndex, targetPortIndex, std::move(resourceID)});
}

// The result views c's own strings, so it must not outlive c or a change to them.
PortPair PortsOf(const Connection& c) noexcept {
  return {c.SourceBuildingID, c.SourcePortIndex, c.TargetBuildingID, c.TargetPortIndex};
}

namespace {

// Spreads every input bit over the whole word (the high bits pick a table slot).
constexpr std::uint64_t Mix(std::uint64_t h) noexcept {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

}  // namespace

std::size_t HashPorts(const PortPair& p) noexcept {
  const std::hash<std::string_view> text;
  // Mixing between fields makes their order count; with plain XOR, equal port numbers such as 2
  // and 2 would cancel out.
  std::uint64_t h = Mix(text(p.SourceBuildingID) ^ static_cast<std::uint64_t>(p.SourcePortIndex));
  h = Mix(h ^ text(p.TargetBuildingID));
  return Mix(h ^ static_cast<std::uint64_t>(p.TargetPortIndex));
}

}  // namespace veltra::entity
