#pragma once
// The shell's three shared states. Each is one mutex around an optional
// value; a holder that ends abnormally (an exception leaves it while it holds
// the lock) leaves the state unusable, because its value may be half-written.

#include <cstdint>
#include <exception>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "desktop/src/framework/child_process.h"

namespace veltra::app {

struct PoisonedLock {};

inline constexpr std::string_view kPoisonedLockText = "poisoned lock: another task failed inside";

template <class T>
class SharedState {
 public:
  // Runs `access` on the optional value under the lock and returns its
  // result, or PoisonedLock (without running it) when the state is unusable.
  template <class F>
  auto With(F&& access) -> std::expected<std::invoke_result_t<F&, std::optional<T>&>, PoisonedLock> {
    std::lock_guard lock(mu_);
    if (poisoned_) return std::unexpected(PoisonedLock{});
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<F&, std::optional<T>&>>) {
        access(value_);
        return {};
      } else {
        return access(value_);
      }
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  bool Poisoned() {
    std::lock_guard lock(mu_);
    return poisoned_;
  }

 private:
  std::mutex mu_;
  std::optional<T> value_;
  bool poisoned_ = false;
};

// The game server's TCP port, written by the output watcher.
struct SidecarPort : SharedState<std::uint16_t> {};
// The running game server, written once by the set-up, taken on exit.
struct SidecarChild : SharedState<framework::ChildProcess> {};
// The effective resource folder as text, written once by the set-up.
struct ResourceDir : SharedState<std::string> {};

// Made before the application is built and shared by the set-up, the output
// watcher, the commands and the exit handler.
struct ShellState {
  SidecarPort sidecarPort;
  SidecarChild sidecarChild;
  ResourceDir resourceDir;
};

}  // namespace veltra::app
