// vintra-cli run's save states: a state saved after N cycles and loaded in a new process runs on
// exactly as the machine would have, and a file that is not such a state changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/state_file.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"

namespace {

// A program file of the address/length kind, loaded at $0300: DiskBoot loads it and starts it.
std::vector<uint8_t> ProgramFile(const std::vector<uint8_t>& code) {
  std::vector<uint8_t> file(4 + code.size());
  file[1] = 0x03;
  file[2] = uint8_t(code.size());
  std::copy(code.begin(), code.end(), file.begin() + 4);
  return file;
}

// Fills $2000-$20FF with what the idle bus shows (main memory) and $2100-$21FF with the same
// bytes written with RAMWRT on (auxiliary memory on the //e, main on the ][+), then counts
// its rounds in $10 and starts over. No keys, no disk, no sound: what it does hangs on the
// machine alone, the idle bus's generator included.
//   0300  AD C0 C0  LDA $C0C0
//   0303  99 00 20  STA $2000,Y
//   0306  8D 05 C0  STA $C005
//   0309  99 00 21  STA $2100,Y
//   030C  8D 04 C0  STA $C004
//   030F  C8        INY
//   0310  D0 EE     BNE $0300
//   0312  E6 10     INC $10
//   0314  4C 00 03  JMP $0300
std::vector<uint8_t> NoiseProgram() {
  return ProgramFile({0xAD, 0xC0, 0xC0, 0x99, 0x00, 0x20, 0x8D, 0x05, 0xC0, 0x99, 0x00, 0x21, 0x8D, 0x04, 0xC0,
                      0xC8, 0xD0, 0xEE, 0xE6, 0x10, 0x4C, 0x00, 0x03});
}

// Switches the language card's bank 1 in for reading and writing, then keeps mixing the idle
// bus into it and copying it to $2000-$20FF; counts its rounds in $10. A state saved on the way
// must bring back the switches and the bank that the processor saw.
//   0300  AD 8B C0  LDA $C08B
//   0303  AD 8B C0  LDA $C08B
//   0306  AD C0 C0  LDA $C0C0
//   0309  59 00 D0  EOR $D000,Y
//   030C  99 00 D0  STA $D000,Y
//   030F  99 00 20  STA $2000,Y
//   0312  C8        INY
//   0313  D0 F1     BNE $0306
//   0315  E6 10     INC $10
//   0317  4C 06 03  JMP $0306
std::vector<uint8_t> LanguageCardProgram() {
  return ProgramFile({0xAD, 0x8B, 0xC0, 0xAD, 0x8B, 0xC0, 0xAD, 0xC0, 0xC0, 0x59, 0x00, 0xD0, 0x99, 0x00,
                      0xD0, 0x99, 0x00, 0x20, 0xC8, 0xD0, 0xF1, 0xE6, 0x10, 0x4C, 0x06, 0x03});
}

// A 16-sector disk whose boot sector steps the head out to track 2 and then keeps copying what
// the drive reads to $2000-$20FF; counts its rounds in $10. A state saved on the way must bring
// back the head's track and its place on the track.
//   0800  01        one sector to load
//   0801  AD E3 C0  LDA $C0E3     phases 1, 2, 3 and 0 on: half-track 4, track 2
//   0804  AD E5 C0  LDA $C0E5
//   0807  AD E7 C0  LDA $C0E7
//   080A  AD E1 C0  LDA $C0E1
//   080D  AD EC C0  LDA $C0EC
//   0810  10 FB     BPL $080D
//   0812  99 00 20  STA $2000,Y
//   0815  C8        INY
//   0816  D0 F5     BNE $080D
//   0818  E6 10     INC $10
//   081A  4C 0D 08  JMP $080D
std::vector<uint8_t> ReaderDisk() {
  std::vector<uint8_t> disk(143360, 0);
  const uint8_t boot[] = {0x01, 0xAD, 0xE3, 0xC0, 0xAD, 0xE5, 0xC0, 0xAD, 0xE7, 0xC0, 0xAD, 0xE1, 0xC0, 0xAD,
                          0xEC, 0xC0, 0x10, 0xFB, 0x99, 0x00, 0x20, 0xC8, 0xD0, 0xF5, 0xE6, 0x10, 0x4C, 0x0D, 0x08};
  std::copy(std::begin(boot), std::end(boot), disk.begin());
  // The tracks differ in their data too, not only in their address fields.
  for (size_t track = 0; track < 35; ++track) disk[track * 4096 + 256] = uint8_t(track * 17 + 1);
  return disk;
}

// Plays a tone while it keeps each toggle's idle-bus byte in $2000-$20FF. Every 64 toggles the
// half period ($11, in turns of a five-cycle loop) becomes the turns that paddle 0's timer ran,
// mixed with the last idle-bus byte: the timer falls as the pacing steps the devices, so the
// tone follows the steps. After 256 toggles it counts a round in $10 and pauses about 80,000
// cycles, long enough for the sound to run out.
//   0300  AD 30 C0  LDA $C030     toggles the speaker; the idle bus's byte
//   0303  99 00 20  STA $2000,Y
//   0306  C8        INY
//   0307  A6 11     LDX $11
//   0309  CA        DEX
//   030A  D0 FD     BNE $0309
//   030C  98        TYA
//   030D  29 3F     AND #$3F
//   030F  D0 EF     BNE $0300
//   0311  AD 70 C0  LDA $C070     starts the paddles' timers
//   0314  E8        INX
//   0315  2C 64 C0  BIT $C064
//   0318  30 FA     BMI $0314
//   031A  8A        TXA
//   031B  59 FF 1F  EOR $1FFF,Y   the last toggle's byte
//   031E  85 11     STA $11
//   0320  C0 00     CPY #$00
//   0322  D0 DC     BNE $0300
//   0324  E6 10     INC $10
//   0326  A9 40     LDA #$40
//   0328  85 12     STA $12
//   032A  CA        DEX
//   032B  D0 FD     BNE $032A
//   032D  C6 12     DEC $12
//   032F  D0 F9     BNE $032A
//   0331  4C 00 03  JMP $0300
std::vector<uint8_t> ToneProgram() {
  return ProgramFile({0xAD, 0x30, 0xC0, 0x99, 0x00, 0x20, 0xC8, 0xA6, 0x11, 0xCA, 0xD0, 0xFD, 0x98, 0x29,
                      0x3F, 0xD0, 0xEF, 0xAD, 0x70, 0xC0, 0xE8, 0x2C, 0x64, 0xC0, 0x30, 0xFA, 0x8A, 0x59,
                      0xFF, 0x1F, 0x85, 0x11, 0xC0, 0x00, 0xD0, 0xDC, 0xE6, 0x10, 0xA9, 0x40, 0x85, 0x12,
                      0xCA, 0xD0, 0xFD, 0xC6, 0x12, 0xD0, 0xF9, 0x4C, 0x00, 0x03});
}

// The programs of the split runs: the file drive 1 gets, and its bytes.
struct Program {
  const char* file;
  std::vector<uint8_t> (*bytes)();
};
const Program kNoise = {"noise.bin", NoiseProgram};
const Program kLanguageCard = {"card.bin", LanguageCardProgram};
const Program kReader = {"reader.dsk", ReaderDisk};

struct MachineCase {
  const char* machine;
  const char* dumps;  // what is compared after the run
};

const MachineCase kMachines[] = {
    {"2e", "--registers --dump main:0000:C000 --dump aux:0000:C000"},
    {"2plus", "--registers --dump main:0000:C000"},
};

// Whole slices of the fixed timing, so that a run of N and one of M add up to one of N + M.
constexpr const char* kFirstCycles = "300000";

// A run split by a save state: the first part saves after `first` cycles, the second loads it
// and runs `later` more.
struct SplitCase {
  const MachineCase& machine;
  const Program* program;  // a program of the tests' own; nullptr: the demo disk in drive 1
  const char* typed;   // pasted from the start; what the first part has not typed yet is in the state
  const char* first;
  const char* later;
  const char* all;     // first + later
};

const SplitCase kSplits[] = {
    {kMachines[0], &kNoise, "", kFirstCycles, "200000", "500000"},
    {kMachines[1], &kNoise, "", kFirstCycles, "200000", "500000"},
    {kMachines[0], &kLanguageCard, "", kFirstCycles, "200000", "500000"},
    {kMachines[1], &kLanguageCard, "", kFirstCycles, "200000", "500000"},
    {kMachines[0], &kReader, "", "1000000", "200000", "1200000"},
    {kMachines[1], &kReader, "", "1000000", "200000", "1200000"},
    // The demo's menu, and on the //e the part that key 1 chooses, saved before the key was read.
    {kMachines[0], nullptr, "1", "1000000", "3000000", "4000000"},
    {kMachines[1], nullptr, "", "3000000", "1000000", "4000000"},
};

class RunState : public ::testing::Test {
 protected:
  TestProgramResult Run(const std::string& arguments) const {
    return TestRunProgram(VINTRA_CLI, "run " + arguments, folder);
  }
  std::string Path(const std::string& name) const { return "'" + folder.Path() + name + "'"; }
  // Writes the file `name` and returns its path as Path does.
  std::string Written(const std::string& name, const std::vector<uint8_t>& bytes) const {
    folder.Write(name, bytes);
    return Path(name);
  }
  // Saves a state of the noise program after kFirstCycles.
  std::string SaveAfterFirstCycles(const MachineCase& m) const {
    std::string program = Written("noise.bin", NoiseProgram());
    TestProgramResult saved = Run(std::string("--machine ") + m.machine + " --disk1 " + program + " --cycles " +
                                  kFirstCycles + " --save-state " + Path("first.vst"));
    EXPECT_EQ(saved.exitCode, 0) << saved.err;
    return folder.Path() + "first.vst";
  }
  // The file's sections rewritten by `edit`, as a new state file `name`.
  template <typename Edit>
  std::string Rewritten(const std::string& from, const std::string& name, Edit edit) const {
    StateFile file = ParsedState(from.substr(folder.Path().size()));
    StateWriter writer(file.MachineType());
    edit(file, writer);
    std::string written = writer.Finish();
    return Written(name, std::vector<uint8_t>(written.begin(), written.end()));
  }
  // The state file `name` in the folder, read.
  StateFile ParsedState(const std::string& name) const {
    std::vector<uint8_t> bytes = folder.Read(name);
    StateFile file;
    std::string message;
    EXPECT_TRUE(file.Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), message))
        << message;
    return file;
  }
  TestFolder folder;
};

