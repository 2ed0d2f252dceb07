#pragma once
// Room for a text of tens of megabytes that is about to be written.

#include <cstddef>
#include <string>

namespace veltra::platform {

// Reserves `bytes` in `text` and, for a large reservation, asks the system
// to back it with huge pages where it can. A buffer that size is fresh
// memory each time, and faulting it in 4 KiB at a time costs more than
// writing it. Only a hint: the text behaves as after reserve() either way.
void ReserveLarge(std::string& text, std::size_t bytes);

}  // namespace veltra::platform
