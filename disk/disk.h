// The Disk II controller in slot 6 ($C0E0-$C0EF) and its two drives.
//
// The emulated program moves the head through the four stepper phases, runs the motor,
// selects a drive and reads or writes one nibble at a time through the data register. Each
// drive holds at most one image; its current track is held as a nibble buffer, read from the
// image lazily and written back when the head leaves the track, the disk stops spinning after
// motor-off, another image is inserted or the program ends.
#pragma once

#include <string>
#include <string_view>

#include <cstdint>
#include <vector>

constexpr int kDiskDriveCount = 2;

// One drive: where its head is, the track under it and the counters of its spinning disk.
struct DiskDriveState {
  int halfTrack = 0;
  int track = 0;
  std::vector<uint8_t> trackBuffer;  // kTrackBufferSize bytes once used
  int nibbleCount = 0;
  int nibblePosition = 0;
  bool writeProtected = false;  // as the drive senses the disk in it
  bool trackLoaded = false;
  bool trackDirty = false;      // the buffer holds nibbles the image does not have yet
  bool trackHasNoMark = false;  // a whole turn found no $D5 since the track was loaded or a $D5 written
  uint32_t spinCounter = 0;
  uint32_t writeLightCounter = 0;
};

// The part of the machine that is the disk controller and its drives (machine/machine.h: Disk()).
// The image files in the drives and their names are the host's, outside the machine: every
// machine in the process sees the same files in its drives.
struct DiskState {
  DiskDriveState drives[kDiskDriveCount];
  int currentDrive = 0;
  bool motorOn = false;
  bool writeMode = false;
  uint8_t dataLatch = 0;
  bool dataAccessed = false;  // the data register was used since the last DiskUpdate
};

// ---- Operations --------------------------------------------------------------------------

// Start: empty drives, then "MASTER.DSK" beside the program in drive 1 (silently, if at all).
void DiskInitialize();
// Shutdown: every dirty track written back, the images closed.
void DiskDestroy();
// Inserts `path` into drive 0 or 1; true on success. A file that the other drive holds (under
// any name or link) is refused, and the drive keeps what it held.
bool DiskInsert(int drive, const char* path, bool writeProtectRequest);
// Empties drive 0 or 1: its track written back and its image closed (vintra-cli's --no-disk).
void DiskEject(int drive);
// Why `path` could not be inserted (in a drive already, unreadable, too large, unknown), in the
// words the program shows the user (DiskShowInsertError).
std::string DiskInsertErrorText(const std::string& path);
// Machine start: loads a program file in drive 1 into memory.
void DiskBoot();
// Machine reset: stops the motor.
void DiskReset();
// Advances the lights and, without "Enhance Disk Speed", the spinning disk, by `cycles`.
void DiskUpdate(uint32_t cycles);
// True while the motor runs and a drive still spins.
bool DiskIsSpinning();
// Each drive's light: 0 off, 1 read, 2 write.
void DiskGetLightStatus(int* drive1State, int* drive2State);
// Display names: without extension (at most 15 characters) and with it (at most 127).
const char* DiskGetBaseName(int drive);
const char* DiskGetFullName(int drive);

// ---- I/O handlers ------------------------------------------------------------------------

// $C0E0-$C0E7: stepper phases off and on.
uint8_t DiskIoStepper(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// $C0E8-$C0E9: motor off, on.
uint8_t DiskIoMotor(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// $C0EA-$C0EB: drive 1, drive 2.
uint8_t DiskIoSelectDrive(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// $C0EC: reads or writes one nibble.
uint8_t DiskIoData(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// $C0ED: the data latch.
uint8_t DiskIoLatch(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// $C0EE: read mode, bit 7 = write protected; $C0EF: write mode.
uint8_t DiskIoReadMode(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
uint8_t DiskIoWriteMode(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);

// ---- Save states -------------------------------------------------------------------------

// The controller and the drives' heads, with each disk's identity (path, size and an FNV-1a
// hash of the file's bytes). The track a drive changed is written back first, so that the file
// holds all the machine believes is on the disk and the state holds no track.
std::string DiskSaveState();
// Reads what DiskSaveState wrote over the drives as they are; false with a message, and nothing
// changed, when the data is cut short or out of range, or a drive holds no disk or another file
// (or the same file changed since) where the state had one.
bool DiskLoadState(std::string_view data, std::string& message);

// ---- For tests ---------------------------------------------------------------------------

// Empties both drives (dirty tracks written back) and puts the motor, the selected drive, the
// mode and the latch back as at process start.
void DiskResetState();
// Track-buffer bytes the read loop's search for $D5 has looked at since the process started.
uint64_t DiskGetMarkSearchSteps();
