#include "disk/disk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "disk/image.h"
#include "host/host.h"
#include "machine/machine.h"
#include "machine/setup.h"
#include "machine/state_file.h"
#include "memory/io.h"
#include "memory/memory.h"

namespace {

constexpr int kHalfTrackLast = 79;
constexpr int kTrackLast = 34;                // half-tracks 68-79 all read the last track
constexpr int kHalfTrackOfLastTrack = 68;
constexpr uint32_t kActivityStart = 20000;    // spin and write-light counters
constexpr uint32_t kCyclesPerActivityUnit = 64;
constexpr uint32_t kCyclesPerNibble = 32;
constexpr size_t kBaseNameSize = 16;
constexpr size_t kFullNameSize = 128;

constexpr uint8_t kEmptyDriveData = 0xFF;
constexpr uint8_t kLatchValid = 0x80;         // a nibble always has bit 7 set
constexpr uint8_t kAddressMark = 0xD5;        // first byte of every address and data field

constexpr const char* kBootDiskName = "MASTER.DSK";
constexpr const char* kDefaultExtension = ".DSK";
constexpr const char* kMessageCaption = "Vintra";
constexpr unsigned kMessageStyle = MB_ICONWARNING | MB_OK | MB_SETFOREGROUND;

const HostFileFilter kImageFilters[] = {
    {"All Images", "*.apl;*.bin;*.do;*.dsk;*.iie;*.nib;*.po"},
    {"Disk Images (*.bin,*.do,*.dsk,*.iie,*.nib,*.po)", "*.bin;*.do;*.dsk;*.iie;*.nib;*.po"},
    {"All Files", "*.*"},
};
constexpr int kImageFilterCount = int(sizeof kImageFilters / sizeof kImageFilters[0]);

// A DOS delay loop that only wastes time, and where it sits in memory.
struct DelayLoop {
  uint16_t address;
  uint8_t code[5];
};
const DelayLoop kDelayLoops[] = {
    {0xBA00, {0xA2, 0x11, 0xCA, 0xD0, 0xFD}},  // LDX #$11 / DEX / BNE *-1
    {0xBD9E, {0xA0, 0x12, 0x88, 0xD0, 0xFD}},  // LDY #$12 / DEY / BNE *-1
};
constexpr uint8_t kNop = 0xEA;

// The host's side of a drive: the image file in it and the names shown for it.
struct DriveMedia {
  char baseName[kBaseNameSize] = {};
  char fullName[kFullNameSize] = {};
  std::string path;  // as inserted, to tell the same file in the other drive
  DiskImage* image = nullptr;
};

// What the program keeps of the disks besides the machine.
struct DiskHostState {
  DriveMedia media[kDiskDriveCount];
  int shownLights[kDiskDriveCount] = {};  // as the status area was last told of them
  uint64_t markSearchSteps = 0;       // the host's work, counted for the tests
};

DiskHostState host;

bool ValidDrive(int drive) { return drive >= 0 && drive < kDiskDriveCount; }

void WriteBackTrack(int index) {
  DiskDriveState& drive = Disk().drives[index];
  DiskImage* image = host.media[index].image;
  if (!image || drive.trackBuffer.empty() || !drive.trackDirty || drive.track >= kDiskTracks) return;
  DiskImageWriteTrack(image, drive.track, drive.halfTrack, drive.trackBuffer.data(), drive.nibbleCount);
  drive.trackDirty = false;
}

// 0 off, 1 read, 2 write.
int LightOf(const DiskDriveState& drive) {
  if (drive.spinCounter == 0) return 0;
  return drive.writeLightCounter != 0 ? 2 : 1;
}

// Called once the state that lights a drive is set, so that the status area shows the new state
// when the program next reads the notifications.
void ShowChangedLights() {
  const DiskState& disk = Disk();
  bool changed = false;
  for (int index = 0; index < kDiskDriveCount; ++index) {
    int light = LightOf(disk.drives[index]);
    changed |= light != host.shownLights[index];
    host.shownLights[index] = light;
  }
  if (changed) Notifications().statusChanged = true;
}

// Writes back, closes the image and frees the buffer, leaving an empty drive.
void EmptyDrive(int index) {
  WriteBackTrack(index);
  DriveMedia& media = host.media[index];
  if (media.image) DiskImageClose(media.image);
  media = DriveMedia{};
  Disk().drives[index] = DiskDriveState{};
  ShowChangedLights();
}

void KeepSpinning(DiskDriveState& drive) {
  if (!Disk().motorOn) return;
  drive.spinCounter = kActivityStart;
  ShowChangedLights();
}

void PatchDelayLoops() {
  if (!Memory().image) return;
  for (const DelayLoop& loop : kDelayLoops) {
    uint8_t* code = Memory().image + loop.address;
    if (std::memcmp(code, loop.code, sizeof loop.code) == 0) std::memset(code, kNop, sizeof loop.code);
  }
}

int TrackOfHalfTrack(int halfTrack) {
  if (halfTrack >= kHalfTrackOfLastTrack) return kTrackLast;
  return halfTrack / 2;
}

// Phase `phase` pulls the head towards itself when it is next to the head's position.
void SwitchPhaseOn(int index, int phase) {
  DiskDriveState& drive = Disk().drives[index];
  int p = drive.halfTrack;
  if (phase == ((p + 1) & 3)) {
    ++p;
  } else if (phase == ((p - 1) & 3)) {
    --p;
  } else {
    return;
  }
  p = std::clamp(p, 0, kHalfTrackLast);
  drive.halfTrack = p;
  if (p % 2 != 0) return;  // between two tracks the previous one stays under the head
  int track = TrackOfHalfTrack(p);
  if (track == drive.track) return;
  WriteBackTrack(index);
  drive.track = track;
  drive.trackLoaded = false;
}

void AdvancePosition(DiskDriveState& drive) {
  if (++drive.nibblePosition >= drive.nibbleCount) drive.nibblePosition = 0;
}

void LoadTrack(DiskDriveState& drive, DiskImage* image) {
  if (!image || drive.track >= kDiskTracks) return;
  if (drive.trackBuffer.empty()) drive.trackBuffer.assign(kTrackBufferSize, 0);
  int count = 0;
  DiskImageReadTrack(image, drive.track, drive.halfTrack, drive.trackBuffer.data(), &count);
  drive.nibbleCount = std::clamp(count, 0, kTrackBufferSize);
  drive.trackLoaded = drive.nibbleCount != 0;
  drive.trackHasNoMark = false;
}

// True when the code after the read waits for the next $D5 mark (BPL back to the read, then CMP
// or EOR #$D5) in one of the shapes that do not mind the disk jumping ahead to it.
bool ReadLoopSeeksMark(uint16_t pc) {
  if (!Memory().image) return false;
  auto at = [pc](int offset) { return Memory().image[uint16_t(pc + offset)]; };
  constexpr uint8_t kBpl = 0x10, kBplToRead = 0xFB, kCmpImmediate = 0xC9, kEorImmediate = 0x49;
  constexpr uint8_t kBeq = 0xF0, kBne = 0xD0, kSecondMark = 0xAA;
  constexpr uint8_t kBackToRead = 0xF7, kBackFurther = 0xF0;  // BNE offsets of loops that keep seeking
  if (at(0) != kBpl || at(1) != kBplToRead) return false;
  if (at(2) != kCmpImmediate && at(2) != kEorImmediate) return false;
  if (at(3) != kAddressMark) return false;
  if (at(4) == kBeq && at(6) == kCmpImmediate && at(7) == kSecondMark) return false;
  return at(4) != kBne || at(5) == kBackToRead || at(5) == kBackFurther;
}

// Looks at most one turn ahead for a $D5. A turn without one ends where it began, so once a
// track is known to hold none the search is skipped: a read loop on a track without marks
// would otherwise walk the whole track at every read. From a position beyond the end (left by
// a longer track) the turn does not cover the whole track and teaches nothing.
void SkipToAddressMark(DiskDriveState& drive) {
  bool withinTrack = drive.nibblePosition < drive.nibbleCount;
  if (withinTrack && drive.trackHasNoMark) return;
  int step = 0;
  while (step < drive.nibbleCount && drive.trackBuffer[drive.nibblePosition] != kAddressMark) {
    AdvancePosition(drive);
    ++step;
  }
  bool found = step < drive.nibbleCount;
  host.markSearchSteps += uint64_t(step) + (found ? 1 : 0);  // the nibbles looked at, the mark's too
  if (!found) drive.trackHasNoMark = withinTrack;
}

uint8_t ReadNibble(DiskDriveState& drive, uint16_t pc) {
  if (EnhanceDiskSpeed && ReadLoopSeeksMark(pc)) SkipToAddressMark(drive);
  uint8_t nibble = drive.trackBuffer[drive.nibblePosition];
  AdvancePosition(drive);
  return nibble;
}

uint8_t WriteNibble(DiskDriveState& drive, uint8_t latch) {
  if (drive.writeProtected) {
    AdvancePosition(drive);
    return 0;
  }
  if (!(latch & kLatchValid)) return 0;
  drive.trackBuffer[drive.nibblePosition] = latch;
  drive.trackDirty = true;
  if (latch == kAddressMark) drive.trackHasNoMark = false;
  AdvancePosition(drive);
  return 0;
}

// Counts an activity counter down by the units of `cycles`; true when it has just run out.
bool CountDown(uint32_t& counter, uint32_t cycles) {
  counter -= std::min(counter, cycles / kCyclesPerActivityUnit);
  return counter == 0;
}

// Without the speed-up the disk goes by under the head while nobody reads it.
void Rotate(DiskDriveState& drive, uint32_t cycles) {
  Clock().lastTimedAccessCycles = Clock().totalCycles;
  if (drive.nibbleCount == 0) return;
  uint64_t position = uint64_t(drive.nibblePosition) + cycles / kCyclesPerNibble;
  drive.nibblePosition = int(position % uint64_t(drive.nibbleCount));
}

void UpdateDrive(DiskState& disk, int index, uint32_t cycles) {
  DiskDriveState& drive = disk.drives[index];
  if (drive.spinCounter == 0 && drive.writeLightCounter == 0) return;  // a still drive, its light off
  if (drive.spinCounter != 0 && !disk.motorOn && CountDown(drive.spinCounter, cycles))
    WriteBackTrack(index);  // the disk has stopped: the file holds what was written, whatever ends the program later
  if (disk.writeMode && index == disk.currentDrive && drive.spinCounter != 0)
    drive.writeLightCounter = kActivityStart;
  else if (drive.writeLightCounter != 0)
    CountDown(drive.writeLightCounter, cycles);
  if (!EnhanceDiskSpeed && !disk.dataAccessed && drive.spinCounter != 0) Rotate(drive, cycles);
}

bool HasLowerCase(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

char ToLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string FileNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An all-capitals name reads better with only its first letter capital (MASTER.DSK: Master.dsk).
void SetDisplayNames(DriveMedia& drive, const char* path) {
  std::string name = FileNameOf(path).substr(0, kFullNameSize - 1);
  if (name.size() > 2 && !HasLowerCase(name)) std::transform(name.begin() + 1, name.end(), name.begin() + 1, ToLower);
  std::snprintf(drive.fullName, sizeof drive.fullName, "%s", name.c_str());
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) name.resize(dot);
  name.resize(std::min(name.size(), kBaseNameSize - 1));
  std::snprintf(drive.baseName, sizeof drive.baseName, "%s", name.c_str());
}

// The drive, other than `except`, that holds the file at `path` under any name or link; -1 for
// none. Two track buffers of one file would overwrite each other's tracks.
int DriveHolding(const char* path, int except) {
  for (int drive = 0; drive < kDiskDriveCount; ++drive)
    if (drive != except && host.media[drive].image && HostIsSameFile(path, host.media[drive].path.c_str()))
      return drive;
  return -1;
}

// Why `path` could not be inserted: it is in a drive already, it cannot be opened, or its
// format is not known.
std::string InsertErrorText(const std::string& path) {
  int holder = DriveHolding(path.c_str(), -1);
  if (holder >= 0) return "The file " + path + " is already in drive " + std::to_string(holder + 1) + ".";
  int file = HostFileOpen(path.c_str(), HOST_FILE_READ);
  if (file < 0) return "Unable to open the file " + path + ".";
  long long size = HostFileGetSize(file);
  HostFileClose(file);
  if (size > kDiskImageLargestFile)
    return path + "\nUnable to use the file because it is too large for a disk image (the largest is 16 MB).";
  return path + "\nUnable to use the file because the disk image format is not recognized.";
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ToLower(x) == ToLower(y);
         });
}

}  // namespace

