// The whole machine run as the pacing's fine steps do: the processor for a step, then the machine's
// clock and the devices brought up to date with its cycles, for one run of the benchmarks' length.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"
#include "devices/joystick.h"
#include "disk/disk.h"
#include "machine/machine.h"
#include "video/video.h"

constexpr uint32_t kBenchRunCycles = 100000;  // one run as the machine's benchmark makes them
constexpr uint32_t kBenchFineStep = 100;      // the pacing's fine step

inline uint32_t RunWholeMachine() {
  uint32_t cycles = 0;
  while (cycles < kBenchRunCycles) {
    uint32_t c = CpuExecuteCycles(kBenchFineStep);
    Clock().totalCycles += c;  // a device's access cycle counts from it, as in the pacing
    DiskUpdate(c);
    JoystickUpdate(c);
    VideoUpdateVbl(c, false);
    cycles += c;
  }
  return cycles;
}
