// The debugger's files: the symbol file's format rules and messages, the trace file's lines and
// safe names, the profile's order, "Output.bin", writing in place, and the program's own files
// that none of them may overwrite.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cpu/cpu.h"
#include "debugger/debugger.h"
#include "debugger/files.h"
#include "host/headless/headless.h"
#include "host/keys.h"
#include "machine/machine.h"
#include "memory/memory.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Symbols = std::vector<std::pair<uint16_t, std::string>>;

// TraceTest points pc here and the tests poke their code here. The expected trace lines spell the
// address out as "0300", so a change of this value must reach them too.
constexpr uint16_t kOrigin = 0x0300;
constexpr size_t kImageSize = 0x10000;
// Compared whole with the box's text, so the two blanks after the full stop count.
constexpr char kUnsorted[] = "The symbol file is not sorted correctly.  Symbols will not be loaded.";
constexpr char kNoMemory[] = "There is not enough memory available to load the symbol file.";

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string TextOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Copies the debugger's table into strings of the test's own, so that two tables compare with one
// EXPECT_EQ and a later reload cannot change what was read.
Symbols LoadedSymbols() {
  int count = 0;
  const DebuggerSymbol* table = DebuggerGetSymbols(&count);
  Symbols symbols;
  for (int i = 0; i < count; ++i) symbols.emplace_back(table[i].address, table[i].name);
  return symbols;
}

class FilesTest : public ::testing::Test {
 protected:
  // ProgramDirectory is a global that the debugger's file names are joined to. Pointing it at the
  // test's folder keeps every file of a test there, and clearing the boxes first makes a count of
  // them this test's own.
  void SetUp() override {
    ProgramDirectory = folder_.Path();
    HeadlessClearMessageBoxes();
  }
  // The trace, the symbol table and the failure switches are global and outlive the fixture, so
  // each is put back here. The trace is closed before folder_ goes, because members are destroyed
  // only after TearDown.
  void TearDown() override {
    DebuggerCloseTrace();
    DebuggerFreeSymbols();
    HeadlessFailFileOpen(HOST_FILE_READWRITE, false);
    HeadlessFailAllocationsAfter(-1);
    HeadlessClearMessageBoxes();
  }

  void LoadSymbols(const std::string& text) {
    folder_.Write("APPLE2E.SYM", BytesOf(text));
    DebuggerLoadSymbols();
  }

  bool Exists(const std::string& name) const { return std::filesystem::exists(folder_.Path() + name); }

  TestFolder folder_;
};

// ---- Symbols -----------------------------------------------------------------------------

struct SymbolCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  const char* file;
  Symbols symbols;
};

// The cases fix how one line is read: a hexadecimal address, then a name, and the rest dropped.
// "1FDED" keeps its low 16 bits, $FDED; the fifteen letters A to O are cut after L, the twelfth. A
// line whose address reads as zero or that has no name adds nothing, and equal addresses still
// count as sorted and stay in file order.
const SymbolCase kSymbolCases[] = {
    {"Sorted", "FC58 HOME\nFDED COUT\n", {{0xFC58, "HOME"}, {0xFDED, "COUT"}}},
    {"LowerCaseAndBlanks", "  fc58 HOME\n\tfded\t\tCOUT\n", {{0xFC58, "HOME"}, {0xFDED, "COUT"}}},
    {"RestOfLineIgnored", "FDED COUT prints one character\n", {{0xFDED, "COUT"}}},
    {"AddressZeroSkipped", "0 ZERO\n0000 NONE\n0300 START\n", {{0x0300, "START"}}},
    {"NonNumbersSkipped", "; the monitor\n* entries\nFDED COUT\n", {{0xFDED, "COUT"}}},
    {"LowSixteenBits", "1FDED COUT\n", {{0xFDED, "COUT"}}},
    {"EqualAddresses", "FDED COUT\nFDED PRINT\n", {{0xFDED, "COUT"}, {0xFDED, "PRINT"}}},
    {"CarriageReturns", "FC58 HOME\r\nFDED COUT\r\n", {{0xFC58, "HOME"}, {0xFDED, "COUT"}}},
    {"NoLastNewline", "FDED COUT", {{0xFDED, "COUT"}}},
    {"BlankLines", "\n\nFDED COUT\n\n", {{0xFDED, "COUT"}}},
    {"NameCutTo12", "0300 ABCDEFGHIJKLMNO\n", {{0x0300, "ABCDEFGHIJKL"}}},
    {"HexPrefix", "0xFDED COUT\n", {{0xFDED, "COUT"}}},
    {"LineWithoutName", "0300\n0301 NEXT\n", {{0x0301, "NEXT"}}},
    {"Empty", "", {}},
};

