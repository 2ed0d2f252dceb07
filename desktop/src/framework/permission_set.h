#pragma once
// The check of a page call against the permission set of its window.

#include <string>
#include <string_view>

#include "desktop/src/framework/context.h"

namespace veltra::framework {

enum class CommandKind {
  Application,  // no component prefix: one of the application's own commands
  Granted,      // a framework command the window's set grants
  NotAllowed,   // a framework command outside the set
};

// Framework commands are written "component.command".
CommandKind ClassifyCommand(const PermissionSet& set, std::string_view cmd);

// The rejection texts of the check.
std::string NotAllowedText(const PermissionSet& set, std::string_view cmd);
std::string NotSupportedText(std::string_view cmd);

}  // namespace veltra::framework
