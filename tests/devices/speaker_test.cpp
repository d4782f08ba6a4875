// The speaker: the samples and packets of the wave stream, the discard buffer, the packet size
// and its calibration, the choice of sound type and its fallbacks, the translated tone, the
// benchmark report, and the host's wave device on SDL2.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "debugger/debugger.h"
#include "devices/speaker.h"
#include "frame/frame.h"
#include "host/audio.h"
#include "host/headless/headless.h"
#include "machine/machine.h"
#include "memory/io.h"
#include "memory/memory.h"
#include "shell/pacing.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"
#include "video/video.h"

namespace {

constexpr uint16_t kQuietPc = 0x0300;
constexpr uint16_t kSpeaker = 0xC030;
constexpr uint32_t kStartTick = 1000;

constexpr uint8_t kLow = 0x50;   // the level before the first toggle
constexpr uint8_t kHigh = 0xAF;  // its complement
constexpr uint8_t kSilence = 0x80;

constexpr uint32_t kPassCycles = 3200;  // 100 samples of 32 cycles
constexpr int kPassLimit = 1000;        // more passes than any packet needs

// With a stored packet size of 4096 a packet is queued once fill + 2 × 100 ≥ 4096, that is at a
// fill of 3900, with the pass's 100 samples: 4000 samples.
constexpr uint32_t kStoredPacketSize = 4096;
constexpr uint32_t kPacketLength = 4000;

constexpr const char* kCalibration = "Calibration";
constexpr const char* kPacketSizeName = "Wave Packet Size";

constexpr const char* kWaveMessage =
    "The emulator is unable to initialize a waveform output device.  Make sure you have a sound card and a "
    "driver installed and that the system is correctly configured to use the driver.  Also ensure that no other "
    "program is currently using the device.";
constexpr const char* kDirectMessage =
    "Direct emulation is not available because the operating system you are using does not allow direct "
    "control of the speaker.";

uint8_t Access(uint16_t address, bool write) {
  uint8_t n = uint8_t(address);
  return write ? IoWriteTable[n](kQuietPc, address, 1, 0) : IoReadTable[n](kQuietPc, address, 0, 0);
}

// A speaker access at cycle `cycle` of the current pass.
void ToggleAt(uint32_t cycle) {
  Clock().sliceCycles = cycle;
  Access(kSpeaker, false);
}

// One pass of the pacing loop: the toggles at their cycle positions, then the pass's end.
void RunPass(const std::vector<uint32_t>& toggles, uint32_t cycles = kPassCycles) {
  for (uint32_t cycle : toggles) ToggleAt(cycle);
  Clock().sliceCycles = cycles;
  Clock().totalCycles += cycles;
  SpeakerUpdate(cycles);
}

void RunQuietPasses(int count) {
  for (int i = 0; i < count; ++i) RunPass({});
}

size_t PacketCount() { return HeadlessGetWavePackets().size(); }

// Runs quiet passes until `count` packets have been written.
void RunUntilPackets(size_t count) {
  for (int i = 0; i < kPassLimit && PacketCount() < count; ++i) RunPass({});
}

struct Span {
  uint32_t count;
  uint8_t level;
};

std::vector<uint8_t> Expand(const std::vector<Span>& runs) {
  std::vector<uint8_t> samples;
  for (const Span& run : runs) samples.insert(samples.end(), run.count, run.level);
  return samples;
}

class SpeakerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VINTRA_CONFIG_DIR", folder.Path().c_str(), 1);
    HeadlessUseRecordingWave(true);
    HeadlessUseVirtualClock(true, kStartTick, 1);  // every tick read moves on, so waits end
    HeadlessClearBeeps();
    HeadlessClearMessageBoxes();
  }
  void TearDown() override {
    SpeakerDestroy();
    HeadlessUseRecordingWave(false);
    HeadlessUseVirtualClock(false);
    HeadlessFailAllocationsAfter(-1);
  }

  static void Start(uint32_t type, uint32_t storedPacketSize = kStoredPacketSize) {
    SettingsWriteNumber(kCalibration, kPacketSizeName, SETTINGS_PER_MACHINE, storedPacketSize);
    SoundType = type;
    ShellStartSpeaker();
  }

  static uint32_t StoredPacketSize() {
    uint32_t size = 0;
    EXPECT_TRUE(SettingsReadNumber(kCalibration, kPacketSizeName, SETTINGS_PER_MACHINE, &size));
    return size;
  }

  TestFolder folder;
};

