/*
 * Parses command-line options into variables owned by the caller. String and Bool record a name
 * with a raw target pointer, Parse walks the arguments and writes through those pointers, and
 * ParseOrExit turns its outcome into messages and exit codes. Targets must therefore stay alive
 * until parsing is done, and those set before an error or a help request keep their new values.
 */
#include "common/platform/flags.h"

#include <unistd.h>

#include <algorithm>

namespace veltra::platform {
namespace {

// Matches whole spellings only, so "yes" or "tRUE" is an error.
Result<bool> ParseBool(std::string_view v) {
  static constexpr std::string_view kTrue[] = {"1", "t", "T", "true", "TRUE", "True"};
  static constexpr std::string_view kFalse[] = {"0", "f", "F", "false", "FALSE", "False"};
  if (std::ranges::find(kTrue, v) != std::end(kTrue)) return true;
  if (std::ranges::find(kFalse, v) != std::end(kFalse)) return false;
  return Fail("invalid boolean value");
}

void WriteStderr(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    // Gives up quietly, as there is nowhere left to report a failure.
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void FlagSet::String(std::string name, std::string* target, std::string usage) {
  // Exactly one of the two pointers is set, and Parse and Usage tell options from switches by it.
  options_.push_back(Option{std::move(name), std::move(usage), target, nullptr});
}

void FlagSet::Bool(std::string name, bool* target, std::string usage) {
  options_.push_back(Option{std::move(name), std::move(usage), nullptr, target});
}

// With duplicate names the first definition wins.
const FlagSet::Option* FlagSet::Find(std::string_view name) const {
  for (const auto& o : options_) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

Result<FlagSet::Parsed> FlagSet::Parse(std::span<const std::string> args) const {
  Parsed out;
  std::size_t i = 0;
  while (i < args.size()) {
    std::string_view arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;  // "-" alone is an argument too
    ++i;
    std::size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) break;  // "--" ends the options
    }
    std::string_view name = arg.substr(dashes);
    // Rejects forms such as "---x", "--=x" and "-=x".
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return Fail("bad flag syntax: " + std::string(arg));
    }
    std::string_view value;
    bool has_value = false;
    // Splits at the first '=', so -name=a=b gives the value "a=b".
    if (auto eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    const Option* opt = Find(name);
    if (opt == nullptr) {
      // Reached only when no such option is defined, so a program may define its own -h.
      if (name == "h" || name == "help") {
        out.help = true;
        return out;
      }
      return Fail("flag provided but not defined: -" + std::string(name));
    }
    if (opt->flag != nullptr) {
      // The next argument is not consumed: in "-v false" the switch becomes true and "false" ends
      // the options.
      if (!has_value) {
        *opt->flag = true;
        continue;
      }
      auto b = ParseBool(value);
      if (!b) {
        return Fail("invalid boolean value \"" + std::string(value) + "\" for -" + opt->name + ": " +
                    b.error().text);
      }
      *opt->flag = *b;
      continue;
    }
    if (!has_value) {
      if (i >= args.size()) return Fail("flag needs an argument: -" + std::string(name));
      // Taken as it stands, even when it begins with '-'.
      value = args[i++];
    }
    opt->text->assign(value);
  }
  out.rest.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return out;
}

std::string FlagSet::Usage() const {
  std::string out = "Usage of " + program_ + ":\n";
  std::vector<const Option*> sorted;
  for (const auto& o : options_) sorted.push_back(&o);
  // Sorts pointers, leaving options_ in definition order.
  std::ranges::sort(sorted, {}, &Option::name);
  for (const Option* o : sorted) {
    out += "  -" + o->name;
    if (o->text != nullptr) out += " string";
    out += "\n    \t" + o->usage + "\n";
  }
  return out;
}

std::vector<std::string> FlagSet::ParseOrExit(int argc, char** argv) const {
  // With argc 0 the range is empty instead of starting past its end.
  std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  auto parsed = Parse(args);
  if (!parsed) {
    WriteStderr(parsed.error().text + "\n" + Usage());
    std::exit(2);
  }
  if (parsed->help) {
    WriteStderr(Usage());
    std::exit(0);
  }
  return std::move(parsed->rest);
}

}  // namespace veltra::platform
