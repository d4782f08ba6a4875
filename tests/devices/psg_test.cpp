// The sound chip as a card drives it and a host hears it: tone pitches, noise through the
// mixer, the envelope shapes, the amplitude scale, the bus through a 6522's ports, the low-pass
// at the host's rate, and its fields saved and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "devices/psg.h"
#include "devices/via6522.h"
#include "machine/machine_state.h"

namespace {

constexpr uint32_t kClock = 1022727;  // the machine's clock, which the sound card gives its chips
constexpr uint32_t kRate = 48000;
constexpr uint8_t kOnlyToneA = 0x3E;
constexpr uint8_t kOnlyNoiseA = 0x37;
constexpr uint8_t kAllOff = 0x3F;
constexpr size_t kSettle = 1000;  // samples before the filter's window is full of the sound

class PsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PsgSetRates(psg, kClock, kRate));
    PsgReset(psg);
  }
  void Set(uint8_t reg, uint8_t value) { PsgWriteRegister(psg, reg, value); }
  void SetTone(int voice, uint32_t period) {
    Set(uint8_t(2 * voice), uint8_t(period));
    Set(uint8_t(2 * voice + 1), uint8_t(period >> 8));
  }
  // One second (or `clocks`) of samples, without the first kSettle.
  std::vector<float> Render(uint32_t clocks = kClock) {
    std::vector<float> samples;
    PsgRender(psg, clocks, samples);
    return std::vector<float>(samples.begin() + kSettle, samples.end());
  }

  PsgState psg;
};

double Mean(const std::vector<float>& samples) {
  double sum = 0;
  for (float sample : samples) sum += sample;
  return sum / samples.size();
}
double Deviation(const std::vector<float>& samples) {
  double mean = Mean(samples), sum = 0;
  for (float sample : samples) sum += (sample - mean) * (sample - mean);
  return std::sqrt(sum / samples.size());
}
// The pitch, from the rising crossings of the mean.
double Frequency(const std::vector<float>& samples) {
  double mean = Mean(samples);
  int crossings = 0;
  for (size_t i = 1; i < samples.size(); ++i) crossings += samples[i - 1] < mean && samples[i] >= mean;
  return crossings * double(kRate) / samples.size();
}

TEST_F(PsgTest, RendersOneSampleForEachHostSampleOfTime) {
  std::vector<float> samples;
  for (int slice = 0; slice < 1000; ++slice) PsgRender(psg, kClock / 1000 + (slice % 3 == 0), samples);
  EXPECT_NEAR(double(samples.size()), double(kRate) * (kClock / 1000 * 1000 + 334) / kClock, 1.0);
  PsgState unrated;
  PsgRender(unrated, kClock, samples = {});
  EXPECT_TRUE(samples.empty());
  EXPECT_FALSE(PsgSetRates(unrated, kClock, kClock / 8));  // too few steps a sample for the filter
  EXPECT_FALSE(PsgSetRates(unrated, kClock, kClock / 300));
}

TEST_F(PsgTest, ToneIsTheClockOverSixteenTimesThePeriod) {
  struct Case {
    int voice;
    uint32_t period;
  };
  for (Case c : {Case{0, 10}, Case{0, 254}, Case{1, 1000}, Case{2, 4095}, Case{2, 0x0FFF + 0x1000}}) {
    SCOPED_TRACE(std::to_string(c.voice) + " " + std::to_string(c.period));
    PsgReset(psg);
    SetTone(c.voice, c.period);
    Set(PSG_MIXER, uint8_t(kAllOff & ~(1 << c.voice)));
    Set(uint8_t(PSG_AMPLITUDE_A + c.voice), 15);
    double expected = kClock / (16.0 * (c.period & 0x0FFF));  // the coarse register keeps four bits
    EXPECT_NEAR(Frequency(Render()), expected, 1 + expected * 0.002);
  }
}

