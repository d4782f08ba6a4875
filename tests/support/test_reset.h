// One call that puts the whole process back as it starts: the machine stopped, every module's
// state and the host's controls, records and windows at their start values, and
// VINTRA_CONFIG_DIR as the process was given it. The test main runs it before every test, so
// that no test sees what an earlier one left behind.
#pragma once

// Stops the machine as the program does, then resets every module and the host.
void TestResetAll();
