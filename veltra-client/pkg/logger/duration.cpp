/*
 * Formats a time span for log lines, choosing ns, µs or ms below one second and hours, minutes and
 * seconds from there on.
 */
#include <cstdint>
#include <string>

#include "pkg/logger/text.h"

namespace veltra::logger {
namespace {

// Appends v / 10^digits with the fraction's trailing zeros dropped.
void AppendFraction(std::string& out, std::uint64_t v, int digits) {
  std::uint64_t scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  out += std::to_string(v / scale);
  std::uint64_t frac = v % scale;
  if (frac == 0) return;
  std::string f = std::to_string(frac);
  // Restores the leading zeros to_string loses: 1050000 with 6 digits leaves 50000, padded to
  // "050000" and trimmed to "05", giving "1.05".
  f.insert(0, static_cast<std::size_t>(digits) - f.size(), '0');
  while (!f.empty() && f.back() == '0') f.pop_back();
  out += '.';
  out += f;
}

}  // namespace

std::string FormatDuration(std::chrono::nanoseconds d) {
  const std::int64_t ns = d.count();
  if (ns == 0) return "0s";
  std::string out;
  // Adding one before negating avoids overflow for the smallest value, whose magnitude does not
  // fit the signed type.
  std::uint64_t u = ns < 0 ? static_cast<std::uint64_t>(-(ns + 1)) + 1 : static_cast<std::uint64_t>(ns);
  if (ns < 0) out += '-';
  if (u < 1000) {
    out += std::to_string(u) + "ns";
  } else if (u < 1000000) {
    AppendFraction(out, u, 3);
    out += "µs";
  } else if (u < 1000000000) {
    AppendFraction(out, u, 6);
    out += "ms";
  } else {
    const std::uint64_t hours = u / 3600000000000ull;
    u -= hours * 3600000000000ull;
    const std::uint64_t minutes = u / 60000000000ull;
    u -= minutes * 60000000000ull;
    if (hours > 0) out += std::to_string(hours) + "h";
    // Zero minutes are kept after hours, so 3600 seconds reads "1h0m0s".
    if (hours > 0 || minutes > 0) out += std::to_string(minutes) + "m";
    AppendFraction(out, u, 9);
    out += "s";
  }
  return out;
}

}  // namespace veltra::logger
