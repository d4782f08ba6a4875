#include "machine/machine.h"
#include "machine/machine_state.h"

#include <array>
#include <bit>
#include <cstring>
#include <deque>
#include <vector>

#include "devices/psg.h"
#include "devices/via6522.h"
#include "machine/setup.h"

namespace {

constexpr uint32_t kSectionVersion = 1;  // the fields as the lists below name them
constexpr uint16_t kStackFirst = 0x0100;
constexpr uint16_t kStackLast = 0x01FF;
constexpr uint32_t kAllMemoryFlags = 0x7FFF;  // every MEMFLAG_* bit
constexpr uint32_t kAllVideoFlags = 0x7F;     // every VF_* bit
constexpr int32_t kStickLast = 255;

// ---- Both directions through one list of fields a module -------------------------------

class Saver {
 public:
  explicit Saver(uint32_t version) : version_(version) {}
  uint32_t Version() const { return version_; }
  void operator()(uint8_t value) { out_.U8(value); }
  void operator()(uint16_t value) { out_.U16(value); }
  void operator()(uint32_t value) { out_.U32(value); }
  void operator()(uint64_t value) { out_.U64(value); }
  void operator()(int32_t value) { out_.U32(uint32_t(value)); }
  void operator()(float value) { out_.U32(std::bit_cast<uint32_t>(value)); }
  void operator()(bool value) { out_.Bool(value); }
  template <typename T, size_t N>
  void operator()(const std::array<T, N>& values) {
    for (const T& value : values) (*this)(value);
  }
  template <typename T, size_t N>
  void operator()(const T (&values)[N]) {
    for (const T& value : values) (*this)(value);
  }
  void operator()(const std::deque<uint8_t>& queue, size_t) {
    out_.U32(uint32_t(queue.size()));
    for (uint8_t value : queue) out_.U8(value);
  }
  void Block(const std::vector<uint8_t>& bytes) { out_.Bytes(bytes.data(), bytes.size()); }
  void Check(bool) {}
  const std::string& Data() const { return out_.Data(); }

 private:
  uint32_t version_;
  StateFieldWriter out_;
};

// Reads the fields back; a value out of its range, like a short or overlong section, makes the
// whole section damaged.
class Loader {
 public:
  Loader(std::string_view data, uint32_t version) : in_(data), version_(version) {}
  // The version of the section being read: a field added later is read from the version on.
  uint32_t Version() const { return version_; }
  void operator()(uint8_t& value) { in_.U8(value); }
  void operator()(uint16_t& value) { in_.U16(value); }
  void operator()(uint32_t& value) { in_.U32(value); }
  void operator()(uint64_t& value) { in_.U64(value); }
  void operator()(int32_t& value) {
    uint32_t bits = 0;
    if (in_.U32(bits)) value = int32_t(bits);
  }
  void operator()(float& value) {
    uint32_t bits = 0;
    if (in_.U32(bits)) value = std::bit_cast<float>(bits);
  }
  void operator()(bool& value) { in_.Bool(value); }
  template <typename T, size_t N>
  void operator()(std::array<T, N>& values) {
    for (T& value : values) (*this)(value);
  }
  template <typename T, size_t N>
  void operator()(T (&values)[N]) {
    for (T& value : values) (*this)(value);
  }
  void operator()(std::deque<uint8_t>& queue, size_t limit) {
    uint32_t size = 0;
    if (!in_.U32(size) || size > limit || size > in_.Left()) return Check(false);
    queue.clear();
    for (uint32_t i = 0; i < size; ++i) {
      uint8_t value = 0;
      in_.U8(value);
      queue.push_back(value);
    }
  }
  void Block(std::vector<uint8_t>& bytes) { in_.Bytes(bytes.data(), bytes.size()); }
  void Check(bool condition) { valid_ = valid_ && condition; }
  bool Ok() const { return in_.Ok() && valid_ && in_.Left() == 0; }

