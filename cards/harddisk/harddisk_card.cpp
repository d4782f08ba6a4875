/*
 * Turns register accesses into block reads, block writes and status answers over two disk images.
 * A call runs in steps: Begin clears the last one, Parameter gathers bytes, PrepareCall decodes
 * and checks them, and ExecuteCall does the work, after WriteData has brought the block if the
 * call is a write. Results then wait in the error, X and Y registers, and ReadData hands out the
 * answer's bytes. What must last between accesses is in the slot's HardDiskState, while the images
 * belong to the current machine.
 */
#include "cards/harddisk/harddisk_card.h"

#include <cstring>
#include <string>

#include "host/host.h"
#include "machine/machine.h"
#include "machine/state_file.h"

namespace {

// The errors a call returns in A, as block-device drivers and SmartPort callers know them.
enum Error : uint8_t {
  kOk = 0x00,
  kBadCommand = 0x01,
  kBadParameterCount = 0x04,
  kBadUnit = 0x11,  // a call of a unit for unit 0, the interface itself
  kBadControl = 0x21,
  kIoError = 0x27,
  kNoDevice = 0x28,
  kWriteProtected = 0x2B,
  kBadBlock = 0x2D,
  kOffline = 0x2F,
};

enum Kind : uint8_t { kBlockCall = 0, kSmartPortCall = 1 };
// A block call's first byte and a SmartPort command are both stored as the operation unchanged, so
// these values must stay equal to the numbers callers send. kNone marks a call that ExecuteCall
// must not run.
enum Operation : uint8_t { kStatus = 0, kRead = 1, kWrite = 2, kFormat = 3, kControl = 4, kInit = 5, kNone = 0xFF };

constexpr uint32_t kCallRoom = 16;  // a SmartPort call's command and nine list bytes fit
constexpr uint8_t kBlockUnitBit = 0x80;
constexpr uint8_t kExtendedCall = 0x40;
constexpr uint8_t kUnitInterface = 0;

// SmartPort status codes and what they answer.
constexpr uint8_t kStatusDevice = 0;
constexpr uint8_t kStatusInfoBlock = 3;
constexpr uint8_t kControlReset = 0;
constexpr uint32_t kInterfaceStatusSize = 8;
constexpr uint8_t kNoInterrupts = 0x40;
constexpr uint32_t kDeviceStatusSize = 4;
constexpr char kDeviceName[] = "VINTRA HARD DISK";
constexpr uint32_t kDeviceNameRoom = 16;
constexpr uint8_t kDeviceTypeHardDisk = 0x02;
constexpr uint8_t kDeviceVersion = 0x10;
// The general status byte: a block device that reads, formats and writes (unless protected).
constexpr uint8_t kStatusBlockDevice = 0x80, kStatusWriteAllowed = 0x40, kStatusReadAllowed = 0x20,
                  kStatusOnline = 0x10, kStatusFormatAllowed = 0x08, kStatusProtected = 0x04;

// The parameter count each SmartPort command takes.
constexpr uint8_t kParameterCounts[] = {3, 3, 3, 1, 3, 1};

// A SmartPort call's bytes: the command, then its parameter list.
enum SmartPortByte : uint32_t { kSpCommand, kSpCount, kSpUnit, kSpBufferLow, kSpBufferHigh, kSpBlock };

// The call under way: its bytes as they came, then what the card made of them, and the transfer
// between the data register and the block buffer.
struct HardDiskState {
  uint8_t call[kCallRoom];
  uint8_t callLength;
  uint8_t kind;
  uint8_t operation;
  uint8_t error;
  int8_t unit;  // 0 or 1; -1 the interface itself (a SmartPort call of unit 0)
  // The sixth byte of a SmartPort call, which is also the low byte of the block number; for a
  // control call it is the control code.
  uint8_t statusCode;
  uint8_t resultX, resultY;
  uint16_t buffer;
  uint32_t block;
  // Counts down to 0 as the data register is used; ReadMore reports it, and ExecuteCall waits for
  // it.
  uint16_t transferLeft;
  uint16_t transferPosition;
  bool toCard;
  // Holds the block on its way in either direction, and also the SmartPort status answers.
  uint8_t data[kHardDiskBlockSize];
};

// CardState checks at compile time that the struct is trivially copyable and fits the slot's room,
// so a new field must be plain data.
HardDiskState& State(uint32_t slot) { return CardState<HardDiskState>(slot); }
// Indexes without a check: the interface's -1 must be ruled out first, as HasImage does.
HardDiskImage& Unit(int unit) { return CurrentMachine->hardDiskFiles.units[unit]; }
bool HasImage(int unit) { return unit >= 0 && Unit(unit).file >= 0; }

void StartTransfer(HardDiskState& state, uint32_t bytes, bool toCard) {
  state.transferLeft = uint16_t(bytes);
  state.transferPosition = 0;
  state.toCard = toCard;
}

// Dropping the operation makes ExecuteCall ignore the rest of the call, while the error stays
// readable.
void Refuse(HardDiskState& state, uint8_t error) {
  state.error = error;
  state.operation = kNone;
}

// A block call: six bytes as at $42-$47.
void PrepareBlockCall(HardDiskState& state) {
  const uint8_t* call = state.call;
  state.operation = call[0];
  state.unit = (call[1] & kBlockUnitBit) ? 1 : 0;
  // Low bytes come first. The call 01 80 00 20 05 01 is a read of unit 1 into $2000 from block
  // $0105, which is 261.
  state.buffer = uint16_t(call[2] | call[3] << 8);
  state.block = uint32_t(call[4] | call[5] << 8);
  if (state.operation > kFormat) return Refuse(state, kIoError);
  // Past this check the unit has an image, so Execute can use it for a block call without asking
  // again.
  if (!HasImage(state.unit)) return Refuse(state, kNoDevice);
  const HardDiskImage& image = Unit(state.unit);
  bool changes = state.operation == kWrite || state.operation == kFormat;
  if (changes && image.writeProtected) return Refuse(state, kWriteProtected);
  // Status and format name no single block, so whatever their block bytes hold is not checked.
  bool usesBlock = state.operation == kRead || state.operation == kWrite;
  if (usesBlock && state.block >= image.layout.blockCount) return Refuse(state, kIoError);
}

// A SmartPort call: the command, then the parameter list (count, unit, buffer, then the block or
// the status or control code).
void PrepareSmartPortCall(HardDiskState& state) {
  const uint8_t* call = state.call;
  uint8_t command = call[kSpCommand];
  state.operation = command;
  state.buffer = uint16_t(call[kSpBufferLow] | call[kSpBufferHigh] << 8);
  // Three bytes, lowest first: 34 12 00 is block $1234, or 4660.
  state.block = uint32_t(call[kSpBlock] | call[kSpBlock + 1] << 8 | call[kSpBlock + 2] << 16);
  state.statusCode = call[kSpBlock];
  // Must come before the count check, which indexes the table by command. The table has six
  // entries, so commands 6 and up end here.
  if ((command & kExtendedCall) || command >= sizeof kParameterCounts) return Refuse(state, kBadCommand);
  if (call[kSpCount] != kParameterCounts[command]) return Refuse(state, kBadParameterCount);
  uint8_t unit = call[kSpUnit];
  if (unit > kHardDiskUnitCount) return Refuse(state, kNoDevice);
  // SmartPort units count from 1: 1 and 2 become 0 and 1, and 0 becomes -1, the interface.
  state.unit = int8_t(unit - 1);
  bool forUnit = command == kRead || command == kWrite || command == kFormat;
  if (unit == kUnitInterface && forUnit) return Refuse(state, kBadUnit);
  // Status, control and init go on without an image, so status can report an empty unit as
  // offline.
  if (!forUnit) return;
  if (!HasImage(state.unit)) return Refuse(state, kOffline);
  const HardDiskImage& image = Unit(state.unit);
  if (command != kRead && image.writeProtected) return Refuse(state, kWriteProtected);
  if (command != kFormat && state.block >= image.layout.blockCount) return Refuse(state, kBadBlock);
}

// Clears the previous outcome before decoding, so a refusal leaves no transfer pending and X and Y
// at 0.
void Prepare(HardDiskState& state) {
  state.error = kOk;
  state.resultX = state.resultY = 0;
  StartTransfer(state, 0, false);
  if (state.kind == kBlockCall)
    PrepareBlockCall(state);
  else
    PrepareSmartPortCall(state);
  // A refused write has become kNone by now and asks for no bytes; an accepted one makes ReadMore
  // nonzero until the whole block has come.
  if (state.operation == kWrite) StartTransfer(state, kHardDiskBlockSize, true);
}

// The answer to a transfer from the card of `bytes` bytes, which X and Y count.
void Answer(HardDiskState& state, uint32_t bytes) {
  StartTransfer(state, bytes, false);
  state.resultX = uint8_t(bytes);
  state.resultY = uint8_t(bytes >> 8);
}

// Works out to $E8 for an empty unit, $F8 for a writable image and $BC for a protected one.
uint8_t GeneralStatus(int unit) {
  uint8_t status = kStatusBlockDevice | kStatusReadAllowed | kStatusFormatAllowed;
  if (!HasImage(unit)) return status | kStatusWriteAllowed;
  bool locked = Unit(unit).writeProtected;
  return status | kStatusOnline | (locked ? kStatusProtected : kStatusWriteAllowed);
}

uint32_t BlockCount(int unit) { return HasImage(unit) ? Unit(unit).layout.blockCount : 0; }

// The SmartPort status of the interface (unit 0) or a unit, into the buffer.
void SmartPortStatus(HardDiskState& state) {
  uint8_t* out = state.data;
  // Clears what an earlier block left behind, since the interface's answer sets two of its eight
  // bytes and the others must read 0.
  std::memset(out, 0, kHardDiskBlockSize);
  if (state.unit < 0) {
    if (state.statusCode != kStatusDevice) return Refuse(state, kBadControl);
    out[0] = kHardDiskUnitCount;
    out[1] = kNoInterrupts;
    return Answer(state, kInterfaceStatusSize);
  }
  if (state.statusCode != kStatusDevice && state.statusCode != kStatusInfoBlock) return Refuse(state, kBadControl);
  uint32_t blocks = BlockCount(state.unit);
  out[0] = GeneralStatus(state.unit);
  // The count goes out in three bytes, lowest first: 1600 blocks give 40 06 00. An empty unit
  // gives three zeros.
  out[1] = uint8_t(blocks);
  out[2] = uint8_t(blocks >> 8);
  out[3] = uint8_t(blocks >> 16);
  if (state.statusCode == kStatusDevice) return Answer(state, kDeviceStatusSize);
  uint8_t* info = out + kDeviceStatusSize;
  info[0] = uint8_t(sizeof kDeviceName - 1);
  // The name field is always 16 bytes, padded with spaces and without a terminator; the length
  // byte before it counts the name alone.
  std::memset(info + 1, ' ', kDeviceNameRoom);
  std::memcpy(info + 1, kDeviceName, sizeof kDeviceName - 1);
  info[1 + kDeviceNameRoom] = kDeviceTypeHardDisk;
  info[2 + kDeviceNameRoom] = 0;
  info[3 + kDeviceNameRoom] = kDeviceVersion;
  info[4 + kDeviceNameRoom] = 0;
  // 4 status bytes, 1 length byte, 16 of name and 4 of type and version make 25, so X returns 25
  // and Y 0.
  Answer(state, kDeviceStatusSize + 5 + kDeviceNameRoom);
}

void Execute(HardDiskState& state) {
  state.transferLeft = 0;
  switch (state.operation) {
    case kStatus:
      if (state.kind == kSmartPortCall) return SmartPortStatus(state);
      state.resultX = uint8_t(BlockCount(state.unit));
      state.resultY = uint8_t(BlockCount(state.unit) >> 8);
      // Sets the error without Refuse: the block count in X and Y is still the answer, and the
      // error adds that the image is protected.
      if (Unit(state.unit).writeProtected) state.error = kWriteProtected;
      return;
    case kRead:
      // A failed read starts no transfer, so ReadMore stays 0 and the caller finds only the error.
      if (!HardDiskImageRead(Unit(state.unit), state.block, state.data)) return Refuse(state, kIoError);
      return Answer(state, kHardDiskBlockSize);
    case kWrite:
      if (!HardDiskImageWrite(Unit(state.unit), state.block, state.data)) return Refuse(state, kIoError);
      // Y gets the high byte of the byte count taken; X is still 0 from Prepare.
      state.resultY = kHardDiskBlockSize >> 8;
      return;
    case kControl:
      // A reset succeeds with nothing to do, as the card has no device state of its own to
      // restore.
      if (state.statusCode != kControlReset) Refuse(state, kBadControl);
      return;
    default: return;  // format and init: the blocks are there already
  }
}

uint8_t Begin(uint16_t, uint16_t address, uint8_t, uint8_t value) {
  HardDiskState& state = State(CardSlotOf(address));
  state.callLength = 0;
  // Every value but 1 begins a block call.
  state.kind = value == kSmartPortCall ? kSmartPortCall : kBlockCall;
  state.operation = kNone;
  state.error = kOk;
  state.transferLeft = 0;
  // Bytes the caller never sends then decode as 0 instead of as the last call's.
  std::memset(state.call, 0, sizeof state.call);
  return 0;
}

uint8_t Parameter(uint16_t, uint16_t address, uint8_t, uint8_t value) {
  HardDiskState& state = State(CardSlotOf(address));
  // Bytes past the sixteenth are dropped, which keeps the index inside the array.
  if (state.callLength < kCallRoom) state.call[state.callLength++] = value;
  return 0;
}

uint8_t PrepareCall(uint16_t, uint16_t address, uint8_t, uint8_t) {
  Prepare(State(CardSlotOf(address)));
  return 0;
}

uint8_t ExecuteCall(uint16_t, uint16_t address, uint8_t, uint8_t) {
  HardDiskState& state = State(CardSlotOf(address));
  // Holds back a refused call, a write whose block has not fully arrived, and a repeat while an
  // answer still has bytes to be read.
  if (state.operation != kNone && state.transferLeft == 0) Execute(state);
  return 0;
}

uint8_t ReadData(uint16_t, uint16_t address, uint8_t, uint8_t) {
  HardDiskState& state = State(CardSlotOf(address));
  // A read against the transfer's direction or past its end gives 0 and moves nothing, so the
  // position stays within the block.
  if (state.toCard || state.transferLeft == 0) return 0;
  --state.transferLeft;
  return state.data[state.transferPosition++];
}

uint8_t WriteData(uint16_t, uint16_t address, uint8_t, uint8_t value) {
  HardDiskState& state = State(CardSlotOf(address));
  if (!state.toCard || state.transferLeft == 0) return 0;
  --state.transferLeft;
  state.data[state.transferPosition++] = value;
  return 0;
}

uint8_t ReadError(uint16_t, uint16_t address, uint8_t, uint8_t) { return State(CardSlotOf(address)).error; }
uint8_t ReadBufferLow(uint16_t, uint16_t address, uint8_t, uint8_t) {
  return uint8_t(State(CardSlotOf(address)).buffer);
}
uint8_t ReadBufferHigh(uint16_t, uint16_t address, uint8_t, uint8_t) {
  return uint8_t(State(CardSlotOf(address)).buffer >> 8);
}
uint8_t ReadMore(uint16_t, uint16_t address, uint8_t, uint8_t) {
  return State(CardSlotOf(address)).transferLeft != 0;
}
uint8_t ReadResultX(uint16_t, uint16_t address, uint8_t, uint8_t) { return State(CardSlotOf(address)).resultX; }
uint8_t ReadResultY(uint16_t, uint16_t address, uint8_t, uint8_t) { return State(CardSlotOf(address)).resultY; }

const uint8_t* Page(uint32_t) { return kHardDiskFirmware; }

std::string RefusalText(int unit, const std::string& path, const std::string& why) {
  return "The image \"" + path + "\" cannot be Hard Disk " + std::to_string(unit + 1) + ": " + why + ".";
}

// Power-on and warm reset alike drop the call under way; the images stay in their units, as they
// are not in this state.
void Reset(uint32_t slot, bool) { State(slot) = {}; }

std::string SaveState(uint32_t slot) {
  StateFieldWriter writer;
  // The struct's raw bytes are the record, so changing its fields or their order changes the
  // save-state format.
  writer.Bytes(reinterpret_cast<const uint8_t*>(&State(slot)), sizeof(HardDiskState));
  return writer.Data();
}

bool LoadState(uint32_t slot, std::string_view data, std::string& message) {
  StateFieldReader reader(data);
  HardDiskState state = {};
  // The length must match exactly. The other limits guard later indexing: Parameter by callLength,
  // the data register by position plus bytes left, and Unit by the unit number.
  if (!reader.Bytes(reinterpret_cast<uint8_t*>(&state), sizeof state) || reader.Left() != 0 ||
      state.callLength > kCallRoom || state.transferPosition + state.transferLeft > kHardDiskBlockSize ||
      state.unit < -1 || state.unit >= kHardDiskUnitCount) {
    message = "The save state is damaged: the hard-disk card's registers do not hold what they should.";
    return false;
  }
  State(slot) = state;
  return true;
}

constexpr IoHandler UNC = IoReadUnclaimed;
constexpr IoHandler BEG = Begin;
constexpr IoHandler PAR = Parameter;
constexpr IoHandler PRE = PrepareCall;
constexpr IoHandler EXE = ExecuteCall;
constexpr IoHandler ERR = ReadError;
constexpr IoHandler BFL = ReadBufferLow;
constexpr IoHandler BFH = ReadBufferHigh;
constexpr IoHandler MOR = ReadMore;
constexpr IoHandler RSX = ReadResultX;
constexpr IoHandler RSY = ReadResultY;
constexpr IoHandler RDA = ReadData;
constexpr IoHandler WDA = WriteData;

}  // namespace

