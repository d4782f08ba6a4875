// The benchmarks: one second each of text and hi-res screen redraws, of CPU emulation, and of a
// game-like load, reported in a message box; and the CPU test program they run.
#pragma once

// Runs the four measurements on the machine's memory and video mode (the frame resets the
// machine before and after), checks that the CPU stayed in its test loop, draws the logo and
// shows the results.
void VideoRunBenchmarks();

// Writes the CPU test program at $0300-$0368 of MemoryImage and sets a = x = y = 0,
// pc = $0300, sp = $01FF (the status is left alone). A correct CPU keeps pc in $0300-$0400.
void CpuSetupBenchmark();
