// The whole machine run as the pacing's fine steps do: the processor for a step, then the devices
// brought up to date with its cycles, for one run of the benchmarks' length.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"
#include "devices/joystick.h"
#include "disk/disk.h"
#include "video/video.h"

constexpr uint32_t kBenchRunCycles = 100000;  // one run as the machine's benchmark makes them
constexpr uint32_t kBenchFineStep = 100;      // the pacing's fine step

inline uint32_t RunWholeMachine() {
  uint32_t cycles = 0;
  while (cycles < kBenchRunCycles) {
    uint32_t c = CpuExecuteCycles(kBenchFineStep);
    DiskUpdate(c);
    JoystickUpdate(c);
    VideoUpdateVbl(c, false);
    cycles += c;
  }
  return cycles;
}
