// The sound card from the processor's side, on both machines and in both timing models: the
// chips' registers written and read back through the 6522s' ports in the card's page, the
// page's mirrors, a 6522 timer's IRQ at its documented cycle and the handler's read clearing it,
// the two chips heard one a side, and a save state taken mid-tune running on to the same sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include "cards/registry.h"
#include "cards/slots.h"
#include "cards/sound/sound_card.h"
#include "cpu/cpu.h"
#include "devices/mixer.h"
#include "devices/psg.h"
#include "devices/via6522.h"
#include "host/audio.h"
#include "host/headless/headless.h"
#include "machine/input.h"
#include "machine/machine.h"
#include "machine/machine_state.h"
#include "machine/setup.h"
#include "machine/state_file.h"
#include "memory/memory.h"
#include "tests/cards/sound_program.h"
#include "tests/support/test_support.h"

namespace {

using sound_program::Code;

constexpr uint32_t kSlot = 4;
constexpr uint16_t kFirst = 0xC400;   // the first 6522
constexpr uint16_t kSecond = 0xC480;  // the second
constexpr uint16_t kOrigin = 0x1000;
constexpr uint16_t kResults = 0x0300;  // what the programs read back
constexpr uint8_t kCount = 0x06;       // the handler counts itself here

class SoundCard : public ::testing::Test {
 protected:
  void TearDown() override {
    if (Memory().image) MemoryDestroy();
    SlotsResetState();
    Cpu() = CpuState{};
    Clock().totalCycles = 0;
    CurrentMachine->timing = CPU_TIMING_SPECIFIED;  // a test without a machine of its own may follow
    MixerRecord(nullptr, nullptr);
    MixerResetState();
    HeadlessUseRecordingWave(false);
    HeadlessUseVirtualClock(false);
  }

  void Start(const TestModel& m) {
    if (Memory().image) MemoryDestroy();
    CpuTiming = m.timing;
    TestStartMachine(folder_, m.machine);
    CpuTiming = CPU_TIMING_SPECIFIED;
    ASSERT_EQ(SlotsCard(kSlot), CardFind("Sound Card")) << "the default in slot 4";
    MixerRecord(&left_, &right_);
    TakeSamples();  // what an earlier machine left
  }

  // What the card played since the last call: the left chip's and the right chip's samples.
  struct Sides {
    std::vector<float> left, right;
  };
  Sides TakeSamples() {
    Sides sides{std::move(left_), std::move(right_)};
    left_.clear();
    right_.clear();
    return sides;
  }

  // Into the image and the main bank under it, where a save state takes it from.
  static void Poke(const Code& code) {
    TestPoke(code.origin, code.bytes);
    std::copy(code.bytes.begin(), code.bytes.end(), Memory().mainBank + code.origin);
  }
  static void Load(const Code& code) {
    Poke(code);
    Cpu().registers.pc = code.origin;
  }

  // Runs as the pacing does, in slices with the cards' update after each.
  static void RunFor(uint64_t cycles) {
    uint64_t end = InputNow() + cycles;
    while (InputNow() < end) {
      uint32_t ran = CpuExecuteCycles(uint32_t(std::min<uint64_t>(end - InputNow(), 1000)));
      Clock().totalCycles += ran;
      SlotsUpdate(ran);
    }
  }

  static uint8_t Byte(uint16_t address) { return Memory().image[address]; }

