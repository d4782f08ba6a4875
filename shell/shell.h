// The emulator shell: what the program is doing, which machine it emulates, where its data
// files live, and the one order in which the machine starts, resets and stops.
//
// Every caller starts the machine the same way: ShellFindProgramDirectory (or a folder of its
// own), ShellStartProcess once, then for each pass of the restart loop ShellBeginPass,
// ShellStartSubsystems and ShellCalibrateIfNeeded; the speaker starts with the frame window.
// ShellResetMachine is the reset of Run, Debug and the benchmarks; ShellStopSubsystems ends a
// pass (and, unless RestartRequested, the disks with it).
#pragma once

#include <cstdint>
#include <string>

#include "host/host.h"      // HostWindow
#include "machine/setup.h"  // MachineType, ProgramDirectory, SharedDataDirectory: the shell sets them

// AppMode: what the program is doing.
enum : uint32_t {
  MODE_LOGO = 0,      // the logo is shown; the machine has not started
  MODE_PAUSED = 1,    // the machine is stopped where it was
  MODE_RUNNING = 2,   // slices run while no host message waits
  MODE_DEBUG = 3,     // the debugger has the screen and the keyboard
  MODE_STEPPING = 4,  // the debugger steps the machine
};

extern uint32_t AppMode;
// What the program reads or runs from its own folder, which nothing it writes may replace.
inline constexpr const char* kShellProgramFiles[] = {
    "APPLE2E.ROM", "APPLE2.ROM", "MASTER.DSK", "APPLE2E.SYM", "VINTRA.BMP", "VINTRA.html", "65C02C.so",
    "6502.so",     "65C02.so",   "65C02P.so",  "vintra",      "vintra-cli", "DISK13.ROM",
};
// Set by the frame window to ask for another pass of the restart loop.
extern bool RestartRequested;

// Sets ProgramDirectory and SharedDataDirectory from the running program file's path
// (ShellFindDataDirectories).
void ShellFindProgramDirectory();
// The data folders of the program file at `programPath`: installed, that is with
// "../share/vintra/" beside its folder, the user's "vintra/" folder in HostGetDataDirectory
// (made when missing) and then that shared folder; else the program's folder alone.
void ShellFindDataDirectories(const std::string& programPath);
// True when the data folders found are those of an installed program.
bool ShellIsInstalled();

// Reads the ten "Configuration" values of the per-user store, each over the value it has.
void ShellReadConfiguration();
// The configuration dialog's own value "Custom Speed": whether the speed was chosen by hand.
bool ShellReadCustomSpeed();
// "Slot 1" to "Slot 7" into SlotCards (machine/setup.h), each at its default when missing; a card
// this program does not know, a second one of a card the machine has once only, or a card in a
// slot the machine's own firmware uses (slot 3 on the //e) is told about and its slot stays empty. Part of ShellReadConfiguration.
void ShellReadSlotCards();
// Saves cards' names (index: slot, "" for none) as "Slot 1" to "Slot 7".
void ShellWriteSlotCards(const std::string (&cards)[kSlotCount]);
// "CPU Timing": 0 "As specified", 1 "Exact" (0 when missing).
uint32_t ShellReadCpuTiming();
void ShellWriteCpuTiming(uint32_t timing);
// "Disk II ROM": 16 or 13 sectors a track (16 when missing or anything else).
uint32_t ShellReadDiskRom();
void ShellWriteDiskRom(uint32_t sectors);
// `sectors` when the machine can have that boot ROM; 13 without a usable DISK13.ROM is told
// (DiskBootRom13ErrorText) and gives 16.
uint32_t ShellUsableDiskRom(uint32_t sectors);
// "Hard Disk 1" and "Hard Disk 2": the image of the hard-disk card's unit 0 or 1, "" for none.
std::string ShellReadHardDisk(int unit);
void ShellWriteHardDisk(int unit, const std::string& path);
// Each pass: the images the two settings name go into the units (one that cannot is told, and its
// unit stays empty). Part of ShellStartSubsystems.
void ShellInsertHardDisks();
// Reads "Monochrome Color" into monochromeColor (white when missing); each pass, before the video starts.
void ShellReadMonochromeColor();
// Lets the user pick the monochrome colour; rebuilds, redraws and saves it; the colour dialog's
// 16 custom colours (table entries 1..16 at start-up) are kept between picks.
void ShellChooseMonochromeColor();
// Reads "Serial Port" over the port number in force and the "COMn Device" values of COM1-COM4
// and of that port, and hands them to the serial card.
void ShellReadSerialSettings();
// SpeakerInitialize and SpeakerSetType with the stored "Wave Packet Size" handed in and stored
// back: the frame window's creation and vintra-cli start the speaker, the configuration dialog
// changes its type; a type that had to be lowered is told in a box owned by `owner`.
void ShellStartSpeaker();
bool ShellSetSoundType(HostWindow owner, uint32_t type);
// The configuration dialog's changes of the joystick and of the serial port: JoystickSetType and
// SerialSetPort, with a box owned by `owner` that tells why a change was refused. Choosing the
// mouse explains how mouse control starts and ends.
bool ShellSetJoystickType(HostWindow owner, uint32_t type);
void ShellSetSerialPort(HostWindow owner, uint32_t port);
// Tells the user why `path` could not be inserted (DiskInsertErrorText), in a box owned by the frame.
void DiskShowInsertError(const char* path);
// The drive button: the file-open dialog in `startingDirectory`, then DiskInsert; true when a disk
// went in, from a folder that becomes `startingDirectory` unless it differs from it only in case.
// A disk that could not go in is told (DiskShowInsertError).
bool DiskSelect(int drive, std::string& startingDirectory);
// DiskSelect in the per-user "Starting Directory", which it saves when the folder of the disk
// inserted becomes it.
bool ShellSelectDisk(int drive);
// Saves the configuration as the dialog's OK leaves it: `computer` (in force at the next start),
// the joystick, sound, serial port, `customSpeed`, the speed, the video choice and the scan lines.
void ShellWriteConfiguration(uint32_t computer, bool customSpeed);

// ---- Start, reset and stop -----------------------------------------------------------------

// Once per process, with ProgramDirectory set: the frame's screen handed to the video, the disk
// work buffer, then the Disk II with "MASTER.DSK" in drive 1. Later passes keep the disks in
// their drives.
void ShellStartProcess();
// The pair of ShellStartProcess: the Disk II and the disk work buffer go.
void ShellStopProcess();
// First steps of a pass: RestartRequested cleared, AppMode = MODE_LOGO, the configuration read.
void ShellBeginPass();
// The subsystems of a pass in order: the debugger (symbols), the joystick, the memory (ROM,
// RAM, CPU modules, CPU reset), the video and the hard disks' images.
void ShellStartSubsystems();
// MemoryInitialize; when it fails, ShellFailStart with its message.
void ShellStartMemory();
// A start-up failure the program cannot go on from: `text` in a box (caption "Vintra", error
// icon), then the end of the process with status 1.
[[noreturn]] void ShellFailStart(const char* text);
// When the stored calibration is not for this version and system: measures the timer, runs the
// calibration, stores its results and marks, and starts the memory afresh.
void ShellCalibrateIfNeeded();
// The machine's reset of Run, Debug and the benchmarks: memory, disk boot, video state, serial
// card, the keypad's held keys.
void ShellResetMachine();
// The end of a pass, in the frame window's teardown order: debugger; ShellStopProcess unless
// RestartRequested; serial card; CPU modules; memory; speaker; video.
void ShellStopSubsystems();

// Puts the shell's own state back as at process start (for tests).
void ShellResetState();