 private:
  StateFieldReader in_;
  uint32_t version_;
  bool valid_ = true;
};

// ---- The modules' fields ---------------------------------------------------------------------

// The banks' bytes and the soft switches: what the memory rebuilds its image and tables from.
struct MemoryBytes {
  uint32_t mode = 0;
  bool cardWriteArmed = false;  // "Exact": one odd read of the language card made
  std::vector<uint8_t> mainBank = std::vector<uint8_t>(kMemoryBankSize);
  std::vector<uint8_t> auxBank;  // the //e's only
};

// Version 2 adds the language card's first odd read; a state without it loads with none made.
struct MemoryFields {
  static constexpr uint32_t kVersion = 2;
  template <typename Visit>
  void operator()(MemoryBytes& s, Visit& visit) const {
    visit(s.mode);
    visit.Check((s.mode & ~kAllMemoryFlags) == 0);
    visit.Block(s.mainBank);
    if (!s.auxBank.empty()) visit.Block(s.auxBank);
    if (visit.Version() < 2) {
      s.cardWriteArmed = false;
      return;
    }
    visit(s.cardWriteArmed);
  }
};

// Version 2 adds the interrupt lines; a state without them loads with the lines free.
struct CpuFields {
  static constexpr uint32_t kVersion = 2;
  template <typename Visit>
  void operator()(CpuState& s, Visit& visit) const {
    CpuRegistersType& r = s.registers;
    visit(r.a);
    visit(r.x);
    visit(r.y);
    visit(r.ps);
    visit(r.pc);
    visit(r.sp);
    visit.Check(r.sp >= kStackFirst && r.sp <= kStackLast);
    if (visit.Version() < 2) {
      s.irqLines = 0;
      s.nmiLine = s.nmiPending = s.interruptDelayed = false;
      return;
    }
    visit(s.irqLines);
    visit(s.nmiLine);
    visit(s.nmiPending);
    visit(s.interruptDelayed);
  }
};

// The events waiting, each naming its handler by its id.
struct SchedulerFields {
  template <typename Visit>
  void operator()(SchedulerState& s, Visit& visit) const {
    visit(s.count);
    visit.Check(s.count <= kSchedulerCapacity);
    for (SchedulerEvent& event : s.events) {
      visit(event.cycle);
      visit(event.handler);
      visit(event.data);
      visit.Check(event.handler < kSchedulerHandlerIds);
    }
  }
};

// A section's version: kSectionVersion unless its fields name a later one.
template <typename Fields>
constexpr uint32_t VersionOf() {
  if constexpr (requires { Fields::kVersion; })
    return Fields::kVersion;
  else
    return kSectionVersion;
}

struct IoFields {
  template <typename Visit>
  void operator()(IoState& s, Visit& visit) const {
    visit(s.noise.ring);
    visit(s.noise.next);
    visit.Check(s.noise.next < kIoNoiseLag);
  }
};

// Version 2 adds the beam's record of "Exact"; a state without it loads with every line in the
// state's mode.
struct VideoFields {
  static constexpr uint32_t kVersion = 2;
  template <typename Visit>
  void operator()(VideoState& s, Visit& visit) const {
    visit(s.mode);
    visit(s.altCharsetOffset);
    visit(s.vblCounter);
    visit(s.lastChangeGraphics);
    visit.Check(s.altCharsetOffset == 0 || s.altCharsetOffset == kAltCharsetOffset);
    visit.Check((s.mode & ~kAllVideoFlags) == 0);
    if (visit.Version() < 2) {
      s.lineModes = MakeLineModes(VideoLineModeOf(s));
      s.beamCycle = 0;
      return;
    }
    visit(s.lineModes);
    visit(s.beamCycle);
  }
};

struct KeyboardFields {
  template <typename Visit>
  void operator()(KeyboardState& s, Visit& visit) const {
    visit(s.latchedChar);
    visit(s.strobe);
    visit(s.lastKeyCode);
    visit(s.capsLock);
    visit(s.pollCount);
  }
};

// The keys held and the events still waiting for their cycle.
struct InputFields {
  template <typename Visit>
  void operator()(InputState& s, Visit& visit) const {
    visit(s.keysHeld);
    visit(s.first);
    visit(s.count);
    visit.Check(s.first < kInputQueueSize && s.count <= kInputQueueSize);
    for (InputEvent& event : s.queue) {
      visit(event.cycle);
      uint8_t kind = uint8_t(event.kind);
      visit(kind);
      visit.Check(kind <= uint8_t(kInputKindLast));
      event.kind = InputKind(kind);
      visit(event.code);
      visit(event.value);
    }
  }
};

struct PasteFields {
  template <typename Visit>
  void operator()(PasteState& s, Visit& visit) const {
    visit(s.pending, kKeyboardPasteLimit);
  }
};

struct SpeakerFields {
  template <typename Visit>
  void operator()(SpeakerState& s, Visit& visit) const {
    visit(s.outputLevel);
    visit(s.fillPosition);
    visit(s.lastToggle);
    visit(s.toggles);
    visit(s.intervalSum);
    visit(s.previousInterval);
    visit(s.intervalBefore);
    visit(s.irregularity);
    visit(s.quietCycles);
    visit(s.lastEstimate);
    visit(s.steady);
    visit(s.toneToggles);
  }
};

struct JoystickFields {
  template <typename Visit>
  void operator()(JoystickState& s, Visit& visit) const {
    visit(s.stickX);
    visit(s.stickY);
    visit(s.paddleTimers);
    visit(s.decayBudget);
    visit(s.justTriggered);
    visit(s.buttonLatches);
    visit(s.pcButtons);
    visit(s.mouseButtons);
    visit(s.keys);
    visit.Check(s.stickX >= 0 && s.stickX <= kStickLast && s.stickY >= 0 && s.stickY <= kStickLast);
  }
};

struct SerialFields {
  template <typename Visit>
  void operator()(SerialState& s, Visit& visit) const {
    visit(s.idleCycles);
    visit(s.command);
    visit(s.control);
    visit(s.baudRate);
    visit(s.dataBits);
    visit(s.parity);
    visit(s.stopBits);
    visit(s.received);
    uint64_t count = s.receivedCount;
    visit(count);
    visit.Check(count <= kSerialReceiveSize);
    s.receivedCount = size_t(count);
  }
};

struct ClockFields {
  template <typename Visit>
  void operator()(ClockState& s, Visit& visit) const {
    visit(s.totalCycles);
    visit(s.sliceCycles);
    visit(s.lastTimedAccessCycles);
    visit(s.fineSteps);
    visit(s.previousFineSteps);
  }
};

// The sound card's chips, which its card saves in its own section.

struct ViaTimerFields {
  template <typename Visit>
  void operator()(ViaTimer& s, Visit& visit) const {
    visit(s.counter);
    visit(s.latch);
    visit(s.loading);
    visit(s.armed);
  }
};

struct Via6522Fields {
  template <typename Visit>
  void operator()(Via6522State& s, Visit& visit) const {
    for (uint8_t* value : {&s.ora, &s.orb, &s.ddra, &s.ddrb, &s.latchedA, &s.latchedB, &s.inputA, &s.inputB}) visit(*value);
    ViaTimerFields{}(s.t1, visit);
    ViaTimerFields{}(s.t2, visit);
    visit(s.pb7);
    for (uint8_t* value : {&s.sr, &s.acr, &s.pcr, &s.ifr, &s.ier}) visit(*value);
    for (bool* line : {&s.ca1, &s.ca2, &s.cb1, &s.cb2, &s.ca2Pulse, &s.cb2Pulse}) visit(*line);
  }
};

struct PsgFields {
  template <typename Visit>
  void operator()(PsgState& s, Visit& visit) const {
    visit(s.registers);
    visit(s.address);
    visit(s.selected);
    visit(s.prescaler);
    visit(s.toneCount);
    visit(s.toneHigh);
    visit(s.noiseCount);
    visit(s.noiseHalf);
    visit(s.noiseShift);
    visit(s.envelopeCount);
    visit(s.envelopeHalf);
    visit(s.envelopeStep);
    visit(s.envelopeInvert);
    visit(s.envelopeHeld);
    visit(s.envelopeLevel);
    visit(s.clockHz);
    visit(s.sampleRate);
    visit(s.sampleOffset);
    visit(s.historyNext);
    visit(s.history);
    visit.Check(s.address < kPsgRegisters && s.prescaler < 8 && s.envelopeStep < kPsgLevels &&
                (s.envelopeInvert == 0 || s.envelopeInvert == kPsgLevels - 1) && s.envelopeLevel < kPsgLevels);
    // The rates as PsgSetRates allows them, or none; the offset below the span it counts in
    // between steps; the outputs as the generators make them.
    PsgState rates;
    visit.Check(s.sampleRate == 0 ? s.clockHz == 0 : PsgSetRates(rates, s.clockHz, s.sampleRate));
    visit.Check(s.sampleRate == 0 ? s.sampleOffset == 0 : s.sampleOffset < s.clockHz);
    for (PsgOutput output : s.history) visit.Check(output < kPsgOutputLimit);
    PsgState masked;
    for (uint8_t reg = 0; reg < kPsgRegisters; ++reg) {
      PsgWriteRegister(masked, reg, s.registers[reg]);
      visit.Check(masked.registers[reg] == s.registers[reg]);
    }
  }
};

template <typename State, typename Fields>
std::string SaveFields(State& state, Fields fields) {
  Saver saver(kSectionVersion);
  fields(state, saver);
  return saver.Data();
}

template <typename State, typename Fields>
bool LoadFields(std::string_view data, State& state, Fields fields) {
  State loaded = state;
  Loader loader(data, kSectionVersion);
  fields(loaded, loader);
  if (loader.Ok()) state = loaded;
  return loader.Ok();
}

// ---- Sections ------------------------------------------------------------------------------

// The machine's state as the sections hold it: the current machine's, or what a file holds,
// read in full before any of it reaches the machine.
struct Staged {
  MemoryBytes memory;
  CpuState cpu;
  IoState io;
  VideoState video;
  KeyboardState keyboard;
  PasteState paste;
  SpeakerState speaker;
  JoystickState joystick;
  SerialState serial;
  ClockState clock;
  InputState input;
  SchedulerState scheduler;
};

constexpr const char* kDiskSection = "disk";  // written by the disk module itself

// The sections, in the order they are written: `each(name, state, fields)`.
template <typename Each>
void ForEachSection(Staged& s, Each each) {
  each("memory", s.memory, MemoryFields{});
  each("cpu", s.cpu, CpuFields{});
  each("io", s.io, IoFields{});
  each("video", s.video, VideoFields{});
  each("keyboard", s.keyboard, KeyboardFields{});
  each("paste", s.paste, PasteFields{});
  each("speaker", s.speaker, SpeakerFields{});
  each("joystick", s.joystick, JoystickFields{});
  each("serial", s.serial, SerialFields{});
  each("input", s.input, InputFields{});
  each("scheduler", s.scheduler, SchedulerFields{});
  each("clock", s.clock, ClockFields{});
}

std::string DamagedSection(const char* name) {
  return "The save state is damaged: its section " + StateQuoted(name) + " does not hold what it should.";
}

// False with the message when the section is of a version this program does not read.
bool CheckVersion(const StateSection& section, std::string& message, uint32_t newest = kSectionVersion) {
  if (section.version > newest) {
    message = "The save state was made by a newer Vintra: its section " + StateQuoted(section.name) +
              " is of version " + std::to_string(section.version) + ", and this version reads " +
              std::to_string(newest) + " and older.";
    return false;
  }
  if (section.version == 0) message = DamagedSection(section.name.c_str());
  return section.version != 0;
}

// Reads the section `name`, when the file has it, over `state`.
template <typename State, typename Fields>
bool LoadSection(const StateFile& file, const char* name, State& state, Fields fields, std::string& message) {
  const StateSection* section = file.Find(name);
  if (!section) return true;
  if (!CheckVersion(*section, message, VersionOf<Fields>())) return false;
  Loader loader(section->data, section->version);
  fields(state, loader);
  if (!loader.Ok()) message = DamagedSection(name);
  return loader.Ok();
}

// The disk section checks the files in the drives too; it is read last, once all else is known
// to be good, and changes the drives only when it succeeds.
bool LoadDisk(const StateFile& file, std::string& message, const DiskStateQuestion& ask) {
  const StateSection* section = file.Find(kDiskSection);
  if (!section) return true;
  return CheckVersion(*section, message, kDiskStateVersion) &&
         DiskLoadState(section->data, section->version, message, ask);
}

// The current machine's state; the memory's banks are brought up to date with its image first.
Staged CurrentState() {
  MemoryWriteBackImage();
  Staged s{{}, Cpu(), Io(), Video(), Keyboard(), Paste(), Speaker(), Joystick(), Serial(), Clock(), Input(), Scheduler()};
  s.memory.mode = Memory().mode;
  s.memory.cardWriteArmed = Memory().cardWriteArmed;
  std::memcpy(s.memory.mainBank.data(), Memory().mainBank, kMemoryBankSize);
  if (MachineIsApple2e()) s.memory.auxBank.assign(Memory().auxBank, Memory().auxBank + kMemoryBankSize);
  return s;
}

const char* MachineName(uint32_t type) { return type == MACHINE_APPLE2E ? "Apple //e" : "Apple ][+"; }

}  // namespace