// ---- Operations --------------------------------------------------------------------------

void DiskInitialize() {
  DiskResetState();
  DiskInsert(0, DataFilePath(kBootDiskName).c_str(), false);
}

void DiskDestroy() {
  for (int index = 0; index < kDiskDriveCount; ++index) EmptyDrive(index);
}

void DiskEject(int drive) {
  if (ValidDrive(drive)) EmptyDrive(drive);
}

bool DiskInsert(int drive, const char* path, bool writeProtectRequest) {
  if (!ValidDrive(drive)) return false;
  if (path && DriveHolding(path, drive) >= 0) return false;  // the drive keeps its image
  EmptyDrive(drive);
  DriveMedia& target = host.media[drive];
  bool& writeProtected = Disk().drives[drive].writeProtected;
  writeProtected = writeProtectRequest;
  if (!path || !DiskImageOpen(path, &target.image, &writeProtected)) {
    target.image = nullptr;
    return false;
  }
  target.path = path;
  SetDisplayNames(target, path);
  return true;
}

void DiskShowInsertError(const char* path) {
  std::string name = path ? path : "";
  std::string text = InsertErrorText(name);
  HostMessageBox(text.c_str(), kMessageCaption, kMessageStyle, HostGetFrameWindow());
}

bool DiskSelect(int drive, std::string& startingDirectory) {
  if (!ValidDrive(drive)) return false;
  std::string title = "Select Disk Image For Drive " + std::to_string(drive + 1);
  std::string path;
  bool readOnly = false;
  if (!HostOpenFileDialog(title.c_str(), startingDirectory.c_str(), kImageFilters, kImageFilterCount, path,
                          readOnly))
    return false;
  if (FileNameOf(path).find('.') == std::string::npos) path += kDefaultExtension;
  if (!DiskInsert(drive, path.c_str(), readOnly)) {
    DiskShowInsertError(path.c_str());
    return false;
  }
  std::string directory = path.substr(0, path.rfind('/') + 1);
  if (!EqualIgnoringCase(directory, startingDirectory)) startingDirectory = directory;
  return true;
}

