#pragma once
// The desktop program as the benchmarks run it: the embedded pages with the
// shell's set-up and commands, on the shell state given.

#include <expected>
#include <memory>
#include <string>

#include "desktop/config/app_context.h"
#include "desktop/config/embedded_assets.h"
#include "desktop/src/app/setup_app.h"
#include "desktop/src/app/shared_state.h"
#include "desktop/src/commands/command_handler.h"
#include "desktop/src/framework/application.h"

namespace veltra::bench {

inline std::expected<framework::App, std::string> BuildShellApp(const std::shared_ptr<app::ShellState>& state) {
  const framework::Context context = config::app_context(config::EmbeddedAssets());
  framework::Builder builder;
  builder
      .Setup([state, identity = context.identity](framework::AppHandle a) {
        return app::setup_app(std::move(a), state, identity);
      })
      .InvokeHandler([state](const framework::Invocation& call, const framework::Responder& reply,
                             framework::AppHandle a) { return commands::HandleCommand(call, reply, a, *state); });
  return builder.Build(context);
}

}  // namespace veltra::bench
