// Save states and rewind in the desktop program.
//
// "Save State" and "Load State" use numbered slots, files in the data folder's vintra/states/
// (slot-1.vstate ... slot-5.vstate); the screen's menu chooses the slot, the last one chosen
// stays for the process. "Save State As…" and "Load State From…" ask for a file. A file that
// cannot be read or loaded gets a message box with what MachineLoadState says, and the machine
// stays as it was; a state whose disk was changed by something else, or is gone, asks first.
//
// Rewind: while the machine runs, StatesAfterSlice pushes its state into the rewind ring at most
// every half emulated second; while rewind is held (StatesRewind(true)) the message loop calls
// StatesRewindTick instead of running slices, which steps back one snapshot every 100 ms of host
// time and shows it, its disks brought back with it; letting go resumes from the snapshot shown.
// A snapshot whose disk something else changed asks; a no ends the history there.
#pragma once

#include <cstdint>
#include <string>

class RewindRing;

inline constexpr int kStateSlotCount = 5;
inline constexpr uint32_t kRewindStepMs = 100;

// The slot "Save State" and "Load State" use, 1 to kStateSlotCount; others are ignored.
int StatesSlot();
void StatesSetSlot(int slot);
// The slot's file: <data folder>vintra/states/slot-N.vstate.
std::string StatesSlotPath(int slot);

// Each true when done; false after a message box said why (or the dialog was cancelled).
bool StatesSaveSlot();
bool StatesLoadSlot();
bool StatesSaveAs();
bool StatesLoadFrom();
bool StatesSaveTo(const std::string& path);
bool StatesLoadFile(const std::string& path);

// After every slice the machine ran: a snapshot when half a second passed since the last.
void StatesAfterSlice();
// Rewind held down (the first step is taken at once) or let go (the machine resumes there).
void StatesRewind(bool held);
bool StatesRewinding();
// While held: one step back when kRewindStepMs passed since the last; the screen shows it.
void StatesRewindTick();

// ---- For tests ---------------------------------------------------------------------------

RewindRing& StatesRewindRing();
// Slot 1, an empty ring, not rewinding, as at process start.
void StatesResetState();
