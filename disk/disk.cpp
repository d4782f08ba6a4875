#include "disk/disk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cpu/cpu.h"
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

constexpr uint8_t kEmptyDriveData = 0xFF;
constexpr uint8_t kLatchValid = 0x80;         // a nibble always has bit 7 set
constexpr uint8_t kAddressMark = 0xD5;        // first byte of every address and data field

constexpr const char* kBootDiskName = "MASTER.DSK";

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

DiskFiles& Files() { return CurrentMachine->diskFiles; }

constexpr uint64_t kFnvOffset = 0xCBF29CE484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;

// A disk file's size and FNV-1a hash; false when it cannot be read.
bool HashFile(const std::string& path, uint64_t& size, uint64_t& hash) {
  std::string bytes;
  if (!HostFileReadAll(path.c_str(), bytes, size_t(kDiskImageLargestFile))) return false;
  size = bytes.size();
  hash = kFnvOffset;
  for (char c : bytes) hash = (hash ^ uint8_t(c)) * kFnvPrime;
  return true;
}

void NoteFileAsLeft(DiskDriveFile& file) {
  if (!HashFile(file.path, file.leftSize, file.leftHash)) file.leftSize = file.leftHash = 0;
}

bool ValidDrive(int drive) { return drive >= 0 && drive < kDiskDriveCount; }

// The change of `track` among `changes` (of nibbles or of bits); null when none.
template <typename Changes>
auto ChangeOf(Changes& changes, int track) -> decltype(&changes[0]) {
  for (auto& change : changes)
    if (change.track == track) return &change;
  return nullptr;
}

// The nibbles of `track` as the image holds them.
std::vector<uint8_t> ReadTrackNibbles(DiskImage* image, int track) {
  std::vector<uint8_t> nibbles(kTrackBufferSize, 0);
  int count = 0;
  DiskImageReadTrack(image, track, track * 2, nibbles.data(), &count);
  nibbles.resize(size_t(std::clamp(count, 0, kTrackBufferSize)));
  return nibbles;
}

void WriteTrackNibbles(DiskImage* image, int track, const std::vector<uint8_t>& nibbles) {
  DiskImageWriteTrack(image, track, track * 2, nibbles.data(), int(nibbles.size()));
}

// Notes the buffer as the track's content now, and what the file held before the first change.
void RecordChange(DiskDriveState& drive, DiskImage* image) {
  DiskTrackChange* change = ChangeOf(drive.changes, drive.track);
  if (!change) {
    change = &drive.changes.emplace_back();
    change->track = drive.track;
    change->original = ReadTrackNibbles(image, drive.track);
  }
  change->nibbles.assign(drive.trackBuffer.begin(), drive.trackBuffer.begin() + drive.nibbleCount);
}

// The bits written go into a WOZ image's track, noted as its content now, with what the file held
// before the machine first changed it.
void RecordBits(DiskDriveState& drive, DiskImage* image) {
  if (drive.bitsTrack < 0) return;  // no track under the head to take them
  DiskBitTrackChange* change = ChangeOf(drive.bitChanges, drive.bitsTrack);
  if (!change) {
    change = &drive.bitChanges.emplace_back();
    change->track = drive.bitsTrack;
    change->original = DiskImageReadBits(image, drive.bitsTrack);
  }
  change->bits = drive.bits;
  DiskImageWriteBits(image, drive.bitsTrack, drive.bits);
}

// "Exact": the bits written go back to a WOZ image's track, or to the track buffer as the nibbles
// a reader finds in them.
void BitsToBuffer(DiskDriveState& drive, DiskImage* image) {
  if (!drive.bitsDirty) return;
  drive.bitsDirty = false;
  if (DiskImageHoldsBits(image)) return RecordBits(drive, image);
  std::vector<uint8_t> nibbles = DiskBitsToNibbles(drive.bits, size_t(kTrackBufferSize));
  drive.trackBuffer.assign(kTrackBufferSize, 0);
  std::copy(nibbles.begin(), nibbles.end(), drive.trackBuffer.begin());
  drive.nibbleCount = int(nibbles.size());
  drive.track = drive.bitsTrack;
  drive.trackLoaded = drive.nibbleCount != 0;
  drive.trackDirty = drive.trackLoaded;
}

