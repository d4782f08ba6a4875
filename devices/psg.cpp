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

std::array<float, kPsgLevels> MakeAmplitudes() {
  std::array<float, kPsgLevels> amplitudes{};
  for (uint8_t level = 1; level < kPsgLevels; ++level) {
    amplitudes[level] = float(std::pow(10.0, -kDecibelsPerLevel * (kTopLevel - level) / 20.0));
  }
  return amplitudes;
}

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

// The 16-bit value of a fine register and the coarse one after it.
uint32_t RegisterPair(const PsgState& psg, uint8_t fine) {
  return psg.registers[fine] | (uint32_t(psg.registers[fine + 1]) << 8);
}
uint32_t TonePeriod(const PsgState& psg, int voice) { return RegisterPair(psg, uint8_t(PSG_TONE_A_FINE + 2 * voice)); }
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

// The chip's output from the generators as they stand.
PsgOutput Output(const PsgState& psg) {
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

uint32_t EnvelopePeriod(const PsgState& psg) { return RegisterPair(psg, PSG_ENVELOPE_FINE); }

// One step of the generators (8 clocks); the chip's output after it.
PsgOutput StepGenerators(PsgState& psg) {
  for (int voice = 0; voice < kPsgVoices; ++voice) {
    if (CountUp(psg.toneCount[voice], TonePeriod(psg, voice))) psg.toneHigh[voice] = !psg.toneHigh[voice];
  }
  if (CountTwice(psg.noiseCount, psg.noiseHalf, psg.registers[PSG_NOISE_PERIOD])) StepNoise(psg);
  if (CountTwice(psg.envelopeCount, psg.envelopeHalf, EnvelopePeriod(psg))) NextEnvelopeLevel(psg);
  return Output(psg);
}

// One step, and the samples that fall before the next (counted only, without `filter`).
void Step(PsgState& psg, std::vector<float>& samples, bool filter = true) {
  PsgOutput output = StepGenerators(psg);
  if (psg.sampleRate == 0) return;
  psg.history[psg.historyNext & kHistoryMask] = output;
  ++psg.historyNext;
  const uint64_t stepSpan = uint64_t(kPrescaler) * psg.sampleRate;  // A
  for (; psg.sampleOffset < stepSpan; psg.sampleOffset += psg.clockHz)
    if (filter) samples.push_back(Filter(psg, psg.sampleOffset));
  psg.sampleOffset -= stepSpan;
}

// ---- Skipping --------------------------------------------------------------------------------
// `steps` steps at once, to the state the steps one by one leave, without their outputs.

// A generator's count after `steps` steps, and how often it ran out.
template <typename Count>
uint64_t CountMany(Count& count, uint32_t period, uint64_t steps) {
  uint32_t limit = AtLeastOne(period);
  if (steps == 0) return 0;
  uint64_t runs = 0;
  if (count >= limit) {  // the period was lowered under the count: it runs out at the next step
    count = 0;
    runs = 1;
    --steps;
  }
  uint64_t total = count + steps;
  count = Count(total % limit);
  return runs + total / limit;
}

// The same for the noise and the envelope, which step every second time.
template <typename Count>
uint64_t CountManyTwice(Count& count, bool& half, uint32_t period, uint64_t steps) {
  uint64_t runs = CountMany(count, period, steps);
  uint64_t stepped = (runs + (half ? 1 : 0)) / 2;
  half = ((runs + (half ? 1 : 0)) & 1) != 0;
  return stepped;
}

// The noise's shift register `steps` steps on, up to 14 at a time: the bits fed in within 14
// steps depend on the register's first bits only.
void StepNoiseMany(PsgState& psg, uint64_t steps) {
  constexpr uint32_t kAtOnce = 14;
  for (; steps > 0;) {
    uint32_t k = uint32_t(std::min<uint64_t>(steps, kAtOnce));
    uint32_t shift = psg.noiseShift;
    uint32_t fed = (shift ^ (shift >> kNoiseTap)) & ((1u << k) - 1);
    psg.noiseShift = (shift >> k) | (fed << (kNoiseTopBit + 1 - k));
    steps -= k;
  }
}

void NextEnvelopeLevels(PsgState& psg, uint64_t steps) {
  while (steps > 0 && !psg.envelopeHeld) {
    uint32_t toEnd = kShapeSteps - 1 - psg.envelopeStep;  // steps before the cycle's last
    if (steps <= toEnd) {
      psg.envelopeStep = uint8_t(psg.envelopeStep + steps);
      psg.envelopeLevel = psg.envelopeStep ^ psg.envelopeInvert;
      return;
    }
    psg.envelopeStep = kShapeSteps - 1;
    steps -= toEnd;
    NextEnvelopeLevel(psg);
    --steps;
  }
}

void SkipSteps(PsgState& psg, uint64_t steps) {
  if (steps == 0) return;
  for (int voice = 0; voice < kPsgVoices; ++voice) {
    if (CountMany(psg.toneCount[voice], TonePeriod(psg, voice), steps) & 1) psg.toneHigh[voice] = !psg.toneHigh[voice];
  }
  StepNoiseMany(psg, CountManyTwice(psg.noiseCount, psg.noiseHalf, psg.registers[PSG_NOISE_PERIOD], steps));
  NextEnvelopeLevels(psg, CountManyTwice(psg.envelopeCount, psg.envelopeHalf, EnvelopePeriod(psg), steps));
  if (psg.sampleRate == 0) return;
  psg.historyNext += uint32_t(steps);
  // Sample k falls before the next step once the offset, B a sample, passes A a step: the
  // samples of `steps` steps are the fewest that take it past all of them.
  const uint64_t stepSpan = uint64_t(kPrescaler) * psg.sampleRate;  // A
  uint64_t span = steps * stepSpan;
  uint64_t samples = psg.sampleOffset >= span ? 0 : (span - psg.sampleOffset + psg.clockHz - 1) / psg.clockHz;
  psg.sampleOffset = psg.sampleOffset + samples * psg.clockHz - span;
}

// Steps until a generator's count runs out, and until it steps when it steps every second time.
uint32_t StepsToRunOut(uint32_t count, uint32_t period) {
  uint32_t limit = AtLeastOne(period);
  return count >= limit ? 1 : limit - count;
}
uint32_t StepsToStepTwice(uint32_t count, bool half, uint32_t period) {
  return StepsToRunOut(count, period) + (half ? 0 : AtLeastOne(period));
}

// The steps before the next one whose output may differ: a tone's turn, and the noise's or the
// envelope's step where a voice hears them.
uint32_t StepsToChange(const PsgState& psg) {
  uint32_t steps = UINT32_MAX;
  for (int voice = 0; voice < kPsgVoices; ++voice)
    steps = std::min(steps, StepsToRunOut(psg.toneCount[voice], TonePeriod(psg, voice)));
  bool noiseHeard = (psg.registers[PSG_MIXER] >> kPsgVoices & 0x07) != 0x07;
  if (noiseHeard) steps = std::min(steps, StepsToStepTwice(psg.noiseCount, psg.noiseHalf, psg.registers[PSG_NOISE_PERIOD]));
  bool envelopeHeard = false;
  for (int voice = 0; voice < kPsgVoices; ++voice)
    envelopeHeard = envelopeHeard || (psg.registers[PSG_AMPLITUDE_A + voice] & kPsgUseEnvelope);
  if (envelopeHeard && !psg.envelopeHeld)
    steps = std::min(steps, StepsToStepTwice(psg.envelopeCount, psg.envelopeHalf, EnvelopePeriod(psg)));
  return steps - 1;
}

// `steps` steps with their outputs in the history: the runs between changes at once.
void SkipKeepingHistory(PsgState& psg, uint32_t steps) {
  std::vector<float> none;
  while (steps > 0) {
    uint32_t same = std::min(steps, StepsToChange(psg));
    PsgOutput output = Output(psg);
    SkipSteps(psg, same);
    if (psg.sampleRate != 0)
      for (uint32_t n = 1; n <= same; ++n) psg.history[(psg.historyNext - n) & kHistoryMask] = output;
    steps -= same;
    if (steps == 0) break;
    Step(psg, none, false);
    --steps;
  }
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

void PsgSkip(PsgState& psg, uint32_t clocks) {
  uint32_t total = psg.prescaler + clocks;
  uint32_t steps = total / kPrescaler;
  uint32_t last = std::min(steps, kPsgHistory);  // the steps whose outputs the history keeps
  SkipSteps(psg, steps - last);
  SkipKeepingHistory(psg, last);
  psg.prescaler = uint8_t(total % kPrescaler);
}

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
