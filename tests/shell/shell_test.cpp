// The shell: the configuration read at each pass, and the start and stop order of a pass.
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/joystick.h"
#include "devices/serial.h"
#include "devices/speaker.h"
#include "disk/disk.h"
#include "host/headless/headless.h"
#include "machine/machine.h"
#include "memory/memory.h"
#include "shell/pacing.h"
#include "tests/support/test_support.h"
#include "video/video.h"

namespace {

// The nine values as the variables hold them.
struct Configuration {
  uint32_t machine, joystick, sound, serial, speed;
  bool enhanceDisk;
  int monochrome;
  bool television = false, scanLines = false;
  bool operator==(const Configuration&) const = default;
};

Configuration Current() {
  return {MachineType,    JoystickType,     SoundType,  SerialGetPort(), EmulationSpeed,
          EnhanceDiskSpeed, monochrome, televisionColor, scanLines};
}

// A "Configuration" group of user.ini holding `config`, without the value named `leftOut`.
std::string ConfigurationFile(const Configuration& config, const std::string& leftOut = "") {
  const std::pair<const char*, uint32_t> values[] = {
      {"Computer Emulation", config.machine}, {"Joystick Emulation", config.joystick},
      {"Sound Emulation", config.sound},      {"Serial Port", config.serial},
      {"Emulation Speed", config.speed},      {"Enhance Disk Speed", config.enhanceDisk},
      {"Monochrome Video", uint32_t(config.monochrome)}, {"Television Color", config.television},
      {"Scan Lines", config.scanLines},
  };
  std::string text = "[Configuration]\n";
  for (const auto& [name, value] : values)
    if (name != leftOut) text += std::string(name) + "=" + std::to_string(value) + "\n";
  return text;
}

class ShellConfiguration : public ::testing::Test {
 protected:
  void SetUp() override { setenv("VINTRA_CONFIG_DIR", folder.Path().c_str(), 1); }
  void Store(const std::string& text) { folder.Write("user.ini", std::vector<uint8_t>(text.begin(), text.end())); }
  TestFolder folder;
};

constexpr Configuration kFirst = {0, 2, 1, 3, 25, false, 1, true, true};
constexpr Configuration kSecond = {1, 0, 2, 1, 7, true, 0, false, false};

TEST_F(ShellConfiguration, EveryValueIsReadOverItsVariable) {
  Store(ConfigurationFile(kFirst));
  ShellReadConfiguration();
  EXPECT_EQ(Current(), kFirst);
  Store(ConfigurationFile(kSecond));
  ShellReadConfiguration();
  EXPECT_EQ(Current(), kSecond);
}

// A restart re-reads the store; a value deleted in between leaves the one read before.
TEST_F(ShellConfiguration, AMissingValueLeavesTheVariableAsItWas) {
  struct Case {
    const char* name;
    Configuration expected;  // kSecond, but for the value left out, which keeps kFirst's
  };
  const Case cases[] = {
      {"Computer Emulation", {0, 0, 2, 1, 7, true, 0}}, {"Joystick Emulation", {1, 2, 2, 1, 7, true, 0}},
      {"Sound Emulation", {1, 0, 1, 1, 7, true, 0}},    {"Serial Port", {1, 0, 2, 3, 7, true, 0}},
      {"Emulation Speed", {1, 0, 2, 1, 25, true, 0}},   {"Enhance Disk Speed", {1, 0, 2, 1, 7, false, 0}},
      {"Monochrome Video", {1, 0, 2, 1, 7, true, 1}},   {"Television Color", {1, 0, 2, 1, 7, true, 0, true, false}},
      {"Scan Lines", {1, 0, 2, 1, 7, true, 0, false, true}},
  };
  for (const Case& c : cases) {
    Store(ConfigurationFile(kFirst));
    ShellReadConfiguration();
    Store(ConfigurationFile(kSecond, c.name));
    ShellReadConfiguration();
    EXPECT_EQ(Current(), c.expected) << c.name << " left out";
  }
}

TEST_F(ShellConfiguration, ABeginningPassReadsItAndStartsOnTheLogo) {
  Store(ConfigurationFile(kFirst));
  AppMode = MODE_RUNNING;
  RestartRequested = true;
  ShellBeginPass();
  EXPECT_EQ(AppMode, uint32_t(MODE_LOGO));
  EXPECT_FALSE(RestartRequested);
  EXPECT_EQ(Current(), kFirst);
}

// A pass started and stopped as the program does: a restart keeps the disks, a last stop
// empties the drives.
class ShellPass : public ShellConfiguration {
 protected:
  void StartPass() {
    ShellBeginPass();
    ShellStartSubsystems();
  }
};

TEST_F(ShellPass, ARestartKeepsTheDisksAndTheLastStopEmptiesThem) {
  folder.Write("APPLE2E.ROM", TestRomImage());
  folder.Write("APPLE2.ROM", TestRomImage());
  std::vector<uint8_t> image(143360, 0);
  folder.Write("MASTER.DSK", image);
  ProgramDirectory = folder.Path();
  ShellStartProcess();
  ASSERT_STREQ(DiskGetBaseName(0), "Master");
  StartPass();
  RestartRequested = true;
  ShellStopSubsystems();
  EXPECT_STREQ(DiskGetBaseName(0), "Master") << "a restart keeps drive 1";
  StartPass();
  ShellStopSubsystems();
  EXPECT_STREQ(DiskGetBaseName(0), "") << "the last stop empties the drives";
}

// The data folders: beside the program in its build folder; installed (a share/vintra/ beside
// the program's bin/), the user's data folder first and then the shared one.
class DataFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* data = std::getenv("XDG_DATA_HOME");
    savedData = data ? data : "";
    setenv("XDG_DATA_HOME", (folder.Path() + "data").c_str(), 1);
  }
  void TearDown() override { setenv("XDG_DATA_HOME", savedData.c_str(), 1); }

  // The folders of a program installed under usr/ in the test's folder.
  void FindInstalled() {
    std::filesystem::create_directories(folder.Path() + "usr/share/vintra");
    ShellFindDataDirectories(folder.Path() + "usr/bin/vintra");
  }

  std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

  TestFolder folder;
  std::string savedData;
};

