#include "machine/machine.h"
#include "tools/run.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "cards/harddisk/harddisk_card.h"
#include "cards/registry.h"
#include "cards/slots.h"
#include "cpu/cpu.h"
#include "debugger/debugger.h"
#include "devices/joystick.h"
#include "devices/keyboard.h"
#include "devices/paste.h"
#include "devices/serial.h"
#include "devices/speaker.h"
#include "disk/disk.h"
#include "host/headless/headless.h"
#include "host/host.h"
#include "host/keys.h"
#include "machine/machine_state.h"
#include "memory/memory.h"
#include "shell/calibration.h"
#include "shell/pacing.h"
#include "shell/settings.h"
#include "shell/state_file.h"
#include "shell/shell.h"
#include "tools/options.h"
#include "video/video.h"

const char kRunSynopsis[] =
    "[--machine 2e|2plus] [--timing specified|exact] [--disk-rom 16|13] [--rom-dir DIR] [--disk1 FILE] [--disk2 FILE] [--write-protect1] [--write-protect2]\n"
    "      [--hd1 FILE] [--hd2 FILE]"
    " [--no-disk] [--speed 0..40|full] [--cycles N | --seconds N] [--until TEXT] [--wait TEXT]... [--type TEXT]...\n"
    "      [--png FILE] [--text] [--registers] [--dump main|aux:ADDR:LENGTH] [--settings DIR] [--sound]\n"
    "      [--debug LINE]... [--debug-steps N] [--load-state FILE [--force-state]] [--save-state FILE]\n"
    "      [--slot N CARD]...";
const char kRunDescription[] =
    "      Starts the machine as the program does, presses Run and runs it: N emulated cycles or\n"
    "      seconds (default 5 seconds; 0.5 and 2.25 seconds work too), or until the text screen\n"
    "      shows TEXT (then N is the limit, default 60 seconds). --wait and --type form a script,\n"
    "      taken in the order given: --wait runs until the text screen shows TEXT (after what was\n"
    "      typed before it has been read), --type pastes TEXT into the keyboard one character at a\n"
    "      time, each after the program took the last (a newline types Return). With a --wait the\n"
    "      run ends when the script is done (N is the limit, default 60 seconds). Afterwards --png\n"
    "      writes the screen, --text prints the text screen, --registers the CPU registers, --dump\n"
    "      a piece of main or auxiliary memory. --machine defaults to 2e, --speed to full, --rom-dir\n"
    "      to the data folders, drive 1 to MASTER.DSK (--no-disk: empty). --timing times the\n"
    "      processor \"As specified\" or \"Exact\" (default: the CPU Timing setting with --settings,\n"
    "      else As specified). --disk-rom gives the Disk II the boot ROM for 16 or 13 sectors a\n"
    "      track (default: the Disk II ROM setting with --settings, else 16). Without --settings no\n"
    "      settings are read or written and fixed timing values are used; with it the settings in\n"
    "      DIR are read, and the timing is calibrated and stored there as the program does.\n"
    "      --debug then enters the debugger as the Debug command does and types LINE and Enter\n"
    "      (repeat it for more lines). A line that starts stepping is stepped until the debugger\n"
    "      stops or --debug-steps N instructions ran (default 1000000; Escape then ends it).\n"
    "      The debugger's screen is printed as text, a line per screen line, before the rest.\n"
    "      --load-state starts the machine from a save state instead of pressing Run (the machine\n"
    "      is the state's; the drives get the state's disks, with the tracks its machine had changed\n"
    "      written into them); a disk changed by something else since, or gone, stops the load\n"
    "      unless --force-state is given, which loads it anyway (a gone disk's drive stays empty);\n"
    "      --save-state writes the machine's state to FILE after the run.\n"
    "      --slot puts the card named CARD (\"Serial Card\", \"Disk II\", \"Clock Card\", \"Sound Card\",\n"
    "      \"Mouse Card\", \"Hard Disk Card\", or empty for none) into slot N (1 to 7) for the run, over\n"
    "      the setting \"Slot N\"; the defaults are the clock card in slot 1, the serial card in slot\n"
    "      2, the sound card in slot 4, the Disk II in slot 6, the hard-disk card in slot 7 and, on\n"
    "      the //e, the mouse card in slot 5.\n"
    "      --hd1 and --hd2 put an image (.po, .hdv, .2mg) into the hard-disk card's\n"
    "      units 1 and 2 for the run, over the settings \"Hard Disk 1\" and \"Hard Disk 2\"; the\n"
    "      card starts the machine from unit 1.\n"
    "      Exit 0 done, 1 the machine could not start, 2 bad arguments or files, 3 a text never showed.\n";