// ---- The wave stream ----------------------------------------------------------------------

struct StreamCase {
  const char* name;
  std::vector<std::vector<uint32_t>> passes;  // toggle positions of each pass
  std::vector<Span> packet;                   // the one packet that follows
};
void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

const StreamCase kStreamCases[] = {
    // Samples 0-9 keep the old level; the new one lasts to the end of the packet.
    {"OneToggleHoldsItsLevel", {{320}}, {{10, kLow}, {3990, kHigh}}},
    // Both toggles fall into sample 10: the second one's sample is overwritten by the pass's end.
    {"TwoTogglesInOneSampleLeaveNoTrace", {{320, 330}}, {{4000, kLow}}},
    {"TogglesOneSampleApart", {{320, 352}}, {{10, kLow}, {1, kHigh}, {3989, kLow}}},
    // The second pass's toggle at its sample 10 is sample 110 of the stream.
    {"ToggleInALaterPass", {{640}, {320}}, {{20, kLow}, {90, kHigh}, {3890, kLow}}},
    // A toggle at the very start of a pass counts from that pass's first sample.
    {"ToggleAtTheStartOfAPass", {{640}, {0}}, {{20, kLow}, {80, kHigh}, {3900, kLow}}},
};

class SpeakerStream : public SpeakerTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(SpeakerStream, TogglesBecomeOnePacketAndThenNothing) {
  Start(SOUND_WAVE);
  for (const std::vector<uint32_t>& toggles : GetParam().passes) RunPass(toggles);
  RunUntilPackets(1);
  ASSERT_EQ(PacketCount(), 1u);
  EXPECT_EQ(HeadlessGetWavePackets()[0].samples, Expand(GetParam().packet));
  RunQuietPasses(200);
  EXPECT_EQ(PacketCount(), 1u) << "silence is not streamed";
}