  TestFolder folder_;
  std::vector<float> left_, right_;
};

// ---- The chips' registers through the 6522s --------------------------------------------

// A value of each register within its defined bits.
const uint8_t kValues[kPsgRegisters] = {0x5A, 0x0A, 0xC3, 0x05, 0x81, 0x0C, 0x1B, 0x38,
                                        0x0F, 0x10, 0x07, 0x34, 0x12, 0x0E, 0xA5, 0x5A};

struct RegisterCase {
  const char* name;
  uint16_t write;  // where the program writes the chip's 6522
  uint16_t read;   // where it reads it back (another of its mirrors)
  uint16_t other;  // the other 6522, whose chip must keep its registers at 0
};

const RegisterCase kRegisterCases[] = {
    {"FirstChip", kFirst, kFirst, kSecond},
    {"FirstChipThroughItsMirrors", kFirst + 0x70, kFirst + 0x30, kSecond + 0x10},
    {"SecondChip", kSecond, kSecond, kFirst},
    {"SecondChipThroughItsMirrors", kSecond + 0x70, kSecond + 0x20, kFirst + 0x40},
};

TEST_F(SoundCard, PortWritesReachTheChipsRegistersThroughTheBusControl) {
  for (const TestModel& m : kTestModels)
    for (const RegisterCase& c : kRegisterCases) {
      SCOPED_TRACE(TestModelName(m) + " " + c.name);
      Start(m);
      Code code(kOrigin);
      code.StartChip(c.write).StartChip(c.other);
      for (uint8_t reg = 0; reg < kPsgRegisters; ++reg) code.SetChip(c.write, reg, kValues[reg]);
      for (uint8_t reg = 0; reg < kPsgRegisters; ++reg) {
        code.ReadChip(c.read, reg, uint16_t(kResults + reg));
        code.ReadChip(c.other, reg, uint16_t(kResults + kPsgRegisters + reg));
      }
      uint16_t end = code.Here();
      code.Jmp(end);
      Load(code);
      RunFor(20000);
      ASSERT_EQ(TestHex(Cpu().registers.pc), TestHex(end)) << "the program ended";
      for (uint8_t reg = 0; reg < kPsgRegisters; ++reg) {
        EXPECT_EQ(TestHex(Byte(uint16_t(kResults + reg))), TestHex(kValues[reg])) << "register " << int(reg);
        EXPECT_EQ(TestHex(Byte(uint16_t(kResults + kPsgRegisters + reg))), TestHex(0)) << "the other chip's " << int(reg);
      }
    }
}

// On the //e with the internal ROM at $C100-$CFFF the card's page is not reached: a write to a
// timer latch there is lost, and the read shows the ROM.
TEST_F(SoundCard, TheInternalRomHidesTheRegistersOnTheIIe) {
  for (const TestModel& m : kTestModels) {
    if (m.machine != MACHINE_APPLE2E) continue;
    SCOPED_TRACE(TestModelName(m));
    Start(m);
    constexpr uint16_t kLatch = kFirst + VIA_T1LL;
    Code code(kOrigin);
    code.Sta(0xC007, 0).Sta(kLatch, 0x5A).Lda(kLatch).Sta(kResults);  // INTCXROM on
    code.Sta(0xC006, 0).Lda(kLatch).Sta(uint16_t(kResults + 1));        // and off
    code.Sta(0xC007, 0);  // on again: the image shows the internal ROM's byte
    uint16_t end = code.Here();
    code.Jmp(end);
    Load(code);
    RunFor(1000);
    ASSERT_EQ(TestHex(Cpu().registers.pc), TestHex(end));
    EXPECT_EQ(TestHex(Byte(kResults)), TestHex(Byte(kLatch))) << "the internal ROM's byte";
    EXPECT_EQ(TestHex(Byte(uint16_t(kResults + 1))), TestHex(0)) << "the latch never written";
  }
}

// ---- A timer's IRQ -----------------------------------------------------------------------

constexpr uint16_t kHandler = 0x1200;

struct TimerCase {
  const char* name;
  uint8_t acr;
  uint16_t latch;  // N: the flag rises N + 2 cycles after the start, and every N + 2 free-running
  int interrupts;  // expected within the run
};

// The program waits in a JMP of 3 cycles: three latches put the rise on each of its cycles, one
// of them on an instruction boundary, where a rise a cycle late shows.
const TimerCase kTimerCases[] = {
    {"OneShot", 0x00, 300, 1},
    {"FreeRunning", VIA_ACR_T1_FREE_RUN, 300, 5},
    {"FreeRunningACycleLonger", VIA_ACR_T1_FREE_RUN, 301, 5},
    {"FreeRunningTwoCyclesLonger", VIA_ACR_T1_FREE_RUN, 302, 5},
};

// The cycle of a store's write in the instruction: Exact makes it on the store's fourth cycle,
// "As specified" at the instruction's end.
uint64_t StoreWriteCycle(uint64_t start) { return start + (MachineIsExact() ? 3 : 4); }

TEST_F(SoundCard, ATimerRaisesIrqAtItsCycleAndTheHandlersReadClearsIt) {
  const uint32_t source = CpuIrqSource(int(kSlot));
  for (const TestModel& m : kTestModels)
    for (const TimerCase& c : kTimerCases) {
      SCOPED_TRACE(TestModelName(m) + " " + c.name);
      Start(m);
      Code handler(kHandler);
      handler.Pha().Lda(uint16_t(kFirst + VIA_T1CL)).Inc(kCount).Pla().Rti();
      Poke(handler);
      Code code(kOrigin);
      code.IrqVector(kHandler).Ldx(0xFF).Txs();
      code.Sta(uint16_t(kFirst + VIA_IER), 0x80 | VIA_INT_T1).Sta(uint16_t(kFirst + VIA_ACR), c.acr);
      code.Sta(uint16_t(kFirst + VIA_T1CL), uint8_t(c.latch)).Lda(uint8_t(c.latch >> 8)).Cli();
      uint16_t start = code.Here();
      code.Sta(uint16_t(kFirst + VIA_T1CH));
      uint16_t loop = code.Here();
      code.Jmp(loop);
      Load(code);

      // One instruction at a time, as the front end takes them: each rise of the line is seen
      // at the first instruction boundary at or after its cycle, never before.
      uint64_t written = 0, previous = 0;
      std::vector<uint64_t> rises;
      bool held = false;
      uint64_t end = 0;
      for (int step = 0; step < 200000 && (written == 0 || InputNow() < end); ++step) {
        if (Cpu().registers.pc == start && written == 0) {
          written = StoreWriteCycle(InputNow());
          end = written + uint64_t(c.interrupts) * (c.latch + 2) + c.latch / 2;
        }
        previous = InputNow();
        Clock().totalCycles += CpuExecuteCycles(0);
        bool now = (Cpu().irqLines & source) != 0;
        if (now && !held) {
          uint64_t due = written + (rises.size() + 1) * (c.latch + 2);
          EXPECT_LT(previous, due) << "interrupt " << rises.size() << " came late";
          EXPECT_GE(InputNow(), due) << "interrupt " << rises.size() << " came early";
          rises.push_back(InputNow());
        }
        held = now;
      }
      ASSERT_NE(written, 0u) << "the timer started";
      EXPECT_EQ(rises.size(), size_t(c.interrupts));
      EXPECT_EQ(int(Byte(kCount)), c.interrupts) << "one entry a rise: the handler's read let the line go";
      EXPECT_EQ(Cpu().irqLines & source, 0u);
    }
}

// ---- The chips heard ----------------------------------------------------------------------

// The strongest of the frequencies in [low, high) Hz in `samples` at kHostMixerRate, in
// steps of 1 Hz, and its share of the samples' power (0 for silence).
struct Tone {
  double hz;
  double power;
};

Tone Strongest(const std::vector<float>& samples, double low, double high) {
  double mean = 0;
  for (float s : samples) mean += s;
  mean /= double(samples.size());
  Tone best = {0, 0};
  for (double hz = low; hz < high; hz += 1) {
    double re = 0, im = 0, w = 2 * M_PI * hz / kHostMixerRate;
    for (size_t i = 0; i < samples.size(); ++i) {
      re += (samples[i] - mean) * std::cos(w * double(i));
      im += (samples[i] - mean) * std::sin(w * double(i));
    }
    double power = (re * re + im * im) / double(samples.size() * samples.size());
    if (power > best.power) best = {hz, power};
  }
  return best;
}

double Power(const std::vector<float>& samples) {
  double mean = 0, sum = 0;
  for (float s : samples) mean += s;
  mean /= double(samples.size());
  for (float s : samples) sum += (s - mean) * (s - mean);
  return sum / double(samples.size());
}

TEST_F(SoundCard, EachChipIsHeardOnItsOwnSide) {
  constexpr uint16_t kPeriod = 100;  // clock / 1600: 638 Hz at 1,020,484 Hz
  for (const TestModel& m : kTestModels)
    for (uint16_t chip : {kFirst, kSecond}) {
      SCOPED_TRACE(TestModelName(m) + (chip == kFirst ? " first chip" : " second chip"));
      Start(m);
      Code code(kOrigin);
      code.StartChip(chip).SetChip(chip, PSG_TONE_A_FINE, uint8_t(kPeriod)).SetChip(chip, PSG_MIXER, 0x3E);
      code.SetChip(chip, PSG_AMPLITUDE_A, 0x0F);
      uint16_t end = code.Here();
      code.Jmp(end);
      Load(code);
      RunFor(MachineCyclesPerSecond() / 10);
      auto [left, right] = TakeSamples();
      ASSERT_EQ(left.size(), right.size());
      ASSERT_GT(left.size(), size_t(kHostMixerRate / 20));
      std::vector<float>& heard = chip == kFirst ? left : right;
      std::vector<float>& quiet = chip == kFirst ? right : left;
      heard.erase(heard.begin(), heard.begin() + long(heard.size() / 2));  // the tone settled
      double expected = double(MachineCyclesPerSecond()) / (16.0 * kPeriod);
      EXPECT_NEAR(Strongest(heard, expected - 20, expected + 20).hz, expected, 2.0);
      EXPECT_GT(Power(heard), 0.01);
      EXPECT_EQ(Power(quiet), 0.0) << "nothing of the other chip";
    }
}

// ---- A save state mid-tune ----------------------------------------------------------------

TEST_F(SoundCard, AStateSavedMidTuneRunsOnToTheSameSound) {
  for (const TestModel& m : kTestModels) {
    SCOPED_TRACE(TestModelName(m));
    Start(m);
    sound_program::Tune tune = sound_program::TimerTune(kOrigin);
    Poke(tune.handler);
    Poke(tune.tables);
    Load(tune.main);
    RunFor(MachineCyclesPerSecond() / 4);  // a few notes in
    TakeSamples();
    std::string saved = MachineSaveState().Finish();

    RunFor(MachineCyclesPerSecond() / 4);
    auto [goneLeft, goneRight] = TakeSamples();
    std::vector<uint8_t> goneRam(Memory().image, Memory().image + 0xC000);

    StateFile file;
    std::string message;
    ASSERT_TRUE(file.Parse(saved, message)) << message;
    ASSERT_TRUE(MachineLoadState(file, message)) << message;
    RunFor(MachineCyclesPerSecond() / 4);
    auto [againLeft, againRight] = TakeSamples();
    EXPECT_GT(Power(goneLeft), 0.001) << "the tune plays on the left";
    EXPECT_GT(Power(goneRight), 0.001) << "and on the right";
    EXPECT_TRUE(againLeft == goneLeft) << "the left chip's sound is the same sample for sample";
    EXPECT_TRUE(againRight == goneRight) << "and the right chip's";
    EXPECT_TRUE(std::vector<uint8_t>(Memory().image, Memory().image + 0xC000) == goneRam);
  }
}

TEST_F(SoundCard, ADamagedSectionIsRefusedAndTheCardKeepsItsState) {
  Start(kTestModels[0]);
  const CardType* card = SlotsCard(kSlot);
  std::string good = card->saveState(kSlot);
  std::string message;
  for (std::string bad : {good.substr(0, good.size() - 1), good + "x", std::string()}) {
    EXPECT_FALSE(card->loadState(kSlot, bad, message));
    EXPECT_EQ(message, "The save state is damaged: the sound card's chips do not hold what they should.");
    EXPECT_EQ(card->saveState(kSlot), good);
  }
  EXPECT_TRUE(card->loadState(kSlot, good, message));
}

// ---- The tune through the host's mixer ---------------------------------------------------

// A note heard on one side: its pitch and its first and last frame.
struct HeardNote {
  double hz;
  size_t start, end;
};

// The notes of one side of the mixer's recording: runs of periods (between rising zero
// crossings, placed between samples) that agree within 2 %, lasting 0.1 s at least.
std::vector<HeardNote> NotesOf(const std::vector<float>& side) {
  std::vector<double> rises;
  for (size_t i = 1; i < side.size(); ++i)
    if (side[i - 1] < 0 && side[i] >= 0) rises.push_back(double(i - 1) + side[i - 1] / (side[i - 1] - side[i]));
  std::vector<HeardNote> notes;
  size_t first = 0;
  auto close = [&](size_t last) {
    double span = rises[last] - rises[first];
    if (span >= kHostMixerRate / 10.0) notes.push_back({double(last - first) * kHostMixerRate / span, size_t(rises[first]), size_t(rises[last])});
  };
  for (size_t i = 1; i < rises.size(); ++i) {
    double mean = i - 1 > first ? (rises[i - 1] - rises[first]) / double(i - 1 - first) : rises[i] - rises[i - 1];
    double period = rises[i] - rises[i - 1];
    if (std::fabs(period - mean) <= 0.02 * mean) continue;
    close(i - 1);
    first = i - 1;
  }
  if (!rises.empty()) close(rises.size() - 1);
  // A note the host's device ran dry in shows as two of the same pitch.
  std::vector<HeardNote> joined;
  for (const HeardNote& note : notes) {
    if (!joined.empty() && std::fabs(note.hz / joined.back().hz - 1) < 0.005) {
      joined.back().end = note.end;
      continue;
    }
    joined.push_back(note);
  }
  return joined;
}

// The sound a device played, float stereo frames: where it ran dry, or started again behind
// silence, it played zeros on both sides, which the card's sound never is. The sound is what is
// left, as the card made it, and the gaps are the runs of zeros.
struct Played {
  std::vector<float> left, right;
  int gaps = 0;
};
Played PlayedSound(const std::vector<uint8_t>& bytes) {
  Played played;
  bool inGap = false;
  for (size_t at = 0; at + 2 * sizeof(float) <= bytes.size(); at += 2 * sizeof(float)) {
    float frame[2];
    std::memcpy(frame, bytes.data() + at, sizeof frame);
    bool silent = frame[0] == 0 && frame[1] == 0;
    played.gaps += silent && !inGap;
    inGap = silent;
    if (silent) continue;
    played.left.push_back(frame[0]);
    played.right.push_back(frame[1]);
  }
  return played;
}

// The note of the scale `periods` (at the chips' `clock`) that `hz` is within 0.2 % of; -1 when
// none is.
int ScaleNote(double hz, const uint8_t* periods, double clock) {
  for (int n = 0; n < sound_program::kNotes; ++n)
    if (std::fabs(hz / (clock / (16.0 * periods[n])) - 1) <= 0.002) return n;
  return -1;
}

// Every note heard is one of the side's scale at its pitch, each a later one than the note before
// (a host running late may leave notes out, never put one at another's pitch).
void ExpectTheScalesNotes(const std::vector<HeardNote>& heard, const uint8_t* periods, double clock) {
  int previous = -1;
  for (size_t n = 0; n < heard.size(); ++n) {
    int note = ScaleNote(heard[n].hz, periods, clock);
    EXPECT_NE(note, -1) << "note " << n << ": " << heard[n].hz << " Hz is none of the scale's";
    if (note != -1 && previous != -1) {
      EXPECT_NE(note, previous) << "note " << n << " follows a note of its own pitch";
    }
    previous = note;
  }
}

struct DiskDriverCase {
  const char* machine;  // --machine
  const char* timing;   // --timing
  uint32_t clock;       // the chips' clock: the machine's as the model counts it
};

const DiskDriverCase kDiskDriverCases[] = {
    {"2e", "exact", kExactCyclesPerSecond},
    {"2plus", "specified", kSpecifiedCyclesPerSecond},
};

// The tune as vintra-cli plays it at the machine's own speed through SDL's disk audio driver:
// each side plays its own chip's notes in order, at the pitch of their periods, and the other
// chip's note is not heard on it. A busy host may run late and leave sound out, which only the
// in-process test below measures.
TEST(SoundCardThroughTheMixer, EachSidePlaysItsChipsNotesAtTheirPitches) {
  for (const DiskDriverCase& c : kDiskDriverCases) {
    SCOPED_TRACE(std::string(c.machine) + " " + c.timing);
    TestFolder folder;
    TestEnvironment environment;
    environment.Set("SDL_AUDIODRIVER", "disk");
    environment.Set("SDL_DISKAUDIOFILE", folder.Path() + "tune.raw");
    environment.Set("VINTRA_CONFIG_DIR", folder.Path());
    std::string program = folder.Write("tune.bin", sound_program::TuneFile(sound_program::TimerTune(kOrigin)));
    TestProgramResult r = TestRunProgram(VINTRA_CLI,
                                         std::string("run --machine ") + c.machine + " --timing " + c.timing +
                                             " --disk1 '" + program + "' --speed 10 --seconds 3 --sound",
                                         folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Played played = PlayedSound(folder.Read("tune.raw"));
    const std::vector<float>& left = played.left;
    const std::vector<float>& right = played.right;

    const std::vector<float>* sides[] = {&left, &right};
    const uint8_t* periods[] = {sound_program::kLeftPeriods, sound_program::kRightPeriods};
    std::vector<HeardNote> heard[2];
    for (int side = 0; side < 2; ++side) {
      SCOPED_TRACE(side == 0 ? "left" : "right");
      heard[side] = NotesOf(*sides[side]);
      ASSERT_GE(heard[side].size(), 2u) << "the tune is heard";
      ExpectTheScalesNotes(heard[side], periods[side], c.clock);
    }
    // Over the first note, each side's own pitch against the other chip's.
    for (int side = 0; side < 2; ++side) {
      const HeardNote& note = heard[side][0];
      std::vector<float> part(sides[side]->begin() + long(note.start), sides[side]->begin() + long(note.end));
      double own = Strongest(part, heard[side][0].hz - 1, heard[side][0].hz + 1).power;
      double other = Strongest(part, heard[1 - side][0].hz - 1, heard[1 - side][0].hz + 1).power;
      EXPECT_LT(other, own * 1e-4) << (side == 0 ? "left" : "right") << ": the other chip's note is not heard";
    }
  }
}

// ---- A late host ---------------------------------------------------------------------------

constexpr uint32_t kDevicePacketMs = 21;  // the recording device's time for one of the mixer's packets
constexpr uint32_t kPacketFrames = 1024;  // the mixer's packet
constexpr uint32_t kLateMs = 900;  // longer than the mixer holds, short of the pacing's giving up
constexpr int kLateTimes = 2;
constexpr int kKeepingUpPackets = 60;  // 1.3 s between the times the host is late

// The tune through the mixer to the headless host's recording device on the virtual clock. The
// machine runs a packet's samples' worth of cycles for each packet the device plays, except
// where the host is late: the clock jumps kLateMs with the machine standing, which then runs that
// time at once, as the pacing catches up. What the device played is every packet written, the
// silence it starts again behind (all-zero frames) left out.
TEST_F(SoundCard, AHostRunningLateLosesAtMostTheSoundOfItsLatenessAndNoPitch) {
  for (const TestModel& m : kTestModels) {
    SCOPED_TRACE(TestModelName(m));
    Start(m);
    MixerRecord(nullptr, nullptr);
    HeadlessUseVirtualClock(true, 1000);
    HeadlessUseRecordingWave(true);
    HeadlessSetWavePacketTime(kDevicePacketMs);
    MixerEnable(true);
    sound_program::Tune tune = sound_program::TimerTune(kOrigin);
    Poke(tune.handler);
    Poke(tune.tables);
    Load(tune.main);

    const double cyclesAFrame = double(MachineCyclesPerSecond()) / kHostMixerRate;
    uint64_t frames = 0;  // the machine's time, in the mixer's frames
    auto run = [&](uint64_t more) {
      uint64_t from = uint64_t(double(frames) * cyclesAFrame);
      frames += more;
      RunFor(uint64_t(double(frames) * cyclesAFrame) - from);
    };
    auto keepUp = [&](int packets) {
      for (int p = 0; p < packets; ++p) {
        run(kPacketFrames);
        HeadlessAdvanceClock(kDevicePacketMs);
      }
    };
    const uint64_t lateFrames = uint64_t(kLateMs) * kHostMixerRate / 1000;
    keepUp(kKeepingUpPackets / 2);
    for (int late = 0; late < kLateTimes; ++late) {
      HeadlessAdvanceClock(kLateMs);
      run(lateFrames);
      keepUp(kKeepingUpPackets);
    }
    MixerEnable(false);

    std::vector<uint8_t> bytes;
    for (const HeadlessWavePacket& packet : HeadlessGetWavePackets())
      bytes.insert(bytes.end(), packet.samples.begin(), packet.samples.end());
    auto [left, right, gaps] = PlayedSound(bytes);
    EXPECT_EQ(gaps, 1 + kLateTimes) << "one where the sound starts and one each time the host was late, none after";
    uint64_t lost = frames - left.size();
    EXPECT_LE(lost, kLateTimes * lateFrames) << "lost " << lost * 1000 / kHostMixerRate << " ms of "
                                              << kLateTimes * kLateMs << " ms late";
    const uint8_t* periods[] = {sound_program::kLeftPeriods, sound_program::kRightPeriods};
    const std::vector<float>* sides[] = {&left, &right};
    for (int side = 0; side < 2; ++side) {
      SCOPED_TRACE(side == 0 ? "left" : "right");
      std::vector<HeardNote> heard = NotesOf(*sides[side]);
      ASSERT_GE(heard.size(), 2u);
      ExpectTheScalesNotes(heard, periods[side], MachineCyclesPerSecond());
      EXPECT_EQ(ScaleNote(heard[0].hz, periods[side], MachineCyclesPerSecond()), 0) << "the tune starts with the first note";
    }
  }
}

}  // namespace
