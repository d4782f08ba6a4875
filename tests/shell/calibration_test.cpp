// The calibration: when it runs, what it measures, and how the PrecisionTiming search steps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "host/headless/headless.h"
#include "memory/memory.h"
#include "shell/calibration.h"
#include "shell/pacing.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"
#include "video/video.h"

namespace {


class Calibration : public ::testing::Test {
 protected:
  void SetUp() override { setenv("VINTRA_CONFIG_DIR", folder.Path().c_str(), 1); }
  void TearDown() override { HeadlessUseVirtualClock(false); }
  TestFolder folder;
};

TEST_F(Calibration, AnEmptyStoreCalibratesAndAStoredOneIsUsed) {
  EXPECT_FALSE(ShellCheckCalibration());
  ClockGranularity = 16;
  CycleGranularity = 16000;
  PrecisionTiming = 321;
  ShellStoreCalibration();
  ClockGranularity = CycleGranularity = PrecisionTiming = 0;
  EXPECT_TRUE(ShellCheckCalibration());
  EXPECT_EQ(ClockGranularity, 16u);
  EXPECT_EQ(CycleGranularity, 16000u);
  EXPECT_EQ(PrecisionTiming, 321u);
  // The marks go to both hives, the values to the machine's only.
  char version[20];
  EXPECT_TRUE(SettingsReadString("", "CurrentVersion", SETTINGS_PER_USER, version, sizeof version));
  EXPECT_STREQ(version, VINTRA_VERSION);
  uint32_t value = 0;
  EXPECT_TRUE(SettingsReadNumber("", "RunningOnOS", SETTINGS_PER_USER, &value));
  EXPECT_EQ(value, HostGetVersion());
  EXPECT_FALSE(SettingsReadNumber("Calibration", "Precision Timing", SETTINGS_PER_USER, &value));
}

TEST_F(Calibration, AChangedMarkOrAZeroValueForcesANewOne) {
  struct Case {
    const char* section;
    const char* name;
    bool number;
    const char* text;
  };
  const Case cases[] = {
      {"", "RunningOnOS", true, "0"},  // what the configuration dialog writes
      {"Calibration", "Precision Timing", true, "0"},
      {"Calibration", "Clock Granularity", true, "0"},
      {"", "CurrentVersion", false, "0.0.0-older"},
  };
  for (const Case& c : cases) {
    ClockGranularity = 10;
    CycleGranularity = 10000;
    PrecisionTiming = 5;
    ShellStoreCalibration();
    ASSERT_TRUE(ShellCheckCalibration());
    SettingsWriteString(c.section, c.name, SETTINGS_PER_MACHINE, c.text);
    EXPECT_FALSE(ShellCheckCalibration()) << c.name;
  }
}

// A store cut short after the marks: every value that is missing forces a new calibration.
TEST_F(Calibration, AMissingValueForcesANewOne) {
  const char* const names[] = {"Clock Granularity", "Cycle Granularity", "Precision Timing"};
  std::string marks = "CurrentVersion=" VINTRA_VERSION "\nRunningOnOS=" + std::to_string(HostGetVersion()) + "\n";
  auto store = [&](const char* leftOut) {
    std::string text = marks + "[Calibration]\n";
    for (const char* name : names)
      if (name != leftOut) text += std::string(name) + "=300\n";
    folder.Write("machine.ini", std::vector<uint8_t>(text.begin(), text.end()));
  };
  store(nullptr);
  EXPECT_TRUE(ShellCheckCalibration()) << "all three values";
  for (const char* name : names) {
    ClockGranularity = CycleGranularity = PrecisionTiming = 7;  // earlier values in force
    store(name);
    EXPECT_FALSE(ShellCheckCalibration()) << name << " missing";
  }
}

TEST_F(Calibration, TheTimerMeasurementFindsTheTickStep) {
  struct Case {
    uint32_t step;
    uint32_t granularity;
  };
  for (Case c : {Case{10, 10}, Case{15, 15}, Case{16, 16}, Case{1, 50}, Case{55, 50}}) {
    HeadlessUseVirtualClock(true, 5000, c.step);
    ShellMeasureTimer();
    EXPECT_EQ(ClockGranularity, c.granularity) << "tick step " << c.step;
    EXPECT_EQ(CycleGranularity, c.granularity * 1000) << "tick step " << c.step;
  }
}

// On the virtual clock every busy-wait unit costs a fixed time, so that the search meets a
// limit: here 250 ns per unit, 100 fine steps per 10 ms slice, so about 400 units per step fill it.
TEST_F(Calibration, TheSearchStepsBy100Then10Then1) {
  TestStartPass(folder, MACHINE_APPLE2E);
  HeadlessUseVirtualClock(true, 100000, 1);
  HeadlessSetBusyWaitCost(250);
  ClockGranularity = 10;
  CycleGranularity = 10000;
  AppMode = MODE_LOGO;

  struct Step {
    uint32_t stage, precision;
  };
  std::vector<Step> steps;
  ShellBeginCalibration();
  uint32_t lastStage = Calibrating, lastPrecision = PrecisionTiming;
  for (int slice = 0; Calibrating && slice < 100000; ++slice) {
    ShellRunSlice();
    if (Calibrating == lastStage && PrecisionTiming == lastPrecision) continue;
    steps.push_back({Calibrating, PrecisionTiming});
    lastStage = Calibrating;
    lastPrecision = PrecisionTiming;
  }
  ASSERT_EQ(Calibrating, 0u) << "the search must end";
  // Within a stage the value rises by the stage's step; a new stage starts from a value held
  // before (the last good one); the end keeps the value in force.
  const uint32_t stepOf[4] = {0, 100, 10, 1};
  std::vector<uint32_t> held = {1};
  uint32_t stage = 1, precision = 1;
  for (const Step& step : steps) {
    if (step.stage == stage) {
      EXPECT_EQ(step.precision, precision + stepOf[stage]) << "stage " << stage;
    } else if (step.stage == 0) {
      EXPECT_EQ(stage, 3u);
      EXPECT_EQ(step.precision, precision) << "no fallback at the end";
    } else {
      EXPECT_EQ(step.stage, stage + 1);
      EXPECT_NE(std::find(held.begin(), held.end(), step.precision), held.end()) << "back to a value held before";
    }
    stage = step.stage;
    precision = step.precision;
    held.push_back(precision);
  }
  EXPECT_GT(PrecisionTiming, 300u);
  EXPECT_LT(PrecisionTiming, 500u);
  HeadlessSetBusyWaitCost(0);
  VideoDestroy();
  MemoryDestroy();
}

}  // namespace
