#pragma once
// Inflating a save on a thread of its own, a few pieces ahead of the
// parser that reads them, so the two run side by side.

#include <cstddef>
#include <functional>
#include <string_view>

#include "common/error.h"

namespace veltra::store {

// savegame::GunzipEach with the inflating done on another thread: `sink`
// still sees every piece in order, on the calling thread, and the result
// and its errors are the same.
Result<void> InflateAhead(std::string_view data, std::size_t maxBytes,
                          const std::function<bool(std::string_view)>& sink);

}  // namespace veltra::store