void DiskBoot() {
  if (host.media[0].image && DiskImageBoot(host.media[0].image)) Disk().motorOn = false;
}

void DiskReset() { Disk().motorOn = false; }

void DiskUpdate(uint32_t cycles) {
  DiskState& disk = Disk();
  for (int index = kDiskDriveCount - 1; index >= 0; --index) UpdateDrive(disk, index, cycles);
  disk.dataAccessed = false;
  ShowChangedLights();
}

bool DiskIsSpinning() {
  const DiskState& disk = Disk();
  return disk.motorOn && (disk.drives[0].spinCounter != 0 || disk.drives[1].spinCounter != 0);
}

void DiskGetLightStatus(int* drive1State, int* drive2State) {
  if (drive1State) *drive1State = LightOf(Disk().drives[0]);
  if (drive2State) *drive2State = LightOf(Disk().drives[1]);
}

const char* DiskGetBaseName(int drive) { return ValidDrive(drive) ? host.media[drive].baseName : ""; }

const char* DiskGetFullName(int drive) { return ValidDrive(drive) ? host.media[drive].fullName : ""; }

// ---- I/O handlers ------------------------------------------------------------------------

uint8_t DiskIoStepper(uint16_t, uint16_t address, uint8_t, uint8_t) {
  int current = Disk().currentDrive;
  KeepSpinning(Disk().drives[current]);
  if (EnhanceDiskSpeed) PatchDelayLoops();
  uint8_t reg = uint8_t(address);
  if (reg & 1) SwitchPhaseOn(current, (reg >> 1) & 3);
  return (reg & 0x07) == 0 ? 0xFF : IoFloatingBus(1);  // $C0E0 itself reads $FF
}

