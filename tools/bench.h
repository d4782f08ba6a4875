// vintra-cli bench: the benchmarks of the configuration dialog's Benchmark button, without a
// window: the machine starts as the program starts it, the frame runs them from the logo, and
// the four figures are printed.
#pragma once

#include <string>
#include <vector>

extern const char kBenchSynopsis[];
extern const char kBenchDescription[];

// Runs the command on the arguments that follow "bench". Returns the exit code: 0 done, 1 the
// machine could not start, 2 bad arguments.
int BenchCommand(const std::vector<std::string>& arguments);
