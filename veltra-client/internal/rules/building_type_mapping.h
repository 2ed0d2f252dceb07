#pragma once
// Which building kind a definition's type word gives.

#include <string_view>

namespace veltra::rules {

// Compared exactly, letter case included. Every logistics word becomes a
// warehouse; any word not listed (the interface knows more than the server)
// becomes a producer. No lock.
std::string_view mapConfigTypeToEntityType(std::string_view configType);

}  // namespace veltra::rules
