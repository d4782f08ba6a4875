// What the desktop and headless hosts share: the plain POSIX forms of the services that the
// headless host wraps with test controls. The rest of host.h is implemented in posix.cpp itself.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"
#include "host/window.h"

uint32_t PosixGetTickCount();
HostLocalTime PosixGetLocalTime();
void PosixSleep(uint32_t milliseconds);
// One unit of the busy wait. The calibration counts a fine step's wait in these units: some
// hundreds of them fill a step, so that its search ends within a few seconds.
constexpr uint32_t kPosixBusyWaitUnitNanoseconds = 350;
// Waits `units` × the unit on the monotonic clock, never less, asleep for all but its last
// few microseconds.
void PosixBusyWait(uint32_t units);
void PosixSleepUntilTick(uint32_t tick);
int PosixFileOpen(const char* path, HostFileAccess access);
int PosixFileCreate(const char* path);
// Follows links to the file they lead to and replaces that one (a link stays a link), keeping
// its mode and, where the process may, its owner and group. A file whose owner has no write
// permission, that this process may not write, or that is no data file is left alone (false).
// The temporary file beside the target is named "<target>.tmp-" and six letters or digits.
bool PosixFileReplace(const char* path, const std::string& contents);
void* PosixMemoryAllocate(size_t size);
// The frame window's tooltips, kept alike for both hosts (HostAddTooltip, HostRemoveTooltips):
// the one over (x, y) of the client area, with its rectangle and its text; false when none.
bool PosixFindTooltip(int x, int y, HostRect* rect, std::string* text);
// A user's folder of the freedesktop kind: $`variable` when it is an absolute path, else (and
// always for a null `variable`) `inHome` within $HOME (within the working folder without a home),
// as given, without a '/' added at its end.
std::string PosixGetXdgFolder(const char* variable, const char* inHome);
// Writes a message box to standard error as "caption: text" on one line (the text's line breaks
// become spaces) and flushes it.
void PosixPrintMessageBox(const char* caption, const char* text);

// The instance socket (desktop.cpp): starts listening and returns the listening socket (the
// one already open, if any), or -1; stopping closes it and removes its file.
int PosixStartInstanceServer();
void PosixStopInstanceServer();
// Takes every connection waiting and reads what each sender has sent so far, never waiting for
// more: a path from this user, once its sender ends it, becomes MSG_EXECUTE and is acknowledged;
// another user's connection is closed unread, a request not ended within its time limit is
// dropped, and only a few senders are read at a time (a new one ends the oldest).
void PosixTakeInstanceRequests();
// The sockets to watch for PosixTakeInstanceRequests (the listening one first), and the
// milliseconds until the next sender's time runs out (-1 with none open).
std::vector<int> PosixGetInstanceSockets();
int PosixGetInstanceWaitLimit();
