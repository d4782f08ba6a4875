#include "devices/psg.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr uint32_t kPrescaler = 8;  // the generators step at clock / 8
constexpr uint32_t kShapeSteps = 16;
constexpr uint8_t kTopLevel = kPsgLevels - 1;
constexpr double kDecibelsPerLevel = 1.5;
constexpr uint8_t kAddressMask = 0x0F;
constexpr uint8_t kChipSelectBits = 0xF0;  // an address with any of these set is another chip's
constexpr int kNoiseTopBit = 16;           // the shift register's 17 bits
constexpr int kNoiseTap = 3;
constexpr uint32_t kHistoryMask = kPsgHistory - 1;
constexpr int kLevelBits = 4;  // a voice's level in a packed output

// The defined bits of each register.
constexpr std::array<uint8_t, kPsgRegisters> kRegisterBits = {
    0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF, 0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};

// ---- The low-pass ----------------------------------------------------------------------------
// Each sample is the generator's steps weighted by a windowed sinc (Blackman window) that spans
// kKernelWidth samples, with its cutoff at kCutoff of the sample rate: the window's transition
// band then ends at half the rate, where it attenuates by more than 70 dB. The kernel is a table
// over its width in sample units, kPhases entries a sample, read between entries linearly; the
// samples come out kKernelWidth / 2 samples late.
constexpr int kKernelWidth = 32;
constexpr double kCutoff = 0.41;
constexpr int kPhases = 256;
constexpr int kKernelEntries = kKernelWidth * kPhases + 2;  // one past the end, for the interpolation
using Kernel = std::array<float, kKernelEntries>;

Kernel MakeKernel() {
  Kernel kernel{};
  constexpr double half = kKernelWidth / 2.0;
  double sum = 0;
  for (int i = 0; i <= kKernelWidth * kPhases; ++i) {
    double u = double(i) / kPhases - half;
    double x = 2 * kCutoff * u;
    double sinc = u == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    double window = 0.42 + 0.5 * std::cos(std::numbers::pi * u / half) + 0.08 * std::cos(2 * std::numbers::pi * u / half);
    kernel[i] = float(2 * kCutoff * sinc * window);
    sum += kernel[i];
  }
  for (float& value : kernel) value = float(value * kPhases / sum);  // the kernel's area is 1
  return kernel;
}
const Kernel kKernel = MakeKernel();
constexpr uint32_t kMostStepsPerSample = kPsgHistory / kKernelWidth;

std::array<float, kPsgLevels> MakeAmplitudes();

// The chip's output for each packed output: the voices' amplitudes summed, 1 at full scale.
struct Outputs {
  std::array<float, kPsgOutputLimit> level;
};
Outputs MakeOutputs() {
  std::array<float, kPsgLevels> amplitudes = MakeAmplitudes();
  Outputs outputs{};
  for (uint32_t packed = 0; packed < kPsgOutputLimit; ++packed) {
    float sum = 0;
    for (int voice = 0; voice < kPsgVoices; ++voice) sum += amplitudes[(packed >> (kLevelBits * voice)) & kTopLevel];
    outputs.level[packed] = sum / kPsgVoices;
  }
  return outputs;
}
const Outputs kOutputs = MakeOutputs();

// One sample from the steps before `offset`: `offset` / B is the distance in samples from the
// last step to the sample, A / B the distance between steps.
float Filter(const PsgState& psg, uint64_t offset) {
  const float stepDistance = float(kPrescaler * psg.sampleRate) / float(psg.clockHz);
  const float phaseStep = stepDistance * kPhases;
  const float end = float(kKernelWidth * kPhases);
  float phase = float(offset) / float(psg.clockHz) * kPhases;
  uint32_t slot = psg.historyNext - 1;
  float sum = 0;
  for (; phase < end; phase += phaseStep, --slot) {
    int entry = int(phase);
    float between = phase - float(entry);
    float weight = kKernel[entry] + between * (kKernel[entry + 1] - kKernel[entry]);
    sum += weight * kOutputs.level[psg.history[slot & kHistoryMask]];
  }
  return sum * stepDistance;
}

