// A 6522 versatile interface adapter: two 8-bit ports with their control lines, two 16-bit
// timers, the shift register (kept as a register, it does not shift) and the interrupt flags
// and enable, as a card wraps it.
//
// The card owns the state, routes its sixteen registers to Via6522Read and Via6522Write, feeds
// the pins that are inputs (`inputA`, `inputB`, Via6522SetControlLine) and reads what the chip
// drives (Via6522GetPortA, Via6522GetPortB, `ca2`, `cb2`). Time passes only through
// Via6522Advance, by the chip's clock cycles; a card advances the chip to the cycle of each
// register access before it makes it, and asks Via6522GetCyclesToInterrupt when to wake up for
// the next timer interrupt rather than stepping every cycle.
//
//   Via6522State via;  Via6522Reset(via);
//   Via6522Write(via, VIA_DDRA, 0xFF);  Via6522Write(via, VIA_ORA, value);
//   Via6522Advance(via, cycles);  if (Via6522IsIrq(via)) { pull the processor's IRQ line }
//
// Timers, counted from the cycle of the write that starts them (writing T1C-H or T2C-H): the
// counter reads N in the next cycle and counts down one a cycle; it passes 0 and reads $FFFF
// N + 2 cycles after the write, and its interrupt flag is set then (the chip raises it half a
// cycle earlier, N + 1.5, which no read can see). Free-running, timer 1 reloads N in the cycle
// after $FFFF, so that it interrupts every N + 2 cycles; one-shot, it and timer 2 go on down
// from $FFFF and interrupt once per start. Timer 2 counts cycles only: its mode of counting
// pulses on PB6 is not built (in that mode it stands still), and the shift register does not
// shift (its flag is cleared by an access, never set).
#pragma once

#include <cstdint>

// The registers, by the four register-select lines.
enum : uint8_t {
  VIA_ORB = 0x0,   // output register B / input register B
  VIA_ORA = 0x1,   // output register A / input register A, with handshake
  VIA_DDRB = 0x2,
  VIA_DDRA = 0x3,
  VIA_T1CL = 0x4,  // read: counter low, clears the T1 flag; write: latch low
  VIA_T1CH = 0x5,  // read: counter high; write: latch high, latch to counter, clears the flag, starts
  VIA_T1LL = 0x6,
  VIA_T1LH = 0x7,  // write: latch high, clears the T1 flag
  VIA_T2CL = 0x8,  // read: counter low, clears the T2 flag; write: latch low
  VIA_T2CH = 0x9,  // read: counter high; write: counter high and latch low to counter, clears the flag, starts
  VIA_SR = 0xA,
  VIA_ACR = 0xB,
  VIA_PCR = 0xC,
  VIA_IFR = 0xD,
  VIA_IER = 0xE,
  VIA_ORA_NH = 0xF,  // port A without handshake
};
constexpr uint8_t kVia6522Registers = 16;

// Interrupt flag and enable bits.
enum : uint8_t {
  VIA_INT_CA2 = 0x01,
  VIA_INT_CA1 = 0x02,
  VIA_INT_SR = 0x04,
  VIA_INT_CB2 = 0x08,
  VIA_INT_CB1 = 0x10,
  VIA_INT_T2 = 0x20,
  VIA_INT_T1 = 0x40,
  VIA_INT_ANY = 0x80,  // IFR: some enabled flag is set; IER written: set (1) or clear (0) the others
};

// Auxiliary control register bits.
enum : uint8_t {
  VIA_ACR_LATCH_A = 0x01,  // port A's input latched at CA1's active edge
  VIA_ACR_LATCH_B = 0x02,  // port B's input latched at CB1's active edge
  VIA_ACR_T2_PULSES = 0x20,
  VIA_ACR_T1_FREE_RUN = 0x40,
  VIA_ACR_T1_PB7 = 0x80,  // timer 1 drives PB7: low from the start, toggled (free-running) or high at the end
};

// The four control lines.
enum class ViaLine : uint8_t { CA1, CA2, CB1, CB2 };

// One timer. `loading` is the cycle after a start or a free-running reload, in which the counter
// takes the latch instead of counting down.
struct ViaTimer {
  uint16_t counter = 0;
  uint16_t latch = 0;
  bool loading = false;
  bool armed = false;  // started and not yet interrupted (one-shot)
};

// The chip. Everything is a plain field, so that a card saves and copies it whole.
struct Via6522State {
  uint8_t ora = 0, orb = 0, ddra = 0, ddrb = 0;
  uint8_t latchedA = 0, latchedB = 0;  // the inputs held at the last active CA1 / CB1 edge
  uint8_t inputA = 0xFF, inputB = 0xFF;  // the pins as the card drives them; unloaded pins read high
  ViaTimer t1, t2;
  bool pb7 = true;  // timer 1's level on PB7
  uint8_t sr = 0, acr = 0, pcr = 0, ifr = 0, ier = 0;
  bool ca1 = true, ca2 = true, cb1 = true, cb2 = true;  // the lines' levels, inputs or outputs
  bool ca2Pulse = false, cb2Pulse = false;  // a one-cycle low pulse is out and ends at the next cycle
};

// What the reset line does: every register cleared but the timers' counters and latches and
// the shift register; the timers stop interrupting, the control lines go high.
void Via6522Reset(Via6522State& via);
// A read of register 0-15 (higher bits ignored), with the flags it clears.
uint8_t Via6522Read(Via6522State& via, uint8_t reg);
// A write of register 0-15 (higher bits ignored).
void Via6522Write(Via6522State& via, uint8_t reg, uint8_t value);
// Lets `cycles` clock cycles pass.
void Via6522Advance(Via6522State& via, uint32_t cycles);
// The cycles until a timer next sets an interrupt flag that IER enables (an Advance by that
// many sets it), or kViaNoInterrupt when none will without another register write.
constexpr uint32_t kViaNoInterrupt = UINT32_MAX;
uint32_t Via6522GetCyclesToInterrupt(const Via6522State& via);
// The IRQ output: an enabled flag is set.
bool Via6522IsIrq(const Via6522State& via);
// What the chip drives on its port pins: the output register where the direction is output;
// the other bits read 0. On port B, timer 1's level replaces bit 7 while it drives PB7.
uint8_t Via6522GetPortA(const Via6522State& via);
uint8_t Via6522GetPortB(const Via6522State& via);
uint8_t Via6522GetPortBDirection(const Via6522State& via);  // DDRB, with bit 7 while timer 1 drives PB7
// The card sets an input control line; an active edge as PCR chooses sets its flag (and on
// CA1/CB1 latches the port when ACR asks, and ends a CA2/CB2 handshake).
void Via6522SetControlLine(Via6522State& via, ViaLine line, bool level);
