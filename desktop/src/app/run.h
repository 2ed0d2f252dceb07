#pragma once
// The desktop program: builds the application on the framework and runs it.

namespace veltra::app {

// Does not return while the application runs; ends the process with the
// application's exit code.
[[noreturn]] void run();

}  // namespace veltra::app
