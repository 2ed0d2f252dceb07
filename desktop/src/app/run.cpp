/*
 * Creates the shared state and the context, registers the set-up step, the command handler and the
 * run-event handler over that one state, then runs the application until it yields an exit code.
 * The handlers each hold a share of the state, so it lives as long as they do.
 */
#include "desktop/src/app/run.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

#include "desktop/config/app_context.h"
#include "desktop/config/embedded_assets.h"
#include "desktop/src/app/log.h"
#include "desktop/src/app/setup_app.h"
#include "desktop/src/app/shared_state.h"
#include "desktop/src/app/sidecar.h"
#include "desktop/src/commands/command_handler.h"
#include "desktop/src/framework/application.h"

namespace veltra::app {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// Start routine of the context thread; `out` is the caller's optional, which MakeContext reads
// only after the join. An exception that left a thread's start routine would terminate the program
// without this message, so it is reported here.
void* BuildContext(void* out) {
  try {
    static_cast<std::optional<framework::Context>*>(out)->emplace(config::app_context(config::EmbeddedAssets()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed to create the application context: %s\n", e.what());
    std::fflush(nullptr);
    std::_Exit(101);
  }
  return nullptr;
}

// The context is large to build; it gets a thread with a stack of its own size.
framework::Context MakeContext() {
  std::optional<framework::Context> context;
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kContextStack) != 0 ||
      pthread_create(&thread, &attr, BuildContext, &context) != 0)
    Fatal("unable to create thread with 8MiB stack");
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  // The optional is filled by now: BuildContext either stores a context or ends the process, and
  // the join makes its write visible here.
  return std::move(*context);
}

}  // namespace

void run() {
  // A reader that went away (a closed standard output) must not end the program.
  ::signal(SIGPIPE, SIG_IGN);
  auto state = std::make_shared<ShellState>();
  const framework::Context context = MakeContext();
  framework::Builder builder;
  builder
      .Setup([state, identity = context.identity](framework::AppHandle app) {
        return setup_app(std::move(app), state, identity);
      })
      .InvokeHandler([state](const framework::Invocation& call, const framework::Responder& reply,
                             framework::AppHandle app) { return commands::HandleCommand(call, reply, app, *state); });
  auto app = builder.Build(context);
  if (!app) Fatal(app.error());
  const int code = app->Run([state](framework::AppHandle handle, const framework::RunEvent& event) {
    on_run_event(std::move(handle), event, *state);
  });
  // std::exit does not unwind this frame, so the application, the context and this share of the
  // state are not destroyed, while static objects are.
  std::exit(code);
}

}  // namespace veltra::app
