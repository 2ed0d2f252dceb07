#pragma once
// The framework commands granted to window "main": the framework's default
// set (88 commands) and the 8 the application adds.

#include <span>
#include <string_view>

namespace veltra::config {

std::span<const std::string_view> DefaultPermissionCommands();
std::span<const std::string_view> AddedPermissionCommands();

}  // namespace veltra::config
