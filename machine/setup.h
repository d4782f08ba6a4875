// What the program tells the machine before it starts it: which computer it is, how its
// processor is timed, the folder of the files the machine loads itself (the firmware, the CPU
// modules, the boot disk, the logo) and whether the disk may skip its waits. The program sets them from its settings before each
// start (the shell, vintra-cli, the tests); the machine only reads them.
#pragma once

#include <cstdint>
#include <string>

// MachineType: the emulated computer, the "Computer Emulation" setting: the kind a machine becomes
// when its memory starts (machine/machine.h: Machine::type, MachineIsApple2e).
enum : uint32_t {
  MACHINE_APPLE2PLUS = 0,  // 6502, no //e soft switches, "APPLE2.ROM"
  MACHINE_APPLE2E = 1,     // 65C02, //e soft switches, "APPLE2E.ROM"
};

extern uint32_t MachineType;

// CpuTiming: the "CPU Timing" setting, the timing model a machine takes when its memory starts
// (machine/machine.h: Machine::timing).
enum : uint32_t {
  CPU_TIMING_SPECIFIED = 0,  // "As specified": a fixed cycle count an opcode
  CPU_TIMING_EXACT = 1,      // "Exact": every bus access at its cycle
};

extern uint32_t CpuTiming;
// The program file's folder with a trailing '/'; every data file beside the program is named
// by appending its file name.
extern std::string ProgramDirectory;
extern bool EnhanceDiskSpeed;  // "Enhance Disk Speed": the disk skips the firmware's waits