namespace {

constexpr int kExitDone = 0;
constexpr int kExitUsage = 2;
constexpr int kExitNotShown = 3;
constexpr uint64_t kMillionth = 1000000;  // millionths of a second in a second
constexpr uint64_t kDefaultSeconds = 5;
constexpr uint64_t kDefaultUntilSeconds = 60;
constexpr uint32_t kFixedClockGranularity = 10;  // suits real time and full speed alike
constexpr uint32_t kFixedPrecisionTiming = 1;
constexpr uint64_t kDefaultDebugSteps = 1000000;
constexpr int kSecondDigits = 6;  // --seconds in millionths: whole cycles
// The longest runs that the options' 18 digits can count, in cycles and in seconds.
constexpr const char* kLargestCycles = "999999999999999999";
constexpr const char* kLargestSeconds = "999999999999.999999";

struct Drive {
  std::string file;
  bool writeProtect = false;
};

struct Dump {
  bool auxiliary = false;
  uint32_t address = 0;
  uint32_t length = 0;
};

// One step of the script that --wait and --type make, in the order given.
struct ScriptStep {
  bool wait;         // run until the text screen shows `text`; else type `text`
  std::string text;
};

// --slot N CARD: the card for a slot ("" for none).
struct SlotChoice {
  uint32_t slot;
  std::string card;
};

struct Options {
  std::optional<uint32_t> machine;
  std::vector<SlotChoice> slots;
  std::optional<uint32_t> timing;
  std::optional<uint32_t> diskRom;
  std::string romFolder;
  Drive drives[2];
  std::string hardDisks[kHardDiskUnitCount];
  bool emptyDrive1 = false;
  std::optional<uint32_t> speed;
  std::optional<uint64_t> cycles;
  bool inSeconds = false;  // `cycles` holds millionths of a second, counted at the machine's clock
  std::string until;
  std::vector<ScriptStep> script;
  std::string png;
  bool text = false;
  bool registers = false;
  std::vector<Dump> dumps;
  std::string settings;
  bool sound = false;
  bool forceState = false;  // a state's changed or gone disk does not stop the load
  std::vector<std::string> debugLines;
  std::optional<uint64_t> debugSteps;
  std::string loadState;
  std::string saveState;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "vintra-cli run: %s\n", message.c_str());
  return kExitUsage;
}

std::optional<uint32_t> ParseSpeed(const std::string& text) {
  if (text == "full") return kPacingFullSpeed;
  uint64_t value = 0;
  if (text == "0") return 0u;
  if (!ParseCount(text, value) || value > kPacingFullSpeed) return std::nullopt;
  return uint32_t(value);
}

// "main:0400:0100" or "aux:2000:40"
std::optional<Dump> ParseDump(const std::string& text) {
  size_t first = text.find(':');
  size_t second = first == std::string::npos ? first : text.find(':', first + 1);
  if (second == std::string::npos) return std::nullopt;
  std::string bank = text.substr(0, first);
  std::optional<uint32_t> address = ParseAddress(text.substr(first + 1, second - first - 1));
  std::optional<uint32_t> length = ParseAddress(text.substr(second + 1));
  if ((bank != "main" && bank != "aux") || !address || !length || *length == 0) return std::nullopt;
  if (*address + *length > 0x10000) return std::nullopt;
  return Dump{bank == "aux", *address, *length};
}

// The options without a value, and what each sets.
struct FlagOption {
  const char* name;
  bool Options::*flag;
};
const FlagOption kFlagOptions[] = {
    {"--no-disk", &Options::emptyDrive1}, {"--text", &Options::text},     {"--registers", &Options::registers},
    {"--sound", &Options::sound}, {"--force-state", &Options::forceState},
};

// The options naming a file or folder, and where each goes.
struct TextOption {
  const char* name;
  std::string Options::*text;
  const char* missing;
};
const TextOption kTextOptions[] = {
    {"--rom-dir", &Options::romFolder, "--rom-dir needs a folder"},
    {"--until", &Options::until, "--until needs a text"},
    {"--png", &Options::png, "--png needs a file"},
    {"--settings", &Options::settings, "--settings needs a folder"},
    {"--load-state", &Options::loadState, "--load-state needs a file"},
    {"--save-state", &Options::saveState, "--save-state needs a file"},
};

