/*
 * Runs a test program on the emulated CPU with flat memory and judges it by the address where it
 * gets stuck. The arguments are gathered into Options and checked for completeness, then the file
 * is loaded, the registers are set and the CPU is stepped until it traps or reaches the cycle
 * limit. Errors up to and including loading travel as strings, where an empty string means
 * success, and end in exit code 2. MachineType, MemoryImage and CpuRegisters are global, so only
 * one program can run at a time.
 */
#include "tools/cpu_test.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "cpu/cpu.h"
#include "host/host.h"
#include "memory/memory.h"
#include "shell/shell.h"
#include "tools/options.h"

const char kCpuTestSynopsis[] =
    "FILE --cpu 6502|65c02 --load ADDR --pc ADDR --until-pc ADDR [--max-cycles N]";
const char kCpuTestDescription[] =
    "      Loads FILE (a binary image) at --load into 64 KB of flat RAM and runs it from --pc,\n"
    "      one instruction at a time, until an instruction jumps or branches to itself or\n"
    "      N cycles have run (default 1000000000). Succeeds (exit 0) when that trap is at\n"
    "      --until-pc; exit 1 otherwise, 2 for bad arguments or a file that cannot be read\n"
    "      or loaded. Addresses are hexadecimal: 0400, $0400 and 0x0400 are the same.\n";

namespace {

constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr uint64_t kDefaultMaxCycles = 1000000000;
constexpr size_t kAddressSpace = 0x10000;
// The stack pointer is held as a full address in page $01, not as the 8-bit value $FF.
constexpr uint16_t kStackTop = 0x01FF;
constexpr uint8_t kStartStatus = AF_RESERVED;  // as after a reset: decimal mode off

// The optional fields stay empty until their option is given, which lets MissingOption tell a
// missing address from a given 0000.
struct Options {
  std::string file;
  std::optional<uint32_t> machine;
  std::optional<uint32_t> load;
  std::optional<uint32_t> pc;
  std::optional<uint32_t> untilPc;
  uint64_t maxCycles = kDefaultMaxCycles;
};

// Every failure of the arguments or the file ends up here: one line, exit code 2.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "vintra-cli cpu-test: %s\n", message.c_str());
  return kExitUsage;
}

// The CPU is expressed as the machine that has it, because LoadProgram selects it through
// MachineType.
std::optional<uint32_t> ParseCpu(const std::string& text) {
  if (text == "6502") return MACHINE_APPLE2PLUS;
  if (text == "65c02" || text == "65C02") return MACHINE_APPLE2E;
  return std::nullopt;
}

// Returns the field that the option fills, so that the three addresses share one parsing path, or
// null when the name is not an address option.
std::optional<uint32_t>* AddressOption(const std::string& name, Options& options) {
  if (name == "--load") return &options.load;
  if (name == "--pc") return &options.pc;
  if (name == "--until-pc") return &options.untilPc;
  return nullptr;
}

// Applies one option's value; returns an error message, empty when the value is good.
std::string ApplyOption(const std::string& name, const std::string& value, Options& options) {
  if (name == "--cpu") {
    options.machine = ParseCpu(value);
    return options.machine ? "" : "--cpu must be 6502 or 65c02, not '" + value + "'";
  }
  if (name == "--max-cycles")
    return ParseCount(value, options.maxCycles) ? "" : "--max-cycles needs a positive whole number, not '" + value + "'";
  std::optional<uint32_t>* address = AddressOption(name, options);
  if (!address) return "unknown option '" + name + "'";
  *address = ParseAddress(value);
  return *address ? "" : name + " needs a hexadecimal address from 0000 to FFFF, not '" + value + "'";
}

std::string MissingOption(const Options& options) {
  if (options.file.empty()) return "no program file given";
  if (!options.machine) return "missing --cpu (6502 or 65c02)";
  if (!options.load) return "missing --load ADDR";
  if (!options.pc) return "missing --pc ADDR";
  if (!options.untilPc) return "missing --until-pc ADDR";
  return "";
}

// Options take their value as the next argument or after '='. Returns an error message.
std::string ParseArguments(const std::vector<std::string>& arguments, Options& options) {
  std::vector<ParsedOption> parsed;
  std::string error = SplitOptions(arguments, {}, {"--cpu", "--max-cycles", "--load", "--pc", "--until-pc"}, parsed);
  for (const ParsedOption& option : parsed) {
    if (!error.empty()) break;
    if (!option.name.empty()) {
      error = ApplyOption(option.name, option.value, options);
    } else if (!options.file.empty()) {
      error = "more than one program file given ('" + options.file + "', '" + option.value + "')";
    } else {
      options.file = option.value;
    }
  }
  // Completeness is checked only after clean parsing. Otherwise a bad value for --cpu would also
  // count as a missing --cpu and hide the real message.
  return error.empty() ? MissingOption(options) : error;
}

