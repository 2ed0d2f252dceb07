#pragma once
// Finding the game data and mods folders when the command line names none.

#include <string>

#include "cmd/client/command_line.h"
#include "pkg/logger/logger.h"

namespace veltra::cmd {

// The first of <exe dir>/../resources, <exe dir>, <exe dir>/resources that
// holds a "Data" folder, as an absolute path; empty when none does or the
// executable's path is unknown.
std::string discoverResourceDir();

// Fills in the data and mods folders the command line left empty, logging
// each step.
void ResolveFolders(const logger::Logger& log, CommandLine& folders);

}  // namespace veltra::cmd