class SymbolFormatTest : public FilesTest, public ::testing::WithParamInterface<SymbolCase> {};

// The check for no message boxes matters as much as the table: skipped lines are dropped silently,
// not reported.
TEST_P(SymbolFormatTest, Loads) {
  LoadSymbols(GetParam().file);
  EXPECT_EQ(LoadedSymbols(), GetParam().symbols);
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, SymbolFormatTest, ::testing::ValuesIn(kSymbolCases),
                         [](const auto& info) { return std::string(info.param.name); });

// $FC58 after $FDED breaks the order. The third line, $FF00, is above both and would fit again, so
// the empty table and the single message show that the load is given up as a whole and does not
// pick up after the bad line.
TEST_F(FilesTest, UnsortedFileIsRejectedWithItsMessage) {
  LoadSymbols("FDED COUT\nFC58 HOME\nFF00 LATER\n");
  EXPECT_TRUE(LoadedSymbols().empty());
  EXPECT_EQ(DebuggerFindSymbol("COUT"), -1);
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  const HeadlessMessageBox& box = HeadlessGetMessageBoxes()[0];
  EXPECT_EQ(box.text, kUnsorted);
  EXPECT_EQ(box.caption, "Vintra");
  // The icon styles are values that share bits, so the masked value is compared whole; a plain
  // truth test would accept another icon.
  EXPECT_EQ(box.style & MB_ICONWARNING, unsigned(MB_ICONWARNING));
  EXPECT_TRUE(box.style & MB_SETFOREGROUND);
}

TEST_F(FilesTest, MissingFileGivesNoSymbolsAndNoMessage) {
  LoadSymbols("FDED COUT\n");
  std::filesystem::remove(folder_.Path() + "APPLE2E.SYM");
  DebuggerLoadSymbols();  // a reload drops what the last load gave
  EXPECT_TRUE(LoadedSymbols().empty());
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty());
}

// Addresses start at 1 because a zero address is skipped, so symbols[i - 1] holds line i. Index
// 511 is the last entry of the first block of 512 (512 is $0200), and 1199 lies well past it (1200
// is $04B0); both must survive the growth.
TEST_F(FilesTest, TableGrowsPastItsFirstBlock) {
  std::string file;
  char line[32];
  for (int i = 1; i <= 1200; ++i) {
    std::snprintf(line, sizeof line, "%04X N%d\n", i, i);
    file += line;
  }
  LoadSymbols(file);
  Symbols symbols = LoadedSymbols();
  ASSERT_EQ(symbols.size(), 1200u);
  EXPECT_EQ(symbols[0], (std::pair<uint16_t, std::string>(0x0001, "N1")));
  EXPECT_EQ(symbols[511], (std::pair<uint16_t, std::string>(0x0200, "N512")));
  EXPECT_EQ(symbols[1199], (std::pair<uint16_t, std::string>(0x04B0, "N1200")));
}

// With no allocation allowed there is never a table, so each of the two lines tries again and
// shows the message again: two boxes.
TEST_F(FilesTest, NoMemoryForTheTableShowsItsMessageForEachLine) {
  HeadlessFailAllocationsAfter(0);
  LoadSymbols("FC58 HOME\nFDED COUT\n");
  EXPECT_TRUE(LoadedSymbols().empty());
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 2u);
  EXPECT_EQ(HeadlessGetMessageBoxes()[0].text, kNoMemory);
  EXPECT_EQ(HeadlessGetMessageBoxes()[0].caption, "Vintra");
}

