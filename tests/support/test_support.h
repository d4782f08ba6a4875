// What the test suites share: a private temporary folder, ROM files of the tests' own, and a
// machine set up from them.
#pragma once

#include <atomic>
#include <functional>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A fresh folder under the system's temporary folder, removed with its files at destruction.
class TestFolder {
 public:
  TestFolder();
  ~TestFolder();
  const std::string& Path() const { return path_; }  // ends in '/'
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  std::vector<uint8_t> Read(const std::string& name) const;

 private:
  std::string path_;
};

// A 20,480-byte ROM image whose every byte tells its offset apart ((offset * 7 + offset / 256) & $FF),
// with the reset vector at $FFFC pointing to `resetVector`.
std::vector<uint8_t> TestRomImage(uint16_t resetVector = 0xFA62);
// Byte at a ROM offset as TestRomImage fills it (before the vector and the loader's patch).
uint8_t TestRomByte(uint32_t offset);

// Sets MachineType; SlotCards that were at the defaults become the new machine's defaults (the
// //e's slot 5 holds the mouse card, the ][+'s is empty), and those a test chose stay.
void TestSetMachineType(uint32_t machineType);
// Writes TestRomImage as "APPLE2E.ROM" and "APPLE2.ROM" into `folder`, points ProgramDirectory
// at it, sets MachineType (TestSetMachineType) and runs MemoryInitialize.
void TestStartMachine(const TestFolder& folder, uint32_t machineType);

struct Machine;
// Releases the memory of `other` and of the process's machine, and selects the process's machine
// again: the end of a test that ran a second machine beside it.
void TestReleaseBothMachines(Machine& other);

// Writes the ROM files as TestStartMachine does and starts the subsystems of a pass as the
// program does (debugger, joystick, memory, video) for `machineType`.
void TestStartPass(const TestFolder& folder, uint32_t machineType);

// Copies `bytes` into Memory().image at `address`.
void TestPoke(uint16_t address, const std::vector<uint8_t>& bytes);

// What a program run by TestRunProgram printed, and its exit code.
struct TestProgramResult {
  int exitCode;
  std::string out;
  std::string err;
};
// Runs `program` with `arguments` (already quoted for the shell), standard input empty, its
// output caught in files of `folder`.
TestProgramResult TestRunProgram(const std::string& program, const std::string& arguments, const TestFolder& folder);

// A slow second start: connects to the instance socket at `socketPath`, sends `first`, waits
// until `goOn` holds (or five seconds have passed), sends `rest`, ends its request and reads the
// answer; true when the request was acknowledged. `firstSent` is set once `first` is out.
bool TestSendInTwoParts(const std::string& socketPath, const std::string& first, const std::string& rest,
                        std::atomic<bool>& firstSent, const std::function<bool()>& goOn);

// Environment variables set for a test, each put back as it was when this is destroyed.
class TestEnvironment {
 public:
  ~TestEnvironment();
  void Set(const char* name, const std::string& value);

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Puts a stand-in for the desktop's `xdg-user-dir` first on PATH (in `folder`'s bin/) that runs
// the shell lines `body`, such as "echo /tmp/pictures": the pictures folder a test chooses.
void TestFakePicturesTool(TestEnvironment& environment, const TestFolder& folder, const std::string& body);

// "$12" for a byte, "$1234" for a word: how a failure shows an address or a value.
std::string TestHex(uint32_t value);

// A machine and its processor's timing model: the four a test of the processor runs on.
struct TestModel {
  uint32_t machine;
  uint32_t timing;
};
extern const TestModel kTestModels[4];
// "//e Exact", "][+ As specified" and the like.
std::string TestModelName(const TestModel& model);

// Each track of the WOZ file `file`, for comparing two files track by track: its bit count and
// the bytes its bits fill (without a block's padding). A file WozParse refuses fails the test.
using TestWozTracks = std::vector<std::pair<uint32_t, std::vector<uint8_t>>>;
TestWozTracks TestWozTracksOf(const std::string& file);
