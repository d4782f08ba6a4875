// 6502 programs of the tests' own for the sound card (slot 4): a few instructions assembled by
// hand, the chips' bus cycles through a 6522's ports, and a tune that a timer interrupt plays.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "devices/psg.h"
#include "devices/via6522.h"

namespace sound_program {

// Port B's pins at the chip: BC1, BDIR and the reset line (low: reset).
constexpr uint8_t kBusInactive = 0x04;
constexpr uint8_t kBusRead = 0x05;
constexpr uint8_t kBusWrite = 0x06;
constexpr uint8_t kBusLatch = 0x07;

// Machine code from `origin` on.
struct Code {
  explicit Code(uint16_t at) : origin(at) {}
  uint16_t Here() const { return uint16_t(origin + bytes.size()); }

  Code& Op(std::initializer_list<uint8_t> b) {
    bytes.insert(bytes.end(), b);
    return *this;
  }
  Code& Abs(uint8_t opcode, uint16_t address) { return Op({opcode, uint8_t(address), uint8_t(address >> 8)}); }
  Code& Lda(uint8_t value) { return Op({0xA9, value}); }
  Code& Lda(uint16_t address) { return Abs(0xAD, address); }
  Code& LdaX(uint16_t address) { return Abs(0xBD, address); }
  Code& Ldx(uint8_t value) { return Op({0xA2, value}); }
  Code& Sta(uint16_t address) { return Abs(0x8D, address); }
  Code& Sta(uint16_t address, uint8_t value) { return Lda(value).Sta(address); }
  Code& Inc(uint8_t zeroPage) { return Op({0xE6, zeroPage}); }
  Code& Jmp(uint16_t address) { return Abs(0x4C, address); }
  Code& Pha() { return Op({0x48}); }
  Code& Pla() { return Op({0x68}); }
  Code& Cli() { return Op({0x58}); }
  Code& Txs() { return Op({0x9A}); }
  Code& Rti() { return Op({0x40}); }

  // The language card's RAM under $FFFE takes the IRQ vector.
  Code& IrqVector(uint16_t handler) {
    Abs(0xAD, 0xC08B).Abs(0xAD, 0xC08B);  // LDA $C08B twice: RAM read, bank 1, writing
    return Sta(0xFFFE, uint8_t(handler)).Sta(0xFFFF, uint8_t(handler >> 8));
  }
  // Port A and port B's low three bits driven, the chip reset and let run.
  Code& StartChip(uint16_t via) {
    Sta(uint16_t(via + VIA_DDRB), 0x07).Sta(uint16_t(via + VIA_DDRA), 0xFF);
    return Sta(uint16_t(via + VIA_ORB), 0x00).Sta(uint16_t(via + VIA_ORB), kBusInactive);
  }
  Code& Bus(uint16_t via, uint8_t mode) { return Sta(uint16_t(via + VIA_ORB), mode).Sta(uint16_t(via + VIA_ORB), kBusInactive); }
  // The chip's register `reg` gets A (SetChipFromA) or `value`.
  Code& SetChipFromA(uint16_t via, uint8_t reg) {
    Pha().Sta(uint16_t(via + VIA_ORA), reg).Bus(via, kBusLatch);
    return Pla().Sta(uint16_t(via + VIA_ORA)).Bus(via, kBusWrite);
  }
  Code& SetChip(uint16_t via, uint8_t reg, uint8_t value) { return Lda(value).SetChipFromA(via, reg); }
  // The chip's register `reg` read through port A into `to`.
  Code& ReadChip(uint16_t via, uint8_t reg, uint16_t to) {
    Sta(uint16_t(via + VIA_ORA), reg).Bus(via, kBusLatch).Sta(uint16_t(via + VIA_DDRA), 0x00);
    Sta(uint16_t(via + VIA_ORB), kBusRead).Lda(uint16_t(via + VIA_ORA)).Sta(to);
    return Sta(uint16_t(via + VIA_ORB), kBusInactive).Sta(uint16_t(via + VIA_DDRA), 0xFF);
  }