void WriteBackTrack(int index) {
  DiskDriveState& drive = Disk().drives[index];
  DiskDriveFile& file = Files().drives[index];
  BitsToBuffer(drive, file.image);
  if (!file.image || drive.trackBuffer.empty() || !drive.trackDirty || drive.track >= kDiskTracks) return;
  RecordChange(drive, file.image);
  DiskImageWriteTrack(file.image, drive.track, drive.halfTrack, drive.trackBuffer.data(), drive.nibbleCount);
  drive.trackDirty = false;
  NoteFileAsLeft(file);
}

// A WOZ image's file takes the tracks written, whole, once the disk stops or leaves.
void SaveBits(int index) {
  DiskDriveFile& file = Files().drives[index];
  if (DiskImageHoldsBits(file.image) && DiskImageSaveBits(file.image)) NoteFileAsLeft(file);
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
    changed |= light != Files().shownLights[index];
    Files().shownLights[index] = light;
  }
  if (changed) Notifications().statusChanged = true;
}

// Writes back, closes the image and frees the buffer, leaving an empty drive.
void EmptyDrive(int index) {
  WriteBackTrack(index);
  SaveBits(index);
  DiskDriveFile& file = Files().drives[index];
  if (file.image) DiskImageClose(file.image);
  file = DiskDriveFile{};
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

// ---- The bit-level drive ("Exact") ----

constexpr int kQuarterTracksPerTrack = 4;
// A turn this short is a reader polling the data register: the track's path is worth making then,
// not while the head only passes over the track on a seek.
constexpr uint64_t kPollingCycles = 64;

bool BitLevel() { return CurrentMachine->timing == CPU_TIMING_EXACT; }

// A track of a nibble or sector image lies under its own quarter track, the one before and the
// two after it.
int TrackOfQuarterTrack(int quarterTrack) { return std::min((quarterTrack + 1) / kQuarterTracksPerTrack, kTrackLast); }

// The bits under the head come from the image's track where the head now is; a move keeps the
// disk's angle under the head.
void LoadBits(int index) {
  DiskDriveState& drive = Disk().drives[index];
  DiskImage* image = Files().drives[index].image;
  bool holdsBits = DiskImageHoldsBits(image);
  int track = holdsBits ? DiskImageBitTrackOf(image, drive.head.quarterTrack) : TrackOfQuarterTrack(drive.head.quarterTrack);
  if (track == drive.bitsTrack) return;
  WriteBackTrack(index);
  uint32_t oldCount = drive.bits.bitCount;
  if (holdsBits) {
    drive.bits = DiskImageReadBits(image, track);
  } else {
    std::vector<uint8_t> nibbles = ReadTrackNibbles(image, track);
    drive.bits = DiskBitsFromNibbles(nibbles.data(), int(nibbles.size()));
    drive.track = track;
  }
  drive.bitsTrack = track;
  drive.bitsPath.reset();
  drive.head.bitTiming = DiskImageBitTiming(image);
  drive.head.bitPosition = DiskBitsSameAngle(drive.head.bitPosition, oldCount, drive.bits.bitCount);
}

// The cycles of whole turns beyond one are left out of a long wait: they change nothing on the
// disk, only the weak bits' draws.
uint64_t WithoutWholeTurns(const DiskDriveState& drive, uint64_t cycles) {
  if (cycles <= kPollingCycles) return cycles;  // far less than a turn
  uint64_t turnUnits = uint64_t(drive.bits.bitCount) * drive.head.bitTiming;
  if (drive.head.writing || turnUnits == 0 || turnUnits % kDiskUnitsPerCycle != 0) return cycles;
  uint64_t turn = turnUnits / kDiskUnitsPerCycle;
  return cycles > 2 * turn ? turn + cycles % turn : cycles;
}

// The drive's track and its path, before the disk turns under a head that has no track yet, is
// writing, or has no path: out of TurnToNow, so that a reader's every poll does not pay for it.
[[gnu::noinline]] void PrepareTurn(int index, uint64_t cycles) {
  DiskDriveState& drive = Disk().drives[index];
  if (drive.bitsTrack < 0) LoadBits(index);  // else the head has not moved since: the stepper loads
  if (drive.head.writing)
    drive.bitsPath.reset();
  else if (!drive.bitsPath && cycles <= kPollingCycles)
    drive.bitsPath = std::make_shared<const DiskBitPath>(DiskBitsPathOf(drive.bits));
}

// The selected drive's disk turns up to the cycle of this access; the other stands still.
void TurnToNow() {
  DiskState& disk = Disk();
  uint64_t now = CpuAccessCycle();
  DiskDriveState& drive = disk.drives[disk.currentDrive];
  uint64_t cycles = now > drive.turnedAt ? now - drive.turnedAt : 0;
  for (DiskDriveState& each : disk.drives) each.turnedAt = now;
  Clock().lastTimedAccessCycles = Clock().totalCycles;
  if (drive.spinCounter == 0 || cycles == 0) return;
  drive.head.writing = disk.writeMode && !drive.writeProtected;
  if (drive.bitsTrack < 0 || drive.head.writing || !drive.bitsPath) PrepareTurn(disk.currentDrive, cycles);
  DiskBitsTurn(drive.head, drive.bits, WithoutWholeTurns(drive, cycles), drive.bitsPath.get());
  drive.bitsDirty |= drive.head.writing;
}

// The magnets of the selected drive's stepper: the head goes to where they pull it.
void SwitchPhaseBits(int index, uint8_t reg) {
  DiskState& disk = Disk();
  uint8_t phase = uint8_t(1 << ((reg >> 1) & 3));
  disk.phases = (reg & 1) ? uint8_t(disk.phases | phase) : uint8_t(disk.phases & ~phase);
  DiskDriveState& drive = disk.drives[index];
  drive.head.quarterTrack = DiskBitsStep(drive.head.quarterTrack, disk.phases);
  drive.halfTrack = drive.head.quarterTrack / 2;
  LoadBits(index);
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
  Files().markSearchSteps += uint64_t(step) + (found ? 1 : 0);  // the nibbles looked at, the mark's too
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
  if (drive.spinCounter != 0 && !disk.motorOn && CountDown(drive.spinCounter, cycles)) {
    WriteBackTrack(index);  // the disk has stopped: the file holds what was written, whatever ends the program later
    SaveBits(index);
  }
  if (disk.writeMode && index == disk.currentDrive && drive.spinCounter != 0)
    drive.writeLightCounter = kActivityStart;
  else if (drive.writeLightCounter != 0)
    CountDown(drive.writeLightCounter, cycles);
  if (!BitLevel() && !EnhanceDiskSpeed && !disk.dataAccessed && drive.spinCounter != 0) Rotate(drive, cycles);
}

bool HasLowerCase(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

char ToLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string FileNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The full name with a WOZ image's title and publisher, a line each, for the drive's tooltip.
std::string WithMeta(std::string name, const DiskImage* image) {
  for (const char* key : {"title", "publisher"}) {
    std::string value = DiskImageMeta(image, key);
    if (!value.empty()) name += "\n" + value;
  }
  return name;
}

// An all-capitals name reads better with only its first letter capital (MASTER.DSK: Master.dsk).
void SetDisplayNames(DiskDriveFile& drive, const char* path) {
  std::string name = FileNameOf(path).substr(0, kDiskFullNameSize - 1);
  if (name.size() > 2 && !HasLowerCase(name)) std::transform(name.begin() + 1, name.end(), name.begin() + 1, ToLower);
  std::snprintf(drive.fullName, sizeof drive.fullName, "%s", WithMeta(name, drive.image).c_str());
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) name.resize(dot);
  name.resize(std::min(name.size(), kDiskBaseNameSize - 1));
  std::snprintf(drive.baseName, sizeof drive.baseName, "%s", name.c_str());
}

// The drive, other than `except`, that holds the file at `path` under any name or link; -1 for
// none. Two track buffers of one file would overwrite each other's tracks.
int DriveHolding(const char* path, int except) {
  for (int drive = 0; drive < kDiskDriveCount; ++drive)
    if (drive != except && Files().drives[drive].image && HostIsSameFile(path, Files().drives[drive].path.c_str()))
      return drive;
  return -1;
}

// A WOZ image's bits are read only by the bit-level drive of the "Exact" timing: the machine's,
// or the one the setting gives the machine at its next start.
bool ExactTiming() { return BitLevel() || CpuTiming == CPU_TIMING_EXACT; }

constexpr const char* kWozNeedsExact =
    "The disk is a WOZ image, whose bits only the CPU timing \"Exact\" reads. Choose \"Exact\" for \"CPU Timing\" "
    "in the Cards dialog, then insert the disk again.";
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
  DiskDriveFile& target = Files().drives[drive];
  bool& writeProtected = Disk().drives[drive].writeProtected;
  writeProtected = writeProtectRequest;
  if (!path || !DiskImageOpen(path, &target.image, &writeProtected)) {
    target.image = nullptr;
    return false;
  }
  if (DiskImageHoldsBits(target.image) && !ExactTiming()) {
    DiskImageClose(target.image);
    target.image = nullptr;
    return false;
  }
  target.path = path;
  SetDisplayNames(target, path);
  NoteFileAsLeft(target);
  Disk().drives[drive].insertedHash = target.leftHash;
  return true;
}

