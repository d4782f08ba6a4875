// vintra-cli run: starts the whole machine without a window, presses Run, and runs time slices
// until a stop condition; then shows the screen, the registers or memory.
#pragma once

#include <string>
#include <vector>

// The command's synopsis and what it does, for the program's usage text.
extern const char kRunSynopsis[];
extern const char kRunDescription[];

// Runs the command on the arguments that follow "run". Returns the exit code: 0 done, 1 the
// machine could not start, 2 bad arguments or unreadable files, 3 the --until text never appeared.
int RunCommand(const std::vector<std::string>& arguments);
