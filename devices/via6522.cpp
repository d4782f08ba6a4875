#include "devices/via6522.h"

namespace {

constexpr uint8_t kRegisterMask = 0x0F;
constexpr uint8_t kFlagBits = 0x7F;
constexpr uint16_t kCounterTop = 0xFFFF;  // what a counter reads once it has passed 0
constexpr uint8_t kPb7 = 0x80;

// PCR: bit 0 / bit 4 choose CA1's / CB1's active edge (1: rising). The three bits of CA2 (3-1)
// and of CB2 (7-5): the top one makes the line an output; as an input the middle one chooses the
// rising edge and the low one an independent flag, which port accesses do not clear; as an
// output they choose handshake, pulse, low or high.
constexpr uint8_t kPcrCa1Rising = 0x01;
constexpr uint8_t kPcrCb1Rising = 0x10;
constexpr int kCa2Shift = 1;
constexpr int kCb2Shift = 5;
constexpr uint8_t kLineOutput = 0x4;
constexpr uint8_t kLineRising = 0x2;
constexpr uint8_t kLineIndependent = 0x1;
constexpr uint8_t kLineHandshake = 0x4;
constexpr uint8_t kLinePulse = 0x5;
constexpr uint8_t kLineLow = 0x6;  // and 0x7: high

bool FreeRunning(const Via6522State& via) { return (via.acr & VIA_ACR_T1_FREE_RUN) != 0; }
bool DrivesPb7(const Via6522State& via) { return (via.acr & VIA_ACR_T1_PB7) != 0; }
bool CountsPulses(const Via6522State& via) { return (via.acr & VIA_ACR_T2_PULSES) != 0; }

// The pins' levels: what the chip drives, the card's inputs elsewhere.
uint8_t PinsA(const Via6522State& via) { return uint8_t(Via6522GetPortA(via) | (via.inputA & ~via.ddra)); }
uint8_t PinsB(const Via6522State& via) {
  return uint8_t(Via6522GetPortB(via) | (via.inputB & ~Via6522GetPortBDirection(via)));
}

// What port A's and port B's control lines have each of their own.
struct PortLines {
  bool Via6522State::*line1;
  bool Via6522State::*line2;
  bool Via6522State::*pulse;
  uint8_t flag1, flag2;
  uint8_t rising1;  // PCR's bit for line 1's edge
  int line2Shift;   // where line 2's three bits are in PCR
  uint8_t Via6522State::*latched;
  uint8_t (*pins)(const Via6522State&);
};
constexpr PortLines kPortA = {&Via6522State::ca1, &Via6522State::ca2, &Via6522State::ca2Pulse, VIA_INT_CA1, VIA_INT_CA2,
                              kPcrCa1Rising,      kCa2Shift,          &Via6522State::latchedA, PinsA};
constexpr PortLines kPortB = {&Via6522State::cb1, &Via6522State::cb2, &Via6522State::cb2Pulse, VIA_INT_CB1, VIA_INT_CB2,
                              kPcrCb1Rising,      kCb2Shift,          &Via6522State::latchedB, PinsB};

uint8_t Line2Mode(const Via6522State& via, const PortLines& port) { return (via.pcr >> port.line2Shift) & 0x7; }

uint8_t Low(uint16_t word) { return uint8_t(word & 0xFF); }
uint8_t High(uint16_t word) { return uint8_t(word >> 8); }
void SetLow(uint16_t& word, uint8_t value) { word = uint16_t((word & 0xFF00) | value); }
void SetHigh(uint16_t& word, uint8_t value) { word = uint16_t((word & 0x00FF) | (value << 8)); }

void Start(ViaTimer& timer) {
  timer.counter = timer.latch;
  timer.loading = true;
  timer.armed = true;
}

// Counts `cycles` on; the number of times the counter passed 0 to $FFFF.
uint32_t CountDown(ViaTimer& timer, uint32_t cycles, bool freeRunning) {
  uint32_t underflows = 0;
  while (cycles > 0) {
    if (timer.loading) {
      timer.counter = timer.latch;
      timer.loading = false;
      --cycles;
      continue;
    }
    uint32_t toUnderflow = uint32_t(timer.counter) + 1;
    if (cycles < toUnderflow) {
      timer.counter = uint16_t(timer.counter - cycles);
      break;
    }
    cycles -= toUnderflow;
    timer.counter = kCounterTop;
    ++underflows;
    if (freeRunning) {
      timer.loading = true;
      // Whole periods (the reload and the count to $FFFF) end where they began.
      uint32_t period = uint32_t(timer.latch) + 2;
      underflows += cycles / period;
      cycles %= period;
    }
  }
  return underflows;
}

uint32_t CyclesToUnderflow(const ViaTimer& timer) {
  return timer.loading ? uint32_t(timer.latch) + 2 : uint32_t(timer.counter) + 1;
}

// A port access clears the port's control-line flags (line 2's not when independent).
void ClearPortFlags(Via6522State& via, const PortLines& port) {
  bool independent = (Line2Mode(via, port) & (kLineOutput | kLineIndependent)) == kLineIndependent;
  via.ifr &= uint8_t(~(port.flag1 | (independent ? 0 : port.flag2)));
}

// An access that starts a handshake or a pulse on line 2 takes it low.
void StartHandshake(Via6522State& via, const PortLines& port) {
  uint8_t mode = Line2Mode(via, port);
  if (mode != kLineHandshake && mode != kLinePulse) return;
  via.*port.line2 = false;
  via.*port.pulse = mode == kLinePulse;
}

// Manual output modes set line 2; the handshake modes leave it high until an access.
void ApplyOutputMode(Via6522State& via, const PortLines& port) {
  uint8_t mode = Line2Mode(via, port);
  if ((mode & kLineOutput) == 0) return;
  via.*port.line2 = mode != kLineLow;
  via.*port.pulse = false;
}

void EndPulse(Via6522State& via, const PortLines& port) {
  if (via.*port.pulse) via.*port.line2 = true;
  via.*port.pulse = false;
}

bool ActiveEdge(bool before, bool after, bool rising) { return before != after && after == rising; }

// Line 1's active edge sets its flag, latches the port and ends a handshake on line 2.
void SetLine1(Via6522State& via, const PortLines& port, bool level) {
  if (ActiveEdge(via.*port.line1, level, via.pcr & port.rising1)) {
    via.ifr |= port.flag1;
    via.*port.latched = port.pins(via);
    if (Line2Mode(via, port) == kLineHandshake) via.*port.line2 = true;
  }
  via.*port.line1 = level;
}

// Line 2 as an input; as an output the chip drives it and the card's level is not taken.
void SetLine2(Via6522State& via, const PortLines& port, bool level) {
  uint8_t mode = Line2Mode(via, port);
  if (mode & kLineOutput) return;
  if (ActiveEdge(via.*port.line2, level, mode & kLineRising)) via.ifr |= port.flag2;
  via.*port.line2 = level;
}

void TickTimers(Via6522State& via, uint32_t cycles) {
  uint32_t t1Underflows = CountDown(via.t1, cycles, FreeRunning(via));
  if (t1Underflows > 0) {
    if (FreeRunning(via)) {
      via.ifr |= VIA_INT_T1;
      if (t1Underflows & 1) via.pb7 = !via.pb7;
    } else if (via.t1.armed) {
      via.ifr |= VIA_INT_T1;
      via.pb7 = true;
    }
    via.t1.armed = false;
  }
  if (CountsPulses(via)) return;
  if (CountDown(via.t2, cycles, false) > 0 && via.t2.armed) {
    via.ifr |= VIA_INT_T2;
    via.t2.armed = false;
  }
}

}  // namespace

