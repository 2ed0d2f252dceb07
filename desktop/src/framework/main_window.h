#pragma once
// Window "main": the GTK window with its web view, the schemes and the
// bridge (framework-internal).

#include <expected>
#include <string>

#include "desktop/src/framework/runtime.h"

namespace veltra::framework {

std::expected<void, std::string> OpenMainWindow(AppHandle::Impl& app);
// Loads the window's page: the asset store, or the development server in
// development builds.
void LoadPage(AppHandle::Impl& app);
void CloseMainWindow(AppHandle::Impl& app);

}  // namespace veltra::framework