HardDiskFiles::~HardDiskFiles() {
  for (HardDiskImage& image : units) HardDiskImageClose(image);
}

bool HardDiskInsert(int unit, const std::string& path, std::string& message) {
  int other = 1 - unit;
  // Checked before opening, so the two units never write to one file through separate images.
  if (HasImage(other) && HostIsSameFile(Unit(other).path.c_str(), path.c_str())) {
    message = RefusalText(unit, path, "Hard Disk " + std::to_string(other + 1) + " holds it already");
    return false;
  }
  std::string why;
  // The unit itself is handed over, so keeping its old image after a failure rests on
  // HardDiskImageOpen.
  if (HardDiskImageOpen(path, Unit(unit), why)) return true;
  message = RefusalText(unit, path, why);
  return false;
}

std::string HardDiskRefusal(int unit, const std::string& path) {
  // Opens into a local image and closes it again, so the trial leaves the machine's units alone.
  HardDiskImage image;
  std::string why;
  if (!HardDiskImageOpen(path, image, why)) return RefusalText(unit, path, why);
  HardDiskImageClose(image);
  return "";
}

void HardDiskEject(int unit) { HardDiskImageClose(Unit(unit)); }

const std::string& HardDiskPath(int unit) { return Unit(unit).path; }

// clang-format off
const CardType kHardDiskCard = {
    "Hard Disk Card",
//   x0   x1   x2   x3   x4   x5   x6   x7   x8   x9   xA   xB   xC   xD   xE   xF
    {ERR, UNC, UNC, UNC, BFL, BFH, MOR, RSX, RDA, RSY, UNC, UNC, UNC, UNC, UNC, UNC},
    {BEG, PAR, PRE, EXE, UNC, UNC, UNC, UNC, WDA, UNC, UNC, UNC, UNC, UNC, UNC, UNC},
    Page, nullptr, Reset, nullptr, SaveState, LoadState,
};
// clang-format on