std::string DiskInsertErrorText(const std::string& path) {
  int holder = DriveHolding(path.c_str(), -1);
  if (holder >= 0) return "The file " + path + " is already in drive " + std::to_string(holder + 1) + ".";
  std::string wozError = DiskImageWozError(path.c_str());
  if (!wozError.empty()) return path + "\n" + wozError;
  if (DiskImageIsWoz(path.c_str()) && !ExactTiming()) return path + "\n" + kWozNeedsExact;
  int file = HostFileOpen(path.c_str(), HOST_FILE_READ);
  if (file < 0) return "Unable to open the file " + path + ".";
  long long size = HostFileGetSize(file);
  HostFileClose(file);
  if (size > kDiskImageLargestFile)
    return path + "\nUnable to use the file because it is too large for a disk image (the largest is 16 MB).";
  return path + "\nUnable to use the file because the disk image format is not recognized.";
}

void DiskBoot() {
  if (Files().drives[0].image && DiskImageBoot(Files().drives[0].image)) Disk().motorOn = false;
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

const char* DiskGetBaseName(int drive) { return ValidDrive(drive) ? Files().drives[drive].baseName : ""; }

const char* DiskGetFullName(int drive) { return ValidDrive(drive) ? Files().drives[drive].fullName : ""; }

// ---- I/O handlers ------------------------------------------------------------------------

uint8_t DiskIoStepper(uint16_t, uint16_t address, uint8_t, uint8_t) {
  int current = Disk().currentDrive;
  if (BitLevel()) TurnToNow();
  KeepSpinning(Disk().drives[current]);
  uint8_t reg = uint8_t(address);
  if (BitLevel()) {
    SwitchPhaseBits(current, reg);
  } else {
    if (EnhanceDiskSpeed) PatchDelayLoops();
    if (reg & 1) SwitchPhaseOn(current, (reg >> 1) & 3);
  }
  return (reg & 0x07) == 0 ? 0xFF : IoIdleBus();  // $C0E0 itself reads $FF
}

uint8_t DiskIoMotor(uint16_t, uint16_t address, uint8_t, uint8_t) {
  if (BitLevel()) TurnToNow();
  Disk().motorOn = (address & 1) != 0;
  return IoIdleBus();
}

uint8_t DiskIoSelectDrive(uint16_t, uint16_t address, uint8_t, uint8_t) {
  DiskState& disk = Disk();
  if (BitLevel()) TurnToNow();
  disk.currentDrive = address & 1;
  KeepSpinning(disk.drives[disk.currentDrive]);
  return 0x00;
}

uint8_t DiskIoData(uint16_t pc, uint16_t, uint8_t, uint8_t) {
  DiskState& disk = Disk();
  disk.dataAccessed = true;
  DiskDriveState& drive = disk.drives[disk.currentDrive];
  if (BitLevel()) {
    TurnToNow();
    return drive.head.dataRegister;
  }
  if (!drive.trackLoaded) LoadTrack(drive, Files().drives[disk.currentDrive].image);
  if (!drive.trackLoaded) return kEmptyDriveData;
  return disk.writeMode ? WriteNibble(drive, disk.dataLatch) : ReadNibble(drive, pc);
}

// "Exact": a write to $C08D or $C08F in write mode loads the data register, which then shifts out.
void LoadDataRegister(uint8_t write, uint8_t value) {
  DiskState& disk = Disk();
  if (BitLevel() && write && disk.writeMode) disk.drives[disk.currentDrive].head.dataRegister = value;
}

uint8_t DiskIoLatch(uint16_t, uint16_t, uint8_t write, uint8_t value) {
  if (BitLevel()) TurnToNow();
  if (write) Disk().dataLatch = value;
  LoadDataRegister(write, value);
  return Disk().dataLatch;
}

uint8_t DiskIoReadMode(uint16_t, uint16_t, uint8_t, uint8_t) {
  if (BitLevel()) TurnToNow();
  Disk().writeMode = false;
  return IoFloatingBus(Disk().drives[Disk().currentDrive].writeProtected);
}

uint8_t DiskIoWriteMode(uint16_t, uint16_t, uint8_t write, uint8_t value) {
  DiskState& disk = Disk();
  if (BitLevel()) TurnToNow();
  disk.writeMode = true;
  LoadDataRegister(write, value);
  disk.drives[disk.currentDrive].writeLightCounter = kActivityStart;
  ShowChangedLights();
  return IoIdleBus();
}

// ---- Save states -------------------------------------------------------------------------

namespace {

constexpr size_t kPathSize = 4096;  // the host's longest path, the most a state's disk path may be
constexpr uint32_t kFirstVersionWithTracks = 2;  // older sections hold neither buffers nor changed tracks
constexpr uint32_t kFirstVersionWithBits = 3;    // older sections hold no bit-level drive
constexpr uint32_t kFirstVersionWithWrittenBits = 4;  // nor a WOZ image's tracks written since its file took them
constexpr uint32_t kFirstVersionWithBitChanges = 5;   // which later ones hold among all it had written since it went in
constexpr uint32_t kLargestBitTrack = 1u << 20;  // far beyond a track of any image at any timing

// A drive as the state holds it.
struct SavedDrive {
  uint32_t version = 0;  // of the section
  bool hasDisk = false;
  std::string path;
  uint64_t leftSize = 0;
  uint64_t leftHash = 0;
  uint64_t insertedHash = 0;
  uint32_t halfTrack = 0;
  uint32_t nibblePosition = 0;
  bool trackLoaded = false;
  bool trackHasNoMark = false;
  bool trackDirty = false;
  uint32_t spinCounter = 0;
  uint32_t writeLightCounter = 0;
  std::vector<uint8_t> buffer;  // the loaded track's nibbles; empty in sections of version 1
  std::vector<DiskTrackChange> changes;
  // The bit-level drive, from sections of version 3.
  DiskBitHead head;
  DiskBitTrack bits;
  int32_t bitsTrack = -1;
  uint64_t turnedAt = 0;
  // A WOZ image's tracks written since its file last took them (only their bits), in sections of
  // version 4 only.
  std::vector<DiskBitTrackChange> writtenBits;
  std::vector<DiskBitTrackChange> bitChanges;  // from sections of version 5
};

void WriteBits(StateFieldWriter& out, const DiskDriveState& drive) {
  const DiskBitHead& head = drive.head;
  for (uint32_t value : {uint32_t(head.quarterTrack), head.bitPosition, head.cellTime, head.bitTiming, head.random,
                         uint32_t(drive.bitsTrack), drive.bits.bitCount})
    out.U32(value);
  for (uint8_t value : {head.dataRegister, head.shift, head.holdCells, head.recentBits}) out.U8(value);
  out.Bool(head.writing);
  out.U64(drive.turnedAt);
  out.Bytes(drive.bits.bits.data(), drive.bits.bits.size());
}

bool ReadBits(StateFieldReader& in, SavedDrive& drive) {
  DiskBitHead& head = drive.head;
  uint32_t quarterTrack = 0, bitsTrack = 0;
  for (uint32_t* value : {&quarterTrack, &head.bitPosition, &head.cellTime, &head.bitTiming, &head.random, &bitsTrack,
                          &drive.bits.bitCount})
    in.U32(*value);
  for (uint8_t* value : {&head.dataRegister, &head.shift, &head.holdCells, &head.recentBits}) in.U8(*value);
  in.Bool(head.writing);
  in.U64(drive.turnedAt);
  if (!in.Ok() || quarterTrack >= uint32_t(kDiskQuarterTracks) || drive.bits.bitCount > kLargestBitTrack) return false;
  if (head.bitPosition >= std::max<uint32_t>(drive.bits.bitCount, 1) || head.bitTiming == 0) return false;
  head.quarterTrack = int(quarterTrack);
  drive.bitsTrack = int32_t(bitsTrack);
  drive.bits.bits.resize((drive.bits.bitCount + 7) / 8);
  return in.Bytes(drive.bits.bits.data(), drive.bits.bits.size());
}

void WriteBitTrack(StateFieldWriter& out, const DiskBitTrack& bits) {
  out.U32(bits.bitCount);
  out.Bytes(bits.bits.data(), bits.bits.size());
}

bool ReadBitTrack(StateFieldReader& in, DiskBitTrack& bits) {
  if (!in.U32(bits.bitCount) || bits.bitCount > kLargestBitTrack) return false;
  bits.bits.resize((bits.bitCount + 7) / 8);
  return in.Bytes(bits.bits.data(), bits.bits.size());
}

// The tracks changed since the disk went in, each with its content written by `writeContent`.
template <typename Change, typename WriteContent>
void WriteChanges(StateFieldWriter& out, const std::vector<Change>& changes, WriteContent writeContent) {
  out.U32(uint32_t(changes.size()));
  for (const Change& change : changes) {
    out.U32(uint32_t(change.track));
    writeContent(change);
  }
}

// What WriteChanges wrote: at most `tracks` changes, each of a track below `tracks` and no track twice.
template <typename Change, typename ReadContent>
bool ReadChanges(StateFieldReader& in, std::vector<Change>& changes, int tracks, ReadContent readContent) {
  uint32_t count = 0;
  if (!in.U32(count) || count > uint32_t(tracks)) return false;
  changes.resize(count);
  for (Change& change : changes) {
    uint32_t track = 0;
    if (!in.U32(track) || track >= uint32_t(tracks)) return false;
    change.track = int(track);
    if (!readContent(change)) return false;
  }
  for (size_t i = 0; i < changes.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (changes[i].track == changes[j].track) return false;
  return true;
}

void WriteNibbles(StateFieldWriter& out, const std::vector<uint8_t>& nibbles) {
  out.U32(uint32_t(nibbles.size()));
  out.Bytes(nibbles.data(), nibbles.size());
}

bool ReadNibbles(StateFieldReader& in, std::vector<uint8_t>& nibbles) {
  uint32_t size = 0;
  if (!in.U32(size) || size > uint32_t(kTrackBufferSize)) return false;
  nibbles.resize(size);
  return in.Bytes(nibbles.data(), size);
}

void WriteDrive(StateFieldWriter& out, const DiskDriveState& drive, const DiskDriveFile& file) {
  out.Bool(file.image != nullptr);
  if (file.image) {
    out.Text(file.path);
    out.U64(file.leftSize);
    out.U64(file.leftHash);
  }
  out.U32(uint32_t(drive.halfTrack));
  out.U32(uint32_t(drive.nibblePosition));
  out.Bool(drive.trackLoaded);
  out.Bool(drive.trackHasNoMark);
  out.U32(drive.spinCounter);
  out.U32(drive.writeLightCounter);
  if (file.image) out.U64(drive.insertedHash);
  out.Bool(drive.trackDirty);
  std::vector<uint8_t> buffer;
  if (drive.trackLoaded) buffer.assign(drive.trackBuffer.begin(), drive.trackBuffer.begin() + drive.nibbleCount);
  WriteNibbles(out, buffer);
  WriteChanges(out, drive.changes, [&out](const DiskTrackChange& change) {
    WriteNibbles(out, change.nibbles);
    WriteNibbles(out, change.original);
  });
  WriteBits(out, drive);
  WriteChanges(out, drive.bitChanges, [&out](const DiskBitTrackChange& change) {
    WriteBitTrack(out, change.bits);
    WriteBitTrack(out, change.original);
  });
}

bool ReadDrive(StateFieldReader& in, uint32_t version, SavedDrive& drive) {
  drive.version = version;
  in.Bool(drive.hasDisk);
  if (drive.hasDisk) {
    in.Text(drive.path, kPathSize);
    in.U64(drive.leftSize);
    in.U64(drive.leftHash);
  }
  in.U32(drive.halfTrack);
  in.U32(drive.nibblePosition);
  in.Bool(drive.trackLoaded);
  in.Bool(drive.trackHasNoMark);
  in.U32(drive.spinCounter);
  in.U32(drive.writeLightCounter);
  drive.insertedHash = drive.leftHash;
  if (version >= kFirstVersionWithTracks) {
    if (drive.hasDisk) in.U64(drive.insertedHash);
    in.Bool(drive.trackDirty);
    auto readNibbles = [&in](DiskTrackChange& change) {
      return ReadNibbles(in, change.nibbles) && ReadNibbles(in, change.original);
    };
    if (!ReadNibbles(in, drive.buffer) || !ReadChanges(in, drive.changes, kDiskTracks, readNibbles)) return false;
    if (drive.trackLoaded == drive.buffer.empty()) return false;
  }
  if (version >= kFirstVersionWithBits && !ReadBits(in, drive)) return false;
  // A WOZ image has a track at most for each quarter track.
  auto readWritten = [&in](DiskBitTrackChange& change) { return ReadBitTrack(in, change.bits); };
  if (version == kFirstVersionWithWrittenBits && !ReadChanges(in, drive.writtenBits, kDiskQuarterTracks, readWritten))
    return false;
  auto readBits = [&in](DiskBitTrackChange& change) {
    return ReadBitTrack(in, change.bits) && ReadBitTrack(in, change.original);
  };
  if (version >= kFirstVersionWithBitChanges && !ReadChanges(in, drive.bitChanges, kDiskQuarterTracks, readBits))
    return false;
  return in.Ok() && drive.halfTrack <= uint32_t(kHalfTrackLast) && drive.nibblePosition < uint32_t(kTrackBufferSize);
}

// Asks the question made of `statement` and `offer`; without a way to ask, the statement is the
// refusal's message. A refusal by the user needs no message of its own.
bool Ask(const DiskStateQuestion& ask, const std::string& statement, const std::string& offer, std::string& message) {
  if (!ask) {
    message = statement;
    return false;
  }
  if (ask(statement + "\n\n" + offer)) return true;
  message.clear();
  return false;
}

// What loading does to one drive, decided before anything changes.
struct DrivePlan {
  bool empty = false;        // the drive ends empty: the state has none, or its file is gone
  bool sameDisk = false;     // the drive holds the state's file already
  bool revert = false;       // the file is as this machine left it: the tracks it changed since go back
  DiskImage* opened = nullptr;  // the state's file, opened when the drive does not hold it
  bool openedProtected = false;
};

bool PlanDrive(int index, const SavedDrive& saved, DrivePlan& plan, std::string& message,
               const DiskStateQuestion& ask) {
  std::string name = "drive " + std::to_string(index + 1);
  plan.empty = !saved.hasDisk;
  if (plan.empty) return true;
  const DiskDriveFile& file = Files().drives[index];
  const DiskDriveState& drive = Disk().drives[index];
  uint64_t size = 0, hash = 0;
  if (!HashFile(saved.path, size, hash)) {
    plan.empty = true;
    return Ask(ask, "The disk " + saved.path + " in " + name + " of the save state is gone or cannot be read.",
               "Load the state with " + name + " empty?", message);
  }
  plan.sameDisk = file.image && HostIsSameFile(file.path.c_str(), saved.path.c_str());
  if (!plan.sameDisk && !DiskImageOpen(saved.path.c_str(), &plan.opened, &plan.openedProtected)) {
    plan.opened = nullptr;
    message = "The disk " + saved.path + " in " + name + " of the save state cannot be opened as a disk image.";
    return false;
  }
  plan.revert = plan.sameDisk && drive.insertedHash == saved.insertedHash && size == file.leftSize &&
                hash == file.leftHash;
  bool asSaved = size == saved.leftSize && hash == saved.leftHash;
  if (plan.revert || asSaved || hash == saved.insertedHash) return true;
  return Ask(ask,
             "The disk " + saved.path + " in " + name + " was changed by something else since the save state was made.",
             "Load the state anyway, writing the tracks the machine had changed into the disk?", message);
}

// A WOZ image's track holds `bits`; left alone (and with it the file, at the next stop) when it does.
void PutBits(DiskImage* image, int index, const DiskBitTrack& bits) {
  DiskBitTrack now = DiskImageReadBits(image, index);
  if (now.bitCount != bits.bitCount || now.bits != bits.bits) DiskImageWriteBits(image, index, bits);
}

// A WOZ image of the state's disk gets the state's tracks: those an older section holds (written
// since the file last took them) over what the file holds; those changed since the disk went in
// over the image as this machine left it when the plan reverts, else as the file holds it.
void RestoreBits(DiskImage* image, const SavedDrive& saved, const DrivePlan& plan) {
  if (!DiskImageHoldsBits(image)) return;
  bool older = saved.version < kFirstVersionWithBitChanges;
  if (plan.sameDisk && (older || !plan.revert)) DiskImageDropBits(image);  // this machine's writes are not the state's
  for (const DiskBitTrackChange& change : older ? saved.writtenBits : saved.bitChanges)
    PutBits(image, change.track, change.bits);
}

// The drive gets the state's disk, as the state's machine believed it: the tracks this machine
// changed since go back to the file's, the state's changed tracks go into it.
void RestoreDisk(int index, const SavedDrive& saved, const DrivePlan& plan) {
  DiskDriveFile& file = Files().drives[index];
  DiskDriveState& drive = Disk().drives[index];
  if (plan.sameDisk) {
    drive.trackDirty = false;  // this machine's unwritten nibbles are not the state's
    if (plan.revert) {
      for (const DiskTrackChange& change : drive.changes)
        if (!ChangeOf(saved.changes, change.track)) WriteTrackNibbles(file.image, change.track, change.original);
      for (const DiskBitTrackChange& change : drive.bitChanges)
        if (!ChangeOf(saved.bitChanges, change.track)) PutBits(file.image, change.track, change.original);
    }
  } else {
    EmptyDrive(index);
    file.image = plan.opened;
    file.path = saved.path;
    SetDisplayNames(file, saved.path.c_str());
    drive.writeProtected = plan.openedProtected;
  }
  for (const DiskTrackChange& change : saved.changes) WriteTrackNibbles(file.image, change.track, change.nibbles);
  RestoreBits(file.image, saved, plan);
  drive.insertedHash = saved.insertedHash;
  drive.changes = saved.changes;
  drive.bitChanges = saved.bitChanges;
  NoteFileAsLeft(file);
}

void RestoreHead(int index, const SavedDrive& saved, const DrivePlan& plan) {
  if (plan.empty) {
    EmptyDrive(index);
    return;
  }
  RestoreDisk(index, saved, plan);
  DiskDriveState& drive = Disk().drives[index];
  drive.halfTrack = int(saved.halfTrack);
  drive.track = TrackOfHalfTrack(drive.halfTrack);
  drive.trackLoaded = false;
  if (!saved.buffer.empty()) {
    drive.trackBuffer.assign(kTrackBufferSize, 0);
    std::copy(saved.buffer.begin(), saved.buffer.end(), drive.trackBuffer.begin());
    drive.nibbleCount = int(saved.buffer.size());
    drive.trackLoaded = true;
  } else if (saved.trackLoaded) {
    LoadTrack(drive, Files().drives[index].image);
  }
  drive.trackDirty = saved.trackDirty && drive.trackLoaded;
  drive.nibblePosition = int(saved.nibblePosition);
  drive.trackHasNoMark = saved.trackHasNoMark;
  drive.spinCounter = saved.spinCounter;
  drive.writeLightCounter = saved.writeLightCounter;
  drive.head = saved.head;
  drive.bits = saved.bits;
  drive.bitsTrack = saved.bitsTrack;
  drive.bitsPath.reset();
  drive.bitsDirty = false;
  drive.turnedAt = saved.turnedAt;
}

}  // namespace

DiskFiles::~DiskFiles() {
  for (DiskDriveFile& file : drives)
    if (file.image) DiskImageClose(file.image);
}

std::string DiskSaveState() {
  DiskState& disk = Disk();
  StateFieldWriter out;
  out.U8(uint8_t(disk.currentDrive));
  out.Bool(disk.motorOn);
  out.Bool(disk.writeMode);
  out.U8(disk.dataLatch);
  out.Bool(disk.dataAccessed);
  for (int index = 0; index < kDiskDriveCount; ++index) {
    WriteBackTrack(index);  // the file as the machine believes it, whatever happens to the process next
    WriteDrive(out, disk.drives[index], Files().drives[index]);
  }
  out.U8(disk.phases);
  return out.Data();
}

bool DiskLoadState(std::string_view data, uint32_t version, std::string& message, const DiskStateQuestion& ask) {
  StateFieldReader in(data);
  uint8_t selected = 0, latch = 0;
  bool motor = false, writing = false, accessed = false;
  in.U8(selected);
  in.Bool(motor);
  in.Bool(writing);
  in.U8(latch);
  in.Bool(accessed);
  SavedDrive saved[kDiskDriveCount];
  bool valid = selected < kDiskDriveCount;
  for (SavedDrive& drive : saved) valid = ReadDrive(in, version, drive) && valid;
  uint8_t phases = 0;
  if (version >= kFirstVersionWithBits) in.U8(phases);
  if (!valid || !in.Ok() || in.Left() != 0) {
    message = "The save state is damaged: its section \"disk\" does not hold what it should.";
    return false;
  }
  DrivePlan plans[kDiskDriveCount];
  for (int index = 0; index < kDiskDriveCount; ++index) {
    if (PlanDrive(index, saved[index], plans[index], message, ask)) continue;
    for (DrivePlan& plan : plans)
      if (plan.opened) DiskImageClose(plan.opened);
    return false;
  }
  DiskState& disk = Disk();
  disk.currentDrive = selected;
  disk.motorOn = motor;
  disk.writeMode = writing;
  disk.dataLatch = latch;
  disk.dataAccessed = accessed;
  disk.phases = phases;
  for (int index = 0; index < kDiskDriveCount; ++index) RestoreHead(index, saved[index], plans[index]);
  ShowChangedLights();
  return true;
}

// ---- For tests ---------------------------------------------------------------------------

void DiskResetState() {
  DiskDestroy();
  Disk() = DiskState{};
  Files().markSearchSteps = 0;
}

uint64_t DiskGetMarkSearchSteps() { return Files().markSearchSteps; }