TEST_F(FilesTest, NoMemoryToGrowFreesWhatWasLoaded) {
  std::string file;
  char line[32];
  // 513 is one line more than the first block holds. The last line alone asks for a second block,
  // which gives exactly one message, and the 512 symbols already read are dropped with it.
  for (int i = 1; i <= 513; ++i) {
    std::snprintf(line, sizeof line, "%04X N%d\n", i, i);
    file += line;
  }
  HeadlessFailAllocationsAfter(1);  // the first block of 512, and no second
  LoadSymbols(file);
  EXPECT_TRUE(LoadedSymbols().empty());
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessGetMessageBoxes()[0].text, kNoMemory);
}

// START and start are the same name to the search, and the later entry, $0400, wins. The whole
// name must match: neither the shorter COU nor the longer COUT2 finds COUT. No match is -1, which
// no 16-bit address can be.
TEST_F(FilesTest, FindSymbolIgnoresCaseAndPrefersTheLastEntry) {
  LoadSymbols("0300 START\n0400 start\nFDED COUT\n");
  EXPECT_EQ(DebuggerFindSymbol("cout"), 0xFDED);
  EXPECT_EQ(DebuggerFindSymbol("START"), 0x0400);
  EXPECT_EQ(DebuggerFindSymbol("COUT2"), -1);
  EXPECT_EQ(DebuggerFindSymbol("COU"), -1);
}

// ---- Trace -------------------------------------------------------------------------------

class TraceTest : public FilesTest {
 protected:
  // Starts every trace test from the same state: memory all zero, A, X, Y and the flags zero, pc
  // at kOrigin and the stack pointer at $01FF. The expected lines show it as "sp=1ff" and eight
  // dots for the flags.
  void SetUp() override {
    FilesTest::SetUp();
    MachineType = MACHINE_APPLE2E;
    MemoryInitializeFlat();
    std::memset(Memory().image, 0, kImageSize);
    Cpu().registers = {};
    Cpu().registers.pc = kOrigin;
    Cpu().registers.sp = 0x01FF;
  }
  // The base class closes the trace first, while the memory that a trace line is read from still
  // exists.
  void TearDown() override {
    FilesTest::TearDown();
    MemoryDestroy();
  }
};

struct TraceCase {
  const char* name;
  // Filled in the order a, x, y, flags, pc, sp.
  CpuRegistersType registers;
  Bytes bytes;
  const char* line;
};

// The flag letters NVRBDIZC stand for bits 7 down to 0, with a dot for a clear bit: $30 has bits 5
// and 4, so "..RB....", and $81 has bits 7 and 0, so "N......C". Register values are in lower case
// and code bytes in upper case. NOP keeps the blank before its missing operand.
const TraceCase kTraceCases[] = {
    {"FlagsRAndB", {0x01, 0x02, 0x03, 0x30, kOrigin, 0x01FD}, {0xA9, 0x00},
     "a=01 x=02 y=03 sp=1fd ps=..RB....   0300  A900              LDA #$00\n"},
    {"AllFlags", {0xFF, 0xA0, 0x0B, 0xFF, kOrigin, 0x0100}, {0xEA},
     "a=ff x=a0 y=0b sp=100 ps=NVRBDIZC   0300  EA                NOP \n"},
    {"NegativeAndCarry", {0x00, 0x00, 0x00, 0x81, kOrigin, 0x01FF}, {0x8D, 0x00, 0x04},
     "a=00 x=00 y=00 sp=1ff ps=N......C   0300  8D0004            STA $0400\n"},
};

class TraceLineTest : public TraceTest, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(TraceLineTest, Format) {
  const TraceCase& c = GetParam();
  TestPoke(kOrigin, c.bytes);
  Cpu().registers = c.registers;
  // A null name means the default file, Trace.txt.
  DebuggerOpenTrace(nullptr);
  DebuggerTraceInstruction();
  DebuggerCloseTrace();
  EXPECT_EQ(TextOf(folder_.Read("Trace.txt")), c.line);
}