// The names of the sections in which two state files differ.
std::string DifferingSections(const StateFile& a, const StateFile& b) {
  std::string names;
  for (const StateSection& section : a.Sections()) {
    const StateSection* other = b.Find(section.name);
    if (!other || other->data != section.data) names += " " + section.name;
  }
  return names.empty() && a.Sections().size() != b.Sections().size() ? " (the number of sections)" : names;
}

TEST_F(RunState, ALoadedStateRunsOnAsTheMachineWouldHaveOnBothMachines) {
  for (const SplitCase& c : kSplits) {
    SCOPED_TRACE(std::string(c.machine.machine) + " " + (c.program ? c.program->file : "demo"));
    std::string disk = c.program ? " --disk1 " + Written(c.program->file, c.program->bytes()) : "";
    std::string start =
        std::string("--machine ") + c.machine.machine + disk + (*c.typed ? std::string(" --type ") + c.typed : "");
    TestProgramResult whole =
        Run(start + " --cycles " + c.all + " " + c.machine.dumps + " --save-state " + Path("whole.vst"));
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    TestProgramResult saved = Run(start + " --cycles " + c.first + " --save-state " + Path("first.vst"));
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    TestProgramResult resumed = Run("--load-state " + Path("first.vst") + disk + " --cycles " + c.later + " " +
                                    c.machine.dumps + " --save-state " + Path("resumed.vst"));
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
    EXPECT_NE(whole.out.find("main BFF0: "), std::string::npos);
    EXPECT_TRUE(resumed.out == whole.out) << "the resumed run ends elsewhere";
    EXPECT_EQ(DifferingSections(ParsedState("resumed.vst"), ParsedState("whole.vst")), "")
        << "every module, the drives' heads and track buffers included, ends as in the unbroken run";
    if (!c.program) continue;  // the demo's menu looks the same however long it waited
    // The state holds what the first part did, not what a fresh start shows.
    TestProgramResult fresh = Run(start + " --cycles " + c.later + " " + c.machine.dumps);
    EXPECT_TRUE(fresh.out != whole.out) << "the program's rounds count the cycles it ran";
  }
}