TEST_F(PsgTest, MixerTurnsNoiseOnAndOff) {
  Set(PSG_NOISE_PERIOD, 4);
  Set(PSG_AMPLITUDE_A, 15);
  Set(PSG_MIXER, kOnlyNoiseA);
  std::vector<float> noise = Render();
  EXPECT_GT(Deviation(noise), 0.1);
  // Not a tone: its crossings come at irregular distances.
  std::vector<size_t> gaps;
  double mean = Mean(noise);
  size_t last = 0;
  for (size_t i = 1; i < noise.size(); ++i) {
    if (noise[i - 1] < mean && noise[i] >= mean) gaps.push_back(i - last), last = i;
  }
  ASSERT_GT(gaps.size(), 100u);
  size_t shortest = *std::min_element(gaps.begin() + 1, gaps.end());
  size_t longest = *std::max_element(gaps.begin() + 1, gaps.end());
  EXPECT_GT(longest, 4 * shortest);

  // Off, the voice holds its amplitude: a constant level.
  Set(PSG_MIXER, kAllOff);
  std::vector<float> held = Render();
  EXPECT_LT(Deviation(held), 1e-4);
  EXPECT_NEAR(Mean(held), kPsgAmplitudes[15] / 3, 1e-3);
  Set(PSG_AMPLITUDE_A, 0);
  EXPECT_NEAR(Mean(Render()), 0, 1e-4);
}

// The noise steps its 17-bit shift register every 16 x period clocks, through all 2^17 - 1
// values before it repeats.
TEST_F(PsgTest, NoiseStepsEverySixteenTimesItsPeriodThroughAFullSequence) {
  constexpr uint32_t kPeriod = 5;
  Set(PSG_NOISE_PERIOD, kPeriod);
  std::vector<float> ignored;
  uint32_t start = psg.noiseShift;
  std::vector<uint32_t> changes;
  for (uint32_t clock = 8; changes.size() < 20; clock += 8) {
    uint32_t before = psg.noiseShift;
    PsgRender(psg, 8, ignored);
    if (psg.noiseShift != before) changes.push_back(clock);
  }
  for (size_t i = 1; i < changes.size(); ++i) EXPECT_EQ(changes[i] - changes[i - 1], 16 * kPeriod) << i;

  Set(PSG_NOISE_PERIOD, 0);  // counts as 1: a step every 16 clocks
  psg.noiseShift = start;
  uint32_t length = 0;
  do {
    PsgRender(psg, 16, ignored);
    ++length;
  } while (psg.noiseShift != start && length < (1u << 18));
  EXPECT_EQ(length, (1u << 17) - 1);
}

// The shapes by their first three cycles of 16 levels: down, up, held at 0 or held at 15.
TEST_F(PsgTest, EnvelopeShapesStepEverySixteenTimesThePeriod) {
  constexpr uint32_t kPeriod = 3;
  constexpr uint32_t kStep = 16 * kPeriod;
  const char* const shapes[16] = {"d00", "d00", "d00", "d00", "u00", "u00", "u00", "u00",
                                  "ddd", "d00", "dud", "d11", "uuu", "u11", "udu", "u00"};
  for (uint8_t shape = 0; shape < 16; ++shape) {
    SCOPED_TRACE(int(shape));
    std::vector<int> expected, levels;
    for (const char* cycle = shapes[shape]; *cycle; ++cycle) {
      for (int step = 0; step < 16; ++step) {
        expected.push_back(*cycle == 'd' ? 15 - step : *cycle == 'u' ? step : *cycle == '1' ? 15 : 0);
      }
    }
    PsgReset(psg);
    Set(PSG_ENVELOPE_FINE, kPeriod);
    Set(PSG_ENVELOPE_COARSE, 0);
    Set(PSG_ENVELOPE_SHAPE, shape);
    std::vector<float> ignored;
    PsgRender(psg, kStep / 2, ignored);  // the middle of each step
    for (size_t i = 0; i < expected.size(); ++i) {
      levels.push_back(psg.envelopeLevel);
      PsgRender(psg, kStep, ignored);
    }
    EXPECT_EQ(levels, expected);
  }
}