INSTANTIATE_TEST_SUITE_P(Files, TraceLineTest, ::testing::ValuesIn(kTraceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TraceTest, LinesFollowOneAnother) {
  TestPoke(kOrigin, {0xE8, 0xE8});
  DebuggerOpenTrace(nullptr);
  DebuggerTraceInstruction();
  // A budget of zero cycles still runs one instruction: INX at $0300 takes X to 1 and pc to $0301,
  // as the second line shows. DebuggerTraceInstruction only writes the line and runs nothing.
  CpuExecuteCycles(0);
  DebuggerTraceInstruction();
  DebuggerCloseTrace();
  DebuggerTraceInstruction();  // closed: written nowhere
  EXPECT_EQ(TextOf(folder_.Read("Trace.txt")),
            "a=00 x=00 y=00 sp=1ff ps=........   0300  E8                INX \n"
            "a=00 x=01 y=00 sp=1ff ps=........   0301  E8                INX \n");
}

// Trace.txt is created by the first open and closed by the second before any step, so it stays
// empty, and the step goes to MYTRACE, whose older content is gone.
TEST_F(TraceTest, NamedFileIsEmptiedAndTheOpenOneClosed) {
  TestPoke(kOrigin, {0xEA});
  folder_.Write("MYTRACE", BytesOf("an older trace\n"));
  DebuggerOpenTrace(nullptr);
  DebuggerOpenTrace("MYTRACE");
  DebuggerTraceInstruction();
  DebuggerCloseTrace();
  EXPECT_EQ(TextOf(folder_.Read("Trace.txt")), "");
  EXPECT_EQ(TextOf(folder_.Read("MYTRACE")), "a=00 x=00 y=00 sp=1ff ps=........   0300  EA                NOP \n");
}

// A name that would leave the program's folder opens nothing, and the open trace is closed.
TEST_F(TraceTest, NamesThatLeaveTheFolderOpenNothing) {
  TestPoke(kOrigin, {0xEA});
  // The program's folder is moved one level down, so that "../ESCAPE" would land in the test's own
  // folder, where the check below can find it.
  ProgramDirectory = folder_.Path() + "program/";
  // SUB has to exist, or "SUB/FILE" would fail for want of a folder rather than because of its
  // name.
  std::filesystem::create_directories(ProgramDirectory + "SUB");
  for (const char* name : {"../ESCAPE", "SUB/FILE", "/tmp/ABSOLUTE", ".HIDDEN", ".", "..", ""}) {
    // Each round opens the default trace first. If the refused name left it open, the traced step
    // would land in Trace.txt, and the check for an empty file would fail.
    DebuggerOpenTrace(nullptr);
    DebuggerOpenTrace(name);
    DebuggerTraceInstruction();
    DebuggerCloseTrace();
    EXPECT_EQ(TextOf(folder_.Read("program/Trace.txt")), "") << name;
  }
  EXPECT_FALSE(Exists("ESCAPE"));
  EXPECT_FALSE(Exists("program/SUB/FILE"));
  EXPECT_FALSE(Exists("program/.HIDDEN"));
}

// When the open fails there is no trace, and DebuggerTraceInstruction and DebuggerCloseTrace must
// cope with that.
TEST_F(TraceTest, FileThatCannotBeCreatedIsNoTrace) {
  TestPoke(kOrigin, {0xEA});
  HeadlessFailFileOpen(HOST_FILE_READWRITE, true);
  DebuggerOpenTrace(nullptr);
  DebuggerTraceInstruction();
  DebuggerCloseTrace();
  EXPECT_FALSE(Exists("Trace.txt"));
}

// ---- Profile -----------------------------------------------------------------------------

class ProfileTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    // The counts are global and the processor adds to them, so what earlier tests ran would
    // otherwise show in the profile.
    std::memset(opcodeCounts, 0, sizeof opcodeCounts);
  }
};

