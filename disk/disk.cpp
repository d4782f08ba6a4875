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
#include "memory/io.h"
#include "memory/memory.h"

namespace {

constexpr int kDriveCount = 2;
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

struct Drive {
  char baseName[kBaseNameSize];
  char fullName[kFullNameSize];
  std::string path;  // as inserted, to tell the same file in the other drive
  DiskImage* image;
  int track;
  std::vector<uint8_t> trackBuffer;  // kTrackBufferSize bytes once used
  int halfTrack;
  int nibblePosition;
  bool writeProtected;
  bool trackLoaded;
  bool trackDirty;
  bool trackHasNoMark;  // a whole turn found no $D5 since the track was loaded or a $D5 written
  uint32_t spinCounter;
  uint32_t writeLightCounter;
  int nibbleCount;
};

Drive drives[kDriveCount];
int currentDrive = 0;
bool motorOn = false;
bool writeMode = false;
uint8_t dataLatch = 0;
bool dataAccessed = false;
uint64_t markSearchSteps = 0;
int shownLights[kDriveCount] = {};  // as the status area was last told of them

bool ValidDrive(int drive) { return drive >= 0 && drive < kDriveCount; }

void WriteBackTrack(Drive& drive) {
  if (!drive.image || drive.trackBuffer.empty() || !drive.trackDirty || drive.track >= kDiskTracks) return;
  DiskImageWriteTrack(drive.image, drive.track, drive.halfTrack, drive.trackBuffer.data(), drive.nibbleCount);
  drive.trackDirty = false;
}

// 0 off, 1 read, 2 write.
int LightOf(const Drive& drive) {
  if (drive.spinCounter == 0) return 0;
  return drive.writeLightCounter != 0 ? 2 : 1;
}

// Called once the state that lights a drive is set, so that the status area shows the new state
// when the program next reads the notifications.
void ShowChangedLights() {
  bool changed = false;
  for (int index = 0; index < kDriveCount; ++index) {
    int light = LightOf(drives[index]);
    changed |= light != shownLights[index];
    shownLights[index] = light;
  }
  if (changed) Notifications().statusChanged = true;
}

// Writes back, closes the image and frees the buffer, leaving an empty drive.
void EmptyDrive(Drive& drive) {
  WriteBackTrack(drive);
  if (drive.image) DiskImageClose(drive.image);
  drive = Drive{};
  ShowChangedLights();
}

void KeepSpinning(Drive& drive) {
  if (!motorOn) return;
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
void SwitchPhaseOn(Drive& drive, int phase) {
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
  WriteBackTrack(drive);
  drive.track = track;
  drive.trackLoaded = false;
}

void AdvancePosition(Drive& drive) {
  if (++drive.nibblePosition >= drive.nibbleCount) drive.nibblePosition = 0;
}

void LoadTrack(Drive& drive) {
  if (!drive.image || drive.track >= kDiskTracks) return;
  if (drive.trackBuffer.empty()) drive.trackBuffer.assign(kTrackBufferSize, 0);
  int count = 0;
  DiskImageReadTrack(drive.image, drive.track, drive.halfTrack, drive.trackBuffer.data(), &count);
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
void SkipToAddressMark(Drive& drive) {
  bool withinTrack = drive.nibblePosition < drive.nibbleCount;
  if (withinTrack && drive.trackHasNoMark) return;
  int step = 0;
  while (step < drive.nibbleCount && drive.trackBuffer[drive.nibblePosition] != kAddressMark) {
    AdvancePosition(drive);
    ++step;
  }
  bool found = step < drive.nibbleCount;
  markSearchSteps += uint64_t(step) + (found ? 1 : 0);  // the nibbles looked at, the mark's too
  if (!found) drive.trackHasNoMark = withinTrack;
}

uint8_t ReadNibble(Drive& drive, uint16_t pc) {
  if (EnhanceDiskSpeed && ReadLoopSeeksMark(pc)) SkipToAddressMark(drive);
  uint8_t nibble = drive.trackBuffer[drive.nibblePosition];
  AdvancePosition(drive);
  return nibble;
}

uint8_t WriteNibble(Drive& drive) {
  if (drive.writeProtected) {
    AdvancePosition(drive);
    return 0;
  }
  if (!(dataLatch & kLatchValid)) return 0;
  drive.trackBuffer[drive.nibblePosition] = dataLatch;
  drive.trackDirty = true;
  if (dataLatch == kAddressMark) drive.trackHasNoMark = false;
  AdvancePosition(drive);
  return 0;
}

// Counts an activity counter down by the units of `cycles`; true when it has just run out.
bool CountDown(uint32_t& counter, uint32_t cycles) {
  counter -= std::min(counter, cycles / kCyclesPerActivityUnit);
  return counter == 0;
}

// Without the speed-up the disk goes by under the head while nobody reads it.
void Rotate(Drive& drive, uint32_t cycles) {
  Clock().lastTimedAccessCycles = Clock().totalCycles;
  if (drive.nibbleCount == 0) return;
  uint64_t position = uint64_t(drive.nibblePosition) + cycles / kCyclesPerNibble;
  drive.nibblePosition = int(position % uint64_t(drive.nibbleCount));
}

void UpdateDrive(int index, uint32_t cycles) {
  Drive& drive = drives[index];
  if (drive.spinCounter != 0 && !motorOn && CountDown(drive.spinCounter, cycles))
    WriteBackTrack(drive);  // the disk has stopped: the file holds what was written, whatever ends the program later
  if (writeMode && index == currentDrive && drive.spinCounter != 0)
    drive.writeLightCounter = kActivityStart;
  else if (drive.writeLightCounter != 0)
    CountDown(drive.writeLightCounter, cycles);
  if (!EnhanceDiskSpeed && !dataAccessed && drive.spinCounter != 0) Rotate(drive, cycles);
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
void SetDisplayNames(Drive& drive, const char* path) {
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
  for (int drive = 0; drive < kDriveCount; ++drive)
    if (drive != except && drives[drive].image && HostIsSameFile(path, drives[drive].path.c_str())) return drive;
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
  DiskInsert(0, (ProgramDirectory + kBootDiskName).c_str(), false);
}

void DiskDestroy() {
  for (Drive& drive : drives) EmptyDrive(drive);
}

void DiskEject(int drive) {
  if (ValidDrive(drive)) EmptyDrive(drives[drive]);
}

bool DiskInsert(int drive, const char* path, bool writeProtectRequest) {
  if (!ValidDrive(drive)) return false;
  if (path && DriveHolding(path, drive) >= 0) return false;  // the drive keeps its image
  Drive& target = drives[drive];
  EmptyDrive(target);
  target.writeProtected = writeProtectRequest;
  if (!path || !DiskImageOpen(path, &target.image, &target.writeProtected)) {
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
  if (drives[0].image && DiskImageBoot(drives[0].image)) motorOn = false;
}

void DiskReset() { motorOn = false; }

void DiskUpdate(uint32_t cycles) {
  for (int index = kDriveCount - 1; index >= 0; --index) UpdateDrive(index, cycles);
  dataAccessed = false;
  ShowChangedLights();
}

bool DiskIsSpinning() { return motorOn && (drives[0].spinCounter != 0 || drives[1].spinCounter != 0); }

void DiskGetLightStatus(int* drive1State, int* drive2State) {
  if (drive1State) *drive1State = LightOf(drives[0]);
  if (drive2State) *drive2State = LightOf(drives[1]);
}

const char* DiskGetBaseName(int drive) { return ValidDrive(drive) ? drives[drive].baseName : ""; }

const char* DiskGetFullName(int drive) { return ValidDrive(drive) ? drives[drive].fullName : ""; }

// ---- I/O handlers ------------------------------------------------------------------------

uint8_t DiskIoStepper(uint16_t, uint16_t address, uint8_t, uint8_t) {
  Drive& drive = drives[currentDrive];
  KeepSpinning(drive);
  if (EnhanceDiskSpeed) PatchDelayLoops();
  uint8_t reg = uint8_t(address);
  if (reg & 1) SwitchPhaseOn(drive, (reg >> 1) & 3);
  return (reg & 0x07) == 0 ? 0xFF : IoFloatingBus(1);  // $C0E0 itself reads $FF
}

uint8_t DiskIoMotor(uint16_t, uint16_t address, uint8_t, uint8_t) {
  motorOn = (address & 1) != 0;
  return IoFloatingBus(1);
}

uint8_t DiskIoSelectDrive(uint16_t, uint16_t address, uint8_t, uint8_t) {
  currentDrive = address & 1;
  KeepSpinning(drives[currentDrive]);
  return 0x00;
}

uint8_t DiskIoData(uint16_t pc, uint16_t, uint8_t, uint8_t) {
  dataAccessed = true;
  Drive& drive = drives[currentDrive];
  if (!drive.trackLoaded) LoadTrack(drive);
  if (!drive.trackLoaded) return kEmptyDriveData;
  return writeMode ? WriteNibble(drive) : ReadNibble(drive, pc);
}

uint8_t DiskIoLatch(uint16_t, uint16_t, uint8_t write, uint8_t value) {
  if (write) dataLatch = value;
  return dataLatch;
}

uint8_t DiskIoReadMode(uint16_t, uint16_t, uint8_t, uint8_t) {
  writeMode = false;
  return IoFloatingBus(drives[currentDrive].writeProtected);
}

uint8_t DiskIoWriteMode(uint16_t, uint16_t, uint8_t, uint8_t) {
  writeMode = true;
  drives[currentDrive].writeLightCounter = kActivityStart;
  ShowChangedLights();
  return IoFloatingBus(1);
}

// ---- For tests ---------------------------------------------------------------------------

void DiskResetState() {
  for (Drive& drive : drives) EmptyDrive(drive);
  currentDrive = 0;
  motorOn = false;
  writeMode = false;
  dataLatch = 0;
  dataAccessed = false;
  markSearchSteps = 0;
}

uint64_t DiskGetMarkSearchSteps() { return markSearchSteps; }
