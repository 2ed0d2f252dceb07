#pragma once
// The game server's command line.

#include <string>

namespace veltra::cmd {

struct CommandLine {
  std::string dataDir;  // --data-dir
  std::string modsDir;  // --mods-dir
};

// Parses argv; a bad command line prints the diagnostic and the usage and
// exits 2, -h/-help prints the usage and exits 0.
CommandLine ParseCommandLine(int argc, char** argv);

}  // namespace veltra::cmd