// $00 and $EA tie at 5, and the lower opcode comes first although it was set later. 4000000000
// does not fit a signed 32-bit number and is one digit wider than the nine-character column, so it
// pushes its line right instead of being cut. Opcodes with a count of zero get no line.
TEST_F(ProfileTest, LargestCountFirstThenLowestOpcode) {
  opcodeCounts[0xEA] = 5;
  opcodeCounts[0xA9] = 7;
  opcodeCounts[0x00] = 5;
  opcodeCounts[0x20] = 1;
  opcodeCounts[0x8D] = 4000000000u;  // wider than the column
  DebuggerWriteProfile();
  EXPECT_EQ(TextOf(folder_.Read("Profile.txt")),
            "4000000000  8D  STA\n"
            "        7  A9  LDA\n"
            "        5  00  BRK\n"
            "        5  EA  NOP\n"
            "        1  20  JSR\n");
  // A written profile resets the counts, so the next one starts from nothing.
  for (uint32_t count : opcodeCounts) ASSERT_EQ(count, 0u);
}

// The counts are cleared only once the file could be opened; a failed write loses nothing and can
// be tried again.
TEST_F(ProfileTest, CountsStayWhenTheFileCannotBeWritten) {
  opcodeCounts[0xA9] = 3;
  HeadlessFailFileOpen(HOST_FILE_READWRITE, true);
  DebuggerWriteProfile();
  EXPECT_FALSE(Exists("Profile.txt"));
  EXPECT_EQ(opcodeCounts[0xA9], 3u);
}

// ---- Through the command line ------------------------------------------------------------

// A flat machine with the debugger started on it, commands typed as at the keyboard.
class DebuggerFilesTest : public TraceTest {
 protected:
  // The debugger starts only after the memory and registers are set up, and is entered as from a
  // running machine.
  void SetUp() override {
    TraceTest::SetUp();
    std::memset(opcodeCounts, 0, sizeof opcodeCounts);
    DebuggerInitialize();
    AppMode = MODE_RUNNING;
    DebuggerBegin();
  }
  // Typing PROFILE turns the global profiling flag on, so it is turned off for the tests that
  // follow. The debugger goes before the memory it works on, which the base class frees.
  void TearDown() override {
    profiling = false;
    DebuggerDestroy();
    TraceTest::TearDown();
  }

  // Return carries the line out. A T command leaves the program in MODE_STEPPING, and the loop
  // then takes the steps until that mode ends; the limit of 1000 keeps a command that never
  // finishes from hanging the test.
  static void Type(const std::string& line) {
    for (char c : line) DebuggerProcessChar(c);
    DebuggerProcessKey(VK_RETURN);
    for (int i = 0; i < 1000 && AppMode == MODE_STEPPING; ++i) DebuggerStep();
  }
};

// LDA, STA and BRK run once each, so all three tie and the opcode alone sets the order: 00, 8D,
// A9. Leaving the debugger is what writes the file.
TEST_F(DebuggerFilesTest, ProfileOfThreeSteps) {
  TestPoke(kOrigin, {0xA9, 0x00, 0x8D, 0x00, 0x04, 0x00});
  Type("PROFILE");
  Type("T 3");
  DebuggerEnd();
  EXPECT_EQ(TextOf(folder_.Read("Profile.txt")),
            "        1  00  BRK\n"
            "        1  8D  STA\n"
            "        1  A9  LDA\n");
}

// Profiling stays on after the first exit, but its counts were cleared by the write. The second
// exit runs no step and so replaces the old line with an empty file.
TEST_F(DebuggerFilesTest, SecondExitWritesAnEmptyProfile) {
  TestPoke(kOrigin, {0xEA});
  Type("PROFILE");
  Type("T");
  DebuggerEnd();
  EXPECT_EQ(TextOf(folder_.Read("Profile.txt")), "        1  EA  NOP\n");
  AppMode = MODE_RUNNING;
  DebuggerBegin();
  DebuggerEnd();
  EXPECT_TRUE(Exists("Profile.txt"));
  EXPECT_EQ(TextOf(folder_.Read("Profile.txt")), "");
}

