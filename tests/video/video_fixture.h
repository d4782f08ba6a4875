// A machine with its video started, for the video suites.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "host/png.h"
#include "machine/machine.h"
#include "machine/setup.h"
#include "memory/io.h"
#include "memory/memory.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"
#include "video/display.h"
#include "video/palette.h"
#include "video/video.h"

// A display switch as the CPU reaches it: a write of $C000-$C00F, a read elsewhere.
inline void Switch(uint16_t address) {
  uint8_t n = uint8_t(address);
  if (n < 0x10)
    IoWriteTable[n](0x0300, address, 1, 0);
  else
    IoReadTable[n](0x0300, address, 0, 0);
}

class VideoTest : public ::testing::Test {
 protected:
  // The machine SetUp starts, and its processor's timing model.
  virtual uint32_t Machine() const { return MACHINE_APPLE2E; }
  virtual uint32_t Timing() const { return CPU_TIMING_SPECIFIED; }

  void SetUp() override {
    setenv("VINTRA_CONFIG_DIR", folder.Path().c_str(), 1);
    monochrome = 0;
    CpuTiming = Timing();
    TestStartPass(folder, Machine());
    CpuTiming = CPU_TIMING_SPECIFIED;
    HeadlessClearBlits();
  }
  void TearDown() override {
    VideoDestroy();
    MemoryDestroy();
    CurrentMachine->timing = CPU_TIMING_SPECIFIED;  // a test without a machine of its own may follow
    Clock().totalCycles = 0;
  }

  // The palette index of a screen pixel after the last refresh.
  static uint8_t Pixel(int x, int y) {
    const HostIndexedBitmap& screen = VideoGetScreenBuffer();
    return screen.topRow[y * screen.pitch + x];
  }

  // A 2 × 2 dot of the hi-res screen at dot (dx, dy) in one colour, or 0xFFFF if mixed.
  static int Dot(int dx, int dy) {
    int x = 2 * dx, y = 2 * dy;
    uint8_t c = Pixel(x, y);
    if (Pixel(x + 1, y) != c || Pixel(x, y + 1) != c || Pixel(x + 1, y + 1) != c) return 0xFFFF;
    return c;
  }

  // Redraws the screen and compares it exactly with tests/fixtures/video/NAME.png; with
  // VINTRA_WRITE_GOLDEN set it writes the picture there instead (look at it before keeping it).
  static void ExpectGolden(const std::string& name) {
    VideoRedrawScreen();
    std::vector<uint32_t> picture = VideoGetScreenPicture();
    std::string path = std::string(VINTRA_SOURCE_DIR) + "/tests/fixtures/video/" + name + ".png";
    if (std::getenv("VINTRA_WRITE_GOLDEN")) {
      ASSERT_TRUE(HostWritePng(path.c_str(), kScreenWidth, kScreenHeight, picture.data())) << path;
      GTEST_SKIP() << "wrote " << path;
    }
    int width = 0, height = 0;
    std::vector<uint32_t> expected;
    ASSERT_TRUE(HostReadPng(path.c_str(), &width, &height, expected)) << "missing " << path;
    ASSERT_EQ(width, kScreenWidth);
    ASSERT_EQ(height, kScreenHeight);
    size_t differing = 0;
    for (size_t i = 0; i < picture.size(); ++i) differing += picture[i] != expected[i];
    EXPECT_EQ(differing, 0u) << "pixels differ from " << path;
  }

  TestFolder folder;
};
