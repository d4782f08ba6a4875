// A card of the tests' own pulls IRQ from inside its I/O write handler and lets it go when its
// register is read: the processor enters the handler after the storing instruction ("As
// specified") or, since the store writes in its last cycle, after the next one ("Exact"), with the
// stack and flags right, and the handler's read of the register lets RTI return to the program;
// on both processors and in both timing models.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cards/registry.h"
#include "cards/slots.h"
#include "cpu/cpu.h"
#include "machine/input.h"
#include "machine/machine.h"
#include "machine/setup.h"
#include "memory/memory.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSlot = 4;  // the card takes the place of the default one
constexpr uint16_t kRegister = 0xC080 + kSlot * 16;
constexpr uint16_t kOrigin = 0x1000;
constexpr uint16_t kHandler = 0x1100;
constexpr uint64_t kRunLimit = 20000;  // cycles: far more than the program takes

// What the program and the handler leave in page zero.
constexpr uint8_t kEntries = 0x06;           // the handler counts itself
constexpr uint8_t kHandlerStatus = 0x07;     // the status inside the handler
constexpr uint8_t kHandlerStack = 0x08;      // the stack pointer inside the handler
constexpr uint8_t kStatusAfterReturn = 0x09;  // the status after RTI
constexpr uint8_t kReturned = 0x0A;          // set once the program runs on after RTI
constexpr uint8_t kReturnedMark = 0x5A;
constexpr uint8_t kPushed = 0x0B;            // the three bytes the entry pushed: status, pc low, high

// The processor's status as the program has it at the store: N (LDA #$80), D and C set, I clear.
constexpr uint8_t kStatusAtStore = AF_SIGN | AF_RESERVED | AF_DECIMAL | AF_CARRY;

// A write to any of its registers pulls IRQ, a read lets it go.
uint8_t WriteRegister(uint16_t, uint16_t address, uint8_t, uint8_t) {
  CpuSetIrq(CpuIrqSource(int(CardSlotOf(address))), true);
  return 0;
}
uint8_t ReadRegister(uint16_t, uint16_t address, uint8_t, uint8_t) {
  CpuSetIrq(CpuIrqSource(int(CardSlotOf(address))), false);
  return 0;
}