void Via6522Reset(Via6522State& via) {
  ViaTimer t1 = via.t1, t2 = via.t2;
  uint8_t sr = via.sr, inputA = via.inputA, inputB = via.inputB;
  via = Via6522State{};
  via.t1 = t1;
  via.t2 = t2;
  via.t1.armed = via.t2.armed = false;
  via.sr = sr;
  via.inputA = inputA;
  via.inputB = inputB;
}

uint8_t Via6522Read(Via6522State& via, uint8_t reg) {
  switch (reg & kRegisterMask) {
    case VIA_ORB: {
      uint8_t pins = PinsB(via);
      if (via.acr & VIA_ACR_LATCH_B) pins = uint8_t((via.orb & via.ddrb) | (via.latchedB & ~via.ddrb));
      ClearPortFlags(via, kPortB);
      return pins;
    }
    case VIA_ORA: {
      uint8_t pins = (via.acr & VIA_ACR_LATCH_A) ? via.latchedA : PinsA(via);
      ClearPortFlags(via, kPortA);
      StartHandshake(via, kPortA);
      return pins;
    }
    case VIA_ORA_NH: return (via.acr & VIA_ACR_LATCH_A) ? via.latchedA : PinsA(via);
    case VIA_DDRB: return via.ddrb;
    case VIA_DDRA: return via.ddra;
    case VIA_T1CL: via.ifr &= uint8_t(~VIA_INT_T1); return Low(via.t1.counter);
    case VIA_T1CH: return High(via.t1.counter);
    case VIA_T1LL: return Low(via.t1.latch);
    case VIA_T1LH: return High(via.t1.latch);
    case VIA_T2CL: via.ifr &= uint8_t(~VIA_INT_T2); return Low(via.t2.counter);
    case VIA_T2CH: return High(via.t2.counter);
    case VIA_SR: via.ifr &= uint8_t(~VIA_INT_SR); return via.sr;
    case VIA_ACR: return via.acr;
    case VIA_PCR: return via.pcr;
    case VIA_IFR: return uint8_t(via.ifr | (Via6522IsIrq(via) ? VIA_INT_ANY : 0));
    default: return uint8_t(via.ier | VIA_INT_ANY);  // VIA_IER
  }
}

