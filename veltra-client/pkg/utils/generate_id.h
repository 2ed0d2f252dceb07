#pragma once

#include <string>

namespace veltra::utils {

// A new identifier of 24 lowercase hexadecimal digits: the Unix time in
// milliseconds (12 digits, low 48 bits), a per-process counter (4 digits,
// 0001 first, wrapping after 65,536), then 4 bytes from the system's secure
// random source (8 digits). Safe to call from any task at once.
//
// When the secure source fails the process ends with a message on standard
// error: identifiers double as log-in tokens, and a weak fallback would make
// them guessable.
std::string GenerateID();

}  // namespace veltra::utils