std::string ApplyDriveOption(const std::string& name, const std::string& value, Options& options) {
  Drive& drive = options.drives[name.back() - '1'];
  if (name.rfind("--write-protect", 0) == 0) {
    drive.writeProtect = true;
    return "";
  }
  drive.file = value;
  return value.empty() ? "a disk needs a file" : "";
}

// True when `text` is digits with at most one point among them: a number, however long.
bool LooksLikeNumber(const std::string& text) {
  size_t point = text.find('.');
  if (point != std::string::npos && text.find('.', point + 1) != std::string::npos) return false;
  return !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos;
}

std::string ApplyLengthOption(const std::string& name, const std::string& value, Options& options) {
  uint64_t count = 0;
  bool seconds = name == "--seconds";
  if (options.cycles) return "give --cycles or --seconds, once";
  if (seconds ? ParseDecimal(value, kSecondDigits, count) : ParseCount(value, count)) {
    options.cycles = count;
    options.inSeconds = seconds;
    return "";
  }
  const char* largest = seconds ? kLargestSeconds : kLargestCycles;
  if (LooksLikeNumber(value) && std::strtold(value.c_str(), nullptr) > std::strtold(largest, nullptr))
    return name + " is too large: the largest accepted is " + largest;
  return seconds ? "--seconds needs a positive number (2, 0.5, 2.25)" : "--cycles needs a positive whole number";
}

std::optional<uint32_t> ParseDiskRom(const std::string& value) {
  if (value == "16") return kDiskRom16;
  if (value == "13") return kDiskRom13;
  return std::nullopt;
}

std::string ApplyOption(const ParsedOption& option, Options& options) {
  const std::string& name = option.name;
  const std::string& value = option.value;
  if (name.empty()) return "unexpected argument '" + value + "'";
  for (const FlagOption& flag : kFlagOptions) {
    if (name != flag.name) continue;
    options.*flag.flag = true;
    return "";
  }
  for (const TextOption& text : kTextOptions) {
    if (name != text.name) continue;
    options.*text.text = value;
    return value.empty() ? text.missing : "";
  }
  if (name == "--disk1" || name == "--disk2" || name == "--write-protect1" || name == "--write-protect2")
    return ApplyDriveOption(name, value, options);
  if (name == "--hd1" || name == "--hd2") {
    options.hardDisks[name == "--hd2"] = value;
    return value.empty() ? name + " needs a file" : "";
  }
  if (name == "--cycles" || name == "--seconds") return ApplyLengthOption(name, value, options);
  if (name == "--machine") return (options.machine = ParseMachine(value)) ? "" : "--machine must be 2e or 2plus";
  if (name == "--timing") return (options.timing = ParseTiming(value)) ? "" : kTimingError;
  if (name == "--disk-rom") return (options.diskRom = ParseDiskRom(value)) ? "" : "--disk-rom must be 16 or 13";
  if (name == "--speed") return (options.speed = ParseSpeed(value)) ? "" : "--speed must be 0 to 40, or full";
  if (name == "--wait") {
    options.script.push_back({true, value});
    return value.empty() ? "--wait needs a text" : "";
  }
  if (name == "--type") {
    std::string typed, refused;
    if (!KeyboardTranslatePaste(value, typed, refused))
      return "--type: the machine's keyboard cannot type " + refused;
    options.script.push_back({false, typed});
    return "";
  }
  if (name == "--debug") {
    options.debugLines.push_back(value);
    return "";
  }
  if (name == "--debug-steps") {
    uint64_t count = 0;
    if (!ParseCount(value, count)) return "--debug-steps needs a positive whole number";
    options.debugSteps = count;
    return "";
  }
  if (name == "--dump") {
    std::optional<Dump> dump = ParseDump(value);
    if (!dump) return "--dump needs main or aux, an address and a length: main:0400:0100";
    options.dumps.push_back(*dump);
    return "";
  }
  return "unknown option '" + name + "'";
}

// The options that take no value.
std::vector<std::string> Flags() {
  std::vector<std::string> flags = {"--write-protect1", "--write-protect2"};
  for (const FlagOption& flag : kFlagOptions) flags.push_back(flag.name);
  return flags;
}