// The demo's disk test (key 0) on a copy of the demo disk, saved while it writes its sector on
// track 34: the resumed run ends with the memory, the registers and the disk file of the
// unbroken run.
TEST_F(RunState, AStateSavedInTheMiddleOfASectorWriteEndsWithTheSameDisk) {
  const std::string cli = VINTRA_CLI;
  std::ifstream file(cli.substr(0, cli.rfind('/') + 1) + "MASTER.DSK", std::ios::binary);
  std::vector<uint8_t> demo((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(demo.empty());
  const std::string dumps = kMachines[0].dumps;
  std::string whole = Written("whole.dsk", demo), split = Written("split.dsk", demo);
  TestProgramResult unbroken = Run("--machine 2e --disk1 " + whole + " --type 0 --cycles 3000000 " + dumps);
  ASSERT_EQ(unbroken.exitCode, 0) << unbroken.err;
  TestProgramResult saved =
      Run("--machine 2e --disk1 " + split + " --type 0 --cycles 2320000 --text --save-state " + Path("write.vst"));
  ASSERT_EQ(saved.exitCode, 0) << saved.err;
  ASSERT_NE(saved.out.find("WRITING THE SECTOR...   "), std::string::npos) << "not saved in the write:\n" << saved.out;
  ASSERT_EQ(saved.out.find("READING IT BACK"), std::string::npos) << saved.out;
  TestProgramResult resumed = Run("--load-state " + Path("write.vst") + " --disk1 " + split + " --cycles 680000 " + dumps);
  ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
  EXPECT_TRUE(resumed.out == unbroken.out) << "the resumed run ends elsewhere";
  std::vector<uint8_t> wholeDisk = folder.Read("whole.dsk"), splitDisk = folder.Read("split.dsk");
  EXPECT_NE(wholeDisk, demo) << "the disk test wrote nothing";
  EXPECT_TRUE(splitDisk == wholeDisk) << "the resumed run's disk differs from the unbroken run's";
}

// The state holds the tracks its machine changed, never the whole disk: loaded over the disk as
// it was when it went in, it brings the disk to its content at the state's moment (the demo's
// disk test wrote a sector on track 34); over a disk changed since in another way the command
// line refuses and leaves the file, unless --force-state, which writes the state's tracks into it.
TEST_F(RunState, AStateBringsItsDiskBackToItsMoment) {
  const std::string cli = VINTRA_CLI;
  std::ifstream file(cli.substr(0, cli.rfind('/') + 1) + "MASTER.DSK", std::ios::binary);
  const std::vector<uint8_t> demo((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(demo.empty());
  std::string disk = Written("work.dsk", demo);
  TestProgramResult saved =
      Run("--machine 2e --disk1 " + disk + " --type 0 --cycles 3000000 --save-state " + Path("after.vst"));
  ASSERT_EQ(saved.exitCode, 0) << saved.err;
  const std::vector<uint8_t> written = folder.Read("work.dsk");
  ASSERT_NE(written, demo) << "the disk test wrote nothing";
  EXPECT_LT(folder.Read("after.vst").size(), 200'000u);

  folder.Write("work.dsk", demo);
  TestProgramResult back = Run("--load-state " + Path("after.vst") + " --cycles 1");
  ASSERT_EQ(back.exitCode, 0) << back.err;
  EXPECT_TRUE(folder.Read("work.dsk") == written) << "the state's changed track went back into the disk";

  std::vector<uint8_t> changed = demo;
  changed[100] ^= 0x01;  // in track 0, which the machine never wrote
  folder.Write("work.dsk", changed);
  TestProgramResult refused = Run("--load-state " + Path("after.vst") + " --cycles 1");
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("was changed by something else since the save state was made. The state was not loaded"),
            std::string::npos)
      << refused.err;
  EXPECT_TRUE(folder.Read("work.dsk") == changed) << "a refused load leaves the file as it was";

  TestProgramResult forced = Run("--load-state " + Path("after.vst") + " --force-state --cycles 1");
  ASSERT_EQ(forced.exitCode, 0) << forced.err;
  std::vector<uint8_t> expected = written;
  expected[100] ^= 0x01;
  EXPECT_TRUE(folder.Read("work.dsk") == expected) << "the state's track written over the other change";
}


// From a state: its cycle count, the cycles since the machine last touched the speaker, and the
// toggles of the wave's packet being filled.
struct SpeakerFigures {
  uint64_t cycles = 0;
  uint64_t cyclesSinceAccess = 0;
  uint32_t toggles = 0;
};

SpeakerFigures SpeakerFiguresOf(const StateFile& file) {
  SpeakerFigures figures;
  const StateSection* clock = file.Find("clock");
  const StateSection* speaker = file.Find("speaker");
  if (!clock || !speaker) return figures;
  StateFieldReader clockFields(clock->data), speakerFields(speaker->data);
  uint64_t lastAccess = 0;
  uint32_t slice = 0, fill = 0, lastToggle = 0;
  uint8_t level = 0;
  clockFields.U64(figures.cycles);
  clockFields.U32(slice);
  clockFields.U64(lastAccess);
  speakerFields.U8(level);
  speakerFields.U32(fill);
  speakerFields.U32(lastToggle);
  speakerFields.U32(figures.toggles);
  figures.cyclesSinceAccess = figures.cycles - lastAccess;
  return figures;
}

// Sets an environment variable for the child processes of one test.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    const char* before = std::getenv(name);
    if (before) before_ = before;
    had_ = before != nullptr;
    setenv(name, value, 1);
  }
  ~ScopedVariable() {
    if (had_)
      setenv(name_, before_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::string before_;
  bool had_ = false;
};

// The tone program, saved in the middle of a note: the resumed run ends in the unbroken run's
// state, section for section (memory, registers, cycle count, speaker and the rest). With sound
// disabled, and with the wave device the tests' host has (SDL's dummy driver): while its sound is
// pending the processor runs in shorter steps. A run ends with the slice that reaches its cycles,
// so the unbroken run is asked for the cycles the state was saved at and kLater more.
TEST_F(RunState, AStateSavedWhileTheSpeakerPlaysRunsOnAsTheMachineWouldHaveOnBothMachines) {
  constexpr uint64_t kLater = 500000;
  constexpr uint64_t kSlice = 10000;  // of the fixed timing
  ScopedVariable audio("SDL_AUDIODRIVER", "dummy");
  std::string program = Written("tone.bin", ToneProgram());
  // The shorter steps move the notes, so each way of sounding has its own moment within one.
  struct Sounding {
    const char* option;
    const char* first;  // cycles before the save
  };
  const Sounding kSoundings[] = {{"", "1000000"}, {" --sound", "1050000"}};
  for (const MachineCase& m : kMachines) {
    for (const Sounding& sounding : kSoundings) {
      const char* sound = sounding.option;
      SCOPED_TRACE(std::string(m.machine) + (*sound ? " with the wave device" : " without sound"));
      std::string start = std::string("--machine ") + m.machine + " --disk1 " + program + sound;
      TestProgramResult saved = Run(start + " --cycles " + sounding.first + " --save-state " + Path("first.vst"));
      ASSERT_EQ(saved.exitCode, 0) << saved.err;
      SpeakerFigures playing = SpeakerFiguresOf(ParsedState("first.vst"));
      EXPECT_LT(playing.cyclesSinceAccess, 2 * kSlice) << "saved in a pause of the tone";
      if (*sound) {
        EXPECT_NE(playing.toggles, 0u) << "saved between two of the wave's packets, or the device did not open";
      }
      TestProgramResult whole = Run(start + " --cycles " + std::to_string(playing.cycles + kLater) + " --save-state " +
                                    Path("whole.vst") + " " + m.dumps);
      ASSERT_EQ(whole.exitCode, 0) << whole.err;
      TestProgramResult resumed = Run("--load-state " + Path("first.vst") + " --disk1 " + program + sound +
                                      " --cycles " + std::to_string(kLater) + " --save-state " + Path("resumed.vst") +
                                      " " + m.dumps);
      ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
      EXPECT_TRUE(resumed.out == whole.out) << "the resumed run ends elsewhere";
      EXPECT_EQ(DifferingSections(ParsedState("resumed.vst"), ParsedState("whole.vst")), "");
    }
  }
}

// --seconds counts the machine's own seconds: 1,020,484 cycles each in "Exact", 1,000,000 "As
// specified" (the run ends at the first slice end past them).
TEST_F(RunState, SecondsAreTheMachinesOwnInEachTimingModel) {
  struct Case {
    const char* timing;
    uint64_t cycles;
  };
  for (const Case& c : {Case{"specified", 2'000'000}, Case{"exact", 2'040'968}}) {
    SCOPED_TRACE(c.timing);
    TestProgramResult r = Run(std::string("--no-disk --timing ") + c.timing + " --seconds 2 --save-state " + Path("s.vst"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    uint64_t ran = SpeakerFiguresOf(ParsedState("s.vst")).cycles;
    EXPECT_GE(ran, c.cycles);
    EXPECT_LT(ran, c.cycles + 20'000) << "within a slice of the seconds";
  }
}

TEST_F(RunState, AMissingSectionKeepsItsResetValueAndAnUnknownOneIsSkipped) {
  std::string first = SaveAfterFirstCycles(kMachines[0]);
  auto keeping = [](const char* kept) {
    return [kept](const StateFile& file, StateWriter& writer) {
      if (const StateSection* section = file.Find(kept)) writer.AddSection(kept, section->version, section->data);
      writer.AddSection("from-later", 1, "what a later version adds");
    };
  };
  std::string onlyCpu = Rewritten(first, "cpu.vst", keeping("cpu"));
  std::string none = Rewritten(first, "none.vst", keeping("nothing"));
  const std::string shown = " --no-disk --cycles 1 --registers --dump main:0300:3";
  TestProgramResult withCpu = Run("--load-state " + onlyCpu + shown);
  TestProgramResult withNothing = Run("--load-state " + none + shown);
  ASSERT_EQ(withCpu.exitCode, 0) << withCpu.err;
  ASSERT_EQ(withNothing.exitCode, 0) << withNothing.err;
  EXPECT_NE(withCpu.out.find("main 0300: 00 00 00"), std::string::npos) << "memory as at power-on: " << withCpu.out;
  EXPECT_TRUE(withCpu.out != withNothing.out) << "the processor started from the saved registers";
}

// A file that is not a state this machine takes: exit 2, its message, and nothing written.
TEST_F(RunState, ABadStateFileGivesItsMessageAndChangesNothing) {
  std::string first = SaveAfterFirstCycles(kMachines[0]);
  std::vector<uint8_t> bytes = folder.Read("first.vst");
  std::string truncated = Written("truncated.vst", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 1000));
  std::string foreign = Written("foreign.vst", std::vector<uint8_t>(100, 'x'));
  std::vector<uint8_t> newerFormat = bytes;
  newerFormat[8] = 9;
  std::string newer = Written("newer.vst", newerFormat);
  std::string newerSection = Rewritten(first, "section.vst", [](const StateFile& file, StateWriter& writer) {
    for (const StateSection& section : file.Sections())
      writer.AddSection(section.name, section.name == "video" ? 3 : section.version, section.data);
  });
  std::string shortSection = Rewritten(first, "short.vst", [](const StateFile& file, StateWriter& writer) {
    for (const StateSection& section : file.Sections())
      writer.AddSection(section.name, section.version,
                        section.name == "cpu" ? section.data.substr(0, 3) : section.data);
  });
  std::string badStack = Rewritten(first, "stack.vst", [](const StateFile& file, StateWriter& writer) {
    for (const StateSection& section : file.Sections()) {
      std::string data = section.data;
      if (section.name == "cpu") data[7] = 0x05;  // sp's high byte: $05xx is no stack address
      writer.AddSection(section.name, section.version, data);
    }
  });
  struct Case {
    std::string file;
    const char* machine;
    const char* message;
  };
  const Case cases[] = {
      {truncated, "", "The save state is truncated"},
      {foreign, "", "The file is not a Vintra save state."},
      {newer, "", "made by a newer Vintra (format 9"},
      {newerSection, "", "made by a newer Vintra: its section \"video\" is of version 3"},
      {shortSection, "", "its section \"cpu\" does not hold what it should"},
      {badStack, "", "its section \"cpu\" does not hold what it should"},
      {Path("first.vst"), "--machine 2plus ", "The save state is of an Apple //e, and this machine is an Apple ][+."},
      {Path("missing.vst"), "", "does not exist"},
      {Path("first.vst"), "", "of the save state is gone or cannot be read. The state was not loaded (--force-state"},
  };
  std::remove((folder.Path() + "noise.bin").c_str());  // the disk in drive 1 of the state, for the last case
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TestProgramResult r = Run(std::string(c.machine) + "--load-state " + c.file + " --cycles 1000 --save-state " +
                              Path("out.vst"));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(folder.Read("out.vst").empty()) << "no state was written";
  }
}

TEST_F(RunState, ADiskChangedSinceTheStateIsRefusedAndLeftAsItIs) {
  SaveAfterFirstCycles(kMachines[0]);
  std::vector<uint8_t> changed = NoiseProgram();
  changed.back() ^= 0xFF;
  std::string program = Written("noise.bin", changed);
  TestProgramResult r = Run("--load-state " + Path("first.vst") + " --disk1 " + program + " --cycles 1000");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("was changed by something else since the save state was made. The state was not loaded"), std::string::npos) << r.err;
  EXPECT_EQ(folder.Read("noise.bin"), changed);
}

TEST_F(RunState, AStateThatCannotBeWrittenExits2) {
  Written("file", {1});
  TestProgramResult r = Run("--no-disk --cycles 1000 --save-state " + Path("file/state.vst"));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("The save state could not be written to"), std::string::npos) << r.err;
}

}  // namespace
