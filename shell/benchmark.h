// The benchmarks: one second each of text and hi-res screen redraws, of CPU emulation, and of a
// game-like load, reported in a message box; and the CPU test program they run. They are the
// program's: they time the host by its clock and drive the machine from outside, as the pacing does.
#pragma once

#include <cstdint>

// Runs the four measurements on the machine's memory and video mode (the frame resets the
// machine before and after), checks that the CPU stayed in its test loop, draws the logo and
// shows the results.
void VideoRunBenchmarks();

// The figures of the last VideoRunBenchmarks: frames redrawn in one second of text and of
// hi-res, CPU runs of 100,000 cycles in one second, and game-like frames (zeros before the first).
struct VideoBenchmarkResults {
  uint32_t textFrames;
  uint32_t hiResFrames;
  uint32_t cpuRuns;
  uint32_t gameFrames;
};
VideoBenchmarkResults VideoGetBenchmarkResults();

// Writes the CPU test program at $0300-$0368 of Memory().image and sets a = x = y = 0,
// pc = $0300, sp = $01FF (the status is left alone). A correct CPU keeps pc in $0300-$0400.
void CpuSetupBenchmark();

// ---- For tests ---------------------------------------------------------------------------

// The figures back to zeros, as before the first run.
void VideoResetBenchmarkResults();
