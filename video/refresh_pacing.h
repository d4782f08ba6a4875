// What the pacing tells the screen refresh, whose page-flip rules depend on it: the pacing
// (shell/pacing.h) writes these every slice, the refresh only reads them.
#pragma once

#include <cstdint>

extern uint32_t ElapsedMilliseconds;  // emulated milliseconds, ClockGranularity per slice
extern bool FullSpeed;                // run without waiting for the host clock
extern bool PacingBehind;             // emulation is behind the host clock: no sleeping