  uint16_t origin;
  std::vector<uint8_t> bytes;
};

// ---- The tune ------------------------------------------------------------------------------

constexpr uint16_t kFirstVia = 0xC400;
constexpr uint16_t kSecondVia = 0xC480;
constexpr uint16_t kTimerLatch = 0xFFFE;          // an interrupt every 65,536 cycles
constexpr uint32_t kInterruptCycles = kTimerLatch + 2;
constexpr uint8_t kInterruptsANote = 4;           // a note every 262,144 cycles
constexpr uint8_t kNotes = 8;
// Tone periods: the left chip plays a scale up from C4, the right one a fifth above it.
constexpr uint8_t kLeftPeriods[kNotes] = {244, 217, 194, 183, 163, 145, 129, 122};
constexpr uint8_t kRightPeriods[kNotes] = {163, 145, 129, 122, 109, 97, 86, 81};
constexpr uint16_t kLeftTable = 0x1400;  // after the main program and its handler
constexpr uint16_t kRightTable = 0x1410;
constexpr uint8_t kTick = 0x07;  // interrupts so far (page zero)
constexpr uint8_t kNote = 0x08;  // the note playing

// The main program sets both chips to their first note (tone A alone, full amplitude) and
// starts timer 1 of the first 6522 free-running; its handler clears the flag by reading the
// counter and every kInterruptsANote interrupts moves both chips to the next note, around.
struct Tune {
  Code main;
  Code handler;
  Code tables;
};

// With `sixVoices`, voices B and C of both chips hold tones of their own under the tune.
inline Tune TimerTune(uint16_t origin, bool sixVoices = false) {
  Tune t{Code(origin), Code(uint16_t(origin + 0x300)), Code(kLeftTable)};  // room for the six voices
  Code& h = t.handler;
  h.Pha().Op({0x8A, 0x48});                                  // PHA; TXA; PHA
  h.Lda(uint16_t(kFirstVia + VIA_T1CL)).Inc(kTick);
  h.Op({0xA5, kTick, 0x29, kInterruptsANote - 1});           // LDA tick; AND #3
  h.Op({0xD0, 0});                                           // BNE done (patched below)
  size_t branch = h.bytes.size() - 1;
  h.Op({0xE6, kNote, 0xA5, kNote, 0x29, kNotes - 1, 0xAA});  // INC note; LDA note; AND #7; TAX
  h.LdaX(kLeftTable).SetChipFromA(kFirstVia, PSG_TONE_A_FINE);
  h.LdaX(kRightTable).SetChipFromA(kSecondVia, PSG_TONE_A_FINE);
  h.bytes[branch] = uint8_t(h.bytes.size() - branch - 1);
  h.Op({0x68, 0xAA}).Pla().Rti();                            // PLA; TAX; PLA; RTI

  t.tables.bytes.assign(kLeftPeriods, kLeftPeriods + kNotes);
  t.tables.bytes.resize(kRightTable - kLeftTable);
  t.tables.bytes.insert(t.tables.bytes.end(), kRightPeriods, kRightPeriods + kNotes);

  Code& m = t.main;
  m.IrqVector(t.handler.origin).Ldx(0xFF).Txs();
  m.Sta(kTick, 0).Sta(kNote, 0);
  for (uint16_t via : {kFirstVia, kSecondVia}) {
    m.StartChip(via).SetChip(via, PSG_MIXER, sixVoices ? 0x38 : 0x3E).SetChip(via, PSG_AMPLITUDE_A, 0x0F);
    if (!sixVoices) continue;
    for (uint8_t voice = 1; voice < kPsgVoices; ++voice) {
      m.SetChip(via, uint8_t(PSG_TONE_A_FINE + 2 * voice), uint8_t(90 + 37 * voice + (via == kSecondVia ? 11 : 0)));
      m.SetChip(via, uint8_t(PSG_AMPLITUDE_A + voice), 0x0C);
    }
  }
  m.SetChip(kFirstVia, PSG_TONE_A_FINE, kLeftPeriods[0]).SetChip(kSecondVia, PSG_TONE_A_FINE, kRightPeriods[0]);
  m.Sta(uint16_t(kFirstVia + VIA_IER), 0x80 | VIA_INT_T1).Sta(uint16_t(kFirstVia + VIA_ACR), VIA_ACR_T1_FREE_RUN);
  m.Sta(uint16_t(kFirstVia + VIA_T1CL), uint8_t(kTimerLatch)).Sta(uint16_t(kFirstVia + VIA_T1CH), uint8_t(kTimerLatch >> 8));
  m.Cli();
  m.Jmp(m.Here());
  return t;
}

// The tune as a program file of the address/length kind, which the machine's boot loads and
// starts at its first byte: the main program, its handler and the tables in one run of bytes.
inline std::vector<uint8_t> TuneFile(const Tune& t) {
  uint16_t end = uint16_t(t.tables.origin + t.tables.bytes.size());
  std::vector<uint8_t> file = {uint8_t(t.main.origin), uint8_t(t.main.origin >> 8), uint8_t(end - t.main.origin),
                               uint8_t((end - t.main.origin) >> 8)};
  file.resize(4 + end - t.main.origin);
  for (const Code* code : {&t.main, &t.handler, &t.tables})
    std::copy(code->bytes.begin(), code->bytes.end(), file.begin() + 4 + (code->origin - t.main.origin));
  return file;
}

}  // namespace sound_program