uint8_t DiskIoMotor(uint16_t, uint16_t address, uint8_t, uint8_t) {
  Disk().motorOn = (address & 1) != 0;
  return IoFloatingBus(1);
}

uint8_t DiskIoSelectDrive(uint16_t, uint16_t address, uint8_t, uint8_t) {
  DiskState& disk = Disk();
  disk.currentDrive = address & 1;
  KeepSpinning(disk.drives[disk.currentDrive]);
  return 0x00;
}

uint8_t DiskIoData(uint16_t pc, uint16_t, uint8_t, uint8_t) {
  DiskState& disk = Disk();
  disk.dataAccessed = true;
  DiskDriveState& drive = disk.drives[disk.currentDrive];
  if (!drive.trackLoaded) LoadTrack(drive, host.media[disk.currentDrive].image);
  if (!drive.trackLoaded) return kEmptyDriveData;
  return disk.writeMode ? WriteNibble(drive, disk.dataLatch) : ReadNibble(drive, pc);
}

uint8_t DiskIoLatch(uint16_t, uint16_t, uint8_t write, uint8_t value) {
  if (write) Disk().dataLatch = value;
  return Disk().dataLatch;
}

uint8_t DiskIoReadMode(uint16_t, uint16_t, uint8_t, uint8_t) {
  Disk().writeMode = false;
  return IoFloatingBus(Disk().drives[Disk().currentDrive].writeProtected);
}

