// The built-in 6502/65C02 interpreter: one switch over the opcode, instantiated once for each
// timing model.
//
// The registers and the N, V, Z and C flags live in locals for the whole run and go back to
// Cpu().registers at the end. Reads come straight from Memory().image; only data reads of page $C0
// reach the I/O page, and those of $C100-$CFFF the slot bus, which also hears of the calls, returns
// and indirect jumps that land in a card's page, and in "Exact" of every opcode fetched there. Writes go through image 0's Memory().pageWriteTable row.
//
// "As specified" adds each opcode's fixed count from a table and makes only the accesses the
// instruction is for. "Exact" makes every bus access the processor makes, one a cycle, in order:
// the cycles an instruction takes are the accesses it made, so page crossings, taken branches,
// dummy reads and the read-modify-write's second access come out of the same code that makes
// them. The logged form of "Exact" also hands every access to the tests' bus hook.
#include <cstdint>

#include "cards/slots.h"
#include "cpu/cpu.h"
#include "machine/machine.h"
#include "machine/setup.h"
#include "memory/io.h"
#include "memory/memory.h"

namespace {

constexpr uint32_t kIoPage = 0xC0;
constexpr uint32_t kBusArea = 0xC;  // the high nibble of the I/O page and the slots' pages
constexpr uint16_t kStackBase = 0x0100;
constexpr uint16_t kBreakVector = 0xFFFE;
constexpr uint8_t kPageWritten = 0xFF;
constexpr uint32_t kInterruptCycles = 7;
// Added to a run's cycle count to end the run after the current instruction: no budget reaches
// it, and the budget itself stays constant through the loop, which keeps the loop fast.
constexpr uint32_t kRunStopped = 0x40000000;
constexpr uint32_t kCycleCount = kRunStopped - 1;
// Bits of ps that live in ps itself during a run; N, V, Z and C are in working variables.
constexpr uint8_t kStoredStatusBits = AF_INTERRUPT | AF_DECIMAL | AF_BREAK | AF_RESERVED;

// clang-format off
// Cycles per opcode on the //e's 65C02 (row: high nibble, column: low nibble).
constexpr uint8_t kCycles65C02[256] = {
//  x0 x1 x2 x3 x4 x5 x6 x7 x8 x9 xA xB xC xD xE xF
    7, 6, 2, 1, 5, 3, 5, 1, 3, 2, 2, 1, 6, 4, 6, 1,  // 0x
    3, 5, 5, 1, 5, 4, 6, 1, 2, 4, 2, 1, 6, 4, 6, 1,  // 1x
    6, 6, 2, 1, 3, 3, 5, 1, 4, 2, 2, 1, 4, 4, 6, 1,  // 2x
    3, 5, 5, 1, 4, 4, 6, 1, 2, 4, 2, 1, 4, 4, 6, 1,  // 3x
    6, 6, 2, 1, 3, 3, 5, 1, 3, 2, 2, 1, 3, 4, 6, 1,  // 4x
    3, 5, 5, 1, 4, 4, 6, 1, 2, 4, 3, 1, 8, 4, 6, 1,  // 5x
    6, 6, 2, 1, 3, 3, 5, 1, 4, 2, 2, 1, 6, 4, 6, 1,  // 6x
    3, 5, 5, 1, 4, 4, 6, 1, 2, 4, 4, 1, 6, 4, 6, 1,  // 7x
    3, 6, 2, 1, 3, 3, 3, 1, 2, 2, 2, 1, 4, 4, 4, 1,  // 8x
    3, 6, 5, 1, 4, 4, 4, 1, 2, 5, 2, 1, 4, 5, 5, 1,  // 9x
    2, 6, 2, 1, 3, 3, 3, 1, 2, 2, 2, 1, 4, 4, 4, 1,  // Ax
    3, 5, 5, 1, 4, 4, 4, 1, 2, 4, 2, 1, 4, 4, 4, 1,  // Bx
    2, 6, 2, 1, 3, 3, 5, 1, 2, 2, 2, 1, 4, 4, 6, 1,  // Cx
    3, 5, 5, 1, 4, 4, 6, 1, 2, 4, 3, 1, 4, 4, 6, 1,  // Dx
    2, 6, 2, 1, 3, 3, 5, 1, 2, 2, 2, 1, 4, 4, 6, 1,  // Ex
    3, 5, 5, 1, 4, 4, 6, 1, 2, 4, 4, 1, 4, 4, 6, 1,  // Fx
};

// Cycles per opcode on the ][+'s 6502: the 65C02's opcodes are 1-cycle no-operations here.
constexpr uint8_t kCycles6502[256] = {
//  x0 x1 x2 x3 x4 x5 x6 x7 x8 x9 xA xB xC xD xE xF
    7, 6, 2, 1, 1, 3, 5, 1, 3, 2, 2, 1, 1, 4, 6, 1,  // 0x
    3, 5, 1, 1, 1, 4, 6, 1, 2, 4, 1, 1, 1, 4, 6, 1,  // 1x
    6, 6, 2, 1, 3, 3, 5, 1, 4, 2, 2, 1, 4, 4, 6, 1,  // 2x
    3, 5, 1, 1, 1, 4, 6, 1, 2, 4, 1, 1, 1, 4, 6, 1,  // 3x
    6, 6, 2, 1, 3, 3, 5, 1, 3, 2, 2, 1, 3, 4, 6, 1,  // 4x
    3, 5, 1, 1, 4, 4, 6, 1, 2, 4, 1, 1, 8, 4, 6, 1,  // 5x
    6, 6, 2, 1, 1, 3, 5, 1, 4, 2, 2, 1, 6, 4, 6, 1,  // 6x
    3, 5, 1, 1, 1, 4, 6, 1, 2, 4, 1, 1, 1, 4, 6, 1,  // 7x
    1, 6, 2, 1, 3, 3, 3, 1, 2, 1, 2, 1, 4, 4, 4, 1,  // 8x
    3, 6, 1, 1, 4, 4, 4, 1, 2, 5, 2, 1, 1, 5, 1, 1,  // 9x
    2, 6, 2, 1, 3, 3, 3, 1, 2, 2, 2, 1, 4, 4, 4, 1,  // Ax
    3, 5, 1, 1, 4, 4, 4, 1, 2, 4, 2, 1, 4, 4, 4, 1,  // Bx
    2, 6, 2, 1, 3, 3, 5, 1, 2, 2, 2, 1, 4, 4, 6, 1,  // Cx
    3, 5, 1, 1, 4, 4, 6, 1, 2, 4, 1, 1, 4, 4, 6, 1,  // Dx
    2, 6, 2, 1, 3, 3, 5, 1, 2, 2, 2, 1, 4, 4, 6, 1,  // Ex
    3, 5, 1, 1, 4, 4, 6, 1, 2, 4, 1, 1, 4, 4, 6, 1,  // Fx
};
// clang-format on

// The timing models the interpreter is instantiated for.
enum class Timing {
  Specified,    // "As specified": fixed counts from the table
  Exact,        // "Exact": one bus access a cycle
  ExactLogged,  // "Exact", each access handed to the bus hook
};

template <Timing T>
constexpr bool kExact = T != Timing::Specified;

CpuBusHook busHook = nullptr;

// The working state of one run. It never leaves CpuInterpret, so it stays in registers.
struct Run {
  uint8_t* image;
  // The machine's write row and page flags, held here so that a byte stored (which may alias
  // anything) does not make every later write look the machine up again.
  uint8_t** writes;
  uint8_t* pageFlags;
  uint32_t cycles;  // spent in this run so far, with kRunStopped once the run is to end
  uint16_t pc;
  uint8_t a;
  uint8_t x;
  uint8_t y;
  uint8_t s;   // the stack pointer's low byte
  uint8_t ps;  // holds I, D, B and bit 5; N, V, Z and C are below
  uint8_t n;   // bit 7 is N
  uint8_t zeroTest;  // Z is set while this is zero
  bool v;
  uint8_t c;  // 0 or 1
  bool cmos;  // the //e's 65C02
  // "Exact": the page of the last opcode fetch the slot bus heard of, and the memory's mode then;
  // the page is 0 once a device access changed the mode (which card holds $C800-$CFFF is in it).
  uint8_t heardPage;
  uint32_t heardMode;
};

// ---- Registers and status ----------------------------------------------------------------

[[gnu::always_inline]] inline void SetStatus(Run& r, uint8_t status) {
  r.ps = status;
  r.n = status;
  r.v = (status & AF_OVERFLOW) != 0;
  r.zeroTest = (status & AF_ZERO) ? 0 : 1;
  r.c = status & AF_CARRY;
}

// N, V, Z and C from the working flags, the bits of `keptBits` from ps.
[[gnu::always_inline]] inline uint8_t PackStatus(const Run& r, uint8_t keptBits) {
  return uint8_t((r.n & AF_SIGN) | (r.v ? AF_OVERFLOW : 0) | (r.zeroTest == 0 ? AF_ZERO : 0) | r.c |
                 (r.ps & keptBits));
}

[[gnu::always_inline]] inline Run LoadRegisters() {
  Run r{};
  r.image = Memory().image;
  r.writes = Memory().pageWriteTable[0];
  r.pageFlags = Memory().pageFlags;
  r.pc = Cpu().registers.pc;
  r.a = Cpu().registers.a;
  r.x = Cpu().registers.x;
  r.y = Cpu().registers.y;
  r.s = uint8_t(Cpu().registers.sp);
  r.cmos = MachineIsApple2e();
  SetStatus(r, Cpu().registers.ps);
  return r;
}

[[gnu::always_inline]] inline void StoreRegisters(const Run& r) {
  Cpu().registers.pc = r.pc;
  Cpu().registers.a = r.a;
  Cpu().registers.x = r.x;
  Cpu().registers.y = r.y;
  Cpu().registers.sp = uint16_t(kStackBase + r.s);
  Cpu().registers.ps = PackStatus(r, kStoredStatusBits);
}

[[gnu::always_inline]] inline uint8_t SetNZ(Run& r, uint8_t value) {
  r.n = value;
  r.zeroTest = value;
  return value;
}

// ---- The bus -------------------------------------------------------------------------------

// One bus cycle of "Exact": counted, and logged in the logged form.
template <Timing T>
[[gnu::always_inline]] inline void Tick(Run& r, uint16_t address, uint8_t value, bool write) {
  if constexpr (T == Timing::ExactLogged) busHook({CpuAccessCycle() + (r.cycles & kCycleCount), address, value, write});
  if constexpr (kExact<T>) ++r.cycles;
}

// The device handlers of the I/O page and the slot bus of the slots' pages, out of the loop's
// way; the handler learns the access's cycle through CpuAccessCycle.
[[gnu::noinline]] uint8_t ReadDevice(uint16_t pc, uint16_t address, uint32_t cycle) {
  Cpu().accessOffset = cycle & kCycleCount;
  uint8_t value = (address >> 8) == kIoPage ? IoReadTable[address & 0xFF](pc, address, 0, 0) : SlotsBusRead(pc, address);
  Cpu().accessOffset = 0;
  return value;
}

[[gnu::noinline]] void WriteDevice(uint16_t pc, uint16_t address, uint8_t value, uint32_t cycle) {
  Cpu().accessOffset = cycle & kCycleCount;
  if ((address >> 8) == kIoPage)
    IoWriteTable[address & 0xFF](pc, address, 1, value);
  else
    SlotsBusWrite(pc, address, value);
  Cpu().accessOffset = 0;
}

[[gnu::always_inline]] inline void StopRun(Run& r) { r.cycles |= kRunStopped; }

// The handler may have changed the memory map, and a line or an event it changed ends the run
// after this instruction, so that the front end takes the interrupt or runs the event.
template <Timing T>
[[gnu::always_inline]] inline void AfterDevice(Run& r) {
  r.image = Memory().image;
  if constexpr (kExact<T>)
    if (Memory().mode != r.heardMode) r.heardPage = 0;
  if (Cpu().stopRun) StopRun(r);
}

// A call, return or indirect jump that lands in a card's page, or in "Exact" any opcode fetch
// there: its fetches select the card.
template <Timing T>
[[gnu::always_inline]] inline void Land(Run& r) {
  if ((r.pc >> 12) != kBusArea) [[likely]] return;
  SlotsBusFetch(r.pc);
  AfterDevice<T>(r);
}

// "Exact": every opcode fetch from a card's page selects the card. Fetches from the page the bus
// last heard of, with the memory's mode unchanged since, cannot change the selection and are not
// told.
template <Timing T>
[[gnu::always_inline]] inline void LandOpcode(Run& r) {
  uint8_t page = uint8_t(r.pc >> 8);
  if (page == r.heardPage) [[likely]] return;
  Land<T>(r);
  r.heardPage = page;
  r.heardMode = Memory().mode;
}

template <Timing T>
[[gnu::always_inline]] inline uint8_t FetchByte(Run& r) {
  uint8_t value = r.image[r.pc];
  Tick<T>(r, r.pc, value, false);
  r.pc = uint16_t(r.pc + 1);
  return value;
}

template <Timing T>
[[gnu::always_inline]] inline uint16_t FetchWord(Run& r) {
  uint8_t low = FetchByte<T>(r);
  return uint16_t(low | FetchByte<T>(r) << 8);
}

template <Timing T>
[[gnu::always_inline]] inline uint8_t Read(Run& r, uint16_t address) {
  uint8_t value;
  if ((address >> 12) != kBusArea) {
    value = r.image[address];
  } else {
    value = ReadDevice(r.pc, address, r.cycles);
    AfterDevice<T>(r);
  }
  Tick<T>(r, address, value, false);
  return value;
}

// Page zero is never the I/O page.
template <Timing T>
[[gnu::always_inline]] inline uint8_t ReadZeroPage(Run& r, uint8_t address) {
  uint8_t value = r.image[address];
  Tick<T>(r, address, value, false);
  return value;
}

// A read the processor makes and throws away: "Exact" only, where soft switches see it.
template <Timing T>
[[gnu::always_inline]] inline void DummyRead(Run& r, uint16_t address) {
  if constexpr (kExact<T>) Read<T>(r, address);
}

// The cycle an implied or accumulator instruction spends reading the byte after its opcode.
template <Timing T>
[[gnu::always_inline]] inline void Idle(Run& r) {
  DummyRead<T>(r, r.pc);
}

template <Timing T>
[[gnu::always_inline]] inline void Write(Run& r, uint16_t address, uint8_t value) {
  uint32_t page = address >> 8;
  r.pageFlags[page] = kPageWritten;
  uint8_t* target = r.writes[page];
  if (target) {
    target[address & 0xFF] = value;
  } else if ((page >> 4) == kBusArea) {
    WriteDevice(r.pc, address, value, r.cycles);
    AfterDevice<T>(r);
  }
  Tick<T>(r, address, value, true);
}

// Stack pushes and pulls use the image directly and leave Memory().pageFlags alone.
template <Timing T>
[[gnu::always_inline]] inline void Push(Run& r, uint8_t value) {
  uint16_t address = uint16_t(kStackBase + r.s--);
  r.image[address] = value;
  Tick<T>(r, address, value, true);
}

template <Timing T>
[[gnu::always_inline]] inline uint8_t Pull(Run& r) {
  uint16_t address = uint16_t(kStackBase + ++r.s);
  uint8_t value = r.image[address];
  Tick<T>(r, address, value, false);
  return value;
}

// The read of the stack the processor makes before it pulls.
template <Timing T>
[[gnu::always_inline]] inline void DummyStackRead(Run& r) {
  DummyRead<T>(r, uint16_t(kStackBase + r.s));
}

template <Timing T>
[[gnu::always_inline]] inline void PushWord(Run& r, uint16_t value) {
  Push<T>(r, uint8_t(value >> 8));
  Push<T>(r, uint8_t(value));
}

template <Timing T>
[[gnu::always_inline]] inline uint16_t PullWord(Run& r) {
  uint8_t low = Pull<T>(r);
  return uint16_t(low | Pull<T>(r) << 8);
}

// ---- Effective addresses -------------------------------------------------------------------

// A pointer in the image; the image is 64 KB, so a word at $FFFF takes its high byte from $0000.
// "As specified" reads pointers and vectors from the image, never through the I/O page.
template <Timing T>
[[gnu::always_inline]] inline uint16_t ReadWord(Run& r, uint16_t address) {
  if constexpr (!kExact<T>) return uint16_t(r.image[address] | r.image[uint16_t(address + 1)] << 8);
  uint8_t low = Read<T>(r, address);
  return uint16_t(low | Read<T>(r, uint16_t(address + 1)) << 8);
}

// A zero-page pointer. "As specified" takes the high byte of a pointer at $FF from $0100;
// the processors wrap to $0000.
template <Timing T>
[[gnu::always_inline]] inline uint16_t ReadZeroPagePointer(Run& r, uint8_t pointer) {
  uint8_t low = ReadZeroPage<T>(r, pointer);
  if constexpr (kExact<T>) return uint16_t(low | ReadZeroPage<T>(r, uint8_t(pointer + 1)) << 8);
  return uint16_t(low | r.image[pointer + 1] << 8);
}

// The immediate operand's own address: it is read like any other data byte.
[[gnu::always_inline]] inline uint16_t Immediate(Run& r) { return r.pc++; }

template <Timing T>
[[gnu::always_inline]] inline uint8_t ZeroPage(Run& r) {
  return FetchByte<T>(r);
}

// The processor reads the unindexed address while it adds the index.
template <Timing T>
[[gnu::always_inline]] inline uint8_t ZeroPageIndexed(Run& r, uint8_t index) {
  uint8_t base = FetchByte<T>(r);
  if constexpr (kExact<T>) ReadZeroPage<T>(r, base);
  return uint8_t(base + index);
}

template <Timing T>
[[gnu::always_inline]] inline uint8_t ZeroPageX(Run& r) {
  return ZeroPageIndexed<T>(r, r.x);
}

template <Timing T>
[[gnu::always_inline]] inline uint8_t ZeroPageY(Run& r) {
  return ZeroPageIndexed<T>(r, r.y);
}

template <Timing T>
[[gnu::always_inline]] inline uint16_t Absolute(Run& r) {
  return FetchWord<T>(r);
}

// The cycle that mends the high byte of an indexed address: the 6502 reads the address with
// the unmended high byte, the 65C02 the instruction's last byte again.
template <Timing T>
[[gnu::always_inline]] inline void FixUpRead(Run& r, uint16_t base, uint16_t address) {
  bool crossed = ((base ^ address) & 0xFF00) != 0;
  DummyRead<T>(r, r.cmos && crossed ? uint16_t(r.pc - 1) : uint16_t((base & 0xFF00) | (address & 0x00FF)));
}

// Indexed reads spend the fix-up cycle only when the index crosses a page.
template <Timing T>
[[gnu::always_inline]] inline uint16_t IndexedForRead(Run& r, uint16_t base, uint8_t index) {
  uint16_t address = uint16_t(base + index);
  if constexpr (kExact<T>)
    if ((base ^ address) & 0xFF00) FixUpRead<T>(r, base, address);
  return address;
}

// Stores and the 6502's read-modify-writes spend it always.
template <Timing T>
[[gnu::always_inline]] inline uint16_t IndexedForWrite(Run& r, uint16_t base, uint8_t index) {
  uint16_t address = uint16_t(base + index);
  if constexpr (kExact<T>) FixUpRead<T>(r, base, address);
  return address;
}

template <Timing T>
[[gnu::always_inline]] inline uint16_t AbsoluteX(Run& r) {
  return IndexedForRead<T>(r, FetchWord<T>(r), r.x);
}

template <Timing T>
[[gnu::always_inline]] inline uint16_t AbsoluteY(Run& r) {
  return IndexedForRead<T>(r, FetchWord<T>(r), r.y);
}

template <Timing T>
[[gnu::always_inline]] inline uint16_t AbsoluteXForWrite(Run& r) {
  return IndexedForWrite<T>(r, FetchWord<T>(r), r.x);
}

template <Timing T>
[[gnu::always_inline]] inline uint16_t AbsoluteYForWrite(Run& r) {
  return IndexedForWrite<T>(r, FetchWord<T>(r), r.y);
}

// The 65C02 shifts and rotates abs,X without the fix-up cycle when no page is crossed.
template <Timing T>
[[gnu::always_inline]] inline uint16_t AbsoluteXForShift(Run& r) {
  return r.cmos ? AbsoluteX<T>(r) : AbsoluteXForWrite<T>(r);
}

template <Timing T>
[[gnu::always_inline]] inline uint16_t IndexedIndirect(Run& r) {
  return ReadZeroPagePointer<T>(r, ZeroPageX<T>(r));
}

template <Timing T>
[[gnu::always_inline]] inline uint16_t IndirectIndexed(Run& r) {
  uint16_t base = ReadZeroPagePointer<T>(r, FetchByte<T>(r));
  return IndexedForRead<T>(r, base, r.y);
}

template <Timing T>
[[gnu::always_inline]] inline uint16_t IndirectIndexedForWrite(Run& r) {
  uint16_t base = ReadZeroPagePointer<T>(r, FetchByte<T>(r));
  return IndexedForWrite<T>(r, base, r.y);
}

template <Timing T>
[[gnu::always_inline]] inline uint16_t ZeroPageIndirect(Run& r) {
  return ReadZeroPagePointer<T>(r, FetchByte<T>(r));
}

// ---- Operations --------------------------------------------------------------------------

[[gnu::always_inline]] inline void Ora(Run& r, uint8_t m) { r.a = SetNZ(r, r.a | m); }
[[gnu::always_inline]] inline void And(Run& r, uint8_t m) { r.a = SetNZ(r, r.a & m); }
[[gnu::always_inline]] inline void Eor(Run& r, uint8_t m) { r.a = SetNZ(r, r.a ^ m); }

// Two decimal digits of d.
// SBC on invalid digits can leave d negative after adding 100: floor division keeps both in 0-9.
inline uint8_t DecimalDigits(int d) {
  int ones = (d % 10 + 10) % 10;
  int tens = ((d - ones) / 10 % 10 + 10) % 10;
  return uint8_t(tens << 4 | ones);
}

// Decimal mode leaves V alone; the 6502 leaves N and Z alone as well. The 65C02 spends a cycle
// more to set them, reading the next instruction's address.
template <Timing T>
inline void AdcDecimal(Run& r, uint8_t m) {
  int sum = 10 * ((r.a >> 4) + (m >> 4)) + (r.a & 0x0F) + (m & 0x0F) + r.c;
  r.c = sum > 99;
  r.a = DecimalDigits(sum);
  if (!r.cmos) return;
  SetNZ(r, r.a);
  Idle<T>(r);
}

template <Timing T>
inline void SbcDecimal(Run& r, uint8_t m) {
  int difference = 10 * (r.a >> 4) + (r.a & 0x0F) - 10 * (m >> 4) - (m & 0x0F) - (1 - r.c);
  r.c = difference >= 0;
  if (difference < 0) difference += 100;
  r.a = DecimalDigits(difference);
  if (!r.cmos) return;
  SetNZ(r, r.a);
  Idle<T>(r);
}

template <Timing T>
[[gnu::always_inline]] inline void Adc(Run& r, uint8_t m) {
  if (r.ps & AF_DECIMAL) return AdcDecimal<T>(r, m);
  uint32_t sum = r.a + m + r.c;
  r.v = (~(r.a ^ m) & (r.a ^ sum) & 0x80) != 0;
  r.c = sum > 0xFF;
  r.a = SetNZ(r, uint8_t(sum));
}

template <Timing T>
[[gnu::always_inline]] inline void Sbc(Run& r, uint8_t m) {
  if (r.ps & AF_DECIMAL) return SbcDecimal<T>(r, m);
  int difference = r.a - m - (1 - r.c);
  uint8_t result = uint8_t(difference);
  r.v = ((r.a ^ m) & (r.a ^ result) & 0x80) != 0;
  r.c = difference >= 0;
  r.a = SetNZ(r, result);
}

[[gnu::always_inline]] inline void Compare(Run& r, uint8_t reg, uint8_t m) {
  r.c = reg >= m;
  SetNZ(r, uint8_t(reg - m));
}

[[gnu::always_inline]] inline void Bit(Run& r, uint8_t m) {
  r.n = m;
  r.v = (m & AF_OVERFLOW) != 0;
  r.zeroTest = r.a & m;
}

[[gnu::always_inline]] inline uint8_t Asl(Run& r, uint8_t m) {
  r.c = m >> 7;
  return SetNZ(r, uint8_t(m << 1));
}

[[gnu::always_inline]] inline uint8_t Lsr(Run& r, uint8_t m) {
  r.c = m & 1;
  return SetNZ(r, m >> 1);
}

[[gnu::always_inline]] inline uint8_t Rol(Run& r, uint8_t m) {
  uint8_t result = uint8_t(m << 1 | r.c);
  r.c = m >> 7;
  return SetNZ(r, result);
}

[[gnu::always_inline]] inline uint8_t Ror(Run& r, uint8_t m) {
  uint8_t result = uint8_t(m >> 1 | r.c << 7);
  r.c = m & 1;
  return SetNZ(r, result);
}

[[gnu::always_inline]] inline uint8_t Inc(Run& r, uint8_t m) { return SetNZ(r, uint8_t(m + 1)); }
[[gnu::always_inline]] inline uint8_t Dec(Run& r, uint8_t m) { return SetNZ(r, uint8_t(m - 1)); }

[[gnu::always_inline]] inline uint8_t Tsb(Run& r, uint8_t m) {
  r.zeroTest = r.a & m;
  return m | r.a;
}

[[gnu::always_inline]] inline uint8_t Trb(Run& r, uint8_t m) {
  r.zeroTest = r.a & m;
  return uint8_t(m & ~r.a);
}

// Read-modify-write: on page $C0 the read handler runs first, then the write handler. Between
// them the 6502 writes the unchanged value back and the 65C02 reads it again.
template <Timing T, uint8_t (*Operation)(Run&, uint8_t)>
[[gnu::always_inline]] inline void Modify(Run& r, uint16_t address) {
  uint8_t value = Read<T>(r, address);
  if constexpr (kExact<T>) {
    if (r.cmos)
      Read<T>(r, address);
    else
      Write<T>(r, address, value);
  }
  Write<T>(r, address, Operation(r, value));
}

template <Timing T, uint8_t (*Operation)(Run&, uint8_t)>
[[gnu::always_inline]] inline void ModifyZeroPage(Run& r, uint8_t address) {
  uint8_t value = ReadZeroPage<T>(r, address);
  if constexpr (kExact<T>) {
    if (r.cmos)
      ReadZeroPage<T>(r, address);
    else
      Write<T>(r, address, value);
  }
  Write<T>(r, address, Operation(r, value));
}

// Accumulator shifts and register steps: the operation after the idle cycle.
template <Timing T>
[[gnu::always_inline]] inline uint8_t Implied(Run& r, uint8_t value) {
  Idle<T>(r);
  return value;
}

// A taken branch spends a cycle reading the next opcode's address and, when it lands on
// another page, one more reading the target with the old page.
template <Timing T>
[[gnu::always_inline]] inline void Branch(Run& r, bool taken) {
  int8_t offset = int8_t(FetchByte<T>(r));
  if (!taken) return;
  uint16_t target = uint16_t(r.pc + offset);
  if constexpr (kExact<T>) {
    Idle<T>(r);
    if ((target ^ r.pc) & 0xFF00) DummyRead<T>(r, uint16_t((r.pc & 0xFF00) | (target & 0x00FF)));
  }
  r.pc = target;
}

// An IRQ line held while the I flag clears ends the run, so that the front end takes it; after
// CLI and PLP the processor runs one more instruction first, after RTI none.
[[gnu::always_inline]] inline void InterruptsAllowed(Run& r, bool afterOneMore) {
  if (r.ps & AF_INTERRUPT || Cpu().irqLines == 0) return;
  StopRun(r);
  Cpu().interruptDelayed = afterOneMore;
}

// PHP and BRK push B and bit 5 set, as the processor drives them onto the bus.
template <Timing T>
[[gnu::always_inline]] inline void Php(Run& r) {
  Idle<T>(r);
  r.ps = PackStatus(r, AF_INTERRUPT | AF_DECIMAL | AF_BREAK) | AF_RESERVED;
  Push<T>(r, r.ps | AF_BREAK);
}

template <Timing T>
[[gnu::always_inline]] inline void Plp(Run& r) {
  Idle<T>(r);
  DummyStackRead<T>(r);
  SetStatus(r, Pull<T>(r));
  InterruptsAllowed(r, true);
}

template <Timing T>
[[gnu::always_inline]] inline void PushRegister(Run& r, uint8_t value) {
  Idle<T>(r);
  Push<T>(r, value);
}

template <Timing T>
[[gnu::always_inline]] inline uint8_t PullRegister(Run& r) {
  Idle<T>(r);
  DummyStackRead<T>(r);
  return SetNZ(r, Pull<T>(r));
}

// The entry into an interrupt handler that BRK, IRQ and NMI share: the return address and the
// status pushed (B as `breakBit` gives it), I set, and pc from the vector. The 65C02 clears D
// as well; "As specified" keeps D through BRK, as its table of behaviour has it.
template <Timing T>
[[gnu::always_inline]] inline void EnterHandler(Run& r, uint16_t returnAddress, uint8_t breakBit, uint16_t vector) {
  PushWord<T>(r, returnAddress);
  uint8_t status = PackStatus(r, AF_INTERRUPT | AF_DECIMAL) | breakBit | AF_RESERVED;
  Push<T>(r, status);
  r.ps = status | AF_INTERRUPT;
  if (r.cmos && (kExact<T> || breakBit == 0)) r.ps &= uint8_t(~AF_DECIMAL);
  r.pc = ReadWord<T>(r, vector);
}

// BRK is two bytes long: RTI resumes after the signature byte that follows the opcode.
template <Timing T>
[[gnu::always_inline]] inline void Brk(Run& r) {
  uint16_t signature = r.pc;
  DummyRead<T>(r, signature);
  EnterHandler<T>(r, uint16_t(signature + 1), AF_BREAK, kBreakVector);
}

template <Timing T>
[[gnu::always_inline]] inline void Rti(Run& r) {
  Idle<T>(r);
  DummyStackRead<T>(r);
  SetStatus(r, Pull<T>(r));
  r.pc = PullWord<T>(r);
  Land<T>(r);
  InterruptsAllowed(r, false);
}

// JSR pushes the address of its own last byte, which it fetches after the pushes; RTS adds
// the 1 back.
template <Timing T>
[[gnu::always_inline]] inline void Jsr(Run& r) {
  uint8_t low = FetchByte<T>(r);
  DummyStackRead<T>(r);
  PushWord<T>(r, r.pc);
  r.pc = uint16_t(low | FetchByte<T>(r) << 8);
  Land<T>(r);
}

template <Timing T>
[[gnu::always_inline]] inline void Rts(Run& r) {
  Idle<T>(r);
  DummyStackRead<T>(r);
  uint16_t last = PullWord<T>(r);
  DummyRead<T>(r, last);
  r.pc = uint16_t(last + 1);
  Land<T>(r);
}

// JMP ($xxFF): the 6502 takes the high byte from $xx00; the 65C02 from the next page, in a
// cycle more.
template <Timing T>
[[gnu::always_inline]] inline void JumpIndirect(Run& r) {
  uint16_t pointer = FetchWord<T>(r);
  if (!kExact<T>) {
    r.pc = ReadWord<T>(r, pointer);
  } else if (r.cmos) {
    DummyRead<T>(r, uint16_t(r.pc - 1));
    r.pc = ReadWord<T>(r, pointer);
  } else {
    uint8_t low = Read<T>(r, pointer);
    r.pc = uint16_t(low | Read<T>(r, uint16_t((pointer & 0xFF00) | ((pointer + 1) & 0x00FF))) << 8);
  }
  Land<T>(r);
}

template <Timing T>
[[gnu::always_inline]] inline void JumpIndexedIndirect(Run& r) {
  uint16_t pointer = uint16_t(FetchWord<T>(r) + r.x);
  DummyRead<T>(r, uint16_t(r.pc - 1));
  r.pc = ReadWord<T>(r, pointer);
  Land<T>(r);
}

// The 65C02's no-operations that take operands: they read them, as loads do, and drop them.
template <Timing T>
[[gnu::always_inline]] inline void SkipImmediate(Run& r) {
  DummyRead<T>(r, Immediate(r));
}

template <Timing T>
[[gnu::always_inline]] inline void SkipAbsolute(Run& r, int idleCycles) {
  uint16_t address = Absolute<T>(r);
  if (idleCycles == 0) DummyRead<T>(r, address);
  for (int i = 0; i < idleCycles; ++i) Idle<T>(r);
}

// ---- The instruction switch --------------------------------------------------------------

template <Timing T>
[[gnu::always_inline]] inline void Execute(Run& r, uint8_t opcode) {
  const bool cmos = r.cmos;
  switch (opcode) {
    // ORA
    case 0x09: Ora(r, Read<T>(r, Immediate(r))); break;
    case 0x05: Ora(r, ReadZeroPage<T>(r, ZeroPage<T>(r))); break;
    case 0x15: Ora(r, ReadZeroPage<T>(r, ZeroPageX<T>(r))); break;
    case 0x0D: Ora(r, Read<T>(r, Absolute<T>(r))); break;
    case 0x1D: Ora(r, Read<T>(r, AbsoluteX<T>(r))); break;
    case 0x19: Ora(r, Read<T>(r, AbsoluteY<T>(r))); break;
    case 0x01: Ora(r, Read<T>(r, IndexedIndirect<T>(r))); break;
    case 0x11: Ora(r, Read<T>(r, IndirectIndexed<T>(r))); break;
    case 0x12: if (cmos) Ora(r, Read<T>(r, ZeroPageIndirect<T>(r))); break;
    // AND
    case 0x29: And(r, Read<T>(r, Immediate(r))); break;
    case 0x25: And(r, ReadZeroPage<T>(r, ZeroPage<T>(r))); break;
    case 0x35: And(r, ReadZeroPage<T>(r, ZeroPageX<T>(r))); break;
    case 0x2D: And(r, Read<T>(r, Absolute<T>(r))); break;
    case 0x3D: And(r, Read<T>(r, AbsoluteX<T>(r))); break;
    case 0x39: And(r, Read<T>(r, AbsoluteY<T>(r))); break;
    case 0x21: And(r, Read<T>(r, IndexedIndirect<T>(r))); break;
    case 0x31: And(r, Read<T>(r, IndirectIndexed<T>(r))); break;
    case 0x32: if (cmos) And(r, Read<T>(r, ZeroPageIndirect<T>(r))); break;
    // EOR
    case 0x49: Eor(r, Read<T>(r, Immediate(r))); break;
    case 0x45: Eor(r, ReadZeroPage<T>(r, ZeroPage<T>(r))); break;
    case 0x55: Eor(r, ReadZeroPage<T>(r, ZeroPageX<T>(r))); break;
    case 0x4D: Eor(r, Read<T>(r, Absolute<T>(r))); break;
    case 0x5D: Eor(r, Read<T>(r, AbsoluteX<T>(r))); break;
    case 0x59: Eor(r, Read<T>(r, AbsoluteY<T>(r))); break;
    case 0x41: Eor(r, Read<T>(r, IndexedIndirect<T>(r))); break;
    case 0x51: Eor(r, Read<T>(r, IndirectIndexed<T>(r))); break;
    case 0x52: if (cmos) Eor(r, Read<T>(r, ZeroPageIndirect<T>(r))); break;
    // ADC
    case 0x69: Adc<T>(r, Read<T>(r, Immediate(r))); break;
    case 0x65: Adc<T>(r, ReadZeroPage<T>(r, ZeroPage<T>(r))); break;
    case 0x75: Adc<T>(r, ReadZeroPage<T>(r, ZeroPageX<T>(r))); break;
    case 0x6D: Adc<T>(r, Read<T>(r, Absolute<T>(r))); break;
    case 0x7D: Adc<T>(r, Read<T>(r, AbsoluteX<T>(r))); break;
    case 0x79: Adc<T>(r, Read<T>(r, AbsoluteY<T>(r))); break;
    case 0x61: Adc<T>(r, Read<T>(r, IndexedIndirect<T>(r))); break;
    case 0x71: Adc<T>(r, Read<T>(r, IndirectIndexed<T>(r))); break;
    case 0x72: if (cmos) Adc<T>(r, Read<T>(r, ZeroPageIndirect<T>(r))); break;
    // STA
    case 0x85: Write<T>(r, ZeroPage<T>(r), r.a); break;
    case 0x95: Write<T>(r, ZeroPageX<T>(r), r.a); break;
    case 0x8D: Write<T>(r, Absolute<T>(r), r.a); break;
    case 0x9D: Write<T>(r, AbsoluteXForWrite<T>(r), r.a); break;
    case 0x99: Write<T>(r, AbsoluteYForWrite<T>(r), r.a); break;
    case 0x81: Write<T>(r, IndexedIndirect<T>(r), r.a); break;
    case 0x91: Write<T>(r, IndirectIndexedForWrite<T>(r), r.a); break;
    case 0x92: if (cmos) Write<T>(r, ZeroPageIndirect<T>(r), r.a); break;
    // LDA
    case 0xA9: r.a = SetNZ(r, Read<T>(r, Immediate(r))); break;
    case 0xA5: r.a = SetNZ(r, ReadZeroPage<T>(r, ZeroPage<T>(r))); break;
    case 0xB5: r.a = SetNZ(r, ReadZeroPage<T>(r, ZeroPageX<T>(r))); break;
    case 0xAD: r.a = SetNZ(r, Read<T>(r, Absolute<T>(r))); break;
    case 0xBD: r.a = SetNZ(r, Read<T>(r, AbsoluteX<T>(r))); break;
    case 0xB9: r.a = SetNZ(r, Read<T>(r, AbsoluteY<T>(r))); break;
    case 0xA1: r.a = SetNZ(r, Read<T>(r, IndexedIndirect<T>(r))); break;
    case 0xB1: r.a = SetNZ(r, Read<T>(r, IndirectIndexed<T>(r))); break;
    case 0xB2: if (cmos) r.a = SetNZ(r, Read<T>(r, ZeroPageIndirect<T>(r))); break;
    // CMP
    case 0xC9: Compare(r, r.a, Read<T>(r, Immediate(r))); break;
    case 0xC5: Compare(r, r.a, ReadZeroPage<T>(r, ZeroPage<T>(r))); break;
    case 0xD5: Compare(r, r.a, ReadZeroPage<T>(r, ZeroPageX<T>(r))); break;
    case 0xCD: Compare(r, r.a, Read<T>(r, Absolute<T>(r))); break;
    case 0xDD: Compare(r, r.a, Read<T>(r, AbsoluteX<T>(r))); break;
    case 0xD9: Compare(r, r.a, Read<T>(r, AbsoluteY<T>(r))); break;
    case 0xC1: Compare(r, r.a, Read<T>(r, IndexedIndirect<T>(r))); break;
    case 0xD1: Compare(r, r.a, Read<T>(r, IndirectIndexed<T>(r))); break;
    case 0xD2: if (cmos) Compare(r, r.a, Read<T>(r, ZeroPageIndirect<T>(r))); break;
    // SBC
    case 0xE9: Sbc<T>(r, Read<T>(r, Immediate(r))); break;
    case 0xE5: Sbc<T>(r, ReadZeroPage<T>(r, ZeroPage<T>(r))); break;
    case 0xF5: Sbc<T>(r, ReadZeroPage<T>(r, ZeroPageX<T>(r))); break;
    case 0xED: Sbc<T>(r, Read<T>(r, Absolute<T>(r))); break;
    case 0xFD: Sbc<T>(r, Read<T>(r, AbsoluteX<T>(r))); break;
    case 0xF9: Sbc<T>(r, Read<T>(r, AbsoluteY<T>(r))); break;
    case 0xE1: Sbc<T>(r, Read<T>(r, IndexedIndirect<T>(r))); break;
    case 0xF1: Sbc<T>(r, Read<T>(r, IndirectIndexed<T>(r))); break;
    case 0xF2: if (cmos) Sbc<T>(r, Read<T>(r, ZeroPageIndirect<T>(r))); break;
    // Shifts and rotates
    case 0x0A: r.a = Asl(r, Implied<T>(r, r.a)); break;
    case 0x06: ModifyZeroPage<T, Asl>(r, ZeroPage<T>(r)); break;
    case 0x16: ModifyZeroPage<T, Asl>(r, ZeroPageX<T>(r)); break;
    case 0x0E: Modify<T, Asl>(r, Absolute<T>(r)); break;
    case 0x1E: Modify<T, Asl>(r, AbsoluteXForShift<T>(r)); break;
    case 0x2A: r.a = Rol(r, Implied<T>(r, r.a)); break;
    case 0x26: ModifyZeroPage<T, Rol>(r, ZeroPage<T>(r)); break;
    case 0x36: ModifyZeroPage<T, Rol>(r, ZeroPageX<T>(r)); break;
    case 0x2E: Modify<T, Rol>(r, Absolute<T>(r)); break;
    case 0x3E: Modify<T, Rol>(r, AbsoluteXForShift<T>(r)); break;
    case 0x4A: r.a = Lsr(r, Implied<T>(r, r.a)); break;
    case 0x46: ModifyZeroPage<T, Lsr>(r, ZeroPage<T>(r)); break;
    case 0x56: ModifyZeroPage<T, Lsr>(r, ZeroPageX<T>(r)); break;
    case 0x4E: Modify<T, Lsr>(r, Absolute<T>(r)); break;
    case 0x5E: Modify<T, Lsr>(r, AbsoluteXForShift<T>(r)); break;
    case 0x6A: r.a = Ror(r, Implied<T>(r, r.a)); break;
    case 0x66: ModifyZeroPage<T, Ror>(r, ZeroPage<T>(r)); break;
    case 0x76: ModifyZeroPage<T, Ror>(r, ZeroPageX<T>(r)); break;
    case 0x6E: Modify<T, Ror>(r, Absolute<T>(r)); break;
    case 0x7E: Modify<T, Ror>(r, AbsoluteXForShift<T>(r)); break;
    // INC and DEC
    case 0xE6: ModifyZeroPage<T, Inc>(r, ZeroPage<T>(r)); break;
    case 0xF6: ModifyZeroPage<T, Inc>(r, ZeroPageX<T>(r)); break;
    case 0xEE: Modify<T, Inc>(r, Absolute<T>(r)); break;
    case 0xFE: Modify<T, Inc>(r, AbsoluteXForWrite<T>(r)); break;
    case 0xC6: ModifyZeroPage<T, Dec>(r, ZeroPage<T>(r)); break;
    case 0xD6: ModifyZeroPage<T, Dec>(r, ZeroPageX<T>(r)); break;
    case 0xCE: Modify<T, Dec>(r, Absolute<T>(r)); break;
    case 0xDE: Modify<T, Dec>(r, AbsoluteXForWrite<T>(r)); break;
    case 0x1A: if (cmos) r.a = Inc(r, Implied<T>(r, r.a)); break;
    case 0x3A: if (cmos) r.a = Dec(r, Implied<T>(r, r.a)); break;
    // TSB and TRB
    case 0x04: if (cmos) ModifyZeroPage<T, Tsb>(r, ZeroPage<T>(r)); break;
    case 0x0C: if (cmos) Modify<T, Tsb>(r, Absolute<T>(r)); break;
    case 0x14: if (cmos) ModifyZeroPage<T, Trb>(r, ZeroPage<T>(r)); break;
    case 0x1C: if (cmos) Modify<T, Trb>(r, Absolute<T>(r)); break;
    // LDX, LDY, STX, STY, STZ
    case 0xA2: r.x = SetNZ(r, Read<T>(r, Immediate(r))); break;
    case 0xA6: r.x = SetNZ(r, ReadZeroPage<T>(r, ZeroPage<T>(r))); break;
    case 0xB6: r.x = SetNZ(r, ReadZeroPage<T>(r, ZeroPageY<T>(r))); break;
    case 0xAE: r.x = SetNZ(r, Read<T>(r, Absolute<T>(r))); break;
    case 0xBE: r.x = SetNZ(r, Read<T>(r, AbsoluteY<T>(r))); break;
    case 0xA0: r.y = SetNZ(r, Read<T>(r, Immediate(r))); break;
    case 0xA4: r.y = SetNZ(r, ReadZeroPage<T>(r, ZeroPage<T>(r))); break;
    case 0xB4: r.y = SetNZ(r, ReadZeroPage<T>(r, ZeroPageX<T>(r))); break;
    case 0xAC: r.y = SetNZ(r, Read<T>(r, Absolute<T>(r))); break;
    case 0xBC: r.y = SetNZ(r, Read<T>(r, AbsoluteX<T>(r))); break;
    case 0x86: Write<T>(r, ZeroPage<T>(r), r.x); break;
    case 0x96: Write<T>(r, ZeroPageY<T>(r), r.x); break;
    case 0x8E: Write<T>(r, Absolute<T>(r), r.x); break;
    case 0x84: Write<T>(r, ZeroPage<T>(r), r.y); break;
    case 0x94: Write<T>(r, ZeroPageX<T>(r), r.y); break;
    case 0x8C: Write<T>(r, Absolute<T>(r), r.y); break;
    case 0x64: if (cmos) Write<T>(r, ZeroPage<T>(r), 0); break;
    case 0x74: if (cmos) Write<T>(r, ZeroPageX<T>(r), 0); break;
    case 0x9C: if (cmos) Write<T>(r, Absolute<T>(r), 0); break;
    case 0x9E: if (cmos) Write<T>(r, AbsoluteXForWrite<T>(r), 0); break;
    // CPX and CPY
    case 0xE0: Compare(r, r.x, Read<T>(r, Immediate(r))); break;
    case 0xE4: Compare(r, r.x, ReadZeroPage<T>(r, ZeroPage<T>(r))); break;
    case 0xEC: Compare(r, r.x, Read<T>(r, Absolute<T>(r))); break;
    case 0xC0: Compare(r, r.y, Read<T>(r, Immediate(r))); break;
    case 0xC4: Compare(r, r.y, ReadZeroPage<T>(r, ZeroPage<T>(r))); break;
    case 0xCC: Compare(r, r.y, Read<T>(r, Absolute<T>(r))); break;
    // BIT
    case 0x24: Bit(r, ReadZeroPage<T>(r, ZeroPage<T>(r))); break;
    case 0x2C: Bit(r, Read<T>(r, Absolute<T>(r))); break;
    case 0x34: if (cmos) Bit(r, ReadZeroPage<T>(r, ZeroPageX<T>(r))); break;
    case 0x3C: if (cmos) Bit(r, Read<T>(r, AbsoluteX<T>(r))); break;
    case 0x89: if (cmos) r.zeroTest = r.a & Read<T>(r, Immediate(r)); break;
    // Register increments, decrements and transfers
    case 0xE8: r.x = Inc(r, Implied<T>(r, r.x)); break;
    case 0xC8: r.y = Inc(r, Implied<T>(r, r.y)); break;
    case 0xCA: r.x = Dec(r, Implied<T>(r, r.x)); break;
    case 0x88: r.y = Dec(r, Implied<T>(r, r.y)); break;
    case 0xAA: r.x = SetNZ(r, Implied<T>(r, r.a)); break;
    case 0xA8: r.y = SetNZ(r, Implied<T>(r, r.a)); break;
    case 0x8A: r.a = SetNZ(r, Implied<T>(r, r.x)); break;
    case 0x98: r.a = SetNZ(r, Implied<T>(r, r.y)); break;
    case 0xBA: r.x = SetNZ(r, Implied<T>(r, r.s)); break;
    case 0x9A: r.s = Implied<T>(r, r.x); break;
    // Stack
    case 0x48: PushRegister<T>(r, r.a); break;
    case 0x68: r.a = PullRegister<T>(r); break;
    case 0x08: Php<T>(r); break;
    case 0x28: Plp<T>(r); break;
    case 0xDA: if (cmos) PushRegister<T>(r, r.x); break;
    case 0xFA: if (cmos) r.x = PullRegister<T>(r); break;
    case 0x5A: if (cmos) PushRegister<T>(r, r.y); break;
    case 0x7A: if (cmos) r.y = PullRegister<T>(r); break;
    // Flags
    case 0x18: Idle<T>(r); r.c = 0; break;
    case 0x38: Idle<T>(r); r.c = 1; break;
    case 0x58: Idle<T>(r); r.ps &= uint8_t(~AF_INTERRUPT); InterruptsAllowed(r, true); break;
    case 0x78: Idle<T>(r); r.ps |= AF_INTERRUPT; break;
    case 0xB8: Idle<T>(r); r.v = false; break;
    case 0xD8: Idle<T>(r); r.ps &= uint8_t(~AF_DECIMAL); break;
    case 0xF8: Idle<T>(r); r.ps |= AF_DECIMAL; break;
    // Branches: "As specified" 3 cycles, taken or not
    case 0x10: Branch<T>(r, (r.n & AF_SIGN) == 0); break;
    case 0x30: Branch<T>(r, (r.n & AF_SIGN) != 0); break;
    case 0x50: Branch<T>(r, !r.v); break;
    case 0x70: Branch<T>(r, r.v); break;
    case 0x90: Branch<T>(r, r.c == 0); break;
    case 0xB0: Branch<T>(r, r.c != 0); break;
    case 0xD0: Branch<T>(r, r.zeroTest != 0); break;
    case 0xF0: Branch<T>(r, r.zeroTest == 0); break;
    case 0x80: if (cmos) Branch<T>(r, true); break;
    // Jumps, calls and returns
    case 0x4C: r.pc = FetchWord<T>(r); break;  // into a card's page: heard at the next fetch in "Exact" only
    case 0x6C: JumpIndirect<T>(r); break;
    case 0x7C: if (cmos) JumpIndexedIndirect<T>(r); break;
    case 0x20: Jsr<T>(r); break;
    case 0x60: Rts<T>(r); break;
    case 0x00: Brk<T>(r); break;
    case 0x40: Rti<T>(r); break;
    // No-operations: $EA, those that skip operand bytes on the 65C02, and (default) all
    // opcodes with a low nibble of 3, 7, B or F, one byte long.
    case 0xEA: Idle<T>(r); break;
    case 0x02: case 0x22: case 0x42: case 0x62: case 0x82: case 0xC2: case 0xE2:
      if (cmos) SkipImmediate<T>(r);
      break;
    case 0x44: if (cmos) ReadZeroPage<T>(r, ZeroPage<T>(r)); break;
    case 0x54: case 0xD4: case 0xF4:
      if (cmos) ReadZeroPage<T>(r, ZeroPageX<T>(r));
      break;
    case 0x5C: if (cmos) SkipAbsolute<T>(r, 5); break;
    case 0xDC: case 0xFC:
      if (cmos) SkipAbsolute<T>(r, 0);
      break;
    default: break;
  }
}

// The opcodes a processor does not have (the 65C02's on the 6502, and every opcode with a low
// nibble of 3, 7, B or F) make only their opcode fetch; in "Exact" they still take the cycles
// the table gives them, reading the next address meanwhile.
template <Timing T>
[[gnu::always_inline]] inline void FillUndefined(Run& r, const uint8_t* cycleTable, uint8_t opcode, uint32_t start) {
  if (r.cycles != start + 1) return;
  for (uint32_t spent = 1; spent < cycleTable[opcode]; ++spent) Idle<T>(r);
}

const uint8_t* CycleTable(const Run& r) { return r.cmos ? kCycles65C02 : kCycles6502; }

// The run loop. The counting form serves the CPU test runner, so that the machine's own loop
// carries no counter.
template <Timing T, bool kCountInstructions>
[[gnu::always_inline]] inline uint32_t Interpret(uint32_t budget, uint64_t* instructions) {
  Run r = LoadRegisters();
  const uint8_t* cycleTable = CycleTable(r);
  uint64_t executed = 0;
  do {
    uint32_t start = r.cycles;
    if constexpr (kExact<T>) LandOpcode<T>(r);
    uint8_t opcode = FetchByte<T>(r);
    if constexpr (!kExact<T>) r.cycles += cycleTable[opcode];
    Execute<T>(r, opcode);
    if constexpr (kExact<T>) FillUndefined<T>(r, cycleTable, opcode, start);
    if constexpr (kCountInstructions) ++executed;
  } while (r.cycles < budget);
  StoreRegisters(r);
  if constexpr (kCountInstructions) *instructions += executed;
  return r.cycles & kCycleCount;
}

// Between instructions: two reads of pc, then the entry into the handler.
template <Timing T>
uint32_t Interrupt(uint16_t vector) {
  Run r = LoadRegisters();
  Idle<T>(r);
  Idle<T>(r);
  EnterHandler<T>(r, r.pc, 0, vector);
  StoreRegisters(r);
  return kExact<T> ? r.cycles & kCycleCount : kInterruptCycles;
}

template <bool kCountInstructions>
uint32_t InterpretAsMachineTimes(uint32_t budget, uint64_t* instructions) {
  if (CurrentMachine->timing == CPU_TIMING_SPECIFIED) return Interpret<Timing::Specified, kCountInstructions>(budget, instructions);
  if (busHook) return Interpret<Timing::ExactLogged, kCountInstructions>(budget, instructions);
  return Interpret<Timing::Exact, kCountInstructions>(budget, instructions);
}

}  // namespace

uint32_t CpuInterpret(uint32_t budget) { return InterpretAsMachineTimes<false>(budget, nullptr); }

uint32_t CpuInterpretCounting(uint32_t budget, uint64_t& instructions) {
  return InterpretAsMachineTimes<true>(budget, &instructions);
}

uint32_t CpuInterpretInterrupt(uint16_t vector) {
  if (CurrentMachine->timing == CPU_TIMING_SPECIFIED) return Interrupt<Timing::Specified>(vector);
  if (busHook) return Interrupt<Timing::ExactLogged>(vector);
  return Interrupt<Timing::Exact>(vector);
}

void CpuSetBusHook(CpuBusHook hook) { busHook = hook; }
