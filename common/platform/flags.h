#pragma once
// Command-line options in the usual single/double dash form:
//   -name value, -name=value, --name value, --name=value
// Parsing stops at the first argument that is not an option, or after "--".
// A switch is true when present and takes a value only after "=".
//
// Parse() is pure and reports what happened; ParseOrExit() is the program
// front end that prints the diagnostic and the usage and exits.

#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace veltra::platform {

class FlagSet {
 public:
  explicit FlagSet(std::string program) : program_(std::move(program)) {}

  // Defines an option taking a value; target keeps its value when absent.
  void String(std::string name, std::string* target, std::string usage);
  // Defines a switch: present means true; "-name=false" sets it false.
  void Bool(std::string name, bool* target, std::string usage);

  struct Parsed {
    bool help = false;               // -h, -help, --h or --help was given
    std::vector<std::string> rest;   // arguments after the options
  };
  // Sets the targets of the options given. An undefined option, a missing
  // value or a bad switch value is an error whose text is the diagnostic.
  Result<Parsed> Parse(std::span<const std::string> args) const;

  // "Usage of <program>:" and each option with its usage text.
  std::string Usage() const;

  // Parses argv[1..]; on error prints the diagnostic and the usage to
  // standard error and exits 2; on help prints the usage and exits 0.
  std::vector<std::string> ParseOrExit(int argc, char** argv) const;

 private:
  struct Option {
    std::string name;
    std::string usage;
    std::string* text = nullptr;
    bool* flag = nullptr;
  };
  const Option* Find(std::string_view name) const;

  std::string program_;
  std::vector<Option> options_;
};

}  // namespace veltra::platform
