// The debugger's files: the symbol file's format rules and messages, the trace file's lines and
// safe names, the profile's order, and "Output.bin".
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cpu/cpu.h"
#include "debugger/debugger.h"
#include "debugger/files.h"
#include "host/headless/headless.h"
#include "host/keys.h"
#include "memory/memory.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Symbols = std::vector<std::pair<uint16_t, std::string>>;

constexpr uint16_t kOrigin = 0x0300;
constexpr size_t kImageSize = 0x10000;
constexpr char kUnsorted[] = "The symbol file is not sorted correctly.  Symbols will not be loaded.";
constexpr char kNoMemory[] = "There is not enough memory available to load the symbol file.";

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string TextOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Symbols LoadedSymbols() {
  int count = 0;
  const DebuggerSymbol* table = DebuggerGetSymbols(&count);
  Symbols symbols;
  for (int i = 0; i < count; ++i) symbols.emplace_back(table[i].address, table[i].name);
  return symbols;
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProgramDirectory = folder_.Path();
    HeadlessClearMessageBoxes();
  }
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
  const char* name;
  const char* file;
  Symbols symbols;
};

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

TEST_P(SymbolFormatTest, Loads) {
  LoadSymbols(GetParam().file);
  EXPECT_EQ(LoadedSymbols(), GetParam().symbols);
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, SymbolFormatTest, ::testing::ValuesIn(kSymbolCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilesTest, UnsortedFileIsRejectedWithItsMessage) {
  LoadSymbols("FDED COUT\nFC58 HOME\nFF00 LATER\n");
  EXPECT_TRUE(LoadedSymbols().empty());
  EXPECT_EQ(DebuggerFindSymbol("COUT"), -1);
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  const HeadlessMessageBox& box = HeadlessGetMessageBoxes()[0];
  EXPECT_EQ(box.text, kUnsorted);
  EXPECT_EQ(box.caption, "Vintra");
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
  void SetUp() override {
    FilesTest::SetUp();
    MachineType = MACHINE_APPLE2E;
    MemoryInitializeFlat();
    std::memset(MemoryImage, 0, kImageSize);
    CpuRegisters = {};
    CpuRegisters.pc = kOrigin;
    CpuRegisters.sp = 0x01FF;
  }
  void TearDown() override {
    FilesTest::TearDown();
    MemoryDestroy();
  }
};

struct TraceCase {
  const char* name;
  CpuRegistersType registers;
  Bytes bytes;
  const char* line;
};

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
  CpuRegisters = c.registers;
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
  CpuExecuteCycles(0);
  DebuggerTraceInstruction();
  DebuggerCloseTrace();
  DebuggerTraceInstruction();  // closed: written nowhere
  EXPECT_EQ(TextOf(folder_.Read("Trace.txt")),
            "a=00 x=00 y=00 sp=1ff ps=........   0300  E8                INX \n"
            "a=00 x=01 y=00 sp=1ff ps=........   0301  E8                INX \n");
}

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
  ProgramDirectory = folder_.Path() + "program/";
  std::filesystem::create_directories(ProgramDirectory + "SUB");
  for (const char* name : {"../ESCAPE", "SUB/FILE", "/tmp/ABSOLUTE", ".HIDDEN", ".", "..", ""}) {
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
    std::memset(opcodeCounts, 0, sizeof opcodeCounts);
  }
};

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
  for (uint32_t count : opcodeCounts) ASSERT_EQ(count, 0u);
}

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
  void SetUp() override {
    TraceTest::SetUp();
    std::memset(opcodeCounts, 0, sizeof opcodeCounts);
    DebuggerInitialize();
    AppMode = MODE_RUNNING;
    DebuggerBegin();
  }
  void TearDown() override {
    profiling = false;
    DebuggerDestroy();
    TraceTest::TearDown();
  }

  static void Type(const std::string& line) {
    for (char c : line) DebuggerProcessChar(c);
    DebuggerProcessKey(VK_RETURN);
    for (int i = 0; i < 1000 && AppMode == MODE_STEPPING; ++i) DebuggerStep();
  }
};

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

TEST_F(DebuggerFilesTest, CodeDumpWithoutModuleCodeIsAnEmptyFile) {
  folder_.Write("Output.bin", BytesOf("left from before"));
  Type("ICD 300");
  EXPECT_TRUE(Exists("Output.bin"));
  EXPECT_TRUE(folder_.Read("Output.bin").empty());
}

TEST_F(FilesTest, OutputReplacesTheFileWithTheBytes) {
  folder_.Write("Output.bin", BytesOf("left from before"));
  const uint8_t bytes[] = {0x00, 0xA9, 0xFF};
  DebuggerWriteOutput(bytes, sizeof bytes);
  EXPECT_EQ(folder_.Read("Output.bin"), Bytes(bytes, bytes + sizeof bytes));
}

}  // namespace
