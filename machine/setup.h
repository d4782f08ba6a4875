// What the program tells the machine before it starts it: which computer it is, how its
// processor is timed, the folders of the files the machine loads itself (the firmware, the CPU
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
// The clock each model runs at, cycles a second: "As specified" a round 1 MHz, "Exact" the
// machine's own (65 cycles × 262 lines × the NTSC frame rate).
constexpr uint32_t kSpecifiedCyclesPerSecond = 1000000;
constexpr uint32_t kExactCyclesPerSecond = 1020484;

// DiskRomSectors: the "Disk II ROM" setting, the boot page the Disk II card shows from its
// machine's start: the ROM file's (16 sectors a track) or our DISK13.ROM (13).
constexpr uint32_t kDiskRom16 = 16;
constexpr uint32_t kDiskRom13 = 13;
extern uint32_t DiskRomSectors;
// The folder of the data files, with a trailing '/', looked in first and written into (the
// debugger's files): beside the program file in its build folder; the user's data folder
// ("vintra" in $XDG_DATA_HOME) once the program is installed.
extern std::string ProgramDirectory;
// The installed program's shared data folder (<prefix>/share/vintra/), looked in after
// ProgramDirectory; empty where the data files are beside the program.
extern std::string SharedDataDirectory;
extern bool EnhanceDiskSpeed;  // "Enhance Disk Speed": the disk skips the firmware's waits

// The path of the data file `name`: in ProgramDirectory when it is there, else in
// SharedDataDirectory when it is there, else in ProgramDirectory (where a message looks for it).
// Every data file the program reads is found through it.
std::string DataFilePath(const char* name);

// SlotCards[n]: the name of the card in slot n (cards/registry.h), "" for none; the settings
// "Slot 1" to "Slot 7". Slot 0 is the language card's I/O and never holds a card. A machine
// takes them when it starts (cards/slots.h: SlotsInstall).
constexpr uint32_t kSlotCount = 8;
extern std::string SlotCards[kSlotCount];
