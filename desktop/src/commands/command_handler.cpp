/*
 * Matches the command's name to a function and passes the result to a single sink, which resolves
 * or rejects the page's call. DispatchCommand knows the program only through CommandEnv;
 * HandleCommand fills that in with the real executable path and a way to exit.
 */
#include "desktop/src/commands/command_handler.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "common/platform/executable_path.h"
#include "desktop/src/app/log.h"
#include "desktop/src/app/sidecar.h"
#include "desktop/src/commands/fetch_url.h"
#include "desktop/src/commands/state_commands.h"

namespace veltra::commands {

bool DispatchCommand(const framework::Invocation& call, app::ShellState& state, const CommandEnv& env,
                     AnswerSink answer) {
  const std::string& cmd = call.cmd;
  if (cmd == "get_sidecar_port") {
    answer(get_sidecar_port(state.sidecarPort));
  } else if (cmd == "get_resource_dir") {
    answer(get_resource_dir(state.resourceDir));
  } else if (cmd == "get_app_dir") {
    answer(get_app_dir(env.executablePath()));
  } else if (cmd == "launch_updater_and_exit") {
    answer(LaunchUpdater(env.executablePath(), env.exit));
  } else if (cmd == "fetch_url") {
    const auto* url = call.args.if_contains("url");
    if (!url) {
      answer(std::unexpected(std::string("fetch_url needs the argument `url`")));
    } else if (!url->is_string()) {
      answer(std::unexpected(std::string("fetch_url: the argument `url` must be a string")));
    } else {
      try {
        // `answer` is copied, not moved, because the handler below still needs it. When the worker
        // thread cannot start, it never answers, so the page still gets one answer.
        fetch_url(std::string(url->get_string()), answer);
      } catch (const std::system_error& err) {
        answer(std::unexpected(std::string("request failed: cannot start the request: ") + err.what()));
      }
    }
  } else {
    // The sink has not been called, so the caller has to deal with the unknown name.
    return false;
  }
  return true;
}

bool HandleCommand(const framework::Invocation& call, const framework::Responder& reply, framework::AppHandle app,
                   app::ShellState& state) {
  // The exit function refers to `state` without owning it, so the state must outlive each use of
  // it.
  CommandEnv env{
      [] { return platform::ExecutablePath(); },
      [app, &state](int code) {
        if (app.Exit(code)) return true;
        // The program must end all the same, or the updater waits for it.
        app::LogError("exit request refused; ending the program");
        // _Exit sends no exit event, so the server is stopped here by hand; this can block for the
        // whole grace period.
        app::StopSidecar(state.sidecarChild, app::kSidecarStopGrace);
        // _Exit does not flush the C streams itself, so output still buffered would be lost.
        std::fflush(nullptr);
        std::_Exit(code);
      },
  };
  // The responder is captured by copy because fetch_url may answer after this call has returned.
  return DispatchCommand(call, state, env, [reply](Answer answer) {
    if (answer)
      reply.Resolve(std::move(*answer));
    else
      reply.Reject(std::move(answer.error()));
  });
}

}  // namespace veltra::commands
