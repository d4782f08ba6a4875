// First-run calibration: the host's tick step (ClockGranularity, CycleGranularity) and the
// busy-wait length (PrecisionTiming) are measured once per program version and operating
// system, and kept in the machine hive of the settings store.
#pragma once

// True when the stored calibration is for this version and system; it is then in force.
bool ShellCheckCalibration();
// Measures how far the host tick moves in one step.
void ShellMeasureTimer();
// Runs the calibration program in the emulated machine and searches PrecisionTiming.
void ShellCalibrate();
// Puts the calibration program into memory and starts the search; ShellRunSlice then carries
// it on until Calibrating is 0 (ShellCalibrate does both).
void ShellBeginCalibration();
// Stores the results and the version and system marks.
void ShellStoreCalibration();
// Clears the stored system mark, so that the next start calibrates again.
void ShellRequestCalibration();
