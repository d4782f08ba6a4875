#include "machine/machine.h"
#include "tools/cpu_test.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "host/host.h"
#include "memory/memory.h"
#include "shell/shell.h"
#include "tools/options.h"

const char kCpuTestSynopsis[] =
    "FILE --cpu 6502|65c02 --load ADDR --pc ADDR --until-pc ADDR [--max-cycles N] [--timing specified|exact]";
const char kCpuTestDescription[] =
    "      Loads FILE (a binary image) at --load into 64 KB of flat RAM and runs it from --pc\n"
    "      until an instruction jumps or branches to itself or N cycles have run (default\n"
    "      1000000000); the counts reported are those up to and including the first pass\n"
    "      through that trap. Succeeds (exit 0) when that trap is at\n"
    "      --until-pc; exit 1 otherwise, 2 for bad arguments or a file that cannot be read\n"
    "      or loaded. Addresses are hexadecimal: 0400, $0400 and 0x0400 are the same. --timing\n"
    "      times the processor \"As specified\" (the default) or \"Exact\", and the cycles with it.\n";

namespace {

constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr uint64_t kDefaultMaxCycles = 1000000000;
constexpr size_t kAddressSpace = 0x10000;
// The stack pointer is held as a full address in page $01, not as the 8-bit value $FF.
constexpr uint16_t kStackTop = 0x01FF;
constexpr uint8_t kStartStatus = AF_RESERVED;  // as after a reset: decimal mode off

struct Options {
  std::string file;
  std::optional<uint32_t> machine;
  std::optional<uint32_t> load;
  std::optional<uint32_t> pc;
  std::optional<uint32_t> untilPc;
  uint64_t maxCycles = kDefaultMaxCycles;
  uint32_t timing = CPU_TIMING_SPECIFIED;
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
  if (name == "--timing") {
    std::optional<uint32_t> timing = ParseTiming(value);
    options.timing = timing.value_or(CPU_TIMING_SPECIFIED);
    return timing ? "" : kTimingError;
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
  std::string error = SplitOptions(arguments, {}, {"--cpu", "--max-cycles", "--load", "--pc", "--until-pc", "--timing"}, parsed);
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
  return error.empty() ? MissingOption(options) : error;
}

// Reads the program into flat RAM. Returns an error message.
std::string LoadProgram(const Options& options) {
  std::string contents;
  if (!HostFileReadAll(options.file.c_str(), contents)) return "cannot read '" + options.file + "'";
  uint32_t load = *options.load;
  if (contents.size() > kAddressSpace - load)
    return "'" + options.file + "' (" + std::to_string(contents.size()) + " bytes) runs past $FFFF when loaded at " +
           Hex4(load);
  MachineType = *options.machine;
  CpuTiming = options.timing;
  if (const char* failure = MemoryInitializeFlat()) ShellFailStart(failure);
  std::memcpy(Memory().image + load, contents.data(), contents.size());
  return "";
}

void ResetRegisters(uint16_t pc) {
  Cpu().registers.a = Cpu().registers.x = Cpu().registers.y = 0;
  Cpu().registers.ps = kStartStatus;
  Cpu().registers.sp = kStackTop;
  Cpu().registers.pc = pc;
}

struct Outcome {
  bool trapped = false;
  uint64_t cycles = 0;
  uint64_t instructions = 0;
};

// The interpreter runs batches of this many cycles; the trap is looked for after each.
constexpr uint64_t kBatchCycles = 1000000;
constexpr uint32_t kInterpreterBudget = 65535;  // the most one interpreter call takes

// What a batch starts from, so that the batch in which the trap (or the limit) came can be run
// again one instruction at a time. Flat RAM and the registers are the whole machine here; a
// program that reads the I/O page would see those reads twice.
struct Snapshot {
  CpuRegistersType registers;
  std::vector<uint8_t> memory;
  Outcome outcome;
};

void Take(Snapshot& snapshot, const Outcome& outcome) {
  snapshot.registers = Cpu().registers;
  snapshot.memory.assign(Memory().image, Memory().image + kAddressSpace);
  snapshot.outcome = outcome;
}

Outcome Restore(const Snapshot& snapshot) {
  Cpu().registers = snapshot.registers;
  std::memcpy(Memory().image, snapshot.memory.data(), kAddressSpace);
  return snapshot.outcome;
}

// One instruction; true when it left pc where it was, i.e. the program has reached its trap.
bool Step(Outcome& outcome) {
  uint16_t before = Cpu().registers.pc;
  outcome.cycles += CpuInterpretCounting(0, outcome.instructions);
  outcome.trapped = Cpu().registers.pc == before;
  return outcome.trapped;
}

void RunBatch(Outcome& outcome, uint64_t cycles) {
  uint64_t spent = 0;
  while (spent < cycles)
    spent += CpuInterpretCounting(uint32_t(std::min<uint64_t>(cycles - spent, kInterpreterBudget)), outcome.instructions);
  outcome.cycles += spent;
}

// Runs in batches; a trap stays a trap, so one step after a batch tells whether the program
// reached it. That batch (or the one that reached the limit) is then stepped again from its
// start to stop exactly at the first pass through the trap, or at the limit.
Outcome RunUntilTrap(uint64_t maxCycles) {
  Outcome outcome;
  Snapshot start;
  while (outcome.cycles < maxCycles) {
    Take(start, outcome);
    RunBatch(outcome, std::min(kBatchCycles, maxCycles - outcome.cycles));
    if (outcome.cycles < maxCycles && !Step(outcome)) continue;
    outcome = Restore(start);
    while (outcome.cycles < maxCycles && !Step(outcome)) {
    }
    break;
  }
  return outcome;
}

void Report(const Options& options, const Outcome& outcome) {
  const CpuRegistersType& r = Cpu().registers;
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
  if (error.empty()) error = LoadProgram(options);
  if (!error.empty()) return UsageError(error);

  ResetRegisters(uint16_t(*options.pc));
  Outcome outcome = RunUntilTrap(options.maxCycles);
  Report(options, outcome);
  bool passed = outcome.trapped && Cpu().registers.pc == *options.untilPc;
  MemoryDestroy();
  return passed ? kExitPassed : kExitFailed;
}
