/*
 * Gives the suites temporary folders, ROM images filled by formula, machines started from them,
 * child programs run through a shell, and scoped changes to the environment. A TestFolder is the
 * base: the start helpers write the ROM files into it and point ProgramDirectory there, and
 * TestRunProgram catches a program's output in it. The machine type and the slot cards are
 * process-wide values, set before memory or the subsystems start, and the start helpers leave them
 * changed.
 */
#include "machine/machine.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "cards/slots.h"
#include "disk/woz.h"
#include "memory/memory.h"
#include "shell/shell.h"

TestFolder::TestFolder() {
  // mkdtemp puts the chosen letters in place of the six X's in this very string, so afterwards it
  // holds the real path.
  std::string pattern = (std::filesystem::temp_directory_path() / "vintra-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) ADD_FAILURE() << "cannot create a temporary folder";
  path_ = pattern + "/";
}

TestFolder::~TestFolder() {
  // The error_code form reports a failed removal here instead of throwing out of a destructor,
  // which would end the process.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// Replaces a file of the same name. A subfolder within `name` must exist already, since opening
// the stream creates none.
std::string TestFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::string file = path_ + name;
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return file;
}

std::vector<uint8_t> TestFolder::Read(const std::string& name) const {
  // A file that cannot be opened gives an empty vector, not a failure.
  std::ifstream in(path_ + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 7 * 256 is a multiple of 256, so without the second term every page would be the same; with it,
// offset 0 gives 0 and offset 256 gives 1.
uint8_t TestRomByte(uint32_t offset) { return uint8_t(offset * 7 + offset / 256); }

std::vector<uint8_t> TestRomImage(uint16_t resetVector) {
  std::vector<uint8_t> rom(kMemoryRomSize);
  for (uint32_t i = 0; i < rom.size(); ++i) rom[i] = TestRomByte(i);
  // This comes to $4FFC, four bytes before the end of the $5000-byte image.
  constexpr uint32_t kResetVectorOffset = 0xFFFC - 0xB000;  // $D000 is offset $2000
  // Low byte first, as the processor reads it: $FA62 is stored as $62, $FA.
  rom[kResetVectorOffset] = uint8_t(resetVector);
  rom[kResetVectorOffset + 1] = uint8_t(resetVector >> 8);
  return rom;
}

void TestReleaseBothMachines(Machine& other) {
  // MemoryDestroy takes no machine, so each one is selected before its call.
  MachineSelect(&other);
  MemoryDestroy();
  MachineSelect(&ProcessMachine());
  MemoryDestroy();
}

void TestSetMachineType(uint32_t machineType) {
  std::string chosen[kSlotCount];
  std::copy(std::begin(SlotCards), std::end(SlotCards), std::begin(chosen));
  SlotsUseDefaults();
  // Compared while MachineType still holds the old type, since the question is whether the cards
  // were that type's defaults. One differing slot keeps the whole set.
  bool atDefaults = std::equal(std::begin(chosen), std::end(chosen), std::begin(SlotCards));
  MachineType = machineType;
  if (atDefaults)
    SlotsUseDefaults();
  else
    std::copy(std::begin(chosen), std::end(chosen), std::begin(SlotCards));
}

void TestStartMachine(const TestFolder& folder, uint32_t machineType) {
  folder.Write("APPLE2E.ROM", TestRomImage());
  folder.Write("APPLE2.ROM", TestRomImage());
  ProgramDirectory = folder.Path();
  TestSetMachineType(machineType);
  MemoryInitialize();
}

void TestStartPass(const TestFolder& folder, uint32_t machineType) {
  folder.Write("APPLE2E.ROM", TestRomImage());
  folder.Write("APPLE2.ROM", TestRomImage());
  ProgramDirectory = folder.Path();
  TestSetMachineType(machineType);
  ShellStartSubsystems();
}

void TestPoke(uint16_t address, const std::vector<uint8_t>& bytes) {
  // The cast wraps the address: two bytes poked at $FFFF land at $FFFF and $0000.
  for (size_t i = 0; i < bytes.size(); ++i) Memory().image[uint16_t(address + i)] = bytes[i];
}

namespace {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TestProgramResult TestRunProgram(const std::string& program, const std::string& arguments, const TestFolder& folder) {
  std::string out = folder.Path() + "out.txt";
  std::string err = folder.Path() + "err.txt";
  std::string status = folder.Path() + "status.txt";
  // The program's exit code goes to a file through echo, so the shell itself ends with 0 even when
  // the program fails.
  std::string command = "'" + program + "' " + arguments + " >'" + out + "' 2>'" + err + "' </dev/null; echo $? >'" +
                        status + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return {std::atoi(ReadWholeFile(status).c_str()), ReadWholeFile(out), ReadWholeFile(err)};
}

bool TestSendInTwoParts(const std::string& socketPath, const std::string& first, const std::string& rest,
                        std::atomic<bool>& firstSent, const std::function<bool()>& goOn) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return false;
  }
  // With MSG_NOSIGNAL a peer that has hung up makes send fail instead of killing the test with
  // SIGPIPE.
  send(fd, first.data(), first.size(), MSG_NOSIGNAL);
  firstSent = true;
  auto start = std::chrono::steady_clock::now();
  while (!goOn() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) usleep(1000);
  send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
  // Closes only the sending half, so the answer can still be read.
  shutdown(fd, SHUT_WR);
  char reply = 0;
  bool taken = read(fd, &reply, 1) == 1;
  close(fd);
  return taken;
}

TestEnvironment::~TestEnvironment() {
  // Newest first, so a variable set twice ends at the value it had before the first Set.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second)
      setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      unsetenv(it->first.c_str());
  }
}

void TestEnvironment::Set(const char* name, const std::string& value) {
  const char* old = std::getenv(name);
  saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
  setenv(name, value.c_str(), 1);
}

void TestFakePicturesTool(TestEnvironment& environment, const TestFolder& folder, const std::string& body) {
  std::filesystem::create_directories(folder.Path() + "bin");
  std::string script = "#!/bin/sh\n" + body + "\n";
  std::string tool = folder.Write("bin/xdg-user-dir", std::vector<uint8_t>(script.begin(), script.end()));
  chmod(tool.c_str(), 0755);
  const char* path = std::getenv("PATH");
  // The old PATH stays behind the new folder so other tools are still found. With no old PATH the
  // colon is left out, because an empty entry would mean the current folder.
  environment.Set("PATH", folder.Path() + "bin" + (path ? std::string(":") + path : ""));
}

std::string TestHex(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, value > 0xFF ? "$%04X" : "$%02X", value);
  return text;
}

const TestModel kTestModels[4] = {{MACHINE_APPLE2E, CPU_TIMING_SPECIFIED},
                                  {MACHINE_APPLE2E, CPU_TIMING_EXACT},
                                  {MACHINE_APPLE2PLUS, CPU_TIMING_SPECIFIED},
                                  {MACHINE_APPLE2PLUS, CPU_TIMING_EXACT}};

std::string TestModelName(const TestModel& model) {
  return std::string(model.machine == MACHINE_APPLE2E ? "//e" : "][+") +
         (model.timing == CPU_TIMING_EXACT ? " Exact" : " As specified");
}

TestWozTracks TestWozTracksOf(const std::string& file) {
  WozImage image;
  std::string message;
  EXPECT_TRUE(WozParse(file, image, message)) << message;
  TestWozTracks tracks;
  for (const WozTrack& track : image.tracks) {
    std::vector<uint8_t> bits = track.data;
    // Rounds up to whole bytes: 9 bits keep (9 + 7) / 8 = 2 bytes.
    bits.resize((track.bitCount + 7) / 8);
    tracks.emplace_back(track.bitCount, bits);
  }
  return tracks;
}
