// The emulated machine as one value: one plain struct per module, reached through one pointer.
//
// The modules' functions work on CurrentMachine, which starts at the process's own machine and
// which the program (or a test running two machines side by side) points elsewhere with
// MachineSelect. Each module keeps its mutable state in its struct here, never in statics of
// its own; what is not the machine (the frame, the debugger's panels, settings, the host's
// devices such as the wave output, a serial port or a loaded CPU module) stays outside it.
//
// The machine is the lowest of three floors: it includes nothing of the program (shell, frame,
// debugger, resources) or of a toolkit, and the build checks it. What the program decides it is
// handed (machine/setup.h, the settings the devices use); what the frame must show it notes down
// in MachineNotifications for the program to read.
//
// Inside a module, `Cpu()`, `Memory()` and the like name the current machine's struct.
#pragma once

#include <cstdint>

#include "cards/harddisk/harddisk_card.h"
#include "cards/slots.h"
#include "cpu/cpu.h"
#include "devices/joystick.h"
#include "devices/keyboard.h"
#include "devices/paste.h"
#include "devices/serial.h"
#include "devices/speaker.h"
#include "disk/disk.h"
#include "machine/input.h"
#include "machine/scheduler.h"
#include "machine/setup.h"
#include "memory/io.h"
#include "memory/memory.h"
#include "video/video.h"

// The cycle counts the devices time themselves by.
struct ClockState {
  uint64_t totalCycles = 0;            // cycles executed since start; advanced after every pass
  uint32_t sliceCycles = 0;            // cycles executed so far in the current pass
  bool inPass = false;                 // a pass is under way: its cycles are not in totalCycles yet
  uint64_t lastTimedAccessCycles = 0;  // totalCycles at the last timing-sensitive device access
  // Whether the pacing steps the devices in fine or coarse steps this slice and the one before:
  // the steps decide when the devices see the cycles pass, so they go on with the machine.
  bool fineSteps = true;
  bool previousFineSteps = true;
};

// What the frame must show, which the machine notes down instead of calling the frame: the program
// reads and clears it after each slice, debugger step or key it hands in (FrameShowNotifications).
struct MachineNotifications {
  bool statusChanged = false;    // a drive light or Caps Lock changed: the status area is redrawn
  bool speakerToggled = false;   // the speaker was accessed since the program last read
  uint32_t speakerToggleTick = 0;  // the host tick of that first access
};

struct Machine {
  // Which computer it is (MACHINE_APPLE2PLUS or MACHINE_APPLE2E): taken from MachineType when its
  // memory starts (MemoryInitialize), so that machines of both kinds can run side by side.
  uint32_t type = MACHINE_APPLE2E;
  // How its processor is timed (CPU_TIMING_SPECIFIED or CPU_TIMING_EXACT): taken from CpuTiming
  // when its memory starts, as the type is.
  uint32_t timing = CPU_TIMING_SPECIFIED;
  CpuState cpu;
  MemoryState memory;
  IoState io;
  VideoState video;
  KeyboardState keyboard;
  PasteState paste;
  SpeakerState speaker;
  JoystickState joystick;
  SerialState serial;
  DiskState disk;
  SlotsState slotBus;
  ClockState clock;
  InputState input;
  SchedulerState scheduler;
  MachineNotifications notifications;
  // Not part of the value: the host's files in the drives, which a save state names, never holds.
  DiskFiles diskFiles;
  // Likewise the images in the hard-disk card's units.
  HardDiskFiles hardDiskFiles;
};

// Hidden from the dynamic linker, so that the position-independent code of the modules reaches it
// in one load instead of through the global offset table.
extern Machine* CurrentMachine __attribute__((visibility("hidden")));

// The machine the process starts with, which the program runs.
Machine& ProcessMachine();
// Makes `machine` the one the modules' functions work on. Loaded CPU modules keep the pointers
// they were given until CpuModulesFollowMachine hands them the new machine's.
void MachineSelect(Machine* machine);

inline CpuState& Cpu() { return CurrentMachine->cpu; }
inline MemoryState& Memory() { return CurrentMachine->memory; }
inline IoState& Io() { return CurrentMachine->io; }
inline VideoState& Video() { return CurrentMachine->video; }
inline KeyboardState& Keyboard() { return CurrentMachine->keyboard; }
inline PasteState& Paste() { return CurrentMachine->paste; }
inline SpeakerState& Speaker() { return CurrentMachine->speaker; }
inline JoystickState& Joystick() { return CurrentMachine->joystick; }
inline SerialState& Serial() { return CurrentMachine->serial; }
inline DiskState& Disk() { return CurrentMachine->disk; }
inline SlotsState& Slots() { return CurrentMachine->slotBus; }
inline ClockState& Clock() { return CurrentMachine->clock; }
inline InputState& Input() { return CurrentMachine->input; }
inline SchedulerState& Scheduler() { return CurrentMachine->scheduler; }
inline MachineNotifications& Notifications() { return CurrentMachine->notifications; }

// True when the current machine is the //e.
inline bool MachineIsApple2e() { return CurrentMachine->type == MACHINE_APPLE2E; }
// True when the current machine runs the "Exact" timing model.
inline bool MachineIsExact() { return CurrentMachine->timing == CPU_TIMING_EXACT; }
// The clock the current machine's timing model runs at, cycles a second.
inline uint32_t MachineCyclesPerSecond() {
  return MachineIsExact() ? kExactCyclesPerSecond : kSpecifiedCyclesPerSecond;
}