uint8_t DiskIoWriteMode(uint16_t, uint16_t, uint8_t, uint8_t) {
  DiskState& disk = Disk();
  disk.writeMode = true;
  disk.drives[disk.currentDrive].writeLightCounter = kActivityStart;
  ShowChangedLights();
  return IoFloatingBus(1);
}

// ---- Save states -------------------------------------------------------------------------

namespace {

constexpr uint64_t kFnvOffset = 0xCBF29CE484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;
constexpr size_t kPathSize = 4096;  // the host's longest path, the most a state's disk path may be

// A disk file's identity; size 0 and no hash when there is no disk or its file cannot be read.
struct DiskIdentity {
  std::string path;
  uint64_t size = 0;
  uint64_t hash = 0;
};

DiskIdentity IdentityOf(int index) {
  const DriveMedia& media = host.media[index];
  DiskIdentity identity;
  std::string bytes;
  if (!media.image || !HostFileReadAll(media.path.c_str(), bytes, size_t(kDiskImageLargestFile))) return identity;
  identity.path = media.path;
  identity.size = bytes.size();
  identity.hash = kFnvOffset;
  for (char c : bytes) identity.hash = (identity.hash ^ uint8_t(c)) * kFnvPrime;
  return identity;
}

// A drive's head as the state holds it.
struct SavedHead {
  bool hasDisk = false;
  DiskIdentity identity;
  uint32_t halfTrack = 0;
  uint32_t nibblePosition = 0;
  bool trackLoaded = false;
  bool trackHasNoMark = false;
  uint32_t spinCounter = 0;
  uint32_t writeLightCounter = 0;
};

bool ReadHead(StateFieldReader& in, SavedHead& head) {
  in.Bool(head.hasDisk);
  if (head.hasDisk) {
    in.Text(head.identity.path, kPathSize);
    in.U64(head.identity.size);
    in.U64(head.identity.hash);
  }
  in.U32(head.halfTrack);
  in.U32(head.nibblePosition);
  in.Bool(head.trackLoaded);
  in.Bool(head.trackHasNoMark);
  in.U32(head.spinCounter);
  in.U32(head.writeLightCounter);
  return in.Ok() && head.halfTrack <= uint32_t(kHalfTrackLast) && head.nibblePosition < uint32_t(kTrackBufferSize);
}

// Why the drive cannot take the saved head: its disk is not the state's; empty when it can.
std::string MismatchOf(int index, const SavedHead& head) {
  if (!head.hasDisk) return "";
  std::string name = "drive " + std::to_string(index + 1);
  const DriveMedia& media = host.media[index];
  if (!media.image) return "The save state has the disk " + head.identity.path + " in " + name + ", which is empty.";
  DiskIdentity now = IdentityOf(index);
  if (now.size != head.identity.size || now.hash != head.identity.hash)
    return "The disk in " + name + " (" + media.path + ") is not the one of the save state (" + head.identity.path +
           "), or it was changed since the state was saved.";
  return "";
}

void RestoreHead(int index, const SavedHead& head) {
  WriteBackTrack(index);
  DiskDriveState& drive = Disk().drives[index];
  drive.halfTrack = int(head.halfTrack);
  drive.track = TrackOfHalfTrack(drive.halfTrack);
  drive.trackLoaded = false;
  if (head.trackLoaded) LoadTrack(drive, host.media[index].image);
  drive.nibblePosition = int(head.nibblePosition);
  drive.trackHasNoMark = head.trackHasNoMark;
  drive.spinCounter = head.spinCounter;
  drive.writeLightCounter = head.writeLightCounter;
}

}  // namespace