TEST_F(PsgTest, EnvelopeDrivesTheAmplitudeWhenItsBitIsSet) {
  Set(PSG_MIXER, kAllOff);
  Set(PSG_AMPLITUDE_A, kPsgUseEnvelope | 3);  // the low bits do not count then
  Set(PSG_ENVELOPE_FINE, 0);
  Set(PSG_ENVELOPE_COARSE, 0x10);  // 4096: a level every 65,536 clocks
  Set(PSG_ENVELOPE_SHAPE, PSG_SHAPE_CONTINUE | PSG_SHAPE_ATTACK);
  std::vector<float> samples;
  PsgRender(psg, 16 * 4096 * 5 + 16 * 2048, samples);  // the middle of the sixth level
  EXPECT_NEAR(samples.back(), kPsgAmplitudes[5] / 3, 1e-3);
}

TEST(PsgAmplitudes, RiseByAboutOneAndAHalfDecibelsALevel) {
  EXPECT_EQ(kPsgAmplitudes[0], 0.0f);
  EXPECT_FLOAT_EQ(kPsgAmplitudes[15], 1.0f);
  for (int level = 2; level < kPsgLevels; ++level) {
    SCOPED_TRACE(level);
    EXPECT_GT(kPsgAmplitudes[level], kPsgAmplitudes[level - 1]);
    EXPECT_NEAR(20 * std::log10(kPsgAmplitudes[level] / kPsgAmplitudes[level - 1]), 1.5, 0.1);
  }
  EXPECT_GT(kPsgAmplitudes[1], 0.0f);
}

TEST_F(PsgTest, RegistersKeepTheirDefinedBitsAndTheShapeRestartsTheEnvelope) {
  const uint8_t bits[16] = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF, 0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};
  for (uint8_t reg = 0; reg < kPsgRegisters; ++reg) {
    Set(reg, 0xFF);
    EXPECT_EQ(PsgReadRegister(psg, reg), bits[reg]) << int(reg);
  }
  Set(PSG_ENVELOPE_FINE, 1);
  Set(PSG_ENVELOPE_COARSE, 0);
  Set(PSG_ENVELOPE_SHAPE, 0);
  std::vector<float> ignored;
  PsgRender(psg, 16 * 5, ignored);
  EXPECT_EQ(psg.envelopeLevel, 10);
  Set(PSG_ENVELOPE_SHAPE, 0);
  EXPECT_EQ(psg.envelopeLevel, 15);
}

// A tone above half the host's rate is filtered out; point samples of it would be an alias as
// loud as the tone.
TEST_F(PsgTest, TonesAboveHalfTheRateAreNearlySilent) {
  Set(PSG_MIXER, kOnlyToneA);
  Set(PSG_AMPLITUDE_A, 15);
  SetTone(0, 100);
  double heard = Deviation(Render());
  EXPECT_GT(heard, 0.15);
  for (uint32_t period : {1u, 2u}) {  // 63.9 and 32.0 kHz
    SCOPED_TRACE(period);
    SetTone(0, period);
    EXPECT_LT(Deviation(Render()), heard * 0.001);  // below -60 dB
  }
  SetTone(0, 4);  // 16.0 kHz, within the band the filter passes: its fundamental is heard whole
  EXPECT_GT(Deviation(Render()), heard * 0.85);
}

// The card's wiring: port A carries the data, port B's bit 0 is BC1, bit 1 BDIR and bit 2 the
// chip's reset (low active).
class PsgBusTest : public ::testing::Test {
 protected:
  static constexpr uint8_t kBc1 = 0x01, kBdir = 0x02, kNotReset = 0x04;

