// The 6522 against its documented behaviour: ports and directions, the interrupt flags and
// their enable, the timers' periods counted from the write that starts them, the control lines'
// edges and handshakes, and its fields saved and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/via6522.h"
#include "machine/machine_state.h"

namespace {

class Via6522Test : public ::testing::Test {
 protected:
  void SetUp() override { Via6522Reset(via); }

  uint8_t Read(uint8_t reg) { return Via6522Read(via, reg); }
  void Write(uint8_t reg, uint8_t value) { Via6522Write(via, reg, value); }
  uint16_t T1Counter() { return uint16_t(Read(VIA_T1CL) | (Read(VIA_T1CH) << 8)); }  // clears the flag
  bool Flag(uint8_t bit) { return (Read(VIA_IFR) & bit) != 0; }
  void StartT1(uint16_t latch) {
    Write(VIA_T1CL, uint8_t(latch));
    Write(VIA_T1CH, uint8_t(latch >> 8));
  }
  void StartT2(uint16_t latch) {
    Write(VIA_T2CL, uint8_t(latch));
    Write(VIA_T2CH, uint8_t(latch >> 8));
  }
  // The cycles after the last Advance at which the flag is first seen set, up to `limit`.
  uint32_t CyclesUntilFlag(uint8_t bit, uint32_t limit) {
    for (uint32_t cycle = 1; cycle <= limit; ++cycle) {
      Via6522Advance(via, 1);
      if (via.ifr & bit) return cycle;
    }
    return 0;
  }

