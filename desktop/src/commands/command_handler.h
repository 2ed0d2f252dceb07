#pragma once
// The one handler of the page's calls to the shell's five commands.

#include <filesystem>

#include "common/error.h"
#include "desktop/src/app/shared_state.h"
#include "desktop/src/commands/answer.h"
#include "desktop/src/commands/launch_updater.h"
#include "desktop/src/framework/application.h"

namespace veltra::commands {

// What the commands need of the running program.
struct CommandEnv {
  std::function<Result<std::filesystem::path>()> executablePath;
  RequestExit exit;
};

// Runs the command `call.cmd` names and gives `answer` its answer (fetch_url
// later, from a worker thread). Returns false, answering nothing, for a name
// that is not one of the five.
bool DispatchCommand(const framework::Invocation& call, app::ShellState& state, const CommandEnv& env,
                     AnswerSink answer);

// DispatchCommand over the framework's responder and application handle.
bool HandleCommand(const framework::Invocation& call, const framework::Responder& reply, framework::AppHandle app,
                   app::ShellState& state);

}  // namespace veltra::commands
