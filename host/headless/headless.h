// The headless host: a real host without a window system, for vintra-cli and the tests.
//
// Beyond host.h it offers controls that tests use to steer it: a virtual clock, forced failures
// of file opens and allocations (tests run as root, so permissions cannot make them fail), and
// scripted answers and a record of every message box.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"

// ---- Clock -------------------------------------------------------------------------------

// Switches to a virtual clock starting at `startTick` (or back to the real one); the virtual
// clock advances by the milliseconds slept and by `stepPerRead` at every tick read.
void HeadlessUseVirtualClock(bool enable, uint32_t startTick = 0, uint32_t stepPerRead = 0);
void HeadlessAdvanceClock(uint32_t milliseconds);

// ---- Forced failures ---------------------------------------------------------------------

// While set, every open with that access fails (HOST_FILE_READWRITE also fails replacements).
void HeadlessFailFileOpen(HostFileAccess access, bool fail);
// Lets `count` more allocations succeed and fails every one after them; -1 lets all succeed.
void HeadlessFailAllocationsAfter(int count);

// ---- Message boxes -----------------------------------------------------------------------

struct HeadlessMessageBox {
  std::string text;
  std::string caption;
  unsigned style;
};

// Queues the answer of the next message box; unscripted boxes answer with their first button.
void HeadlessScriptMessageBoxAnswer(int answer);
// Every message box shown so far, oldest first.
const std::vector<HeadlessMessageBox>& HeadlessGetMessageBoxes();
void HeadlessClearMessageBoxes();
