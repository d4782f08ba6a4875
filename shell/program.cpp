#include "shell/program.h"

#include <cstdio>
#include <cstring>

#include "debugger/debugger.h"
#include "frame/frame.h"
#include "frame/states.h"
#include "host/host.h"
#include "host/window.h"
#include "shell/association.h"
#include "shell/pacing.h"
#include "shell/shell.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitNoWindow = 1;
constexpr int kExitUsage = 2;
constexpr const char* kUsage = "usage: vintra [DISK-IMAGE]\n";

// Busy: slices (or debugger steps, or rewind's steps) run whenever no message waits.
bool IsBusy() {
  return AppMode == MODE_RUNNING || AppMode == MODE_STEPPING || Calibrating != 0 || StatesRewinding();
}

enum class LoopNext { kHandle, kWait, kQuit };

// While busy: takes the next waiting message into `message` (kHandle, or kQuit for the quit
// message), or runs the machine on; kWait once it is no longer busy. A step may end the
// stepping and a slice the paste, which the title then shows.
LoopNext RunWhileBusy(HostMessage& message) {
  while (IsBusy()) {
    if (HostPeekMessage(&message)) return message.id == MSG_QUIT ? LoopNext::kQuit : LoopNext::kHandle;
    if (StatesRewinding()) {
      StatesRewindTick();
    } else if (AppMode == MODE_STEPPING) {
      DebuggerStep();
    } else {
      ShellRunSlice();
      if (FullSpeed) ShellRunSlice();
      StatesAfterSlice();
    }
    FrameShowNotifications();
    FrameRefreshTitle();
  }
  return LoopNext::kWait;
}

void DiscardQueuedMessages() {
  HostMessage message;
  while (HostPeekMessage(&message)) {
  }
}

// One pass: subsystems, calibration, frame window, message loop. False when no window could be
// made (the pass's subsystems are then stopped, the disks with them).
bool RunPass(const char* diskImage) {
  ShellBeginPass();
  ShellStartSubsystems();
  FrameUseStoredScale();
  ShellCalibrateIfNeeded();
  if (!FrameCreateWindow()) {
    std::fputs("vintra: the window could not be opened (is a display available?)\n", stderr);
    ShellStopSubsystems();
    return false;
  }
  if (diskImage) HostPostMessage(MSG_EXECUTE, 0, 0, diskImage);
  ShellRunMessageLoop();
  return true;
}

}  // namespace

int ShellMain(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return kExitDone;
  }
  if (argc > 2) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  const char* diskImage = argc > 1 ? argv[1] : nullptr;
  if (diskImage && HostSendToInstance(diskImage)) return kExitDone;  // the running instance took it
  ShellFindProgramDirectory();
  int exitCode = ShellRunProgram(diskImage);
  HostEndProgram();
  return exitCode;
}

int ShellRunProgram(const char* diskImage) {
  HostStartInstanceServer();  // first, as starts at the same moment wait for it; without it this one runs on alone
  if (!ShellIsInstalled()) ShellRegisterFileTypes();  // an installed package brings the system's own
  FrameRegisterClass();
  ShellStartProcess();
  int exitCode = kExitDone;
  do {
    if (!RunPass(diskImage)) {
      exitCode = kExitNoWindow;
      break;
    }
    diskImage = nullptr;  // handed over once, to the first frame window
  } while (RestartRequested);
  HostStopInstanceServer();
  return exitCode;
}

void ShellRunMessageLoop() {
  HostMessage message;
  while (HostGetMessage(&message)) {
    LoopNext next;
    do {
      FrameWndProc(message);
      FrameShowNotifications();
      FrameRefreshTitle();
      next = RunWhileBusy(message);
    } while (next == LoopNext::kHandle);
    if (next == LoopNext::kQuit) return;  // while busy the rest of the queue is left as it is
  }
  DiscardQueuedMessages();
}