constexpr IoHandler RD = ReadRegister;
constexpr IoHandler WR = WriteRegister;
const CardType kIrqCard = {
    "Test Interrupt Card",
    {RD, RD, RD, RD, RD, RD, RD, RD, RD, RD, RD, RD, RD, RD, RD, RD},
    {WR, WR, WR, WR, WR, WR, WR, WR, WR, WR, WR, WR, WR, WR, WR, WR},
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

Bytes Absolute(uint8_t opcode, uint16_t address) { return {opcode, uint8_t(address), uint8_t(address >> 8)}; }
void Append(Bytes& code, const Bytes& more) { code.insert(code.end(), more.begin(), more.end()); }

// The language card's RAM under $FFFE takes the vector; then, with I clear, the store (or the
// instruction `storeOpcode`) to the card's register.
struct Program {
  Bytes bytes;
  uint16_t afterStore;  // the address of the instruction after the store (a NOP)
  uint16_t afterNop;
};

constexpr uint8_t kStaAbsolute = 0x8D;
constexpr uint8_t kIncAbsolute = 0xEE;

Program MakeProgram(uint8_t storeOpcode = kStaAbsolute) {
  Bytes p;
  Append(p, Absolute(0xAD, 0xC08B));  // LDA $C08B twice: RAM read, bank 1, writing
  Append(p, Absolute(0xAD, 0xC08B));
  Append(p, {0xA9, uint8_t(kHandler)});
  Append(p, Absolute(0x8D, 0xFFFE));  // STA $FFFE
  Append(p, {0xA9, uint8_t(kHandler >> 8)});
  Append(p, Absolute(0x8D, 0xFFFF));      // STA $FFFF
  Append(p, {0xA2, 0xFF, 0x9A});          // LDX #$FF; TXS
  Append(p, {0x38, 0xF8, 0x58});          // SEC; SED; CLI
  Append(p, {0xA9, 0x80});                // LDA #$80
  Append(p, Absolute(storeOpcode, kRegister));  // STA $C0C0: the card pulls IRQ
  uint16_t afterStore = uint16_t(kOrigin + p.size());
  Append(p, {0xEA});                                  // NOP
  Append(p, {0x08, 0x68, 0x85, kStatusAfterReturn});  // PHP; PLA; STA
  Append(p, {0xA9, kReturnedMark, 0x85, kReturned});  // LDA #mark; STA
  Append(p, Absolute(0x4C, uint16_t(kOrigin + p.size())));  // JMP to itself
  return {p, afterStore, uint16_t(afterStore + 1)};
}

// The handler notes its status, its stack and what the entry pushed (the program's PHP after RTI
// takes the same stack bytes), counts itself, reads the card's register and returns.
const Bytes kHandlerCode = {
    0x08, 0x68, 0x85, kHandlerStatus,  // PHP; PLA; STA
    0xBA, 0x86, kHandlerStack,         // TSX; STX
    0xBD, 0x01, 0x01, 0x85, kPushed,   // LDA $0101,X; STA
    0xBD, 0x02, 0x01, 0x85, uint8_t(kPushed + 1),
    0xBD, 0x03, 0x01, 0x85, uint8_t(kPushed + 2),
    0xE6, kEntries,                    // INC entries
    0xAD, uint8_t(kRegister), uint8_t(kRegister >> 8),  // LDA $C0C0: the card lets go
    0x40,                              // RTI
};

class CardInterrupt : public ::testing::Test {
 protected:
  void SetUp() override { CardRegister(&kIrqCard); }
  void TearDown() override {
    if (Memory().image) MemoryDestroy();
    SlotsResetState();
    CardUnregister(&kIrqCard);
    Cpu() = CpuState{};
    Clock().totalCycles = 0;
    CurrentMachine->timing = CPU_TIMING_SPECIFIED;  // a test without a machine of its own may follow
  }

  void Start(const TestModel& m) {
    if (Memory().image) MemoryDestroy();
    CpuTiming = m.timing;
    TestStartMachine(folder_, m.machine);
    CpuTiming = CPU_TIMING_SPECIFIED;
    SlotsInsert(kSlot, &kIrqCard);
    Clock().totalCycles = 0;
  }

  // Runs the program from kOrigin until it reaches its end (a JMP to itself).
  void Run(const Program& p) {
    uint16_t end = uint16_t(kOrigin + p.bytes.size() - 3);
    TestPoke(kOrigin, p.bytes);
    TestPoke(kHandler, kHandlerCode);
    Cpu().registers.pc = kOrigin;
    while (Cpu().registers.pc != end && InputNow() < kRunLimit) Clock().totalCycles += CpuExecuteCycles(1000);
    EXPECT_EQ(TestHex(Cpu().registers.pc), TestHex(end)) << "the program ended";
  }

  uint8_t Byte(uint16_t address) const { return Memory().image[address]; }

  TestFolder folder_;
};

TEST_F(CardInterrupt, AStoreThatPullsIrqEntersTheHandlerAfterItAndAReadReleasesIt) {
  for (const TestModel& m : kTestModels) {
    SCOPED_TRACE(TestModelName(m));
    Start(m);
    Program p = MakeProgram();
    Run(p);
    EXPECT_EQ(int(Byte(kEntries)), 1) << "one entry: the read let the line go";
    EXPECT_EQ(Cpu().irqLines, 0u);
    // The store writes in its last cycle: "Exact" samples the line in the next instruction.
    uint16_t entered = m.timing == CPU_TIMING_EXACT ? p.afterNop : p.afterStore;
    EXPECT_EQ(TestHex(Byte(kPushed + 2) << 8 | Byte(kPushed + 1)), TestHex(entered)) << "the instruction the entry returns to";
    EXPECT_EQ(TestHex(Byte(kPushed)), TestHex(kStatusAtStore)) << "the pushed status, B clear";
    EXPECT_EQ(TestHex(Byte(kHandlerStack)), TestHex(0xFC)) << "three bytes pushed";
    uint8_t decimal = m.machine == MACHINE_APPLE2PLUS ? AF_DECIMAL : 0;  // the 65C02 clears D
    EXPECT_EQ(TestHex(Byte(kHandlerStatus)), TestHex(AF_SIGN | AF_RESERVED | AF_BREAK | AF_INTERRUPT | decimal | AF_CARRY))
        << "inside the handler (PHP sets B)";
    EXPECT_EQ(TestHex(Byte(kStatusAfterReturn)), TestHex(kStatusAtStore | AF_BREAK)) << "RTI restored the status";
    EXPECT_EQ(TestHex(Byte(kReturned)), TestHex(kReturnedMark));
    EXPECT_EQ(Cpu().registers.sp, 0x01FF);
  }
}

// INC of the card's register: the 6502 writes the old value back in the instruction's next-to-last
// cycle, which pulls the line in time for the entry after the INC; the 65C02 reads again there and
// writes once, in the last cycle, so in "Exact" the entry comes after the next instruction.
TEST_F(CardInterrupt, AReadModifyWritePullsIrqInTimeOnThe6502Only) {
  for (const TestModel& m : kTestModels) {
    SCOPED_TRACE(TestModelName(m));
    Start(m);
    Program p = MakeProgram(kIncAbsolute);
    Run(p);
    EXPECT_EQ(int(Byte(kEntries)), 1);
    bool late = m.timing == CPU_TIMING_EXACT && m.machine == MACHINE_APPLE2E;
    EXPECT_EQ(TestHex(Byte(kPushed + 2) << 8 | Byte(kPushed + 1)), TestHex(late ? p.afterNop : p.afterStore));
    EXPECT_EQ(TestHex(Byte(kReturned)), TestHex(kReturnedMark));
  }
}

}  // namespace
