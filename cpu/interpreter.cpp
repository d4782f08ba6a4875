// The built-in 6502/65C02 interpreter: one switch over the opcode, fixed cycle counts.
//
// The registers and the N, V, Z and C flags live in locals for the whole run and go back to
// Cpu().registers at the end. Reads come straight from Memory().image; only data reads of page $C0
// reach the I/O page, and those of $C100-$CFFF the slot bus, which also hears of the calls, returns
// and indirect jumps that land in a card's page. Writes go through image 0's Memory().pageWriteTable row.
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

// The working state of one run. It never leaves CpuInterpret, so it stays in registers.
struct Run {
  uint8_t* image;
  // The machine's write row and page flags, held here so that a byte stored (which may alias
  // anything) does not make every later write look the machine up again.
  uint8_t** writes;
  uint8_t* pageFlags;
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

// ---- Fetches and effective addresses -----------------------------------------------------

[[gnu::always_inline]] inline uint8_t FetchByte(Run& r) { return r.image[r.pc++]; }

[[gnu::always_inline]] inline uint16_t FetchWord(Run& r) {
  uint8_t low = FetchByte(r);
  return uint16_t(low | FetchByte(r) << 8);
}

// A pointer in the image; the image is 64 KB, so a word at $FFFF takes its high byte from $0000.
[[gnu::always_inline]] inline uint16_t ReadWord(const Run& r, uint16_t address) {
  return uint16_t(r.image[address] | r.image[uint16_t(address + 1)] << 8);
}

// A zero-page pointer: at $FF its high byte comes from $0100, not from $0000.
[[gnu::always_inline]] inline uint16_t ReadZeroPagePointer(const Run& r, uint8_t pointer) {
  return uint16_t(r.image[pointer] | r.image[pointer + 1] << 8);
}

// The immediate operand's own address: it is read like any other data byte.
[[gnu::always_inline]] inline uint16_t Immediate(Run& r) { return r.pc++; }
[[gnu::always_inline]] inline uint8_t ZeroPage(Run& r) { return FetchByte(r); }
[[gnu::always_inline]] inline uint8_t ZeroPageX(Run& r) { return uint8_t(FetchByte(r) + r.x); }
[[gnu::always_inline]] inline uint8_t ZeroPageY(Run& r) { return uint8_t(FetchByte(r) + r.y); }
[[gnu::always_inline]] inline uint16_t Absolute(Run& r) { return FetchWord(r); }
[[gnu::always_inline]] inline uint16_t AbsoluteX(Run& r) { return uint16_t(FetchWord(r) + r.x); }
[[gnu::always_inline]] inline uint16_t AbsoluteY(Run& r) { return uint16_t(FetchWord(r) + r.y); }

[[gnu::always_inline]] inline uint16_t IndexedIndirect(Run& r) {
  return ReadZeroPagePointer(r, uint8_t(FetchByte(r) + r.x));
}

[[gnu::always_inline]] inline uint16_t IndirectIndexed(Run& r) {
  return uint16_t(ReadZeroPagePointer(r, FetchByte(r)) + r.y);
}

[[gnu::always_inline]] inline uint16_t ZeroPageIndirect(Run& r) { return ReadZeroPagePointer(r, FetchByte(r)); }

// ---- Data access -------------------------------------------------------------------------

// The I/O page and the slots' pages, out of the way of the reads of memory.
[[gnu::noinline]] uint8_t ReadBusArea(uint16_t pc, uint16_t address) {
  if ((address >> 8) == kIoPage) return IoReadTable[address & 0xFF](pc, address, 0, 0);
  return SlotsBusRead(pc, address);
}

[[gnu::noinline]] void WriteBusArea(uint16_t pc, uint16_t address, uint8_t value) {
  if ((address >> 8) == kIoPage)
    IoWriteTable[address & 0xFF](pc, address, 1, value);
  else
    SlotsBusWrite(pc, address);
}

// A call, return or indirect jump that lands in a card's page: its fetches select the card.
[[gnu::always_inline]] inline void Land(Run& r) {
  if ((r.pc >> 12) != kBusArea) return;
  SlotsBusFetch(r.pc);
  r.image = Memory().image;
}

[[gnu::always_inline]] inline uint8_t Read(Run& r, uint16_t address) {
  if ((address >> 12) != kBusArea) return r.image[address];
  uint8_t value = ReadBusArea(r.pc, address);
  r.image = Memory().image;  // the handler may have changed the memory map
  return value;
}

[[gnu::always_inline]] inline uint8_t ReadZeroPage(const Run& r, uint8_t address) { return r.image[address]; }

[[gnu::always_inline]] inline void Write(Run& r, uint16_t address, uint8_t value) {
  uint32_t page = address >> 8;
  r.pageFlags[page] = kPageWritten;
  uint8_t* target = r.writes[page];
  if (target) {
    target[address & 0xFF] = value;
  } else if ((page >> 4) == kBusArea) {
    WriteBusArea(r.pc, address, value);
    r.image = Memory().image;
  }
}

// Stack pushes and pulls use the image directly and leave Memory().pageFlags alone.
[[gnu::always_inline]] inline void Push(Run& r, uint8_t value) { r.image[kStackBase + r.s--] = value; }
[[gnu::always_inline]] inline uint8_t Pull(Run& r) { return r.image[kStackBase + ++r.s]; }

[[gnu::always_inline]] inline void PushWord(Run& r, uint16_t value) {
  Push(r, uint8_t(value >> 8));
  Push(r, uint8_t(value));
}

[[gnu::always_inline]] inline uint16_t PullWord(Run& r) {
  uint8_t low = Pull(r);
  return uint16_t(low | Pull(r) << 8);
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

// Decimal mode leaves V alone; the 6502 leaves N and Z alone as well.
inline void AdcDecimal(Run& r, uint8_t m) {
  int sum = 10 * ((r.a >> 4) + (m >> 4)) + (r.a & 0x0F) + (m & 0x0F) + r.c;
  r.c = sum > 99;
  r.a = DecimalDigits(sum);
  if (r.cmos) SetNZ(r, r.a);
}

inline void SbcDecimal(Run& r, uint8_t m) {
  int difference = 10 * (r.a >> 4) + (r.a & 0x0F) - 10 * (m >> 4) - (m & 0x0F) - (1 - r.c);
  r.c = difference >= 0;
  if (difference < 0) difference += 100;
  r.a = DecimalDigits(difference);
  if (r.cmos) SetNZ(r, r.a);
}

[[gnu::always_inline]] inline void Adc(Run& r, uint8_t m) {
  if (r.ps & AF_DECIMAL) return AdcDecimal(r, m);
  uint32_t sum = r.a + m + r.c;
  r.v = (~(r.a ^ m) & (r.a ^ sum) & 0x80) != 0;
  r.c = sum > 0xFF;
  r.a = SetNZ(r, uint8_t(sum));
}

[[gnu::always_inline]] inline void Sbc(Run& r, uint8_t m) {
  if (r.ps & AF_DECIMAL) return SbcDecimal(r, m);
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

// Read-modify-write: on page $C0 the read handler runs first, then the write handler.
template <uint8_t (*Operation)(Run&, uint8_t)>
[[gnu::always_inline]] inline void Modify(Run& r, uint16_t address) {
  Write(r, address, Operation(r, Read(r, address)));
}

template <uint8_t (*Operation)(Run&, uint8_t)>
[[gnu::always_inline]] inline void ModifyZeroPage(Run& r, uint8_t address) {
  Write(r, address, Operation(r, ReadZeroPage(r, address)));
}

[[gnu::always_inline]] inline void Branch(Run& r, bool taken) {
  int8_t offset = int8_t(FetchByte(r));
  if (taken) r.pc = uint16_t(r.pc + offset);
}

// PHP and BRK push B and bit 5 set, as the processor drives them onto the bus.
[[gnu::always_inline]] inline void Php(Run& r) {
  r.ps = PackStatus(r, AF_INTERRUPT | AF_DECIMAL | AF_BREAK) | AF_RESERVED;
  Push(r, r.ps | AF_BREAK);
}

// BRK is two bytes long: RTI resumes after the signature byte that follows the opcode.
[[gnu::always_inline]] inline void Brk(Run& r) {
  PushWord(r, uint16_t(r.pc + 1));
  uint8_t status = PackStatus(r, AF_INTERRUPT | AF_DECIMAL) | AF_BREAK | AF_RESERVED;
  Push(r, status);
  r.ps = status | AF_INTERRUPT;
  r.pc = ReadWord(r, kBreakVector);
}

[[gnu::always_inline]] inline void Rti(Run& r) {
  SetStatus(r, Pull(r));
  r.pc = PullWord(r);
  Land(r);
}

// JSR pushes the address of its own last byte; RTS adds the 1 back.
[[gnu::always_inline]] inline void Jsr(Run& r) {
  uint16_t target = FetchWord(r);
  PushWord(r, uint16_t(r.pc - 1));
  r.pc = target;
  Land(r);
}

// ---- The instruction switch --------------------------------------------------------------

[[gnu::always_inline]] inline void Execute(Run& r, uint8_t opcode) {
  const bool cmos = r.cmos;
  switch (opcode) {
    // ORA
    case 0x09: Ora(r, Read(r, Immediate(r))); break;
    case 0x05: Ora(r, ReadZeroPage(r, ZeroPage(r))); break;
    case 0x15: Ora(r, ReadZeroPage(r, ZeroPageX(r))); break;
    case 0x0D: Ora(r, Read(r, Absolute(r))); break;
    case 0x1D: Ora(r, Read(r, AbsoluteX(r))); break;
    case 0x19: Ora(r, Read(r, AbsoluteY(r))); break;
    case 0x01: Ora(r, Read(r, IndexedIndirect(r))); break;
    case 0x11: Ora(r, Read(r, IndirectIndexed(r))); break;
    case 0x12: if (cmos) Ora(r, Read(r, ZeroPageIndirect(r))); break;
    // AND
    case 0x29: And(r, Read(r, Immediate(r))); break;
    case 0x25: And(r, ReadZeroPage(r, ZeroPage(r))); break;
    case 0x35: And(r, ReadZeroPage(r, ZeroPageX(r))); break;
    case 0x2D: And(r, Read(r, Absolute(r))); break;
    case 0x3D: And(r, Read(r, AbsoluteX(r))); break;
    case 0x39: And(r, Read(r, AbsoluteY(r))); break;
    case 0x21: And(r, Read(r, IndexedIndirect(r))); break;
    case 0x31: And(r, Read(r, IndirectIndexed(r))); break;
    case 0x32: if (cmos) And(r, Read(r, ZeroPageIndirect(r))); break;
    // EOR
    case 0x49: Eor(r, Read(r, Immediate(r))); break;
    case 0x45: Eor(r, ReadZeroPage(r, ZeroPage(r))); break;
    case 0x55: Eor(r, ReadZeroPage(r, ZeroPageX(r))); break;
    case 0x4D: Eor(r, Read(r, Absolute(r))); break;
    case 0x5D: Eor(r, Read(r, AbsoluteX(r))); break;
    case 0x59: Eor(r, Read(r, AbsoluteY(r))); break;
    case 0x41: Eor(r, Read(r, IndexedIndirect(r))); break;
    case 0x51: Eor(r, Read(r, IndirectIndexed(r))); break;
    case 0x52: if (cmos) Eor(r, Read(r, ZeroPageIndirect(r))); break;
    // ADC
    case 0x69: Adc(r, Read(r, Immediate(r))); break;
    case 0x65: Adc(r, ReadZeroPage(r, ZeroPage(r))); break;
    case 0x75: Adc(r, ReadZeroPage(r, ZeroPageX(r))); break;
    case 0x6D: Adc(r, Read(r, Absolute(r))); break;
    case 0x7D: Adc(r, Read(r, AbsoluteX(r))); break;
    case 0x79: Adc(r, Read(r, AbsoluteY(r))); break;
    case 0x61: Adc(r, Read(r, IndexedIndirect(r))); break;
    case 0x71: Adc(r, Read(r, IndirectIndexed(r))); break;
    case 0x72: if (cmos) Adc(r, Read(r, ZeroPageIndirect(r))); break;
    // STA
    case 0x85: Write(r, ZeroPage(r), r.a); break;
    case 0x95: Write(r, ZeroPageX(r), r.a); break;
    case 0x8D: Write(r, Absolute(r), r.a); break;
    case 0x9D: Write(r, AbsoluteX(r), r.a); break;
    case 0x99: Write(r, AbsoluteY(r), r.a); break;
    case 0x81: Write(r, IndexedIndirect(r), r.a); break;
    case 0x91: Write(r, IndirectIndexed(r), r.a); break;
    case 0x92: if (cmos) Write(r, ZeroPageIndirect(r), r.a); break;
    // LDA
    case 0xA9: r.a = SetNZ(r, Read(r, Immediate(r))); break;
    case 0xA5: r.a = SetNZ(r, ReadZeroPage(r, ZeroPage(r))); break;
    case 0xB5: r.a = SetNZ(r, ReadZeroPage(r, ZeroPageX(r))); break;
    case 0xAD: r.a = SetNZ(r, Read(r, Absolute(r))); break;
    case 0xBD: r.a = SetNZ(r, Read(r, AbsoluteX(r))); break;
    case 0xB9: r.a = SetNZ(r, Read(r, AbsoluteY(r))); break;
    case 0xA1: r.a = SetNZ(r, Read(r, IndexedIndirect(r))); break;
    case 0xB1: r.a = SetNZ(r, Read(r, IndirectIndexed(r))); break;
    case 0xB2: if (cmos) r.a = SetNZ(r, Read(r, ZeroPageIndirect(r))); break;
    // CMP
    case 0xC9: Compare(r, r.a, Read(r, Immediate(r))); break;
    case 0xC5: Compare(r, r.a, ReadZeroPage(r, ZeroPage(r))); break;
    case 0xD5: Compare(r, r.a, ReadZeroPage(r, ZeroPageX(r))); break;
    case 0xCD: Compare(r, r.a, Read(r, Absolute(r))); break;
    case 0xDD: Compare(r, r.a, Read(r, AbsoluteX(r))); break;
    case 0xD9: Compare(r, r.a, Read(r, AbsoluteY(r))); break;
    case 0xC1: Compare(r, r.a, Read(r, IndexedIndirect(r))); break;
    case 0xD1: Compare(r, r.a, Read(r, IndirectIndexed(r))); break;
    case 0xD2: if (cmos) Compare(r, r.a, Read(r, ZeroPageIndirect(r))); break;
    // SBC
    case 0xE9: Sbc(r, Read(r, Immediate(r))); break;
    case 0xE5: Sbc(r, ReadZeroPage(r, ZeroPage(r))); break;
    case 0xF5: Sbc(r, ReadZeroPage(r, ZeroPageX(r))); break;
    case 0xED: Sbc(r, Read(r, Absolute(r))); break;
    case 0xFD: Sbc(r, Read(r, AbsoluteX(r))); break;
    case 0xF9: Sbc(r, Read(r, AbsoluteY(r))); break;
    case 0xE1: Sbc(r, Read(r, IndexedIndirect(r))); break;
    case 0xF1: Sbc(r, Read(r, IndirectIndexed(r))); break;
    case 0xF2: if (cmos) Sbc(r, Read(r, ZeroPageIndirect(r))); break;
    // Shifts and rotates
    case 0x0A: r.a = Asl(r, r.a); break;
    case 0x06: ModifyZeroPage<Asl>(r, ZeroPage(r)); break;
    case 0x16: ModifyZeroPage<Asl>(r, ZeroPageX(r)); break;
    case 0x0E: Modify<Asl>(r, Absolute(r)); break;
    case 0x1E: Modify<Asl>(r, AbsoluteX(r)); break;
    case 0x2A: r.a = Rol(r, r.a); break;
    case 0x26: ModifyZeroPage<Rol>(r, ZeroPage(r)); break;
    case 0x36: ModifyZeroPage<Rol>(r, ZeroPageX(r)); break;
    case 0x2E: Modify<Rol>(r, Absolute(r)); break;
    case 0x3E: Modify<Rol>(r, AbsoluteX(r)); break;
    case 0x4A: r.a = Lsr(r, r.a); break;
    case 0x46: ModifyZeroPage<Lsr>(r, ZeroPage(r)); break;
    case 0x56: ModifyZeroPage<Lsr>(r, ZeroPageX(r)); break;
    case 0x4E: Modify<Lsr>(r, Absolute(r)); break;
    case 0x5E: Modify<Lsr>(r, AbsoluteX(r)); break;
    case 0x6A: r.a = Ror(r, r.a); break;
    case 0x66: ModifyZeroPage<Ror>(r, ZeroPage(r)); break;
    case 0x76: ModifyZeroPage<Ror>(r, ZeroPageX(r)); break;
    case 0x6E: Modify<Ror>(r, Absolute(r)); break;
    case 0x7E: Modify<Ror>(r, AbsoluteX(r)); break;
    // INC and DEC
    case 0xE6: ModifyZeroPage<Inc>(r, ZeroPage(r)); break;
    case 0xF6: ModifyZeroPage<Inc>(r, ZeroPageX(r)); break;
    case 0xEE: Modify<Inc>(r, Absolute(r)); break;
    case 0xFE: Modify<Inc>(r, AbsoluteX(r)); break;
    case 0xC6: ModifyZeroPage<Dec>(r, ZeroPage(r)); break;
    case 0xD6: ModifyZeroPage<Dec>(r, ZeroPageX(r)); break;
    case 0xCE: Modify<Dec>(r, Absolute(r)); break;
    case 0xDE: Modify<Dec>(r, AbsoluteX(r)); break;
    case 0x1A: if (cmos) r.a = Inc(r, r.a); break;
    case 0x3A: if (cmos) r.a = Dec(r, r.a); break;
    // TSB and TRB
    case 0x04: if (cmos) ModifyZeroPage<Tsb>(r, ZeroPage(r)); break;
    case 0x0C: if (cmos) Modify<Tsb>(r, Absolute(r)); break;
    case 0x14: if (cmos) ModifyZeroPage<Trb>(r, ZeroPage(r)); break;
    case 0x1C: if (cmos) Modify<Trb>(r, Absolute(r)); break;
    // LDX, LDY, STX, STY, STZ
    case 0xA2: r.x = SetNZ(r, Read(r, Immediate(r))); break;
    case 0xA6: r.x = SetNZ(r, ReadZeroPage(r, ZeroPage(r))); break;
    case 0xB6: r.x = SetNZ(r, ReadZeroPage(r, ZeroPageY(r))); break;
    case 0xAE: r.x = SetNZ(r, Read(r, Absolute(r))); break;
    case 0xBE: r.x = SetNZ(r, Read(r, AbsoluteY(r))); break;
    case 0xA0: r.y = SetNZ(r, Read(r, Immediate(r))); break;
    case 0xA4: r.y = SetNZ(r, ReadZeroPage(r, ZeroPage(r))); break;
    case 0xB4: r.y = SetNZ(r, ReadZeroPage(r, ZeroPageX(r))); break;
    case 0xAC: r.y = SetNZ(r, Read(r, Absolute(r))); break;
    case 0xBC: r.y = SetNZ(r, Read(r, AbsoluteX(r))); break;
    case 0x86: Write(r, ZeroPage(r), r.x); break;
    case 0x96: Write(r, ZeroPageY(r), r.x); break;
    case 0x8E: Write(r, Absolute(r), r.x); break;
    case 0x84: Write(r, ZeroPage(r), r.y); break;
    case 0x94: Write(r, ZeroPageX(r), r.y); break;
    case 0x8C: Write(r, Absolute(r), r.y); break;
    case 0x64: if (cmos) Write(r, ZeroPage(r), 0); break;
    case 0x74: if (cmos) Write(r, ZeroPageX(r), 0); break;
    case 0x9C: if (cmos) Write(r, Absolute(r), 0); break;
    case 0x9E: if (cmos) Write(r, AbsoluteX(r), 0); break;
    // CPX and CPY
    case 0xE0: Compare(r, r.x, Read(r, Immediate(r))); break;
    case 0xE4: Compare(r, r.x, ReadZeroPage(r, ZeroPage(r))); break;
    case 0xEC: Compare(r, r.x, Read(r, Absolute(r))); break;
    case 0xC0: Compare(r, r.y, Read(r, Immediate(r))); break;
    case 0xC4: Compare(r, r.y, ReadZeroPage(r, ZeroPage(r))); break;
    case 0xCC: Compare(r, r.y, Read(r, Absolute(r))); break;
    // BIT
    case 0x24: Bit(r, ReadZeroPage(r, ZeroPage(r))); break;
    case 0x2C: Bit(r, Read(r, Absolute(r))); break;
    case 0x34: if (cmos) Bit(r, ReadZeroPage(r, ZeroPageX(r))); break;
    case 0x3C: if (cmos) Bit(r, Read(r, AbsoluteX(r))); break;
    case 0x89: if (cmos) r.zeroTest = r.a & Read(r, Immediate(r)); break;
    // Register increments, decrements and transfers
    case 0xE8: r.x = Inc(r, r.x); break;
    case 0xC8: r.y = Inc(r, r.y); break;
    case 0xCA: r.x = Dec(r, r.x); break;
    case 0x88: r.y = Dec(r, r.y); break;
    case 0xAA: r.x = SetNZ(r, r.a); break;
    case 0xA8: r.y = SetNZ(r, r.a); break;
    case 0x8A: r.a = SetNZ(r, r.x); break;
    case 0x98: r.a = SetNZ(r, r.y); break;
    case 0xBA: r.x = SetNZ(r, r.s); break;
    case 0x9A: r.s = r.x; break;
    // Stack
    case 0x48: Push(r, r.a); break;
    case 0x68: r.a = SetNZ(r, Pull(r)); break;
    case 0x08: Php(r); break;
    case 0x28: SetStatus(r, Pull(r)); break;
    case 0xDA: if (cmos) Push(r, r.x); break;
    case 0xFA: if (cmos) r.x = SetNZ(r, Pull(r)); break;
    case 0x5A: if (cmos) Push(r, r.y); break;
    case 0x7A: if (cmos) r.y = SetNZ(r, Pull(r)); break;
    // Flags
    case 0x18: r.c = 0; break;
    case 0x38: r.c = 1; break;
    case 0x58: r.ps &= uint8_t(~AF_INTERRUPT); break;
    case 0x78: r.ps |= AF_INTERRUPT; break;
    case 0xB8: r.v = false; break;
    case 0xD8: r.ps &= uint8_t(~AF_DECIMAL); break;
    case 0xF8: r.ps |= AF_DECIMAL; break;
    // Branches: 3 cycles, taken or not
    case 0x10: Branch(r, (r.n & AF_SIGN) == 0); break;
    case 0x30: Branch(r, (r.n & AF_SIGN) != 0); break;
    case 0x50: Branch(r, !r.v); break;
    case 0x70: Branch(r, r.v); break;
    case 0x90: Branch(r, r.c == 0); break;
    case 0xB0: Branch(r, r.c != 0); break;
    case 0xD0: Branch(r, r.zeroTest != 0); break;
    case 0xF0: Branch(r, r.zeroTest == 0); break;
    case 0x80: if (cmos) Branch(r, true); break;
    // Jumps, calls and returns
    case 0x4C: r.pc = FetchWord(r); break;  // the commonest jump, into a card's page rarely: not heard
    case 0x6C: r.pc = ReadWord(r, FetchWord(r)); Land(r); break;
    case 0x7C: if (cmos) { r.pc = ReadWord(r, AbsoluteX(r)); Land(r); } break;
    case 0x20: Jsr(r); break;
    case 0x60: r.pc = uint16_t(PullWord(r) + 1); Land(r); break;
    case 0x00: Brk(r); break;
    case 0x40: Rti(r); break;
    // No-operations: $EA, those that skip operand bytes on the 65C02, and (default) all
    // opcodes with a low nibble of 3, 7, B or F, one byte long.
    case 0xEA: break;
    case 0x02: case 0x22: case 0x42: case 0x62: case 0x82: case 0xC2: case 0xE2:
    case 0x44: case 0x54: case 0xD4: case 0xF4:
      if (cmos) r.pc = uint16_t(r.pc + 1);
      break;
    case 0x5C: case 0xDC: case 0xFC:
      if (cmos) r.pc = uint16_t(r.pc + 2);
      break;
    default: break;
  }
}

// The run loop. The counting form serves the CPU test runner, so that the machine's own loop
// carries no counter.
template <bool kCountInstructions>
[[gnu::always_inline]] inline uint32_t Interpret(uint32_t budget, uint64_t* instructions) {
  Run r = LoadRegisters();
  const uint8_t* cycleTable = r.cmos ? kCycles65C02 : kCycles6502;
  uint32_t cycles = 0;
  uint64_t executed = 0;
  do {
    uint8_t opcode = FetchByte(r);
    cycles += cycleTable[opcode];
    Execute(r, opcode);
    if constexpr (kCountInstructions) ++executed;
  } while (cycles < budget);
  StoreRegisters(r);
  if constexpr (kCountInstructions) *instructions += executed;
  return cycles;
}

}  // namespace

uint32_t CpuInterpret(uint32_t budget) { return Interpret<false>(budget, nullptr); }

uint32_t CpuInterpretCounting(uint32_t budget, uint64_t& instructions) { return Interpret<true>(budget, &instructions); }
