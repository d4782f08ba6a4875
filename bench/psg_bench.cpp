// The sound card's two sound chips playing six voices for one emulated second at 48 kHz, in
// slices of a sixtieth of a second as a card renders them: host milliseconds an emulated second.
//
//   build/bench/psg_bench
//
// One chip plays three tones, the other two tones and a voice of noise on the envelope, so that
// every generator counts and every sample runs through the low-pass.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "devices/psg.h"

namespace {

constexpr uint32_t kClock = 1022727;  // the machine's clock, which the card gives its chips
constexpr uint32_t kRate = 48000;
constexpr uint32_t kSlices = 60;

struct Setting {
  uint8_t reg, value;
};
constexpr Setting kTones[] = {{0, 0xFE}, {1, 0}, {2, 0xAA}, {3, 1}, {4, 0x3C}, {5, 0}, {7, 0x38}, {8, 15}, {9, 12}, {10, 10}};
constexpr Setting kTonesAndNoise[] = {{0, 0x7F}, {1, 0}, {2, 0x55}, {3, 2}, {6, 7},  {7, 0x1C},
                                      {8, 14},   {9, 9}, {10, 0x10}, {11, 0}, {12, 8}, {13, 0x0E}};

template <size_t N>
void Start(PsgState& psg, const Setting (&settings)[N]) {
  PsgSetRates(psg, kClock, kRate);
  PsgReset(psg);
  for (Setting setting : settings) PsgWriteRegister(psg, setting.reg, setting.value);
}

void BM_SixVoicesAnEmulatedSecond(benchmark::State& state) {
  PsgState left, right;
  Start(left, kTones);
  Start(right, kTonesAndNoise);
  std::vector<float> leftSamples, rightSamples;
  leftSamples.reserve(kRate);
  rightSamples.reserve(kRate);
  for (auto _ : state) {
    leftSamples.clear();
    rightSamples.clear();
    for (uint32_t slice = 0; slice < kSlices; ++slice) {
      uint32_t clocks = kClock * (slice + 1) / kSlices - kClock * slice / kSlices;
      PsgRender(left, clocks, leftSamples);
      PsgRender(right, clocks, rightSamples);
    }
    benchmark::DoNotOptimize(leftSamples.data());
    benchmark::DoNotOptimize(rightSamples.data());
  }
  state.counters["samples"] = double(leftSamples.size());
}
BENCHMARK(BM_SixVoicesAnEmulatedSecond)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