// The options that take a value.
std::vector<std::string> ValuedOptions() {
  std::vector<std::string> valued = {"--disk1", "--disk2", "--hd1", "--hd2", "--cycles",      "--seconds", "--machine", "--timing", "--disk-rom", "--speed",
                                     "--type",  "--wait",  "--debug",       "--debug-steps", "--dump", "--slot"};
  for (const TextOption& text : kTextOptions) valued.push_back(text.name);
  return valued;
}

// The cards --slot takes, for its message: "Serial Card", "Disk II", "Clock Card", "Sound Card",
// "Mouse Card", "Hard Disk Card" or empty.
std::string CardChoices() {
  std::string choices;
  for (const CardType* type : CardTypes()) choices += "\"" + std::string(type->name) + "\", ";
  return choices + "or " + kCardNoneName;
}

// --slot N CARD: N is the option's value, CARD the argument after it.
std::string ApplySlotOption(const std::string& number, const ParsedOption* card, Options& options) {
  uint64_t slot = 0;
  if (!ParseCount(number, slot) || slot < kSlotFirst || slot > kSlotLast || !card || !card->name.empty())
    return "--slot needs a slot, 1 to 7, and a card: " + CardChoices();
  if (card->value != kCardNoneName && !CardFind(card->value))
    return "--slot: there is no card \"" + card->value + "\"; the cards are " + CardChoices();
  options.slots.push_back({uint32_t(slot), card->value == kCardNoneName ? "" : card->value});
  return "";
}

std::string ParseArguments(const std::vector<std::string>& arguments, Options& options) {
  std::vector<ParsedOption> parsed;
  std::string error = SplitOptions(arguments, Flags(), ValuedOptions(), parsed);
  for (size_t i = 0; i < parsed.size() && error.empty(); ++i) {
    if (parsed[i].name != "--slot") {
      error = ApplyOption(parsed[i], options);
      continue;
    }
    const ParsedOption* card = i + 1 < parsed.size() ? &parsed[i + 1] : nullptr;
    error = ApplySlotOption(parsed[i].value, card, options);
    ++i;
  }
  if (error.empty() && options.emptyDrive1 && !options.drives[0].file.empty())
    error = "--no-disk and --disk1 contradict each other";
  if (error.empty() && options.debugSteps && options.debugLines.empty()) error = "--debug-steps needs --debug";
  return error;
}

// ---- Starting and stopping the machine -------------------------------------------------------

bool InsertDrives(const Options& options) {
  if (options.emptyDrive1) DiskEject(0);
  for (int drive = 0; drive < 2; ++drive) {
    const Drive& d = options.drives[drive];
    if (d.file.empty()) continue;
    if (!DiskInsert(drive, d.file.c_str(), d.writeProtect)) {
      DiskShowInsertError(d.file.c_str());
      return false;
    }
  }
  return true;
}

// Timing values that suit real time and full speed alike, for runs without a settings store.
void UseFixedCalibration() {
  ClockGranularity = kFixedClockGranularity;
  CycleGranularity = kFixedClockGranularity * 1000;
  PrecisionTiming = kFixedPrecisionTiming;
}

// One pass of the program's start, as far as it goes without a frame window; the options
// stand in for the settings they name. The message when the cards cannot go together (and
// nothing started), else empty.
std::string StartMachine(const Options& options) {
  ShellBeginPass();
  if (options.machine && *options.machine != MachineType) {
    MachineType = *options.machine;
    ShellReadSlotCards();  // the defaults of the slots the settings leave out are the machine's
  }
  for (const SlotChoice& choice : options.slots) SlotCards[choice.slot] = choice.card;
  std::string refusal;
  if (CardFindRefused(SlotCards, MachineType == MACHINE_APPLE2E, refusal)) return "--slot: " + refusal;
  if (options.timing) CpuTiming = *options.timing;
  if (options.diskRom) DiskRomSectors = ShellUsableDiskRom(*options.diskRom);
  EmulationSpeed = options.speed ? *options.speed : options.settings.empty() ? kPacingFullSpeed : EmulationSpeed;
  if (!options.sound) SoundType = SOUND_DISABLED;
  ShellStartSubsystems();
  if (options.settings.empty())
    UseFixedCalibration();
  else
    ShellCalibrateIfNeeded();
  ShellStartSpeaker();  // as the frame window's creation does
  return "";
}