// ---- The generators --------------------------------------------------------------------------

uint32_t TonePeriod(const PsgState& psg, int voice) {
  return psg.registers[2 * voice] | (uint32_t(psg.registers[2 * voice + 1]) << 8);
}
uint32_t AtLeastOne(uint32_t period) { return std::max<uint32_t>(period, 1); }

// Counts one step of a generator with the period; true when it runs out.
template <typename Count>
bool CountUp(Count& count, uint32_t period) {
  if (++count < AtLeastOne(period)) return false;
  count = 0;
  return true;
}

// The same for the noise and the envelope, which run out every second time their count does,
// so that they step every 16 × period clocks.
template <typename Count>
bool CountTwice(Count& count, bool& half, uint32_t period) {
  if (!CountUp(count, period)) return false;
  half = !half;
  return !half;
}

void StartEnvelope(PsgState& psg) {
  psg.envelopeCount = 0;
  psg.envelopeHalf = false;
  psg.envelopeStep = 0;
  psg.envelopeInvert = (psg.registers[PSG_ENVELOPE_SHAPE] & PSG_SHAPE_ATTACK) ? 0 : kTopLevel;
  psg.envelopeHeld = false;
  psg.envelopeLevel = psg.envelopeInvert;
}

// The shape's next level: 16 a cycle, rising or falling; at a cycle's end the shape holds,
// repeats or turns.
void NextEnvelopeLevel(PsgState& psg) {
  if (psg.envelopeHeld) return;
  if (psg.envelopeStep + 1u < kShapeSteps) {
    ++psg.envelopeStep;
    psg.envelopeLevel = psg.envelopeStep ^ psg.envelopeInvert;
    return;
  }
  uint8_t shape = psg.registers[PSG_ENVELOPE_SHAPE];
  bool alternate = (shape & PSG_SHAPE_ALTERNATE) != 0;
  if (!(shape & PSG_SHAPE_CONTINUE) || (shape & PSG_SHAPE_HOLD)) {
    psg.envelopeHeld = true;
    uint8_t last = kTopLevel ^ psg.envelopeInvert;
    psg.envelopeLevel = !(shape & PSG_SHAPE_CONTINUE) ? 0 : uint8_t(last ^ (alternate ? kTopLevel : 0));
    return;
  }
  if (alternate) psg.envelopeInvert ^= kTopLevel;
  psg.envelopeStep = 0;
  psg.envelopeLevel = psg.envelopeInvert;
}

void StepNoise(PsgState& psg) {
  uint32_t bit = (psg.noiseShift ^ (psg.noiseShift >> kNoiseTap)) & 1;
  psg.noiseShift = (psg.noiseShift >> 1) | (bit << kNoiseTopBit);
}

// One step of the generators (8 clocks); the chip's output after it.
PsgOutput StepGenerators(PsgState& psg) {
  for (int voice = 0; voice < kPsgVoices; ++voice) {
    if (CountUp(psg.toneCount[voice], TonePeriod(psg, voice))) psg.toneHigh[voice] = !psg.toneHigh[voice];
  }
  if (CountTwice(psg.noiseCount, psg.noiseHalf, psg.registers[PSG_NOISE_PERIOD])) StepNoise(psg);
  uint32_t envelopePeriod = psg.registers[PSG_ENVELOPE_FINE] | (uint32_t(psg.registers[PSG_ENVELOPE_COARSE]) << 8);
  if (CountTwice(psg.envelopeCount, psg.envelopeHalf, envelopePeriod)) NextEnvelopeLevel(psg);

  uint8_t mixer = psg.registers[PSG_MIXER];
  bool noise = psg.noiseShift & 1;
  PsgOutput output = 0;
  for (int voice = 0; voice < kPsgVoices; ++voice) {
    bool toneGate = psg.toneHigh[voice] || ((mixer >> voice) & 1);
    bool noiseGate = noise || ((mixer >> (kPsgVoices + voice)) & 1);
    if (!toneGate || !noiseGate) continue;
    uint8_t amplitude = psg.registers[PSG_AMPLITUDE_A + voice];
    uint8_t level = (amplitude & kPsgUseEnvelope) ? psg.envelopeLevel : (amplitude & kTopLevel);
    output = PsgOutput(output | level << (kLevelBits * voice));
  }
  return output;
}