StateWriter MachineSaveState() {
  StateWriter writer(CurrentMachine->type);
  Staged current = CurrentState();
  ForEachSection(current, [&writer](const char* name, auto& state, auto fields) {
    constexpr uint32_t version = VersionOf<decltype(fields)>();
    Saver saver(version);
    fields(state, saver);
    writer.AddSection(name, version, saver.Data());
  });
  writer.AddSection(kDiskSection, kDiskStateVersion, DiskSaveState());
  SlotsSaveState(writer);
  return writer;
}

bool MachineLoadState(const StateFile& file, std::string& message, const DiskStateQuestion& ask) {
  if (file.MachineType() != CurrentMachine->type) {
    message = std::string("The save state is of an ") + MachineName(file.MachineType()) + ", and this machine is an " +
              MachineName(CurrentMachine->type) + ".";
    return false;
  }
  Staged staged = CurrentState();
  bool loaded = true;
  ForEachSection(staged, [&](const char* name, auto& state, auto fields) {
    loaded = loaded && LoadSection(file, name, state, fields, message);
  });
  if (!loaded) return false;
  SlotsState slots = Slots();
  if (!SlotsLoadState(file, message)) return false;
  if (!LoadDisk(file, message, ask)) {
    Slots() = slots;
    MemoryShowSlots();
    return false;
  }
  // Without a memory section these are the banks as they were.
  MemoryRestore(staged.memory.mode, staged.memory.mainBank.data(),
                staged.memory.auxBank.empty() ? nullptr : staged.memory.auxBank.data());
  Memory().cardWriteArmed = staged.memory.cardWriteArmed;
  Cpu().registers = staged.cpu.registers;  // the module slot is the memory's to set
  Cpu().irqLines = staged.cpu.irqLines;
  Cpu().nmiLine = staged.cpu.nmiLine;
  Cpu().nmiPending = staged.cpu.nmiPending;
  Cpu().interruptDelayed = staged.cpu.interruptDelayed;
  Io() = staged.io;
  Video() = staged.video;
  Keyboard() = staged.keyboard;
  Paste() = std::move(staged.paste);
  Speaker() = staged.speaker;
  Joystick() = staged.joystick;
  Serial() = staged.serial;
  Clock() = staged.clock;
  Input() = staged.input;
  Scheduler() = staged.scheduler;
  return true;
}

std::string Via6522SaveFields(const Via6522State& via) {
  Via6522State copy = via;
  return SaveFields(copy, Via6522Fields{});
}
bool Via6522LoadFields(std::string_view data, Via6522State& via) { return LoadFields(data, via, Via6522Fields{}); }

std::string PsgSaveFields(const PsgState& psg) {
  PsgState copy = psg;
  return SaveFields(copy, PsgFields{});
}
bool PsgLoadFields(std::string_view data, PsgState& psg) { return LoadFields(data, psg, PsgFields{}); }