std::string DiskSaveState() {
  const DiskState& disk = Disk();
  StateFieldWriter out;
  out.U8(uint8_t(disk.currentDrive));
  out.Bool(disk.motorOn);
  out.Bool(disk.writeMode);
  out.U8(disk.dataLatch);
  out.Bool(disk.dataAccessed);
  for (int index = 0; index < kDiskDriveCount; ++index) {
    WriteBackTrack(index);
    const DiskDriveState& drive = disk.drives[index];
    DiskIdentity identity = IdentityOf(index);
    out.Bool(identity.size != 0);
    if (identity.size != 0) {
      out.Text(identity.path);
      out.U64(identity.size);
      out.U64(identity.hash);
    }
    out.U32(uint32_t(drive.halfTrack));
    out.U32(uint32_t(drive.nibblePosition));
    out.Bool(drive.trackLoaded);
    out.Bool(drive.trackHasNoMark);
    out.U32(drive.spinCounter);
    out.U32(drive.writeLightCounter);
  }
  return out.Data();
}

bool DiskLoadState(std::string_view data, std::string& message) {
  StateFieldReader in(data);
  uint8_t selected = 0, latch = 0;
  bool motor = false, writing = false, accessed = false;
  in.U8(selected);
  in.Bool(motor);
  in.Bool(writing);
  in.U8(latch);
  in.Bool(accessed);
  SavedHead heads[kDiskDriveCount];
  bool valid = selected < kDiskDriveCount;
  for (SavedHead& head : heads) valid = ReadHead(in, head) && valid;
  if (!valid || !in.Ok() || in.Left() != 0) {
    message = "The save state is damaged: its section \"disk\" does not hold what it should.";
    return false;
  }
  for (int index = 0; index < kDiskDriveCount; ++index) {
    message = MismatchOf(index, heads[index]);
    if (!message.empty()) return false;
  }
  DiskState& disk = Disk();
  disk.currentDrive = selected;
  disk.motorOn = motor;
  disk.writeMode = writing;
  disk.dataLatch = latch;
  disk.dataAccessed = accessed;
  for (int index = 0; index < kDiskDriveCount; ++index) RestoreHead(index, heads[index]);
  ShowChangedLights();
  return true;
}

// ---- For tests ---------------------------------------------------------------------------

void DiskResetState() {
  DiskDestroy();
  Disk() = DiskState{};
  host.markSearchSteps = 0;
}

uint64_t DiskGetMarkSearchSteps() { return host.markSearchSteps; }
