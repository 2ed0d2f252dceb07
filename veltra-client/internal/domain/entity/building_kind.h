#pragma once
// The kind words of Building::Type. The tick dispatches on them by exact
// comparison; a restored save may hold any other text, which then matches
// none of them.

#include <string_view>

namespace veltra::entity {

inline constexpr std::string_view kKindProducer = "producer";
inline constexpr std::string_view kKindResearch = "research";
inline constexpr std::string_view kKindWarehouse = "warehouse";
inline constexpr std::string_view kKindStorageAccess = "storage_access";
inline constexpr std::string_view kKindTrash = "trash";
inline constexpr std::string_view kKindWorldGate = "world_gate";

// StorageMode of a storage access that puts goods into the inventory; any
// other text takes goods out.
inline constexpr std::string_view kStorageModeStore = "store";

}  // namespace veltra::entity
