// vintra-cli cpu-test: runs a binary test program on the CPU over 64 KB of flat RAM until it
// jumps or branches to itself.
#pragma once

#include <string>
#include <vector>

// The command's synopsis and what it does, for the program's usage text.
extern const char kCpuTestSynopsis[];
extern const char kCpuTestDescription[];

// Runs the command on the arguments that follow "cpu-test". Returns the exit code: 0 when the
// program trapped at --until-pc, 1 when it trapped elsewhere or used up its cycles, 2 for bad
// arguments or a file that cannot be read or loaded.
int CpuTestCommand(const std::vector<std::string>& arguments);
