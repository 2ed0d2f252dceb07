/*
 * Reads the two folder options from argv into a CommandLine whose strings start out empty, which
 * ResolveFolders later takes as not given.
 */
#include "cmd/client/command_line.h"

#include "common/platform/flags.h"

namespace veltra::cmd {

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine out;
  // argv[0] exists only when argc is above zero.
  platform::FlagSet flags(argc > 0 ? argv[0] : "veltra-client");
  flags.String("data-dir", &out.dataDir, "Path to Data/ directory (external configs)");
  flags.String("mods-dir", &out.modsDir, "Path to Mods/ directory (extension scenarios)");
  // Arguments after the options are ignored.
  flags.ParseOrExit(argc, argv);
  return out;
}

}  // namespace veltra::cmd
