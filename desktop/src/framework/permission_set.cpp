/*
 * Decides from a command's name and the window's permission set whether a page call may run, and
 * words the refusals.
 */
#include "desktop/src/framework/permission_set.h"

#include <algorithm>

namespace veltra::framework {

CommandKind ClassifyCommand(const PermissionSet& set, std::string_view cmd) {
  if (cmd.find('.') == std::string_view::npos) return CommandKind::Application;
  // Compares whole names, without wildcards: granting "window.close" grants nothing else. A name
  // with a dot is never treated as an application command.
  const auto has = [cmd](std::span<const std::string_view> list) {
    return std::find(list.begin(), list.end(), cmd) != list.end();
  };
  return has(set.defaultCommands) || has(set.addedCommands) ? CommandKind::Granted : CommandKind::NotAllowed;
}

std::string NotAllowedText(const PermissionSet& set, std::string_view cmd) {
  return std::string(cmd) + " not allowed: the permission set of window \"" + set.window + "\" does not grant it";
}

std::string NotSupportedText(std::string_view cmd) {
  return std::string(cmd) + " is not supported by this desktop program";
}

}  // namespace veltra::framework
