#pragma once
// The shell's own records, under the target "app_lib".

#include <string_view>

#include "desktop/src/framework/logger.h"

namespace veltra::app {

inline constexpr std::string_view kLogTarget = "app_lib";

inline void LogError(std::string_view message) { framework::Log(framework::LogLevel::Error, kLogTarget, message); }
inline void LogWarn(std::string_view message) { framework::Log(framework::LogLevel::Warn, kLogTarget, message); }
inline void LogInfo(std::string_view message) { framework::Log(framework::LogLevel::Info, kLogTarget, message); }

// Ends the program at once with `message` (standard error and the log),
// exit status 101; no exit event is sent, so no exit handler runs.
[[noreturn]] void Fatal(std::string_view message);

}  // namespace veltra::app