void Via6522Write(Via6522State& via, uint8_t reg, uint8_t value) {
  switch (reg & kRegisterMask) {
    case VIA_ORB:
      via.orb = value;
      ClearPortFlags(via, kPortB);
      StartHandshake(via, kPortB);  // CB2's handshake is on writes only
      break;
    case VIA_ORA:
      via.ora = value;
      ClearPortFlags(via, kPortA);
      StartHandshake(via, kPortA);
      break;
    case VIA_ORA_NH: via.ora = value; break;
    case VIA_DDRB: via.ddrb = value; break;
    case VIA_DDRA: via.ddra = value; break;
    case VIA_T1CL:
    case VIA_T1LL: SetLow(via.t1.latch, value); break;
    case VIA_T1CH:
      SetHigh(via.t1.latch, value);
      Start(via.t1);
      via.ifr &= uint8_t(~VIA_INT_T1);
      if (DrivesPb7(via)) via.pb7 = false;
      break;
    case VIA_T1LH: SetHigh(via.t1.latch, value); via.ifr &= uint8_t(~VIA_INT_T1); break;
    case VIA_T2CL: SetLow(via.t2.latch, value); break;
    case VIA_T2CH:
      SetHigh(via.t2.latch, value);
      Start(via.t2);
      via.ifr &= uint8_t(~VIA_INT_T2);
      break;
    case VIA_SR: via.sr = value; via.ifr &= uint8_t(~VIA_INT_SR); break;
    case VIA_ACR: via.acr = value; break;
    case VIA_PCR:
      via.pcr = value;
      ApplyOutputMode(via, kPortA);
      ApplyOutputMode(via, kPortB);
      break;
    case VIA_IFR: via.ifr &= uint8_t(~(value & kFlagBits)); break;
    default:  // VIA_IER
      if (value & VIA_INT_ANY) via.ier |= uint8_t(value & kFlagBits);
      else via.ier &= uint8_t(~(value & kFlagBits));
      break;
  }
}

void Via6522Advance(Via6522State& via, uint32_t cycles) {
  if (cycles == 0) return;
  EndPulse(via, kPortA);
  EndPulse(via, kPortB);
  TickTimers(via, cycles);
}

uint32_t Via6522GetCyclesToInterrupt(const Via6522State& via) {
  uint32_t cycles = kViaNoInterrupt;
  if ((via.ier & VIA_INT_T1) && (FreeRunning(via) || via.t1.armed)) cycles = CyclesToUnderflow(via.t1);
  if ((via.ier & VIA_INT_T2) && via.t2.armed && !CountsPulses(via)) {
    uint32_t t2 = CyclesToUnderflow(via.t2);
    if (t2 < cycles) cycles = t2;
  }
  return cycles;
}

bool Via6522IsIrq(const Via6522State& via) { return (via.ifr & via.ier & kFlagBits) != 0; }

uint8_t Via6522GetPortA(const Via6522State& via) { return uint8_t(via.ora & via.ddra); }

uint8_t Via6522GetPortB(const Via6522State& via) {
  uint8_t driven = uint8_t(via.orb & via.ddrb);
  if (DrivesPb7(via)) driven = uint8_t((driven & ~kPb7) | (via.pb7 ? kPb7 : 0));
  return driven;
}

uint8_t Via6522GetPortBDirection(const Via6522State& via) {
  return uint8_t(via.ddrb | (DrivesPb7(via) ? kPb7 : 0));
}

void Via6522SetControlLine(Via6522State& via, ViaLine line, bool level) {
  switch (line) {
    case ViaLine::CA1: return SetLine1(via, kPortA, level);
    case ViaLine::CA2: return SetLine2(via, kPortA, level);
    case ViaLine::CB1: return SetLine1(via, kPortB, level);
    case ViaLine::CB2: return SetLine2(via, kPortB, level);
  }
}