  Via6522State via;
};

TEST_F(Via6522Test, RegistersHoldWhatIsWritten) {
  struct Case {
    uint8_t written, read;
  };
  for (Case c : {Case{VIA_DDRA, VIA_DDRA}, Case{VIA_DDRB, VIA_DDRB}, Case{VIA_ACR, VIA_ACR}, Case{VIA_PCR, VIA_PCR},
                 Case{VIA_SR, VIA_SR}, Case{VIA_T1CL, VIA_T1LL}, Case{VIA_T1LL, VIA_T1LL}, Case{VIA_T1LH, VIA_T1LH}}) {
    SCOPED_TRACE(int(c.written));
    for (uint8_t value : {0x00, 0x5A, 0xA5, 0xFF}) {
      Write(c.written, value);
      EXPECT_EQ(Read(c.read), value);
    }
  }
  // The register number is the low four bits.
  Write(0xF3, 0x12);
  EXPECT_EQ(Read(VIA_DDRA), 0x12);
}

TEST_F(Via6522Test, PortsReadOutputsWhereTheDirectionIsOutAndPinsElsewhere) {
  Write(VIA_DDRA, 0xF0);
  Write(VIA_ORA, 0xA5);
  Write(VIA_DDRB, 0x0F);
  Write(VIA_ORB, 0x5A);
  via.inputA = 0x3C;
  via.inputB = 0xC3;
  EXPECT_EQ(Read(VIA_ORA), 0xAC);
  EXPECT_EQ(Read(VIA_ORA_NH), 0xAC);
  EXPECT_EQ(Read(VIA_ORB), 0xCA);
  EXPECT_EQ(Via6522GetPortA(via), 0xA0);
  EXPECT_EQ(Via6522GetPortB(via), 0x0A);
  Write(VIA_ORA_NH, 0x0F);
  EXPECT_EQ(Via6522GetPortA(via), 0x00);
}

TEST_F(Via6522Test, InterruptEnableIsSetAndClearedByBitSeven) {
  EXPECT_EQ(Read(VIA_IER), 0x80);
  Write(VIA_IER, 0x80 | VIA_INT_T1 | VIA_INT_CA1);
  EXPECT_EQ(Read(VIA_IER), 0x80 | VIA_INT_T1 | VIA_INT_CA1);
  Write(VIA_IER, 0x80 | VIA_INT_T2);
  EXPECT_EQ(Read(VIA_IER), 0x80 | VIA_INT_T1 | VIA_INT_CA1 | VIA_INT_T2);
  Write(VIA_IER, VIA_INT_CA1 | VIA_INT_SR);  // bit 7 clear: these bits are cleared
  EXPECT_EQ(Read(VIA_IER), 0x80 | VIA_INT_T1 | VIA_INT_T2);
}

TEST_F(Via6522Test, FlagsAreClearedByWritingOnesAndBitSevenIsTheIrqOutput) {
  Via6522SetControlLine(via, ViaLine::CA1, false);  // the default active edge is the falling one
  Via6522SetControlLine(via, ViaLine::CB1, false);
  EXPECT_EQ(Read(VIA_IFR), VIA_INT_CA1 | VIA_INT_CB1);  // set, but not enabled: no IRQ
  EXPECT_FALSE(Via6522IsIrq(via));
  Write(VIA_IER, 0x80 | VIA_INT_CB1);
  EXPECT_EQ(Read(VIA_IFR), 0x80 | VIA_INT_CA1 | VIA_INT_CB1);
  EXPECT_TRUE(Via6522IsIrq(via));
  Write(VIA_IFR, VIA_INT_CB1 | 0x80);
  EXPECT_EQ(Read(VIA_IFR), VIA_INT_CA1);
  EXPECT_FALSE(Via6522IsIrq(via));
}

TEST_F(Via6522Test, OneShotTimerOneInterruptsOnceAtNPlusTwoCycles) {
  constexpr uint16_t kLatch = 10;
  Write(VIA_IER, 0x80 | VIA_INT_T1);
  StartT1(kLatch);
  EXPECT_EQ(Via6522GetCyclesToInterrupt(via), kLatch + 2u);
  Via6522Advance(via, 1);
  EXPECT_EQ(via.t1.counter, kLatch);  // the cycle after the write
  Via6522Advance(via, kLatch);
  EXPECT_EQ(via.t1.counter, 0);
  EXPECT_FALSE(Via6522IsIrq(via));
  Via6522Advance(via, 1);
  EXPECT_EQ(via.t1.counter, 0xFFFF);
  EXPECT_TRUE(Via6522IsIrq(via));
  // Reading the high counter leaves the flag; reading the low one clears it.
  EXPECT_EQ(Read(VIA_T1CH), 0xFF);
  EXPECT_TRUE(Flag(VIA_INT_T1));
  EXPECT_EQ(Read(VIA_T1CL), 0xFF);
  EXPECT_FALSE(Flag(VIA_INT_T1));
  // It counts on down from $FFFF, and does not interrupt again.
  Via6522Advance(via, 5);
  EXPECT_EQ(via.t1.counter, 0xFFFA);
  EXPECT_EQ(Via6522GetCyclesToInterrupt(via), kViaNoInterrupt);
  Via6522Advance(via, 0x30000);
  EXPECT_FALSE(Flag(VIA_INT_T1));
  // A new start interrupts again.
  StartT1(kLatch);
  EXPECT_EQ(CyclesUntilFlag(VIA_INT_T1, 100), kLatch + 2u);
}

TEST_F(Via6522Test, FreeRunningTimerOneReloadsAndInterruptsEveryNPlusTwoCycles) {
  constexpr uint16_t kLatch = 5;
  Write(VIA_ACR, VIA_ACR_T1_FREE_RUN);
  StartT1(kLatch);
  std::vector<uint16_t> counts;
  for (int cycle = 0; cycle < 2 * (kLatch + 2); ++cycle) {
    Via6522Advance(via, 1);
    counts.push_back(via.t1.counter);
  }
  EXPECT_EQ(counts, (std::vector<uint16_t>{5, 4, 3, 2, 1, 0, 0xFFFF, 5, 4, 3, 2, 1, 0, 0xFFFF}));
  for (int period = 0; period < 3; ++period) {
    Read(VIA_T1CL);
    EXPECT_EQ(CyclesUntilFlag(VIA_INT_T1, 100), kLatch + 2u) << period;
  }
  // A new latch takes effect at the next reload, without restarting the count.
  Read(VIA_T1CL);
  Via6522Advance(via, 1);  // the reload of the old latch
  Write(VIA_T1LL, 20);
  Write(VIA_T1LH, 0);
  EXPECT_EQ(CyclesUntilFlag(VIA_INT_T1, 100), kLatch + 1u);
  Read(VIA_T1CL);
  EXPECT_EQ(CyclesUntilFlag(VIA_INT_T1, 100), 22u);
}

TEST_F(Via6522Test, OneLongAdvanceCountsAsManyShortOnes) {
  for (uint8_t acr : {uint8_t(0), uint8_t(VIA_ACR_T1_FREE_RUN | VIA_ACR_T1_PB7)}) {
    for (uint32_t cycles : {1u, 7u, 300u, 301u, 65537u, 200003u}) {
      SCOPED_TRACE(std::to_string(acr) + " " + std::to_string(cycles));
      Via6522Reset(via);
      Write(VIA_ACR, acr);
      StartT1(297);
      StartT2(1000);
      Via6522State stepped = via;
      Via6522Advance(via, cycles);
      for (uint32_t i = 0; i < cycles; ++i) Via6522Advance(stepped, 1);
      EXPECT_EQ(via.t1.counter, stepped.t1.counter);
      EXPECT_EQ(via.t1.loading, stepped.t1.loading);
      EXPECT_EQ(via.t2.counter, stepped.t2.counter);
      EXPECT_EQ(via.ifr, stepped.ifr);
      EXPECT_EQ(via.pb7, stepped.pb7);
    }
  }
}

TEST_F(Via6522Test, WritingTheHighLatchClearsTheFlagWithoutRestarting) {
  StartT1(3);
  Via6522Advance(via, 5);
  EXPECT_TRUE(Flag(VIA_INT_T1));
  Write(VIA_T1LH, 0x12);
  EXPECT_FALSE(Flag(VIA_INT_T1));
  EXPECT_EQ(via.t1.counter, 0xFFFF);
  EXPECT_EQ(Read(VIA_T1LH), 0x12);
  EXPECT_EQ(T1Counter(), 0xFFFF);
}

TEST_F(Via6522Test, TimerOneDrivesPb7) {
  Write(VIA_DDRB, 0x00);
  Write(VIA_ACR, VIA_ACR_T1_PB7);  // one-shot: low from the start to the interrupt
  StartT1(4);
  EXPECT_EQ(Via6522GetPortB(via) & 0x80, 0);
  EXPECT_EQ(Via6522GetPortBDirection(via) & 0x80, 0x80);
  Via6522Advance(via, 5);
  EXPECT_EQ(Via6522GetPortB(via) & 0x80, 0);
  Via6522Advance(via, 1);
  EXPECT_EQ(Via6522GetPortB(via) & 0x80, 0x80);
  EXPECT_EQ(Read(VIA_ORB) & 0x80, 0x80);

  Write(VIA_ACR, VIA_ACR_T1_PB7 | VIA_ACR_T1_FREE_RUN);  // free-running: a square wave
  StartT1(4);
  std::vector<bool> levels;
  for (int period = 0; period < 4; ++period) {
    Via6522Advance(via, 6);
    levels.push_back(Via6522GetPortB(via) & 0x80);
  }
  EXPECT_EQ(levels, (std::vector<bool>{true, false, true, false}));
}

TEST_F(Via6522Test, TimerTwoInterruptsOnceAndCountsOnDown) {
  constexpr uint16_t kLatch = 0x0123;
  Write(VIA_IER, 0x80 | VIA_INT_T2);
  StartT2(kLatch);
  EXPECT_EQ(Via6522GetCyclesToInterrupt(via), kLatch + 2u);
  EXPECT_EQ(CyclesUntilFlag(VIA_INT_T2, 1000), kLatch + 2u);
  EXPECT_TRUE(Via6522IsIrq(via));
  EXPECT_EQ(Read(VIA_T2CH), 0xFF);
  EXPECT_TRUE(Flag(VIA_INT_T2));
  EXPECT_EQ(Read(VIA_T2CL), 0xFF);  // reading the low counter clears the flag
  EXPECT_FALSE(Flag(VIA_INT_T2));
  Via6522Advance(via, 0x10);
  EXPECT_EQ(Read(VIA_T2CH), 0xFF);
  EXPECT_EQ(Read(VIA_T2CL), 0xEF);
  EXPECT_EQ(CyclesUntilFlag(VIA_INT_T2, 0x20000), 0u);
  // Writing the high counter starts it again and clears a set flag.
  StartT2(2);
  EXPECT_EQ(CyclesUntilFlag(VIA_INT_T2, 10), 4u);
  Write(VIA_T2CH, 0);
  EXPECT_FALSE(Flag(VIA_INT_T2));
}

TEST_F(Via6522Test, TheNextInterruptIsTheNearerEnabledTimer) {
  StartT1(100);
  StartT2(40);
  EXPECT_EQ(Via6522GetCyclesToInterrupt(via), kViaNoInterrupt);  // none enabled
  Write(VIA_IER, 0x80 | VIA_INT_T1);
  EXPECT_EQ(Via6522GetCyclesToInterrupt(via), 102u);
  Write(VIA_IER, 0x80 | VIA_INT_T2);
  EXPECT_EQ(Via6522GetCyclesToInterrupt(via), 42u);
  uint32_t toT2 = Via6522GetCyclesToInterrupt(via);
  Via6522Advance(via, toT2 - 1);
  EXPECT_FALSE(Via6522IsIrq(via));
  Via6522Advance(via, 1);
  EXPECT_TRUE(Via6522IsIrq(via));
  EXPECT_EQ(Via6522GetCyclesToInterrupt(via), 102u - toT2);
  // Free-running, timer 1 always has a next interrupt, also right after a reload.
  Write(VIA_ACR, VIA_ACR_T1_FREE_RUN);
  Via6522Advance(via, Via6522GetCyclesToInterrupt(via));
  EXPECT_EQ(Via6522GetCyclesToInterrupt(via), 102u);
}

TEST_F(Via6522Test, PortAccessesClearTheControlLineFlagsUnlessIndependent) {
  struct Case {
    const char* name;
    uint8_t pcr;
    ViaLine line1, line2;
    uint8_t flag1, flag2;
    uint8_t port;
    bool write;
    bool line2Cleared;
  };
  const Case cases[] = {
      {"read A", 0x00, ViaLine::CA1, ViaLine::CA2, VIA_INT_CA1, VIA_INT_CA2, VIA_ORA, false, true},
      {"write A", 0x00, ViaLine::CA1, ViaLine::CA2, VIA_INT_CA1, VIA_INT_CA2, VIA_ORA, true, true},
      {"A, CA2 independent", 0x02, ViaLine::CA1, ViaLine::CA2, VIA_INT_CA1, VIA_INT_CA2, VIA_ORA, false, false},
      {"read B", 0x00, ViaLine::CB1, ViaLine::CB2, VIA_INT_CB1, VIA_INT_CB2, VIA_ORB, false, true},
      {"write B", 0x00, ViaLine::CB1, ViaLine::CB2, VIA_INT_CB1, VIA_INT_CB2, VIA_ORB, true, true},
      {"B, CB2 independent", 0x20, ViaLine::CB1, ViaLine::CB2, VIA_INT_CB1, VIA_INT_CB2, VIA_ORB, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Via6522Reset(via);
    Write(VIA_PCR, c.pcr);
    Via6522SetControlLine(via, c.line1, false);
    Via6522SetControlLine(via, c.line2, false);
    EXPECT_EQ(via.ifr, c.flag1 | c.flag2);
    Read(VIA_ORA_NH);  // port A without handshake touches no flag
    EXPECT_EQ(via.ifr, c.flag1 | c.flag2);
    if (c.write) Write(c.port, 0);
    else Read(c.port);
    EXPECT_EQ(via.ifr, c.line2Cleared ? 0 : c.flag2);
  }
}

TEST_F(Via6522Test, ControlLinesTakeTheEdgeThatPcrChooses) {
  Write(VIA_PCR, 0x01 | 0x04);  // CA1 and CA2 on rising edges
  Via6522SetControlLine(via, ViaLine::CA1, false);
  Via6522SetControlLine(via, ViaLine::CA2, false);
  EXPECT_EQ(via.ifr, 0);
  Via6522SetControlLine(via, ViaLine::CA1, true);
  Via6522SetControlLine(via, ViaLine::CA2, true);
  EXPECT_EQ(via.ifr, VIA_INT_CA1 | VIA_INT_CA2);
  Via6522SetControlLine(via, ViaLine::CA1, true);  // no edge
  Write(VIA_IFR, 0x7F);
  Via6522SetControlLine(via, ViaLine::CA1, true);
  EXPECT_EQ(via.ifr, 0);
}

TEST_F(Via6522Test, HandshakeAndPulseOutputsOnCa2AndCb2) {
  Write(VIA_PCR, 0x08);  // CA2 handshake: low at a port A access, high at CA1's active edge
  EXPECT_TRUE(via.ca2);
  Read(VIA_ORA_NH);
  EXPECT_TRUE(via.ca2);
  Read(VIA_ORA);
  EXPECT_FALSE(via.ca2);
  Via6522Advance(via, 10);
  EXPECT_FALSE(via.ca2);
  Via6522SetControlLine(via, ViaLine::CA1, false);
  EXPECT_TRUE(via.ca2);

  Write(VIA_PCR, 0x0A);  // CA2 pulse: low for the cycle after the access
  Write(VIA_ORA, 0x55);
  EXPECT_FALSE(via.ca2);
  Via6522Advance(via, 1);
  EXPECT_TRUE(via.ca2);

  Write(VIA_PCR, 0x80);  // CB2 handshake: writes of port B only
  Read(VIA_ORB);
  EXPECT_TRUE(via.cb2);
  Write(VIA_ORB, 0x00);
  EXPECT_FALSE(via.cb2);
  Via6522SetControlLine(via, ViaLine::CB1, false);
  EXPECT_TRUE(via.cb2);

  Write(VIA_PCR, 0xCC);  // both low by hand
  EXPECT_FALSE(via.ca2);
  EXPECT_FALSE(via.cb2);
  Via6522SetControlLine(via, ViaLine::CA2, true);  // an output: the card cannot drive it
  EXPECT_FALSE(via.ca2);
  Write(VIA_PCR, 0xEE);
  EXPECT_TRUE(via.ca2);
  EXPECT_TRUE(via.cb2);
}

TEST_F(Via6522Test, InputLatchingHoldsThePortAtTheEdge) {
  Write(VIA_ACR, VIA_ACR_LATCH_A | VIA_ACR_LATCH_B);
  Write(VIA_DDRB, 0xF0);
  Write(VIA_ORB, 0xA0);
  via.inputA = 0x12;
  via.inputB = 0x03;
  Via6522SetControlLine(via, ViaLine::CA1, false);
  Via6522SetControlLine(via, ViaLine::CB1, false);
  via.inputA = 0x34;
  via.inputB = 0x0C;
  Write(VIA_ORB, 0x50);  // outputs read as they are now
  EXPECT_EQ(Read(VIA_ORA), 0x12);
  EXPECT_EQ(Read(VIA_ORB), 0x53);
  Write(VIA_ACR, 0);
  EXPECT_EQ(Read(VIA_ORA), 0x34);
  EXPECT_EQ(Read(VIA_ORB), 0x5C);
}

TEST_F(Via6522Test, ResetClearsTheRegistersButNotTheTimersOrTheShiftRegister) {
  Write(VIA_DDRA, 0xFF);
  Write(VIA_ORA, 0x12);
  Write(VIA_ACR, 0x40);
  Write(VIA_IER, 0xFF);
  Write(VIA_SR, 0x77);
  StartT1(0x1234);
  StartT2(0x0567);
  Via6522Advance(via, 3);
  Via6522Reset(via);
  for (uint8_t reg : {VIA_DDRA, VIA_DDRB, VIA_ACR, VIA_PCR, VIA_IFR}) EXPECT_EQ(Read(reg), 0) << int(reg);
  EXPECT_EQ(Read(VIA_IER), 0x80);
  EXPECT_EQ(Read(VIA_SR), 0x77);
  EXPECT_EQ(Read(VIA_T1LH), 0x12);
  EXPECT_EQ(via.t1.counter, 0x1234 - 2);
  EXPECT_EQ(via.t2.counter, 0x0567 - 2);
  Write(VIA_IER, 0x80 | VIA_INT_T1 | VIA_INT_T2);
  EXPECT_EQ(Via6522GetCyclesToInterrupt(via), kViaNoInterrupt);  // stopped until started again
}

TEST_F(Via6522Test, FieldsSaveAndLoadBackToTheSameChip) {
  Write(VIA_DDRA, 0x0F);
  Write(VIA_ORA, 0x35);
  Write(VIA_PCR, 0x0A);
  Write(VIA_ACR, VIA_ACR_T1_FREE_RUN | VIA_ACR_T1_PB7);
  Write(VIA_IER, 0x80 | VIA_INT_T1);
  via.inputA = 0x90;
  StartT1(300);
  StartT2(1000);
  Via6522Advance(via, 1234);
  Read(VIA_ORA);  // a pulse is out
  std::string saved = Via6522SaveFields(via);

  Via6522State loaded;
  ASSERT_TRUE(Via6522LoadFields(saved, loaded));
  EXPECT_EQ(Via6522SaveFields(loaded), saved);
  for (int round = 0; round < 5; ++round) {
    Via6522Advance(via, 97);
    Via6522Advance(loaded, 97);
    for (uint8_t reg = 0; reg < kVia6522Registers; ++reg) {
      EXPECT_EQ(Via6522Read(loaded, reg), Via6522Read(via, reg)) << round << " " << int(reg);
    }
    EXPECT_EQ(loaded.ca2, via.ca2);
    EXPECT_EQ(Via6522GetPortB(loaded), Via6522GetPortB(via));
  }
  // Bytes cut short or with more after them leave the chip as it was.
  Via6522State untouched;
  std::string before = Via6522SaveFields(untouched);
  EXPECT_FALSE(Via6522LoadFields(std::string_view(saved).substr(0, saved.size() - 1), untouched));
  EXPECT_FALSE(Via6522LoadFields(saved + '\0', untouched));
  EXPECT_EQ(Via6522SaveFields(untouched), before);
}

}  // namespace
