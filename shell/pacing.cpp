#include "shell/pacing.h"

uint32_t TotalCycles = 0;
uint32_t SliceCycles = 0;
uint32_t LastTimedAccessCycles = 0;
uint32_t ElapsedMilliseconds = 0;
bool FullSpeed = false;
bool PacingBehind = false;
bool PacingResync = false;
uint32_t Calibrating = 0;
uint32_t ClockGranularity = 0;
uint32_t CycleGranularity = 0;
uint32_t PrecisionTiming = 1;
uint32_t EmulationSpeed = 10;
bool EnhanceDiskSpeed = true;
