// vintra-cli: runs the emulated machine from the command line, without a window.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/bench.h"
#include "tools/cpu_test.h"
#include "tools/rom.h"
#include "tools/run.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitUsage = 2;

// `run` receives only the arguments after the command's name, and its result becomes the exit code
// of the program.
struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>& arguments);
  const char* synopsis;
  const char* description;
};

// Both the usage text and the lookup read this table, so a new row is enough to add a command.
const Command kCommands[] = {
    {"run", RunCommand, kRunSynopsis, kRunDescription},
    {"cpu-test", CpuTestCommand, kCpuTestSynopsis, kCpuTestDescription},
    {"bench", BenchCommand, kBenchSynopsis, kBenchDescription},
    {"rom", RomCommand, kRomSynopsis, kRomDescription},
};

// Nothing is printed after a description, so each one has to end with its own line break.
void PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage: vintra-cli COMMAND [ARGUMENTS]\n       vintra-cli --help\n\ncommands:\n");
  for (const Command& command : kCommands)
    std::fprintf(out, "  vintra-cli %s %s\n%s", command.name, command.synopsis, command.description);
}

// Names must match exactly. Returns null for an unknown one.
const Command* FindCommand(const std::string& name) {
  for (const Command& command : kCommands)
    if (name == command.name) return &command;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.empty()) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  if (arguments[0] == "--help" || arguments[0] == "-h") {
    PrintUsage(stdout);
    return kExitSuccess;
  }
  const Command* command = FindCommand(arguments[0]);
  if (!command) {
    std::fprintf(stderr, "vintra-cli: unknown command '%s' (try vintra-cli --help)\n", arguments[0].c_str());
    return kExitUsage;
  }
  // `command` points into kCommands, not into the arguments, so it stays valid when the name is
  // removed.
  arguments.erase(arguments.begin());
  return command->run(arguments);
}