// One step, and the samples that fall before the next.
void Step(PsgState& psg, std::vector<float>& samples) {
  PsgOutput output = StepGenerators(psg);
  if (psg.sampleRate == 0) return;
  psg.history[psg.historyNext & kHistoryMask] = output;
  ++psg.historyNext;
  const uint64_t stepSpan = uint64_t(kPrescaler) * psg.sampleRate;  // A
  for (; psg.sampleOffset < stepSpan; psg.sampleOffset += psg.clockHz) samples.push_back(Filter(psg, psg.sampleOffset));
  psg.sampleOffset -= stepSpan;
}

std::array<float, kPsgLevels> MakeAmplitudes() {
  std::array<float, kPsgLevels> amplitudes{};
  for (uint8_t level = 1; level < kPsgLevels; ++level) {
    amplitudes[level] = float(std::pow(10.0, -kDecibelsPerLevel * (kTopLevel - level) / 20.0));
  }
  return amplitudes;
}

}  // namespace

// The documented shape of the chip's output stage: each level about 1.5 dB above the one below
// it, the top one full scale, level 0 silent.
const std::array<float, kPsgLevels> kPsgAmplitudes = MakeAmplitudes();

bool PsgSetRates(PsgState& psg, uint32_t clockHz, uint32_t sampleRate) {
  // The filter's taps must fit the history (at most 4 steps a sample) and stay close enough
  // for its sum (at least two steps a sample).
  if (uint64_t(sampleRate) * kMostStepsPerSample * kPrescaler < clockHz || uint64_t(sampleRate) * 16 > clockHz)
    return false;
  psg.clockHz = clockHz;
  psg.sampleRate = sampleRate;
  psg.sampleOffset = 0;
  psg.historyNext = 0;
  psg.history.fill(0);
  return true;
}

void PsgReset(PsgState& psg) {
  PsgState reset;
  reset.clockHz = psg.clockHz;
  reset.sampleRate = psg.sampleRate;
  reset.sampleOffset = psg.sampleOffset;
  reset.historyNext = psg.historyNext;
  reset.history = psg.history;  // the sound fades out through the filter as it would
  reset.prescaler = psg.prescaler;  // and the samples keep their times, as a second chip's do
  psg = reset;
  StartEnvelope(psg);
}

uint8_t PsgBus(PsgState& psg, PsgBusMode mode, uint8_t data) {
  switch (mode) {
    case PsgBusMode::LatchAddress:
      psg.selected = (data & kChipSelectBits) == 0;
      if (psg.selected) psg.address = data & kAddressMask;
      return kPsgBusIdle;
    case PsgBusMode::Write:
      if (psg.selected) PsgWriteRegister(psg, psg.address, data);
      return kPsgBusIdle;
    case PsgBusMode::Read: return psg.selected ? PsgReadRegister(psg, psg.address) : kPsgBusIdle;
    default: return kPsgBusIdle;
  }
}

void PsgWriteRegister(PsgState& psg, uint8_t reg, uint8_t value) {
  reg &= kAddressMask;
  psg.registers[reg] = value & kRegisterBits[reg];
  if (reg == PSG_ENVELOPE_SHAPE) StartEnvelope(psg);
}

uint8_t PsgReadRegister(const PsgState& psg, uint8_t reg) { return psg.registers[reg & kAddressMask]; }

void PsgRender(PsgState& psg, uint32_t clocks, std::vector<float>& samples) {
  while (clocks > 0) {
    uint32_t untilStep = kPrescaler - psg.prescaler;
    if (clocks < untilStep) {
      psg.prescaler = uint8_t(psg.prescaler + clocks);
      return;
    }
    clocks -= untilStep;
    psg.prescaler = 0;
    Step(psg, samples);
  }
}
