// What the mouse card's frame tests share: the card in the //e's default slot reached through its
// registers (as its page does), and the part of the window its position is scaled over.
#pragma once

#include <cstdint>

#include "cards/mouse/mouse_card.h"
#include "cards/slots.h"
#include "frame/frame.h"
#include "machine/setup.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"

namespace mouse {

constexpr uint32_t kSlot = 5;
constexpr uint16_t kRegisters = 0xC080 + kSlot * 16;
constexpr int kAreaLeft = kFrameScreenX + 2, kAreaTop = kFrameScreenY + 2;
constexpr int kAreaWidth = 556, kAreaHeight = 380;

inline void Command(uint8_t command, uint8_t argument = 0) {
  kMouseCard.write[6](0, uint16_t(kRegisters + 6), 1, argument);
  kMouseCard.write[7](0, uint16_t(kRegisters + 7), 1, command);
}

struct CardView {
  int x, y;
  uint8_t status;
};

// What READMOUSE would put into the holes.
inline CardView ReadCard() {
  Command(kMouseCommandRead);
  auto reg = [](int n) { return kMouseCard.read[n](0, uint16_t(kRegisters + n), 0, 0); };
  return {int16_t(reg(0) | reg(1) << 8), int16_t(reg(2) | reg(3) << 8), reg(4)};
}

// A //e running (as far as the frame can tell) with the mouse card's mouse on; false when slot 5
// holds no mouse card.
inline bool StartWithTheMouseOn(const TestFolder& folder) {
  TestStartMachine(folder, MACHINE_APPLE2E);
  AppMode = MODE_RUNNING;
  Command(kMouseCommandInit);
  Command(kMouseCommandSetMode, kMouseModeOn);
  return SlotsCard(kSlot) == &kMouseCard;
}

}  // namespace mouse
