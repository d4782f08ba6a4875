// The Disk II controller in slot 6 ($C0E0-$C0EF) and its two drives.
//
// The emulated program moves the head through the four stepper phases, runs the motor,
// selects a drive and reads or writes one nibble at a time through the data register. Each
// drive holds at most one image; its current track is held as a nibble buffer, read from the
// image lazily and written back when the head leaves the track, the disk stops spinning after
// motor-off, another image is inserted or the program ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "disk/bits.h"

constexpr int kDiskDriveCount = 2;

// A track the machine wrote back to its disk since the disk went in: the nibbles as it wrote them
// and as the file held them before the machine first changed the track. A save state carries
// them, so that loading it can bring the disk back to that moment.
struct DiskTrackChange {
  int track = 0;
  std::vector<uint8_t> nibbles;
  std::vector<uint8_t> original;
};

// The same for a WOZ image's track (`track`: an index into the image's tracks), in bits.
struct DiskBitTrackChange {
  int track = 0;
  DiskBitTrack bits;
  DiskBitTrack original;
};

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
  uint64_t insertedHash = 0;    // FNV-1a of the disk's file when it went in
  std::vector<DiskTrackChange> changes;  // in the order the tracks were first written back
  // "Exact": the bit-level drive. The head on quarter tracks over the bits of the track under it
  // (`bitsTrack`: the image's track they came from, -1 none yet), turned up to `turnedAt`.
  DiskBitHead head;
  DiskBitTrack bits;
  int bitsTrack = -1;
  bool bitsDirty = false;       // the bits hold a write the image does not have yet
  std::shared_ptr<const DiskBitPath> bitsPath;  // of `bits` as they are; none until a reader polls
  uint64_t turnedAt = 0;        // the machine's cycle the disk has turned to
  std::vector<DiskBitTrackChange> bitChanges;  // a WOZ image's, in the order first written
};

// The part of the machine that is the disk controller and its drives (machine/machine.h: Disk()).
struct DiskState {
  DiskDriveState drives[kDiskDriveCount];
  int currentDrive = 0;
  bool motorOn = false;
  bool writeMode = false;
  uint8_t dataLatch = 0;
  bool dataAccessed = false;  // the data register was used since the last DiskUpdate
  uint8_t phases = 0;         // the stepper magnets that are on, bit n for phase n ("Exact")
};

struct DiskImage;  // one open image file (disk/image.h)

constexpr size_t kDiskBaseNameSize = 16;
constexpr size_t kDiskFullNameSize = 128;

// The host's side of a drive: the image file in it, the names shown for it, and the file's size
// and hash as the machine last left it (to tell a change made by something else).
struct DiskDriveFile {
  char baseName[kDiskBaseNameSize] = {};
  char fullName[kDiskFullNameSize] = {};
  std::string path;  // as inserted, to tell the same file in the other drive
  DiskImage* image = nullptr;
  uint64_t leftSize = 0;
  uint64_t leftHash = 0;
};

// The files in a machine's drives. They are the host's and belong to the machine whose drives
// hold them (machine/machine.h: Machine::diskFiles), so two machines can hold different disks;
// they are never saved nor copied with it. Destroying it closes the files without writing back.
struct DiskFiles {
  DiskDriveFile drives[kDiskDriveCount];
  int shownLights[kDiskDriveCount] = {};  // as the status area was last told of them
  uint64_t markSearchSteps = 0;           // the host's work, counted for the tests
  DiskFiles() = default;
  DiskFiles(const DiskFiles&) = delete;
  DiskFiles& operator=(const DiskFiles&) = delete;
  ~DiskFiles();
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

// The version of what DiskSaveState writes (the disk section's in a save state). 2: with the
// track buffers and the tracks the machine changed; 3: the bit-level drive; 4: a WOZ image's
// tracks written since its file took them; 5: instead, all a WOZ image's tracks written since the
// disk went in, as written and as they were.
constexpr uint32_t kDiskStateVersion = 5;

// Asked before a load changes a disk that something else changed since the state was saved, or
// whose file is gone; true goes on. The program shows it as a yes-or-no question.
using DiskStateQuestion = std::function<bool(const std::string& question)>;

// The controller, the drives' heads and track buffers, and each disk's identity (path, size, an
// FNV-1a hash of its file as the machine last left it) with the tracks the machine changed since
// the disk went in (a WOZ image's as bits). A track buffer's unwritten nibbles are written back
// first, so that the file holds all the machine believes is on the disk, whatever becomes of the
// process after; a WOZ image's file takes its tracks only when the disk stops, and the state
// carries those the file does not hold yet among the changed ones.
std::string DiskSaveState();
// Reads what DiskSaveState wrote (of `version`) and brings the drives and their disks back to
// that moment: each drive holds the state's file again, with every track the machine had
// changed written into it and every track changed since put back as it was. A file changed by
// something else, or gone, is asked about first; false with a message, and nothing changed, when
// the data is cut short or out of range, a file cannot be opened, or the question is refused (a
// null `ask` refuses, with the question as the message). A refusal by the user leaves the
// message empty.
bool DiskLoadState(std::string_view data, uint32_t version, std::string& message, const DiskStateQuestion& ask);

// ---- For tests ---------------------------------------------------------------------------

// Empties both drives (dirty tracks written back) and puts the motor, the selected drive, the
// mode and the latch back as at process start.
void DiskResetState();
// Track-buffer bytes the read loop's search for $D5 has looked at since the process started.
uint64_t DiskGetMarkSearchSteps();