// Each line shows the registers before its instruction runs: X is still 00 at LDX #$05 and 05 at
// the DEX that follows.
TEST_F(DebuggerFilesTest, TraceOfSteppedInstructions) {
  TestPoke(kOrigin, {0xA2, 0x05, 0xCA});
  Type("TF STEPS.TXT");
  Type("T 2");
  Type("TF");  // closes STEPS.TXT and starts Trace.txt
  EXPECT_EQ(TextOf(folder_.Read("STEPS.TXT")),
            "a=00 x=00 y=00 sp=1ff ps=........   0300  A205              LDX #$05\n"
            "a=00 x=05 y=00 sp=1ff ps=........   0302  CA                DEX \n");
  EXPECT_TRUE(Exists("Trace.txt"));
}

// With no module code to dump, the old content must still go, or it would pass for the result of
// this command.
TEST_F(DebuggerFilesTest, CodeDumpWithoutModuleCodeIsAnEmptyFile) {
  folder_.Write("Output.bin", BytesOf("left from before"));
  Type("ICD 300");
  EXPECT_TRUE(Exists("Output.bin"));
  EXPECT_TRUE(folder_.Read("Output.bin").empty());
}

TEST_F(FilesTest, OutputReplacesTheFileWithTheBytes) {
  folder_.Write("Output.bin", BytesOf("left from before"));
  // Starts with a zero byte, so the write has to go by the length and not stop as it would for a
  // string.
  const uint8_t bytes[] = {0x00, 0xA9, 0xFF};
  DebuggerWriteOutput(bytes, sizeof bytes);
  EXPECT_EQ(folder_.Read("Output.bin"), Bytes(bytes, bytes + sizeof bytes));
}

// ---- Written in place --------------------------------------------------------------------

namespace fs = std::filesystem;

constexpr char kProfileLine[] = "        2  A9  LDA\n";
const uint8_t kOutputBytes[] = {0x00, 0xA9, 0xFF};

// Sets the count on every call, because a successful write clears it.
void WriteTheProfile() {
  opcodeCounts[0xA9] = 2;
  DebuggerWriteProfile();
}

void WriteTheOutput() { DebuggerWriteOutput(kOutputBytes, sizeof kOutputBytes); }

struct InPlaceCase {
  const char* name;
  const char* file;
  // Takes no arguments, so that the profile and the output can share the same tests; the wrappers
  // above supply the data.
  void (*write)();
  Bytes written;
};

const InPlaceCase kInPlaceCases[] = {
    {"Profile", "Profile.txt", WriteTheProfile, BytesOf(kProfileLine)},
    {"Output", "Output.bin", WriteTheOutput, Bytes(kOutputBytes, kOutputBytes + sizeof kOutputBytes)},
};

class InPlaceTest : public FilesTest, public ::testing::WithParamInterface<InPlaceCase> {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    std::memset(opcodeCounts, 0, sizeof opcodeCounts);
  }
};

// An existing file is emptied and written, not replaced: its mode and its other names stay.
TEST_P(InPlaceTest, ExistingFileKeepsItsModeAndLinks) {
  const InPlaceCase& c = GetParam();
  // Longer than either new content, so a file overwritten without being emptied first would show
  // the leftover tail.
  std::string path = folder_.Write(c.file, BytesOf("an older and longer content than the new one\n"));
  // 0640 is not the 0644 that a new file gets under the usual mask, so a file deleted and created
  // again would be noticed.
  fs::permissions(path, fs::perms(0640));
  fs::create_hard_link(path, folder_.Path() + "other name");
  c.write();
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
  // Writing a new file and renaming it over the old one would leave one link here and the old
  // content under "other name".
  EXPECT_EQ(fs::hard_link_count(path), 2u);
  EXPECT_EQ(folder_.Read(c.file), c.written);
  EXPECT_EQ(folder_.Read("other name"), c.written);
}

TEST_P(InPlaceTest, NewFileTakesTheUsualMode) {
  // A new file's mode is 0666 less the mask, and 0666 without 022 is 0644. The mask belongs to the
  // whole process, so it is put back before any check runs.
  mode_t old = umask(022);
  GetParam().write();
  umask(old);
  EXPECT_EQ(fs::status(folder_.Path() + GetParam().file).permissions(), fs::perms(0644));
  EXPECT_EQ(folder_.Read(GetParam().file), GetParam().written);
}