INSTANTIATE_TEST_SUITE_P(Cases, SpeakerStream, ::testing::ValuesIn(kStreamCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpeakerTest, OpensTheWaveDeviceAtItsFormat) {
  Start(SOUND_WAVE);
  ASSERT_TRUE(HeadlessIsWaveOpen());
  EXPECT_EQ(SoundType, SOUND_WAVE);
  EXPECT_EQ(HeadlessGetWaveFormat().channels, 1u);
  EXPECT_EQ(HeadlessGetWaveFormat().samplesPerSecond, 30994u);
  EXPECT_EQ(HeadlessGetWaveFormat().bitsPerSample, 8u);
  EXPECT_EQ(SpeakerGetQuietCycles(), 1000000u) << "the pacing never takes the wave device for silent";
}

TEST_F(SpeakerTest, EveryAddressTogglesOnReadsAndWritesAlike) {
  Start(SOUND_WAVE);
  Clock().totalCycles = 123456;
  // 32 accesses two samples apart, reads of $C030-$C03F and then writes of them.
  for (uint32_t k = 0; k < 32; ++k) {
    Clock().sliceCycles = 64 * (k + 1);
    uint8_t value = Access(uint16_t(kSpeaker + k % 16), k >= 16);
    EXPECT_TRUE(value & 0x80) << "access " << k;
  }
  EXPECT_EQ(Clock().lastTimedAccessCycles, 123456u);
  Clock().sliceCycles = kPassCycles;
  SpeakerUpdate(kPassCycles);
  RunUntilPackets(1);
  ASSERT_EQ(PacketCount(), 1u);
  std::vector<Span> runs = {{2, kLow}};
  for (int k = 1; k < 32; ++k) runs.push_back({2, k % 2 ? kHigh : kLow});
  runs.push_back({kPacketLength - 64, kLow});
  EXPECT_EQ(HeadlessGetWavePackets()[0].samples, Expand(runs));
}

TEST_F(SpeakerTest, BusyOnlyWhileSamplesWaitForTheirPacket) {
  Start(SOUND_WAVE);
  RunPass({});
  EXPECT_FALSE(SpeakerIsWaveBusy());
  ToggleAt(320);
  EXPECT_TRUE(SpeakerIsWaveBusy()) << "a toggle is pending";
  SpeakerUpdate(kPassCycles);
  EXPECT_TRUE(SpeakerIsWaveBusy()) << "samples are pending";
  RunUntilPackets(1);
  EXPECT_FALSE(SpeakerIsWaveBusy());
}

// The short steps last while the machine's own count of the packet runs, a packet of the smallest
// size whatever size the host's are, so that a machine runs alike on hosts that chose another:
// it is due at a fill of 1900 (1900 + 200 >= 2048), after the toggling pass and 19 quiet ones.
TEST_F(SpeakerTest, BusyForTheSamePassesWhateverTheHostsPacketSize) {
  constexpr int kBusyQuietPasses = 19;
  for (uint32_t size : {3000u, kStoredPacketSize, 8192u}) {
    SCOPED_TRACE(size);
    Start(SOUND_WAVE, size);
    RunPass({320});
    int busy = 0;
    for (; busy < kPassLimit && SpeakerIsWaveBusy(); ++busy) RunPass({});
    EXPECT_EQ(busy, kBusyQuietPasses);
    SpeakerDestroy();
  }
}

// A state loaded (rewind's step back) sets the machine's count back, not the host's buffer: the
// packet being filled goes on to the host's length, with the samples as they were streamed.
TEST_F(SpeakerTest, AStateLoadedInThePacketLeavesTheHostsPacketWhole) {
  Start(SOUND_WAVE);
  RunPass({320});
  SpeakerState saved = Speaker();
  RunQuietPasses(25);  // past the end of the machine's count
  Speaker() = saved;   // as loading a state copies the speaker's section in
  RunUntilPackets(1);
  ASSERT_EQ(PacketCount(), 1u);
  EXPECT_EQ(HeadlessGetWavePackets()[0].samples, Expand({{10, kLow}, {kPacketLength - 10, kHigh}}));
}

// Seven buffers can be queued; while all are, a packet's samples go to the discard buffer.
TEST_F(SpeakerTest, PacketsBeyondSevenQueuedAreDropped) {
  Start(SOUND_WAVE);
  auto soundingPass = [] { RunPass({320}); };
  for (int i = 0; i < kPassLimit && PacketCount() < 7; ++i) soundingPass();
  ASSERT_EQ(PacketCount(), 7u);
  for (int i = 0; i < 200; ++i) soundingPass();  // five packets' worth
  EXPECT_EQ(PacketCount(), 7u);

  HeadlessPlayWavePackets(2);
  for (int i = 0; i < 200; ++i) soundingPass();
  ASSERT_EQ(PacketCount(), 9u) << "the two finished buffers are used again, and no others";
  for (const HeadlessWavePacket& packet : HeadlessGetWavePackets()) EXPECT_EQ(packet.samples.size(), kPacketLength);
}

// ---- Packet size and calibration --------------------------------------------------------

struct PacketSizeCase {
  const char* name;
  bool stored;
  uint32_t value;
  uint32_t writtenBack;
};
void PrintTo(const PacketSizeCase& c, std::ostream* out) { *out << c.name; }

const PacketSizeCase kPacketSizeCases[] = {
    // name      stored  value  written back
    {"Missing",  false,  0,     2048},
    {"Zero",     true,   0,     2048},
    {"Small",    true,   100,   2048},
    {"Large",    true,   20000, 8192},
    {"InRange",  true,   5000,  5000},
};

class SpeakerPacketSize : public SpeakerTest, public ::testing::WithParamInterface<PacketSizeCase> {};

TEST_P(SpeakerPacketSize, ClampedAndWrittenBack) {
  if (GetParam().stored) SettingsWriteNumber(kCalibration, kPacketSizeName, SETTINGS_PER_MACHINE, GetParam().value);
  SoundType = SOUND_WAVE;
  ShellStartSpeaker();
  EXPECT_EQ(StoredPacketSize(), GetParam().writtenBack);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpeakerPacketSize, ::testing::ValuesIn(kPacketSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct CalibrationCase {
  const char* name;
  uint32_t packetTime;   // ms the device takes for each packet; 0: it never finishes one
  uint32_t firstLength;  // of the first packet streamed after the calibration
};
void PrintTo(const CalibrationCase& c, std::ostream* out) { *out << c.name; }

// A 2048-sample packet is queued at a fill of 1900 (1900 + 200 ≥ 2048), an 8192-sample one at
// 8000: 2000 and 8100 samples with the pass's 100.
const CalibrationCase kCalibrationCases[] = {
    {"FastDevice", 120, 2000},
    {"SlowDevice", 130, 8100},
    {"DeviceThatNeverFinishes", 0, 8100},
};

class SpeakerCalibration : public SpeakerTest, public ::testing::WithParamInterface<CalibrationCase> {};

TEST_P(SpeakerCalibration, TwoSilentPacketsChooseThePacketSize) {
  HeadlessSetWavePacketTime(GetParam().packetTime);
  Start(SOUND_WAVE, 2048);
  ASSERT_EQ(PacketCount(), 2u);
  for (const HeadlessWavePacket& packet : HeadlessGetWavePackets())
    EXPECT_EQ(packet.samples, std::vector<uint8_t>(2048, kSilence));
  RunPass({320});
  RunUntilPackets(3);
  ASSERT_EQ(PacketCount(), 3u);
  EXPECT_EQ(HeadlessGetWavePackets()[2].samples.size(), GetParam().firstLength);
  EXPECT_EQ(StoredPacketSize(), 2048u) << "the next start measures again";
}

INSTANTIATE_TEST_SUITE_P(Cases, SpeakerCalibration, ::testing::ValuesIn(kCalibrationCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpeakerTest, OtherPacketSizesAreNotMeasured) {
  Start(SOUND_WAVE, 3000);
  EXPECT_EQ(PacketCount(), 0u);
}

// ---- Sound types ------------------------------------------------------------------------

struct TypeCase {
  const char* name;
  uint32_t requested;
  bool waveDevice;
  bool accepted;
  uint32_t result;
  const char* message;  // nullptr: none
};
void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.name; }

const TypeCase kTypeCases[] = {
    {"SoundCard", SOUND_WAVE, true, true, SOUND_WAVE, nullptr},
    {"SoundCardWithoutDevice", SOUND_WAVE, false, false, SOUND_TRANSLATED, kWaveMessage},
    {"DirectIsRefused", SOUND_DIRECT, true, false, SOUND_TRANSLATED, kDirectMessage},
    {"Translated", SOUND_TRANSLATED, false, true, SOUND_TRANSLATED, nullptr},
    {"Disabled", SOUND_DISABLED, true, true, SOUND_DISABLED, nullptr},
};

class SpeakerSetTypeTest : public SpeakerTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(SpeakerSetTypeTest, LowersWithTheWarningOrAccepts) {
  const TypeCase& c = GetParam();
  Start(SOUND_TRANSLATED);
  HeadlessFailWaveOpen(!c.waveDevice);
  EXPECT_EQ(ShellSetSoundType(nullptr, c.requested), c.accepted);
  EXPECT_EQ(SoundType, c.result);
  EXPECT_EQ(HeadlessIsWaveOpen(), c.result == SOUND_WAVE);
  const std::vector<HeadlessMessageBox>& boxes = HeadlessGetMessageBoxes();
  if (!c.message) {
    EXPECT_TRUE(boxes.empty());
    return;
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, c.message);
  EXPECT_EQ(boxes[0].caption, "Configuration");
  EXPECT_EQ(boxes[0].style, unsigned(MB_ICONWARNING | MB_SETFOREGROUND));
}

INSTANTIATE_TEST_SUITE_P(Cases, SpeakerSetTypeTest, ::testing::ValuesIn(kTypeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The configuration dialog that asked owns the warning.
TEST_F(SpeakerTest, TheWarningIsOwnedByTheWindowThatAsked) {
  Start(SOUND_TRANSLATED);
  HeadlessFailWaveOpen(true);
  int dialog = 0;
  EXPECT_FALSE(ShellSetSoundType(&dialog, SOUND_WAVE));
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessGetMessageBoxes()[0].owner, &dialog);
}

struct StartCase {
  const char* name;
  uint32_t loaded;
  bool waveDevice;
  uint32_t result;
};
void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

const StartCase kStartCases[] = {
    {"SoundCardWithoutDevice", SOUND_WAVE, false, SOUND_TRANSLATED},
    {"Direct", SOUND_DIRECT, true, SOUND_TRANSLATED},
    {"Disabled", SOUND_DISABLED, true, SOUND_DISABLED},
};

class SpeakerStart : public SpeakerTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(SpeakerStart, LowersTheTypeSilently) {
  HeadlessFailWaveOpen(!GetParam().waveDevice);
  Start(GetParam().loaded);
  EXPECT_EQ(SoundType, GetParam().result);
  EXPECT_FALSE(HeadlessIsWaveOpen());
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SpeakerStart, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpeakerTest, NoMemoryForTheBuffersLeavesNoDevice) {
  SoundType = SOUND_WAVE;
  HeadlessFailAllocationsAfter(0);
  SpeakerInitialize();
  HeadlessFailAllocationsAfter(-1);
  EXPECT_EQ(SoundType, SOUND_TRANSLATED);
  EXPECT_FALSE(HeadlessIsWaveOpen()) << "opened, then closed again";
}

TEST_F(SpeakerTest, LeavingTheSoundCardReturnsEveryPacketAndCloses) {
  Start(SOUND_WAVE);
  RunPass({320});
  RunUntilPackets(1);
  ASSERT_TRUE(SpeakerSetType(SOUND_TRANSLATED));
  EXPECT_FALSE(HeadlessIsWaveOpen());
  ASSERT_EQ(PacketCount(), 1u);
  EXPECT_TRUE(HeadlessGetWavePackets()[0].done);
}

TEST_F(SpeakerTest, DisabledHearsNothing) {
  Start(SOUND_DISABLED);
  for (int i = 0; i < 3; ++i) RunPass({500, 1000, 1500, 2000, 2500, 3000});
  RunQuietPasses(2);
  EXPECT_TRUE(HeadlessGetBeeps().empty());
}

// ---- The translated tone ----------------------------------------------------------------

// A pass of toggles `intervals` apart, starting one interval in, that ends where the next
// toggle would come: its toggles span the whole pass. The first toggle only starts the count.
void TonePass(const std::vector<uint32_t>& intervals) {
  std::vector<uint32_t> toggles;
  uint32_t cycle = intervals.front();
  toggles.push_back(cycle);
  for (uint32_t interval : intervals) toggles.push_back(cycle += interval);
  RunPass(toggles, cycle + intervals.back());
}

std::vector<uint32_t> Intervals(std::initializer_list<std::pair<int, uint32_t>> groups) {
  std::vector<uint32_t> intervals;
  for (auto [count, interval] : groups) intervals.insert(intervals.end(), size_t(count), interval);
  return intervals;
}

// 18 intervals of 500 cycles: 18 × 1,000,000 / 9,000 = 2000 Hz.
const std::vector<uint32_t> k2000Hz = Intervals({{18, 500}});

class SpeakerTranslated : public SpeakerTest {
 protected:
  void SetUp() override {
    SpeakerTest::SetUp();
    Start(SOUND_TRANSLATED);
  }
  static const std::vector<uint32_t>& Beeps() { return HeadlessGetBeeps(); }
};

TEST_F(SpeakerTranslated, TwoSteadyPassesStartTheTone) {
  TonePass(k2000Hz);
  EXPECT_TRUE(Beeps().empty()) << "one pass is no tone yet";
  TonePass(k2000Hz);
  EXPECT_EQ(Beeps(), std::vector<uint32_t>({2000}));
  RunQuietPasses(1);
  EXPECT_EQ(Beeps(), std::vector<uint32_t>({2000, 0})) << "a silent pass stops it";
  RunQuietPasses(3);
  EXPECT_EQ(Beeps().size(), 2u);
}

struct ChangeCase {
  const char* name;
  std::vector<uint32_t> intervals;  // 20 of them; the frequency worked out beside each
  std::vector<uint32_t> beeps;
};
void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

const ChangeCase kChangeCases[] = {
    {"Up40Keeps", Intervals({{20, 490}}), {2000}},                       // 20e6 / 9800 = 2040
    {"Up50Keeps", Intervals({{16, 488}, {4, 487}}), {2000}},             // 20e6 / 9756 = 2050
    {"Up51Restarts", Intervals({{10, 487}, {10, 488}}), {2000, 2051}},   // 20e6 / 9750 = 2051
    {"Up60Restarts", Intervals({{12, 485}, {8, 486}}), {2000, 2060}},    // 20e6 / 9708 = 2060
    {"Down40Keeps", Intervals({{20, 510}}), {2000}},                     // 20e6 / 10200 = 1960
    {"Down60Restarts", Intervals({{15, 515}, {5, 516}}), {2000, 1940}},  // 20e6 / 10305 = 1940
};

class SpeakerToneChange : public SpeakerTranslated, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(SpeakerToneChange, RestartsOnlyBeyondFiftyHertz) {
  TonePass(k2000Hz);
  TonePass(k2000Hz);
  TonePass(GetParam().intervals);
  EXPECT_EQ(Beeps(), GetParam().beeps);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpeakerToneChange, ::testing::ValuesIn(kChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LoneCase {
  const char* name;
  int toggles;  // counted in the one sounding pass, 500 cycles apart
  std::vector<uint32_t> beeps;
};
void PrintTo(const LoneCase& c, std::ostream* out) { *out << c.name; }

// A measured pass followed by silence: a tone at its estimate (stopped by the next silent
// pass) when it counted more than 4 toggles, else a click.
const LoneCase kLoneCases[] = {
    {"ManyTogglesPlayTheEstimate", 18, {2000, 0}},
    {"FiveTogglesPlayTheEstimate", 5, {2000, 0}},
    {"FourTogglesClick", 4, {37, 0}},
};

class SpeakerLonePass : public SpeakerTranslated, public ::testing::WithParamInterface<LoneCase> {};

TEST_P(SpeakerLonePass, IsHeardOnceAfterIt) {
  TonePass(Intervals({{GetParam().toggles, 500}}));
  RunQuietPasses(3);
  EXPECT_EQ(Beeps(), GetParam().beeps);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpeakerLonePass, ::testing::ValuesIn(kLoneCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Irregular toggling counts only where the program drives the speaker's port itself.
TEST_F(SpeakerTranslated, FastTogglesNeitherClickNorNeedExactTiming) {
  std::vector<uint32_t> toggles;
  for (uint32_t cycle = 100; cycle < kPassCycles; cycle += 100) toggles.push_back(cycle);
  for (uint32_t cycle : toggles) ToggleAt(cycle);
  EXPECT_TRUE(Beeps().empty());
  EXPECT_FALSE(SpeakerNeedsExactTiming());
}

TEST_F(SpeakerTranslated, QuietCyclesCountSinceTheLastSoundingPass) {
  TonePass(k2000Hz);
  EXPECT_EQ(SpeakerGetQuietCycles(), 0u);
  RunQuietPasses(2);
  EXPECT_EQ(SpeakerGetQuietCycles(), 2 * kPassCycles);
  RunPass({500, 1000});
  EXPECT_EQ(SpeakerGetQuietCycles(), 0u);
}

// ---- The benchmark's end ----------------------------------------------------------------

struct BenchmarkCase {
  const char* name;
  uint32_t elapsed;  // ms
  const char* text;
};
void PrintTo(const BenchmarkCase& c, std::ostream* out) { *out << c.name; }

const BenchmarkCase kBenchmarkCases[] = {
    {"OverASecond", 1050, "This benchmark took 1.05 seconds."},
    {"UnderASecond", 75, "This benchmark took 0.07 seconds."},
};

class SpeakerBenchmark : public ::testing::TestWithParam<BenchmarkCase> {
 protected:
  void SetUp() override {
    setenv("VINTRA_CONFIG_DIR", folder.Path().c_str(), 1);
    TestStartPass(folder, MACHINE_APPLE2E);
    HeadlessUseVirtualClock(true, kStartTick);
    HeadlessClearMessageBoxes();
    SoundType = SOUND_DISABLED;
  }
  void TearDown() override {
    HeadlessUseVirtualClock(false);
    VideoDestroy();
    MemoryDestroy();
  }
  TestFolder folder;
};

TEST_P(SpeakerBenchmark, FirstAccessReportsTheTime) {
  BenchStartTick = kStartTick;
  HeadlessAdvanceClock(GetParam().elapsed);
  ToggleAt(100);
  ToggleAt(200);
  HeadlessAdvanceClock(1000);  // the slice runs on; the time is that of the first access
  FrameShowNotifications();
  const std::vector<HeadlessMessageBox>& boxes = HeadlessGetMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u) << "only the first access reports";
  EXPECT_EQ(boxes[0].text, GetParam().text);
  EXPECT_EQ(boxes[0].caption, "Benchmark Results");
  EXPECT_EQ(boxes[0].style, unsigned(MB_ICONINFORMATION | MB_SETFOREGROUND));
  EXPECT_EQ(BenchStartTick, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpeakerBenchmark, ::testing::ValuesIn(kBenchmarkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The host's wave device -------------------------------------------------------------

class HostWaveDevice : public ::testing::Test {
 protected:
  // SDL's file-writing driver stands in for a sound card; it is read when the device opens.
  // The driver the process was given (the dummy one, under make test) is put back afterwards.
  void SetUp() override {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (driver) previousDriver = driver;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (folder.Path() + kFile).c_str(), 1);
    wave = HostWaveOpen({1, kHostMixerRate, 8});  // at the mixer's rate each sample is one frame
  }
  void TearDown() override {
    if (wave != kNoWave) HostWaveClose(wave);
    if (previousDriver)
      setenv("SDL_AUDIODRIVER", previousDriver->c_str(), 1);
    else
      unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }

  static HostWavePacket Packet(const std::vector<uint8_t>& samples) {
    HostWavePacket packet{};
    packet.samples = samples.data();
    packet.length = uint32_t(samples.size());
    return packet;
  }

  // Polls until the device is done with every packet, for at most about ten seconds.
  bool WaitUntilDone(std::vector<HostWavePacket>& packets) {
    for (int i = 0; i < 2000; ++i) {
      bool all = true;
      for (HostWavePacket& packet : packets) all = HostWaveIsDone(wave, &packet) && all;
      if (all) return true;
      HostSleep(5);
    }
    return false;
  }

  static constexpr const char* kFile = "wave.raw";
  TestFolder folder;
  HostWave wave = kNoWave;
  std::optional<std::string> previousDriver;
};

// The frames of the mixer's float stereo in a file of SDL's disk driver.
struct Frame {
  float left, right;
};
std::vector<Frame> MixerFrames(const std::vector<uint8_t>& bytes) {
  std::vector<Frame> frames(bytes.size() / sizeof(Frame));
  std::memcpy(frames.data(), bytes.data(), frames.size() * sizeof(Frame));
  return frames;
}

// Distinct bytes that are never silence, so the file shows where the packets lie.
std::vector<uint8_t> Pattern(size_t length, uint8_t first) {
  std::vector<uint8_t> samples(length);
  for (size_t i = 0; i < length; ++i) samples[i] = uint8_t(first + i % 64);
  return samples;
}

TEST_F(HostWaveDevice, TheFileHoldsThePacketsQueued) {
  ASSERT_NE(wave, kNoWave);
  const std::vector<std::vector<uint8_t>> samples = {Pattern(2048, 0x01), Pattern(1000, 0x90), Pattern(3000, 0x41)};
  std::vector<HostWavePacket> packets;
  for (const std::vector<uint8_t>& s : samples) packets.push_back(Packet(s));
  for (HostWavePacket& packet : packets) {
    HostWavePrepare(wave, &packet);
    EXPECT_TRUE(packet.flags & HOST_WAVE_PREPARED);
    HostWaveWrite(wave, &packet);
  }
  ASSERT_TRUE(WaitUntilDone(packets));
  for (HostWavePacket& packet : packets) {
    HostWaveUnprepare(wave, &packet);
    EXPECT_FALSE(packet.flags & HOST_WAVE_PREPARED);
  }
  HostWaveClose(wave);
  wave = kNoWave;

  std::vector<uint8_t> expected;
  for (const std::vector<uint8_t>& s : samples) expected.insert(expected.end(), s.begin(), s.end());
  // The mixer plays float stereo, the one channel on both sides; back in bytes, the samples.
  std::vector<uint8_t> file;
  for (const Frame& frame : MixerFrames(folder.Read(kFile))) {
    EXPECT_EQ(frame.left, frame.right);
    file.push_back(uint8_t(std::lround(frame.left * 128 + 128)));
  }
  // The device plays silence while nothing is queued, before and after the packets.
  size_t first = 0, end = file.size();
  while (first < end && file[first] == kSilence) ++first;
  while (end > first && file[end - 1] == kSilence) --end;
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + long(first), file.begin() + long(end)), expected);
}

// Two streams at once: a one-channel one at half the mixer's rate (each sample held for two
// frames) and a stereo float one; where both play the frames are their sum.
TEST_F(HostWaveDevice, StreamsAreMixedAtTheMixersRate) {
  ASSERT_NE(wave, kNoWave);
  HostWave slow = HostWaveOpen({1, kHostMixerRate / 2, 8});
  HostWave stereo = HostWaveOpen({2, kHostMixerRate, 32});
  ASSERT_NE(slow, kNoWave);
  ASSERT_NE(stereo, kNoWave);
  const std::vector<uint8_t> ramp = Pattern(64, 0x90);  // $90-$CF: 0.125 to 0.617
  std::vector<float> pair;
  for (int i = 0; i < 2 * int(kHostMixerRate) / 10; ++i) pair.insert(pair.end(), {0.25f, -0.25f});
  std::vector<uint8_t> pairBytes(pair.size() * sizeof(float));
  std::memcpy(pairBytes.data(), pair.data(), pairBytes.size());
  // The pair first: the ramp written after it falls within it.
  std::vector<HostWavePacket> packets = {Packet(pairBytes), Packet(ramp)};
  HostWave streams[] = {stereo, slow};
  for (size_t n = 0; n < packets.size(); ++n) {
    HostWavePrepare(streams[n], &packets[n]);
    HostWaveWrite(streams[n], &packets[n]);
  }
  for (int i = 0; i < 2000 && !(HostWaveIsDone(stereo, &packets[0]) && HostWaveIsDone(slow, &packets[1])); ++i)
    HostSleep(5);
  HostWaveClose(slow);
  HostWaveClose(stereo);
  HostWaveClose(wave);
  wave = kNoWave;

  std::vector<Frame> frames = MixerFrames(folder.Read(kFile));
  std::vector<float> ramped;  // the ramp as heard, over the pair's constant part
  for (const Frame& frame : frames) {
    bool paired = frame.left - frame.right > 0.49f;  // the pair adds 0.25 and -0.25
    if (!paired || frame.left + frame.right == 0) continue;
    EXPECT_FLOAT_EQ(frame.left - 0.25f, frame.right + 0.25f) << "the ramp is on both sides";
    ramped.push_back(frame.right + 0.25f);
  }
  ASSERT_EQ(ramped.size(), 2 * ramp.size()) << "the ramp played within the pair, each sample twice";
  for (size_t i = 0; i < ramp.size(); ++i) {
    EXPECT_FLOAT_EQ(ramped[2 * i], (float(ramp[i]) - 128) / 128) << i;
    EXPECT_FLOAT_EQ(ramped[2 * i + 1], ramped[2 * i]) << i;
  }
}

TEST_F(HostWaveDevice, ResetFinishesEveryPacket) {
  ASSERT_NE(wave, kNoWave);
  const std::vector<uint8_t> samples = Pattern(30994 * 4, 0x01);  // four seconds
  HostWavePacket packet = Packet(samples);
  HostWavePrepare(wave, &packet);
  HostWaveWrite(wave, &packet);
  EXPECT_FALSE(HostWaveIsDone(wave, &packet));
  HostWaveReset(wave);
  EXPECT_TRUE(HostWaveIsDone(wave, &packet));
  EXPECT_TRUE(packet.flags & HOST_WAVE_DONE);
}

}  // namespace
