// The emulator shell's shared state: what the program is doing, which machine it emulates and
// where its data files live. The entry point and the restart loop that drive it come with the
// desktop program; vintra-cli sets the same state up itself.
#pragma once

#include <cstdint>
#include <string>

// AppMode: what the program is doing.
enum : uint32_t {
  MODE_LOGO = 0,      // the logo is shown; the machine has not started
  MODE_PAUSED = 1,    // the machine is stopped where it was
  MODE_RUNNING = 2,   // slices run while no host message waits
  MODE_DEBUG = 3,     // the debugger has the screen and the keyboard
  MODE_STEPPING = 4,  // the debugger steps the machine
};

// MachineType: the emulated computer, the "Computer Emulation" setting.
enum : uint32_t {
  MACHINE_APPLE2PLUS = 0,  // 6502, no //e soft switches, "APPLE2.ROM"
  MACHINE_APPLE2E = 1,     // 65C02, //e soft switches, "APPLE2E.ROM"
};

extern uint32_t AppMode;
extern uint32_t MachineType;
// The program file's folder with a trailing '/'; every data file beside the program is named
// by appending its file name.
extern std::string ProgramDirectory;
// Set by the frame window to ask for another pass of the restart loop.
extern bool RestartRequested;

// Sets ProgramDirectory from the program file's path: cut after the last '/'.
void ShellFindProgramDirectory();

// Reads the seven "Configuration" values of the per-user store, each over the value it has.
void ShellReadConfiguration();

// True when the emulated machine is the //e.
inline bool ShellIsApple2e() { return MachineType == MACHINE_APPLE2E; }
