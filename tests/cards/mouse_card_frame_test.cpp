// The mouse card and the frame on the headless host: a click on the running screen captures the
// pointer for the card (before the mouse joystick) and hands it the pointer's place at once; every
// way of letting the pointer go also lets the card's button up, so that it never stays held.
#include <gtest/gtest.h>

#include "devices/joystick.h"
#include "host/headless/headless.h"
#include "host/keys.h"
#include "machine/machine.h"
#include "tests/cards/mouse_card_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace mouse;

void Send(uint32_t id, uintptr_t wParam, intptr_t lParam) { FrameWndProc(HostMessage{id, wParam, lParam, ""}); }
void Mouse(uint32_t id, int x, int y, uintptr_t keys = 0) { Send(id, keys, HostMakePoint(x, y)); }

class MouseCardFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartWithTheMouseOn(folder));
  }
  void TearDown() override { MemoryDestroy(); }

  // A click where the pointer is.
  static void Capture(int x, int y) {
    HeadlessSetCursorPosition(x, y);
    Mouse(MSG_LBUTTONDOWN, x, y);
    Mouse(MSG_LBUTTONUP, x, y);
  }
  static bool Captured() {
    const HeadlessWindowState& window = HeadlessGetWindowState();
    return window.captured && !window.cursorShown && window.cursorClipped;
  }

  TestFolder folder;
};

TEST_F(MouseCardFrame, EveryWayOfLettingThePointerGoLetsTheCardsButtonUp) {
  struct LetGo {
    const char* what;
    void (*act)();
  };
  const LetGo kWays[] = {
      {"a click with Shift", [] { Mouse(MSG_LBUTTONDOWN, kAreaLeft, kAreaTop, MK_LBUTTON | MK_SHIFT); }},
      {"a click with Ctrl", [] { Mouse(MSG_LBUTTONDOWN, kAreaLeft, kAreaTop, MK_LBUTTON | MK_CONTROL); }},
      {"Pause", [] { Send(MSG_KEYDOWN, VK_PAUSE, 1); }},
      {"the window losing the focus", [] { Send(MSG_ACTIVATE, 0, 0); }},
  };
  for (const LetGo& way : kWays) {
    SCOPED_TRACE(way.what);
    AppMode = MODE_RUNNING;
    Capture(kAreaLeft + kAreaWidth, kAreaTop + kAreaHeight);
    ASSERT_TRUE(Captured());
    CardView card = ReadCard();
    EXPECT_EQ(card.x, 1023) << "the capture hands the card the pointer's place";
    EXPECT_EQ(card.y, 1023);
    Mouse(MSG_LBUTTONDOWN, kAreaLeft + 10, kAreaTop + 10, MK_LBUTTON);
    ASSERT_TRUE(ReadCard().status & kMouseStatusDown);
    way.act();
    EXPECT_FALSE(Captured());
    EXPECT_FALSE(ReadCard().status & kMouseStatusDown) << "the button came up with the pointer";
    Mouse(MSG_LBUTTONUP, kAreaLeft, kAreaTop);
    Mouse(MSG_MOUSEMOVE, kAreaLeft, kAreaTop);
    EXPECT_EQ(ReadCard().x, 1023) << "the pointer's moves are the desktop's again";
  }
}

TEST_F(MouseCardFrame, TheCardTakesThePointerBeforeTheMouseJoystickWhileItsMouseIsOn) {
  JoystickType = JOYSTICK_MOUSE;
  int32_t stickX = Joystick().stickX;
  Capture(kAreaLeft, kAreaTop);
  Mouse(MSG_MOUSEMOVE, kAreaLeft + kAreaWidth / 2, kAreaTop);
  EXPECT_NEAR(ReadCard().x, 512, 1) << "the card's";
  EXPECT_EQ(Joystick().stickX, stickX) << "not the joystick's";
  Mouse(MSG_LBUTTONDOWN, kAreaLeft, kAreaTop, MK_LBUTTON | MK_CONTROL);

  Command(kMouseCommandSetMode, 0);
  Capture(kAreaLeft, kAreaTop);
  Mouse(MSG_MOUSEMOVE, kAreaLeft + kAreaWidth, kAreaTop);
  EXPECT_NE(Joystick().stickX, stickX) << "with the card's mouse off the joystick has it";
  Mouse(MSG_LBUTTONDOWN, kAreaLeft, kAreaTop, MK_LBUTTON | MK_CONTROL);
}

}  // namespace