  void SetUp() override {
    Via6522Reset(via);
    PsgReset(psg);
    Write(VIA_DDRB, kBc1 | kBdir | kNotReset);
    Write(VIA_ORB, kNotReset);
    Write(VIA_DDRA, 0xFF);
  }
  // A register write and what the chip sees of the ports after it.
  void Write(uint8_t reg, uint8_t value) {
    Via6522Write(via, reg, value);
    uint8_t control = Via6522GetPortB(via) | uint8_t(~Via6522GetPortBDirection(via));  // pulled up
    if (!(control & kNotReset)) return PsgReset(psg);
    uint8_t data = Via6522GetPortA(via) | uint8_t(~via.ddra);
    via.inputA = PsgBus(psg, PsgBusMode((control & kBdir ? 2 : 0) | (control & kBc1 ? 1 : 0)), data);
  }
  void Cycle(uint8_t mode) {
    Write(VIA_ORB, kNotReset | mode);
    Write(VIA_ORB, kNotReset);
  }
  void WriteChip(uint8_t reg, uint8_t value) {
    Write(VIA_ORA, reg);
    Cycle(kBdir | kBc1);
    Write(VIA_ORA, value);
    Cycle(kBdir);
  }
  uint8_t ReadChip(uint8_t reg) {
    Write(VIA_ORA, reg);
    Cycle(kBdir | kBc1);
    Write(VIA_DDRA, 0x00);
    Write(VIA_ORB, kNotReset | kBc1);
    uint8_t value = Via6522Read(via, VIA_ORA);
    Write(VIA_ORB, kNotReset);
    Write(VIA_DDRA, 0xFF);
    return value;
  }

  Via6522State via;
  PsgState psg;
};

TEST_F(PsgBusTest, RegistersAreWrittenAndReadThroughThePorts) {
  WriteChip(PSG_TONE_A_FINE, 0x34);
  WriteChip(PSG_TONE_A_COARSE, 0x12);
  WriteChip(PSG_MIXER, 0x38);
  EXPECT_EQ(psg.registers[PSG_TONE_A_FINE], 0x34);
  EXPECT_EQ(psg.registers[PSG_TONE_A_COARSE], 0x02);
  EXPECT_EQ(psg.registers[PSG_MIXER], 0x38);
  EXPECT_EQ(ReadChip(PSG_TONE_A_FINE), 0x34);
  EXPECT_EQ(ReadChip(PSG_MIXER), 0x38);
  // The data lines change while the bus is inactive: nothing is written.
  Write(VIA_ORA, 0x99);
  EXPECT_EQ(psg.registers[PSG_MIXER], 0x38);
  EXPECT_EQ(via.inputA, kPsgBusIdle);
}

TEST_F(PsgBusTest, AnAddressWithItsHighBitsSetDeselectsTheChip) {
  WriteChip(PSG_MIXER, 0x38);
  WriteChip(0x17, 0x11);  // another chip's register 7
  EXPECT_EQ(psg.registers[PSG_MIXER], 0x38);
  Write(VIA_DDRA, 0x00);
  Write(VIA_ORB, kNotReset | kBc1);
  EXPECT_EQ(Via6522Read(via, VIA_ORA), kPsgBusIdle);
  Write(VIA_DDRA, 0xFF);
  WriteChip(PSG_MIXER, 0x11);
  EXPECT_EQ(psg.registers[PSG_MIXER], 0x11);
}

TEST_F(PsgBusTest, TheResetLineClearsTheRegisters) {
  WriteChip(PSG_AMPLITUDE_A, 0x0F);
  WriteChip(PSG_MIXER, 0x38);
  Write(VIA_ORB, 0);
  Write(VIA_ORB, kNotReset);
  for (uint8_t reg = 0; reg < kPsgRegisters; ++reg) EXPECT_EQ(psg.registers[reg], 0) << int(reg);
}

