// A machine running the built firmware, for the firmware suites. The ROM files (and the disk,
// if any) are copies in a test folder of the test's own: build/bin is never changed, and
// tests can run in parallel.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "devices/joystick.h"
#include "devices/keyboard.h"
#include "disk/disk.h"
#include "disk/image.h"
#include "host/headless/headless.h"
#include "host/keys.h"
#include "host/png.h"
#include "machine/input.h"
#include "machine/machine.h"
#include "memory/memory.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"
#include "video/video.h"

namespace firmware {

constexpr uint32_t kSliceCycles = 100;        // what the pacing's fine steps run between updates
constexpr uint32_t kKeyLimitCycles = 5000000;  // the longest a program may take to read a key
constexpr uint32_t kAfterKeyCycles = 30000;   // time to act on a key once it has been read
constexpr uint16_t kTextPage = 0x0400;
constexpr int kColumns = 40;
constexpr int kRows = 24;

inline std::string BinPath(const std::string& name) { return std::string(VINTRA_BIN_DIR) + "/" + name; }

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Brings the devices up to `cycles` more of the CPU's time, as the pacing does.
inline void UpdateDevices(uint32_t cycles) {
  Clock().totalCycles += cycles;  // the machine's cycle count (CpuAccessCycle) goes on
  DiskUpdate(cycles);
  JoystickUpdate(cycles);
  VideoUpdateVbl(cycles, false);
}

// Runs `cycles` cycles, updating the devices and polling the host's joystick after each slice.
inline void Run(uint32_t cycles) {
  for (uint32_t done = 0; done < cycles;) {
    uint32_t c = CpuExecuteCycles(kSliceCycles);
    UpdateDevices(c);
    JoystickPollHost();
    done += c;
  }
}

// Runs one instruction at a time until the next one is at `address`, for at most `limit`
// cycles; true when it got there.
inline bool RunToAddress(uint16_t address, uint32_t limit) {
  for (uint32_t done = 0; done < limit && Cpu().registers.pc != address;) {
    uint32_t c = CpuExecuteCycles(0);
    UpdateDevices(c);
    done += c;
  }
  return Cpu().registers.pc == address;
}

// Runs until `done()` holds, for at most `limit` cycles; true when it came to hold.
inline bool RunUntil(const std::function<bool()>& done, uint32_t limit) {
  for (uint32_t run = 0; run < limit; run += 1000) {
    if (done()) return true;
    Run(1000);
  }
  return done();
}

// The character a text screen code shows, inverse or not.
inline char ScreenChar(uint8_t code) {
  uint8_t c = code & 0x3F;
  if (code >= 0xE0) return char(code & 0x7F);  // normal lower case
  return char(c < 0x20 ? c + 0x40 : c);
}

inline uint8_t ScreenCode(int row, int column) {
  return Memory().image[kTextPage + (row & 7) * 128 + (row >> 3) * 40 + column];
}

// One row of the 40-column text page 1, as characters.
inline std::string ScreenRow(int row) {
  std::string text;
  for (int column = 0; column < kColumns; ++column) text += ScreenChar(ScreenCode(row, column));
  return text;
}

// The whole text page 1, rows separated by '\n', trailing spaces kept.
inline std::string ScreenText() {
  std::string text;
  for (int row = 0; row < kRows; ++row) text += ScreenRow(row) + "\n";
  return text;
}

inline bool ScreenShows(const std::string& text) { return ScreenText().find(text) != std::string::npos; }

// Presses one key (a host key code, with Shift held if asked) and runs until the program has
// read it, then a little longer for it to act.
inline void PressKey(int keyCode, bool shift = false) {
  InputKeyHeld(VK_SHIFT, shift);
  KeyboardKeyDown(keyCode);
  InputKeyHeld(VK_SHIFT, false);
  bool read = RunUntil([] { return (KeyboardIoReadData(0, 0xC000, 0, 0) & 0x80) == 0; }, kKeyLimitCycles);
  ASSERT_TRUE(read) << "the program did not read key " << keyCode;
  Run(kAfterKeyCycles);
}

// Characters that stand for the editing keys in Type().
constexpr char kLeft = '\x01';
constexpr char kRight = '\x02';
constexpr char kUp = '\x03';
constexpr char kDown = '\x04';
constexpr char kEscape = '\x1B';

// Types a lower-case letter: with Caps Lock off on the //e (the ][+ types upper case anyway).
inline void PressLowerCase(char letter) {
  int keyCode = letter - 'a' + 'A';
  if (!MachineIsApple2e()) return PressKey(keyCode);
  HeadlessSetKeyToggled(VK_CAPITAL, false);
  KeyboardKeyDown(VK_CAPITAL);
  PressKey(keyCode);
  HeadlessSetKeyToggled(VK_CAPITAL, true);
  KeyboardKeyDown(VK_CAPITAL);
}

// Types text: letters (lower case as above), digits, space, Return ('\n'), Backspace ('\b'), the arrows and Escape
// (above) and the punctuation of a US keyboard.
inline void Type(const std::string& text) {
  struct Punctuation {
    char c;
    int keyCode;
    bool shift;
  };
  static const Punctuation kPunctuation[] = {
      {'\b', VK_BACK, false},       {kLeft, VK_LEFT, false},     {kRight, VK_RIGHT, false},
      {kUp, VK_UP, false},          {kDown, VK_DOWN, false},     {kEscape, VK_ESCAPE, false},
      {' ', VK_SPACE, false},       {'\n', VK_RETURN, false},    {'.', VK_OEM_PERIOD, false},
      {':', VK_OEM_1, true},        {';', VK_OEM_1, false},      {',', VK_OEM_COMMA, false},
      {'-', VK_OEM_MINUS, false},   {'=', VK_OEM_PLUS, false},   {'/', VK_OEM_2, false},
      {'?', VK_OEM_2, true},        {'!', '1', true},            {'$', '4', true},
  };
  for (char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      PressKey(c);
      continue;
    }
    if (c >= 'a' && c <= 'z') {
      PressLowerCase(c);
      continue;
    }
    bool found = false;
    for (const Punctuation& p : kPunctuation) {
      if (p.c != c) continue;
      PressKey(p.keyCode, p.shift);
      found = true;
    }
    ASSERT_TRUE(found) << "no key types '" << c << "'";
  }
}

