/*
 * Starts a machine, has the frame run the benchmarks once and prints the results. BenchCommand
 * checks its arguments before it starts anything, so a usage error leaves nothing to stop. It then
 * brings up the shell, the subsystems and the frame window in that order and drives the frame with
 * two messages, benchmark and close. PrintResults reads the figures between the two.
 */
#include "tools/bench.h"

#include <cstdio>
#include <optional>

#include "devices/speaker.h"
#include "frame/frame.h"
#include "host/window.h"
#include "machine/machine.h"
#include "shell/benchmark.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "tools/options.h"

const char kBenchSynopsis[] = "[--machine 2e|2plus] [--rom-dir DIR]";
const char kBenchDescription[] =
    "      Runs the benchmarks as the configuration dialog's Benchmark button does, on the machine\n"
    "      started as the program starts it (no settings read or written, the screen drawn into\n"
    "      the headless window), and prints the four figures, one per line: hi-res and text\n"
    "      frames per second, emulated MHz (\" (6502)\" on the ][+) and game-like frames per second.\n";

namespace {

constexpr int kExitDone = 0;
constexpr int kExitNoWindow = 1;
constexpr int kExitUsage = 2;

int UsageError(const std::string& message) {
  std::fprintf(stderr, "vintra-cli bench: %s\n", message.c_str());
  return kExitUsage;
}

void PrintResults() {
  VideoBenchmarkResults r = VideoGetBenchmarkResults();
  std::printf("Hi-res FPS: %u\n", unsigned(r.hiResFrames));
  std::printf("Text FPS: %u\n", unsigned(r.textFrames));
  // cpuRuns counts tenths of a MHz: 123 prints as 12.3.
  std::printf("CPU MHz: %u.%u%s\n", unsigned(r.cpuRuns / 10), unsigned(r.cpuRuns % 10), MachineIsApple2e() ? "" : " (6502)");
  std::printf("Game FPS: %u\n", unsigned(r.gameFrames));
}

}  // namespace

int BenchCommand(const std::vector<std::string>& arguments) {
  if (arguments.size() == 1 && arguments[0] == "--help") {
    std::printf("usage: vintra-cli bench %s\n%s", kBenchSynopsis, kBenchDescription);
    return kExitDone;
  }
  std::vector<ParsedOption> parsed;
  std::string error = SplitOptions(arguments, {}, {"--machine", "--rom-dir"}, parsed);
  std::optional<uint32_t> machine;
  std::string romFolder;
  for (const ParsedOption& option : parsed) {
    // The first error wins, and one from SplitOptions ends the loop before any option is applied.
    if (!error.empty()) break;
    if (option.name.empty()) error = "unexpected argument '" + option.value + "'";
    else if (option.name == "--machine" && !(machine = ParseMachine(option.value))) error = "--machine must be 2e or 2plus";
    else if (option.name == "--rom-dir") romFolder = option.value;
  }
  if (!error.empty()) return UsageError(error);

  SettingsSetEnabled(false);
  ShellFindProgramDirectory();
  ShellStartProcess();
  UseRomFolder(romFolder);
  ShellBeginPass();
  // Both globals are set before the subsystems start. Without --machine the type stays as it was.
  if (machine) MachineType = *machine;
  SoundType = SOUND_DISABLED;  // the benchmarks make no sound
  ShellStartSubsystems();
  FrameRegisterClass();
  if (!FrameCreateWindow()) {
    // The subsystems are already running here, so they are stopped before the early return.
    ShellStopSubsystems();
    return kExitNoWindow;
  }
  // This is a direct call, so it returns only after the message is handled, and PrintResults can
  // follow at once.
  FrameWndProc({MSG_USER_BENCHMARK, 0, 0, ""});  // on the logo: no question, reset, run, reset
  PrintResults();
  FrameWndProc({MSG_CLOSE, 0, 0, ""});
  return kExitDone;
}