// --hd1 and --hd2 over what the settings put into the hard-disk card's units; false when an
// image cannot go in, which is told.
bool InsertHardDisks(const Options& options) {
  for (int unit = 0; unit < kHardDiskUnitCount; ++unit) {
    std::string message;
    if (options.hardDisks[unit].empty() || HardDiskInsert(unit, options.hardDisks[unit], message)) continue;
    std::fprintf(stderr, "vintra-cli run: %s\n", message.c_str());
    return false;
  }
  return true;
}

// ---- Running -------------------------------------------------------------------------------

bool ScreenShows(const std::string& text) { return VideoGetScreenText().find(text) != std::string::npos; }

// Where a run stands in its script: the step it is at (what is left to type is the keyboard's
// paste queue).
struct ScriptState {
  size_t step = 0;
};

// Takes every step that can be taken now: a --type queues its text at once; a --wait holds
// until what was typed before it has been read and its text shows.
void AdvanceScript(const std::vector<ScriptStep>& script, ScriptState& state) {
  while (state.step < script.size()) {
    const ScriptStep& step = script[state.step];
    if (!step.wait) {
      if (!KeyboardQueuePaste(step.text)) return;  // once what was typed before has made room
    } else if (KeyboardIsPasting() || KeyboardIsStrobeSet() || !ScreenShows(step.text)) {
      return;
    }
    ++state.step;
  }
}

bool HasWait(const std::vector<ScriptStep>& script) {
  for (const ScriptStep& step : script)
    if (step.wait) return true;
  return false;
}

// Done early: the --until text shows, or without one, every step of a script with waits has
// been taken and all it typed has been read.
bool Finished(const Options& options, const ScriptState& state) {
  if (!options.until.empty()) return ScreenShows(options.until);
  return HasWait(options.script) && state.step == options.script.size() && !KeyboardIsPasting() &&
         !KeyboardIsStrobeSet();
}

// The cycles the machine runs in `millionths` of a second at its own clock (1,020,484 a second in
// "Exact", 1,000,000 "As specified").
uint64_t MachineCycles(uint64_t millionths) {
  uint64_t rate = MachineCyclesPerSecond();
  return millionths / kMillionth * rate + millionths % kMillionth * rate / kMillionth;
}

// Runs slices until the run is finished or its budget spent, after pressing Run unless the
// machine comes from a save state; returns the text that never showed (empty when none was
// awaited in vain).
std::string Run(const Options& options) {
  bool awaits = !options.until.empty() || HasWait(options.script);
  uint64_t budget = options.cycles && !options.inSeconds ? *options.cycles
                    : options.cycles ? MachineCycles(*options.cycles)
                                     : MachineCycles((awaits ? kDefaultUntilSeconds : kDefaultSeconds) * kMillionth);
  ScriptState state;
  AdvanceScript(options.script, state);
  if (options.loadState.empty()) DiskBoot();  // Run on the logo
  AppMode = MODE_RUNNING;
  for (uint64_t ran = 0; ran < budget && !Finished(options, state);) {
    uint64_t before = Clock().totalCycles;
    ShellRunSlice();
    ran += Clock().totalCycles - before;
    AdvanceScript(options.script, state);
  }
  if (!options.until.empty() && ScreenShows(options.until)) return "";
  if (state.step < options.script.size()) return options.script[state.step].text;
  return options.until;
}

void PrintDump(const Dump& dump) {
  for (uint32_t offset = 0; offset < dump.length; offset += 16) {
    uint32_t address = dump.address + offset;
    std::printf("%s %04X:", dump.auxiliary ? "aux" : "main", address);
    for (uint32_t i = 0; i < 16 && offset + i < dump.length; ++i) {
      uint16_t at = uint16_t(address + i);
      std::printf(" %02X", dump.auxiliary ? *MemoryGetAuxPointer(at) : *MemoryGetMainPointer(at));
    }
    std::printf("\n");
  }
}