TEST_F(PsgTest, FieldsSaveAndLoadBackToTheSameSound) {
  SetTone(0, 77);
  SetTone(1, 301);
  Set(PSG_NOISE_PERIOD, 9);
  Set(PSG_MIXER, 0x2C);
  Set(PSG_AMPLITUDE_A, 12);
  Set(PSG_AMPLITUDE_A + 1, kPsgUseEnvelope);
  Set(PSG_AMPLITUDE_A + 2, 9);
  Set(PSG_ENVELOPE_FINE, 40);
  Set(PSG_ENVELOPE_SHAPE, 0x0E);
  std::vector<float> before;
  PsgRender(psg, 12345, before);
  std::string saved = PsgSaveFields(psg);

  PsgState loaded;
  ASSERT_TRUE(PsgLoadFields(saved, loaded));
  std::vector<float> original, restored;
  PsgRender(psg, 100000, original);
  PsgRender(loaded, 100000, restored);
  EXPECT_EQ(restored, original);

  // Damaged fields leave the chip as it was.
  PsgState untouched;
  std::string fresh = PsgSaveFields(untouched);
  EXPECT_FALSE(PsgLoadFields(std::string_view(saved).substr(0, saved.size() - 1), untouched));
  std::string wrongAddress = saved;
  wrongAddress[kPsgRegisters] = char(kPsgRegisters);  // the latched address follows the registers
  EXPECT_FALSE(PsgLoadFields(wrongAddress, untouched));
  std::string wrongBits = saved;
  wrongBits[PSG_TONE_A_COARSE] = char(0x10);
  EXPECT_FALSE(PsgLoadFields(wrongBits, untouched));
  std::string notANumber = saved;
  const float nan = std::nanf("");
  std::memcpy(notANumber.data() + notANumber.size() - sizeof nan, &nan, sizeof nan);  // the last output
  EXPECT_FALSE(PsgLoadFields(notANumber, untouched));
  EXPECT_EQ(PsgSaveFields(untouched), fresh);
  // A chip without rates, which renders nothing, loads too.
  EXPECT_TRUE(PsgLoadFields(fresh, untouched));
}

// Skipping leaves the chip as rendering does, field for field: tones whose period was lowered
// under their count, the noise, every envelope shape, a chip without rates, and spans from
// less than a step to more than the history.
TEST_F(PsgTest, SkippingLeavesTheChipAsRenderingDoes) {
  const uint32_t kSpans[] = {3, 8, 1000, 12345, 200000};
  struct Heard {
    uint8_t mixer;
    uint8_t amplitude;  // voice C's
  };
  // The noise and the envelope heard or not: unheard, their steps change no output.
  const Heard kHeard[] = {{0x30, kPsgUseEnvelope}, {0x38, 0x0F}, {0x38, kPsgUseEnvelope}, {0x30, 0x0F}};
  for (uint8_t shape = 0; shape < 16; ++shape)
    for (const Heard& heard : kHeard)
      for (bool rated : {true, false}) {
        SCOPED_TRACE("shape " + std::to_string(shape) + ", mixer " + std::to_string(heard.mixer) + ", amplitude " +
                     std::to_string(heard.amplitude) + (rated ? "" : ", no rates"));
        PsgState rendered = rated ? psg : PsgState{};
        auto setTone = [](PsgState& chip, int voice, uint32_t period) {
          PsgWriteRegister(chip, uint8_t(2 * voice), uint8_t(period));
          PsgWriteRegister(chip, uint8_t(2 * voice + 1), uint8_t(period >> 8));
        };
        setTone(rendered, 0, 300);
        setTone(rendered, 1, 77);
        setTone(rendered, 2, 500);
        PsgWriteRegister(rendered, PSG_AMPLITUDE_A, 0x0F);  // voice A hears the noise where the mixer lets it
        PsgWriteRegister(rendered, PSG_AMPLITUDE_A + 1, 0x09);
        PsgWriteRegister(rendered, PSG_NOISE_PERIOD, shape);
        PsgWriteRegister(rendered, PSG_MIXER, heard.mixer);
        PsgWriteRegister(rendered, PSG_AMPLITUDE_A + 2, heard.amplitude);
        PsgWriteRegister(rendered, PSG_ENVELOPE_FINE, uint8_t(1 + shape * 3));
        PsgWriteRegister(rendered, PSG_ENVELOPE_SHAPE, shape);
        PsgState skipped = rendered;
        std::vector<float> samples;
        for (uint32_t span : kSpans) {
          PsgRender(rendered, span, samples);
          PsgSkip(skipped, span);
          ASSERT_EQ(PsgSaveFields(skipped), PsgSaveFields(rendered)) << "after " << span << " clocks";
          setTone(rendered, 2, 50);  // under the count the tone may have reached
          setTone(skipped, 2, 50);
        }
      }
}

}  // namespace
