// The benchmarks' CPU test program.
#pragma once

// Writes the CPU test program at $0300-$0368 of MemoryImage and sets a = x = y = 0,
// pc = $0300, sp = $01FF (the status is left alone). A correct CPU keeps pc in $0300-$0400.
void CpuSetupBenchmark();