// The Debug command after the run: each line typed with Enter, a stepping command stepped as
// the message loop would (Escape at the limit), then the debugger's screen as drawn.
void RunDebugger(const Options& options) {
  if (options.debugLines.empty()) return;
  uint64_t limit = options.debugSteps ? *options.debugSteps : kDefaultDebugSteps;
  DebuggerBegin();
  for (const std::string& line : options.debugLines) {
    for (char c : line) DebuggerProcessChar(c);
    DebuggerProcessKey(VK_RETURN);
    for (uint64_t stepped = 0; AppMode == MODE_STEPPING && stepped < limit; ++stepped) DebuggerStep();
    if (AppMode != MODE_STEPPING) continue;
    DebuggerProcessKey(VK_ESCAPE);
    DebuggerStep();
  }
  for (const std::string& text : HeadlessGetTextScreen()) std::printf("%s\n", text.c_str());
  DebuggerEnd();
}

bool AsksForAuxiliaryMemory(const Options& options) {
  for (const Dump& dump : options.dumps)
    if (dump.auxiliary) return true;
  return false;
}

// Reads the --load-state file before anything starts, so that a bad one changes nothing; the
// machine to start is the state's.
bool ReadState(Options& options, StateFile& state) {
  if (options.loadState.empty()) return true;
  std::string message;
  if (!StateFileLoad(options.loadState.c_str(), state, message)) {
    UsageError(message);
    return false;
  }
  if (!options.machine) options.machine = state.MachineType();
  return true;
}

bool LoadState(const Options& options, const StateFile& state) {
  std::string message;
  std::string refused;
  auto ask = [&options, &refused](const std::string& question) {
    refused = question.substr(0, question.find("\n\n"));  // the statement, without the offer
    return options.forceState;
  };
  if (options.loadState.empty() || MachineLoadState(state, message, ask)) return true;
  if (message.empty()) message = refused + " The state was not loaded (--force-state loads it anyway).";
  UsageError(message);
  return false;
}

bool SaveState(const Options& options) {
  std::string message;
  if (options.saveState.empty() || StateFileSave(options.saveState.c_str(), MachineSaveState().Finish(), message))
    return true;
  UsageError(message);
  return false;
}

bool WriteOutputs(const Options& options) {
  VideoRedrawScreen();
  if (options.text) std::fputs(VideoGetScreenText().c_str(), stdout);
  if (options.registers) std::printf("%s\n", RegisterLine().c_str());
  for (const Dump& dump : options.dumps) PrintDump(dump);
  if (options.png.empty()) return true;
  if (VideoWriteScreenPng(options.png.c_str())) return true;
  std::fprintf(stderr, "vintra-cli run: cannot write '%s'\n", options.png.c_str());
  return false;
}

}  // namespace

int RunCommand(const std::vector<std::string>& arguments) {
  if (arguments.size() == 1 && arguments[0] == "--help") {
    std::printf("usage: vintra-cli run %s\n%s", kRunSynopsis, kRunDescription);
    return kExitDone;
  }
  Options options;
  std::string error = ParseArguments(arguments, options);
  if (!error.empty()) return UsageError(error);
  StateFile state;
  if (!ReadState(options, state)) return kExitUsage;

  if (options.settings.empty())
    SettingsSetEnabled(false);
  else
    SettingsSetFolder(options.settings.c_str());
  ShellFindProgramDirectory();
  ShellStartProcess();
  if (!InsertDrives(options)) {
    ShellStopProcess();
    return kExitUsage;
  }
  // MASTER.DSK comes from the data folders; everything else the machine reads and writes
  // comes from the ROM folder.
  UseRomFolder(options.romFolder);
  std::string slots = StartMachine(options);
  if (!slots.empty()) {
    ShellStopProcess();
    return UsageError(slots);
  }
  if (!InsertHardDisks(options)) {
    ShellStopSubsystems();
    return kExitUsage;
  }
  if (!MachineIsApple2e() && AsksForAuxiliaryMemory(options)) {
    ShellStopSubsystems();
    return UsageError("--dump aux needs the //e: the ][+ has no auxiliary memory");
  }
  if (!LoadState(options, state)) {
    ShellStopSubsystems();
    return kExitUsage;
  }
  std::string missing = Run(options);
  if (!SaveState(options)) {
    ShellStopSubsystems();
    return kExitUsage;
  }
  if (!missing.empty()) std::fprintf(stderr, "vintra-cli run: the screen never showed '%s'\n", missing.c_str());
  RunDebugger(options);
  bool written = WriteOutputs(options);
  ShellStopSubsystems();
  if (!written) return kExitUsage;
  return missing.empty() ? kExitDone : kExitNotShown;
}