// Reads the program into flat RAM. Returns an error message.
std::string LoadProgram(const Options& options) {
  std::string contents;
  if (!HostFileReadAll(options.file.c_str(), contents)) return "cannot read '" + options.file + "'";
  uint32_t load = *options.load;
  // Written as a subtraction of the load address, which is at most $FFFF, so the right side is at
  // least 1 and cannot wrap. At $FF00 there is room for 256 bytes: a file of 256 fits and one of
  // 257 is refused.
  if (contents.size() > kAddressSpace - load)
    return "'" + options.file + "' (" + std::to_string(contents.size()) + " bytes) runs past $FFFF when loaded at " +
           Hex4(load);
  // No check follows this point, so an error return never leaves memory behind that would need
  // MemoryDestroy.
  MachineType = *options.machine;
  MemoryInitializeFlat();
  std::memcpy(MemoryImage + load, contents.data(), contents.size());
  return "";
}

void ResetRegisters(uint16_t pc) {
  CpuRegisters.a = CpuRegisters.x = CpuRegisters.y = 0;
  CpuRegisters.ps = kStartStatus;
  CpuRegisters.sp = kStackTop;
  CpuRegisters.pc = pc;
}

struct Outcome {
  bool trapped = false;
  uint64_t cycles = 0;
  uint64_t instructions = 0;
};

// Single steps until an instruction leaves pc where it was, or the cycles run out.
Outcome RunUntilTrap(uint64_t maxCycles) {
  Outcome outcome;
  // The limit is tested between instructions, so the total can pass it by part of the last
  // instruction. A trap found by that instruction still counts as a trap.
  while (outcome.cycles < maxCycles) {
    uint16_t before = CpuRegisters.pc;
    // A budget of 0 still executes one instruction, and the return value is the number of cycles
    // it took.
    outcome.cycles += CpuExecuteCycles(0);
    ++outcome.instructions;
    // A jump or a taken branch to its own address leaves pc unchanged: a JMP $0400 placed at $0400
    // would repeat forever.
    if (CpuRegisters.pc == before) {
      outcome.trapped = true;
      break;
    }
  }
  return outcome;
}

// Reads the final registers directly from the CPU, so it has to run before anything changes them.
// untilPc can be dereferenced here because ParseArguments refuses arguments without it.
void Report(const Options& options, const Outcome& outcome) {
  const CpuRegistersType& r = CpuRegisters;
  if (!outcome.trapped)
    std::printf("stopped: cycle limit of %" PRIu64 " reached\n", options.maxCycles);
  else if (r.pc == *options.untilPc)
    std::printf("stopped: trap at %s (success)\n", Hex4(r.pc).c_str());
  else
    std::printf("stopped: trap at %s, not at %s\n", Hex4(r.pc).c_str(), Hex4(*options.untilPc).c_str());
  std::printf("%s\n", RegisterLine().c_str());
  std::printf("cycles=%" PRIu64 " instructions=%" PRIu64 "\n", outcome.cycles, outcome.instructions);
}

}  // namespace

int CpuTestCommand(const std::vector<std::string>& arguments) {
  if (arguments.size() == 1 && arguments[0] == "--help") {
    std::printf("usage: vintra-cli cpu-test %s\n%s", kCpuTestSynopsis, kCpuTestDescription);
    return kExitPassed;
  }
  Options options;
  std::string error = ParseArguments(arguments, options);
  // LoadProgram dereferences the load address and the machine, so it may run only when parsing has
  // found both.
  if (error.empty()) error = LoadProgram(options);
  if (!error.empty()) return UsageError(error);

  ResetRegisters(uint16_t(*options.pc));
  Outcome outcome = RunUntilTrap(options.maxCycles);
  Report(options, outcome);
  // Comparing pc alone is not enough: the cycle limit can also stop the program at the moment it
  // arrives at --until-pc, before it has trapped there.
  bool passed = outcome.trapped && CpuRegisters.pc == *options.untilPc;
  MemoryDestroy();
  return passed ? kExitPassed : kExitFailed;
}
