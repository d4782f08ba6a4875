// Execution pacing: time slices of emulation kept in step with the host clock.
//
// Each ShellRunSlice runs CycleGranularity cycles (one or two passes) in coarse steps of 2,000
// cycles, or fine steps of 100 when a timing-sensitive device was used lately, tells the
// devices how many cycles passed, may refresh the screen, and then waits until the host clock
// reaches the slice's target time at the chosen EmulationSpeed. The machine's own speed is the
// clock of its timing model: 1,000,000 cycles a second "As specified", 1,020,484 in "Exact";
// the other speeds scale from it.
#pragma once

#include <cstdint>

#include "machine/setup.h"         // EnhanceDiskSpeed, which the shell reads with the pacing's settings
#include "video/refresh_pacing.h"  // ElapsedMilliseconds, FullSpeed, PacingBehind

// Runs one slice of emulation and waits for real time.
void ShellRunSlice();

extern bool PacingResync;               // skip the next wait and restart the schedule
extern uint32_t Calibrating;            // calibration stage 1-3, 0 when not calibrating
extern uint32_t ClockGranularity;       // milliseconds of host time per slice
extern uint32_t CycleGranularity;       // emulated cycles per slice
extern uint32_t PrecisionTiming;        // length of the fine busy wait
extern uint32_t EmulationSpeed;         // "Emulation Speed": 10 the machine's own, 40 full speed
constexpr uint32_t kPacingMachineSpeed = 10;  // EmulationSpeed: the machine's own
constexpr uint32_t kPacingFullSpeed = 40;     // EmulationSpeed: as fast as the host can

// ---- For tests ---------------------------------------------------------------------------

// Puts every variable above, the schedule and the calibration's search back as at process start.
void PacingResetState();