// The screen as the window would show it: 0x00RRGGBB pixels, top row first.
inline std::vector<uint32_t> ScreenPicture() {
  VideoRedrawScreen();
  const HostIndexedBitmap& screen = VideoGetScreenBuffer();
  std::vector<uint32_t> pixels;
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) {
      const HostRgbQuad& c = screen.colors[screen.topRow[y * screen.pitch + x]];
      pixels.push_back(uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue);
    }
  }
  return pixels;
}

// Compares the screen with tests/fixtures/firmware/NAME.png; with VINTRA_WRITE_GOLDEN set it
// writes the picture there instead (look at it before keeping it).
inline void ExpectGolden(const std::string& name) {
  std::string path = std::string(VINTRA_SOURCE_DIR) + "/tests/fixtures/firmware/" + name + ".png";
  std::vector<uint32_t> picture = ScreenPicture();
  const HostIndexedBitmap& screen = VideoGetScreenBuffer();
  if (std::getenv("VINTRA_WRITE_GOLDEN")) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(HostWritePng(path.c_str(), screen.width, screen.height, picture.data())) << path;
    GTEST_SKIP() << "wrote " << path;
  }
  int width = 0, height = 0;
  std::vector<uint32_t> expected;
  ASSERT_TRUE(HostReadPng(path.c_str(), &width, &height, expected)) << "missing " << path;
  ASSERT_EQ(width, screen.width);
  ASSERT_EQ(height, screen.height);
  size_t differing = 0;
  for (size_t i = 0; i < picture.size(); ++i) differing += picture[i] != expected[i];
  EXPECT_EQ(differing, 0u) << "pixels differ from " << path;
}

}  // namespace firmware

// A machine started from copies of the built ROM files, with a disk of the test's choice in
// drive 1 (or none), started as the program starts it. Start() leaves it at the reset vector (or
// at a loaded program's start).
// The host's clock is a virtual one and its joystick is scripted absent (the paddles rest at
// the centre); a test may script one before Start().
class FirmwareTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kClockStart = 1000;  // past the joystick's first poll interval

  void SetUp() override {
    setenv("VINTRA_CONFIG_DIR", folder.Path().c_str(), 1);
    HeadlessUseVirtualClock(true, kClockStart);
    HeadlessScriptJoystick(false, 0, 0, 0);
  }
  void TearDown() override {
    if (started) ShellStopSubsystems();
  }

  // Starts `machineType` with the built firmware (with `romPatches` laid over both ROM files);
  // `disk` is a path (copied into the test folder first when `copyDisk`), or empty for an empty
  // drive 1.
  void Start(uint32_t machineType, const std::string& disk = "", bool copyDisk = true) {
    for (const char* rom : {"APPLE2E.ROM", "APPLE2.ROM"}) {
      std::vector<uint8_t> bytes = firmware::ReadFile(firmware::BinPath(rom));
      ASSERT_EQ(bytes.size(), kMemoryRomSize) << rom << " is missing or has the wrong size";
      for (const RomPatch& patch : romPatches) {
        ASSERT_LE(patch.offset + patch.bytes.size(), bytes.size()) << "a patch past the end of " << rom;
        std::copy(patch.bytes.begin(), patch.bytes.end(), bytes.begin() + patch.offset);
      }
      folder.Write(rom, bytes);
    }
    ProgramDirectory = folder.Path();
    ShellStartProcess();
    started = true;
    if (!disk.empty()) {
      std::string path = disk;
      if (copyDisk) path = folder.Write(std::filesystem::path(disk).filename().string(), firmware::ReadFile(disk));
      ASSERT_TRUE(DiskInsert(0, path.c_str(), false)) << path;
    }
    ShellBeginPass();
    MachineType = machineType;
    ShellReadSlotCards();  // the defaults of the slots the settings leave out are the machine's
    CpuTiming = timing;
    ShellStartSubsystems();
    ShellResetMachine();  // as Debug does on the logo: the tests may step before the firmware runs
  }

  uint32_t timing = CPU_TIMING_SPECIFIED;  // the processor's timing model the machine starts with

  // Bytes that replace those at `offset` of each ROM file.
  struct RomPatch {
    size_t offset;
    std::vector<uint8_t> bytes;
  };

  TestFolder folder;
  bool started = false;
  std::vector<RomPatch> romPatches;
};