// A link to a file of the user's is followed and written through.
TEST_P(InPlaceTest, SymbolicLinkToAnOrdinaryFileIsWrittenThrough) {
  folder_.Write("mine", BytesOf("old"));
  // The target is relative, so it is looked up in the folder that holds the link.
  fs::create_symlink("mine", folder_.Path() + GetParam().file);
  GetParam().write();
  EXPECT_TRUE(fs::is_symlink(folder_.Path() + GetParam().file));
  EXPECT_EQ(folder_.Read("mine"), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Files, InPlaceTest, ::testing::ValuesIn(kInPlaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The program's own files -------------------------------------------------------------

const char* const kProgramFiles[] = {
    "APPLE2E.ROM", "APPLE2.ROM", "MASTER.DSK", "APPLE2E.SYM", "VINTRA.BMP", "VINTRA.html",
    "65C02C.so",   "6502.so",    "65C02.so",   "65C02P.so",   "vintra",     "vintra-cli",
    "DISK13.ROM",
};

std::string Upper(std::string text) {
  // The cast is needed because std::toupper is undefined for a negative char.
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Includes the name, so the content of one program file cannot be taken for that of another.
Bytes OwnContent(const std::string& name) { return BytesOf("the program's own " + name + "\n"); }

// Some text line of the debugger's screen that reads `text`.
bool ScreenShows(const std::string& text) {
  // The whole line must match, not a part of it.
  for (const std::string& line : HeadlessGetTextScreen())
    if (line == text) return true;
  return false;
}

// Typed goes through the command line, which changes the case. The other two call
// DebuggerOpenTrace directly, the only way here to hand it a name with lower-case letters.
enum class Spelling { Typed, Exact, LowerCase };

class ProgramFileTest : public DebuggerFilesTest,
                        public ::testing::WithParamInterface<std::tuple<const char*, Spelling>> {};

// TF with the name of one of the program's files, however it is spelt, opens nothing and says so.
TEST_P(ProgramFileTest, TraceRefusesIt) {
  const std::string own = std::get<0>(GetParam());
  const Spelling spelling = std::get<1>(GetParam());
  folder_.Write(own, OwnContent(own));
  // The command line upper-cases what is typed, and its minus ends an argument: "TF vintra-cli"
  // names VINTRA.
  std::string given = spelling == Spelling::Typed  ? Upper(own.substr(0, own.find('-')))
                      : spelling == Spelling::Exact ? own
                                                    : Lower(own);
  if (spelling == Spelling::Typed)
    Type("TF " + own);
  else
    DebuggerOpenTrace(given.c_str());
  std::string refusal = "Refused: " + given + " is one of the program's own files";
  // The stored line has a blank in front that ScreenShows does not expect on the screen.
  EXPECT_EQ(DebuggerCommandLines[1], " " + refusal);
  if (spelling == Spelling::Typed) {
    EXPECT_TRUE(ScreenShows(refusal));
  }

  Type("T");  // a trace that had opened would take this step
  EXPECT_EQ(folder_.Read(own), OwnContent(own));
  // Where the spelling differs, as "apple2e.rom" does from "APPLE2E.ROM", a trace could open a
  // second file beside the untouched one, so that name must not exist. Where they are equal, the
  // test wrote the file itself.
  if (given != own) {
    EXPECT_FALSE(Exists(given));
  }
}

// "APPLE2E_ROM_Typed": the name's dots and dashes as underscores, then the spelling.
std::string ProgramFileCaseName(const ::testing::TestParamInfo<ProgramFileTest::ParamType>& info) {
  // In the order of the Spelling values, which index it; a new spelling needs its name at the same
  // place.
  constexpr const char* kSpellings[] = {"Typed", "Exact", "LowerCase"};
  std::string name = std::get<0>(info.param);
  for (char& c : name)
    if (c == '.' || c == '-') c = '_';
  return name + "_" + kSpellings[int(std::get<1>(info.param))];
}

// Each of the 13 names with each of the 3 spellings, 39 tests.
INSTANTIATE_TEST_SUITE_P(Files, ProgramFileTest,
                         ::testing::Combine(::testing::ValuesIn(kProgramFiles),
                                            ::testing::Values(Spelling::Typed, Spelling::Exact, Spelling::LowerCase)),
                         ProgramFileCaseName);

struct LinkCase {
  const char* name;
  const char* file;      // what the debugger writes
  bool symbolic;         // a symbolic link, else a hard link
  const char* own;       // the program's file it leads to
  std::vector<std::string> lines;
  bool leave;            // the file is written as the debugger is left
};

// Covers each way the debugger writes a file: the profile on leaving, the two dumps, and the
// default and the named trace. The trace cases add a T, so that a trace which did open would write
// a line into the program's file.
const LinkCase kLinkCases[] = {
    {"ProfileLinkedToRom", "Profile.txt", true, "APPLE2E.ROM", {"PROFILE", "T"}, true},
    {"ImageDumpLinkedToDisk", "Output.bin", true, "MASTER.DSK", {"IMD"}, false},
    {"CodeDumpHardLinkedToSymbols", "Output.bin", false, "APPLE2E.SYM", {"ICD 300"}, false},
    {"TraceLinkedToModule", "Trace.txt", true, "65C02C.so", {"TF", "T"}, false},
    {"NamedTraceHardLinkedToProgram", "MYTRACE", false, "vintra-cli", {"TF MYTRACE", "T"}, false},
};

class ProgramFileLinkTest : public DebuggerFilesTest, public ::testing::WithParamInterface<LinkCase> {};

// Another name that leads to one of the program's files is refused as the file's own name is.
TEST_P(ProgramFileLinkTest, WritingThroughItIsRefused) {
  const LinkCase& c = GetParam();
  std::string own = folder_.Write(c.own, OwnContent(c.own));
  std::string link = folder_.Path() + c.file;
  if (c.symbolic)
    fs::create_symlink(c.own, link);
  else
    fs::create_hard_link(own, link);
  for (const std::string& line : c.lines) Type(line);
  if (c.leave) {
    DebuggerEnd();
    AppMode = MODE_RUNNING;
    DebuggerBegin();  // the line waits for the next entry into the debugger
  }
  // A hard link shares its content and a symbolic link leads to it, so reading the program's file
  // reveals a write made through either.
  EXPECT_EQ(folder_.Read(c.own), OwnContent(c.own));
  EXPECT_TRUE(ScreenShows(std::string("Refused: ") + c.file + " is the program's own " + c.own));
}

INSTANTIATE_TEST_SUITE_P(Files, ProgramFileLinkTest, ::testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A refused profile is treated like one whose file cannot be opened: the three counted steps are
// kept.
TEST_F(DebuggerFilesTest, RefusedProfileKeepsItsCounts) {
  folder_.Write("APPLE2E.ROM", OwnContent("APPLE2E.ROM"));
  fs::create_symlink("APPLE2E.ROM", folder_.Path() + "Profile.txt");
  opcodeCounts[0xEA] = 3;
  DebuggerWriteProfile();
  EXPECT_EQ(opcodeCounts[0xEA], 3u);
}

// Traces are the user's files: a second TF of the same name starts it afresh.
TEST_F(DebuggerFilesTest, TracingAgainToTheSameNameOverwritesTheTrace) {
  TestPoke(kOrigin, {0xE8, 0xE8, 0xE8});
  for (const char* command : {"TF", "TF MYTRACE"}) {
    SCOPED_TRACE(command);
    // The steps of the round before moved pc and X, so both are set back for the second command to
    // give the same line.
    Cpu().registers.pc = kOrigin;
    Cpu().registers.x = 0;
    Type(command);
    Type("T 2");
    // Empties the file that holds the first two steps. Only the third INX is then written, at
    // $0302 with X already 2.
    Type(command);
    Type("T");
    DebuggerCloseTrace();
    std::string file = std::strcmp(command, "TF") == 0 ? "Trace.txt" : "MYTRACE";
    EXPECT_EQ(TextOf(folder_.Read(file)), "a=00 x=02 y=00 sp=1ff ps=........   0302  E8                INX \n");
  }
}

}  // namespace
