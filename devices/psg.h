// The sound chip (PSG): a programmable sound generator with three square-wave tone voices, one
// noise source, a mixer and an envelope, as a card drives it through a 6522's ports and renders
// it at the host's rate.
//
// Sixteen registers: R0-R5 the voices' tone periods (12 bits, fine then coarse), R6 the noise
// period (5 bits), R7 the mixer (bits 0-2 turn the voices' tone off, bits 3-5 their noise, bits
// 6-7 are the I/O ports' direction), R8-R10 the voices' amplitudes (4 bits; bit 4 takes the
// envelope's level instead), R11-R12 the envelope period (16 bits), R13 the envelope shape (a
// write restarts the envelope), R14-R15 the I/O ports (kept as registers; nothing is wired to
// them). The chip divides its clock by 8 for its generators: a voice's tone is
// clock / (16 × period), the noise's 17-bit shift register steps every 16 × period clocks, the
// envelope every 16 × period clocks through 16 levels; a period of 0 counts as 1.
//
// The card reaches the registers through the bus (PsgBus): BDIR and BC1 from port B, the data
// on port A. Rendering (PsgRender) runs the chip for a number of its clocks and appends the
// samples that fall in that time, at the rate PsgSetRates chose, low-passed below half that rate
// so that tones above it are not heard as aliases. The samples are the chip's output, from 0
// (every voice silent) to 1 (all three at full amplitude): a voice whose tone and noise are
// both off holds its amplitude, which is how programs play sampled sound; the constant part is
// the mixer's to remove.
//
//   PsgState psg;  PsgSetRates(psg, clockHz, 48000);  PsgReset(psg);
//   PsgBus(psg, PsgBusMode::LatchAddress, 7);  PsgBus(psg, PsgBusMode::Write, 0x3E);
//   PsgRender(psg, clocks, samples);
#pragma once

#include <array>
#include <cstdint>
#include <vector>

constexpr uint8_t kPsgRegisters = 16;
constexpr uint8_t kPsgVoices = 3;
constexpr uint8_t kPsgLevels = 16;

enum : uint8_t {
  PSG_TONE_A_FINE = 0,
  PSG_TONE_A_COARSE = 1,
  PSG_NOISE_PERIOD = 6,
  PSG_MIXER = 7,
  PSG_AMPLITUDE_A = 8,
  PSG_ENVELOPE_FINE = 11,
  PSG_ENVELOPE_COARSE = 12,
  PSG_ENVELOPE_SHAPE = 13,
};
constexpr uint8_t kPsgUseEnvelope = 0x10;  // in an amplitude register

// The envelope shape's bits.
enum : uint8_t {
  PSG_SHAPE_HOLD = 0x1,
  PSG_SHAPE_ALTERNATE = 0x2,
  PSG_SHAPE_ATTACK = 0x4,
  PSG_SHAPE_CONTINUE = 0x8,
};

// BDIR and BC1, as BDIR × 2 + BC1.
enum class PsgBusMode : uint8_t { Inactive = 0, Read = 1, Write = 2, LatchAddress = 3 };
constexpr uint8_t kPsgBusIdle = 0xFF;  // the data lines when the chip does not drive them

// The amplitude of each level, 0 (silent) to 1, a logarithmic scale of about 1.5 dB a level.
extern const std::array<float, kPsgLevels> kPsgAmplitudes;

// The window of past generator outputs that each sample is filtered from (a power of two): the
// filter's 32 samples at 32 steps a sample at most. Small, so that a card keeps two chips in
// its slot's room.
constexpr uint32_t kPsgHistory = 128;
// A step's output as the history keeps it: voice v's level (0 while its gates are shut) in bits
// 4v to 4v + 3.
using PsgOutput = uint16_t;
constexpr PsgOutput kPsgOutputLimit = 1 << (4 * kPsgVoices);  // every packed output is below

// The chip. Every field is plain, so that a card saves and copies it whole.
struct PsgState {
  std::array<uint8_t, kPsgRegisters> registers{};
  uint8_t address = 0;
  bool selected = true;  // the last address latched was one of this chip's
  // The generators, counted in steps of clock / 8.
  uint8_t prescaler = 0;  // clocks since the last step
  std::array<uint16_t, kPsgVoices> toneCount{};
  std::array<bool, kPsgVoices> toneHigh{};
  uint8_t noiseCount = 0;
  bool noiseHalf = false;  // the count has run out once since the last step
  uint32_t noiseShift = 1;
  uint16_t envelopeCount = 0;
  bool envelopeHalf = false;  // likewise
  uint8_t envelopeStep = 0;    // 0-15 within the current cycle of the shape
  uint8_t envelopeInvert = 0;  // 0 while rising, 15 while falling
  bool envelopeHeld = false;
  uint8_t envelopeLevel = 0;
  // The rendering: generator steps at clock / 8 become samples at sampleRate.
  // With A = 8 × sampleRate and B = clockHz, sample k falls at step k × B / A.
  uint32_t clockHz = 0;
  uint32_t sampleRate = 0;  // 0: nothing is rendered
  uint64_t sampleOffset = 0;  // k × B - n × A for the next sample k and the next step n
  uint32_t historyNext = 0;   // where the next step's output goes
  std::array<PsgOutput, kPsgHistory> history{};  // the outputs of the last steps
};

// Chooses the chip's clock and the host's sample rate; the rendering starts anew. False, and
// nothing changed, unless clock / 32 <= sampleRate <= clock / 16.
bool PsgSetRates(PsgState& psg, uint32_t clockHz, uint32_t sampleRate);
// The reset line: every register 0 (all voices on and silent), the generators at their start;
// the rendering goes on in step.
void PsgReset(PsgState& psg);
// One bus cycle: latches an address (the chip answers only addresses 0-15: with any of the high
// four bits set it is deselected), writes the data to the latched register, or returns it (Read).
// Returns kPsgBusIdle in the other modes and while deselected.
uint8_t PsgBus(PsgState& psg, PsgBusMode mode, uint8_t data);
// A register directly, as the bus writes and reads it: only its defined bits are kept.
void PsgWriteRegister(PsgState& psg, uint8_t reg, uint8_t value);
uint8_t PsgReadRegister(const PsgState& psg, uint8_t reg);
// Runs the chip for `clocks` of its clock cycles and appends the samples due in that time. The
// filter makes them 16 samples late (a third of a millisecond at 48 kHz).
void PsgRender(PsgState& psg, uint32_t clocks, std::vector<float>& samples);
// Runs the chip for `clocks` as PsgRender does, to the same state, without the samples: what a
// card does while nobody listens, at a fraction of the cost.
void PsgSkip(PsgState& psg, uint32_t clocks);