TEST_F(DataFolders, TheBuildFolderKeepsItsFilesBesideTheProgram) {
  ShellFindDataDirectories(folder.Path() + "build/bin/vintra");
  EXPECT_EQ(ProgramDirectory, folder.Path() + "build/bin/");
  EXPECT_EQ(SharedDataDirectory, "");
  EXPECT_FALSE(ShellIsInstalled());
  EXPECT_EQ(DataFilePath("APPLE2E.ROM"), folder.Path() + "build/bin/APPLE2E.ROM") << "missing, still beside it";
  EXPECT_FALSE(std::filesystem::exists(folder.Path() + "data/vintra")) << "no user folder made";
}

TEST_F(DataFolders, AnInstalledProgramLooksInTheUsersFolderThenInTheSharedOne) {
  FindInstalled();
  EXPECT_TRUE(ShellIsInstalled());
  EXPECT_EQ(ProgramDirectory, folder.Path() + "data/vintra/");
  EXPECT_EQ(SharedDataDirectory, folder.Path() + "usr/share/vintra/") << "without the bin/..";
  EXPECT_TRUE(std::filesystem::is_directory(ProgramDirectory)) << "made for the user's ROM files";
  folder.Write("data/vintra/BOTH", Bytes("user"));
  folder.Write("usr/share/vintra/BOTH", Bytes("shared"));
  folder.Write("usr/share/vintra/SHARED", Bytes("shared"));
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"BOTH", folder.Path() + "data/vintra/BOTH"},
      {"SHARED", folder.Path() + "usr/share/vintra/SHARED"},
      {"NEITHER", folder.Path() + "data/vintra/NEITHER"},
  };
  for (const Case& c : cases) EXPECT_EQ(DataFilePath(c.name), c.path) << c.name;
}

// The machine's own loaders go through the lookup: the shared boot disk and //e ROM where the
// user has none, the user's ][+ ROM over the shared one.
TEST_F(DataFolders, AnInstalledMachineStartsFromTheSharedFilesUnlessTheUserHasHisOwn) {
  constexpr uint16_t kSharedReset = 0xFA62;
  constexpr uint16_t kUsersReset = 0x1234;
  constexpr uint32_t kResetVectorAt = 0x4FFC;
  FindInstalled();
  folder.Write("usr/share/vintra/APPLE2E.ROM", TestRomImage(kSharedReset));
  folder.Write("usr/share/vintra/APPLE2.ROM", TestRomImage(kSharedReset));
  folder.Write("usr/share/vintra/MASTER.DSK", std::vector<uint8_t>(143360, 0));
  folder.Write("data/vintra/APPLE2.ROM", TestRomImage(kUsersReset));
  ShellStartProcess();
  EXPECT_STREQ(DiskGetBaseName(0), "Master");
  for (auto [machine, reset] : {std::pair{MACHINE_APPLE2E, kSharedReset}, std::pair{MACHINE_APPLE2PLUS, kUsersReset}}) {
    MachineType = machine;
    MemoryInitialize();
    EXPECT_EQ(Memory().rom[kResetVectorAt] | Memory().rom[kResetVectorAt + 1] << 8, reset) << machine;
    MemoryDestroy();
  }
  ShellStopProcess();
}

}  // namespace
