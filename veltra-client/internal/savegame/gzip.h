#pragma once
// gzip in memory, for the .sav format.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace veltra::savegame {

// A save file is outside input: its decompressed size is capped so a crafted
// file cannot make the server allocate without bound. A factory of a
// million buildings writes about 300 MiB of JSON.
inline constexpr std::size_t kMaxDecompressedBytes = std::size_t{1} << 30;

// One gzip member at level 9 whose header carries no name, comment or
// modification time. Errors: "create gzip writer: ...", "gzip write: ...",
// "gzip close: ...".
Result<std::string> Gzip(std::string_view data);

// Reads concatenated members as one stream. A missing or bad first header
// fails with "create gzip reader: ...", anything later with "read gzip: ...".
Result<std::string> Gunzip(std::string_view data, std::size_t max_bytes = kMaxDecompressedBytes);

// The same reading, handing each decompressed piece to `sink` as it comes
// instead of keeping the whole text. A sink that answers false stops it
// with "read gzip: reader stopped".
Result<void> GunzipEach(std::string_view data, std::size_t max_bytes, const std::function<bool(std::string_view)>& sink);

// The size of the text `data` holds as its trailer tells it, no more than
// deflate could make of that many bytes: a hint for sizing memory ahead,
// never a promise. 0 when `data` is too short to hold a trailer.
std::size_t GunzipSizeHint(std::string_view data);

}  // namespace veltra::savegame
