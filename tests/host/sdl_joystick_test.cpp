// The SDL2 joystick as the machine reads it, on SDL's virtual joystick: there is no real one
// on a test machine.
#include <SDL.h>
#include <gtest/gtest.h>

#include "host/joystick.h"

namespace {

constexpr int kAxes = 2;
constexpr int kButtons = 4;  // one more than the machine reads

class SdlJoystickTest : public testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    if (SDL_NumJoysticks() > 0) GTEST_SKIP() << "a joystick is attached";
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, kAxes, kButtons, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr) << SDL_GetError();
    attached = index;
  }
  void TearDown() override {
    if (stick) SDL_JoystickClose(stick);
    if (attached >= 0) SDL_JoystickDetachVirtual(attached);
    uint32_t x, y, buttons;
    PosixJoystickRead(&x, &y, &buttons);  // lets it notice the joystick is gone
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  SDL_Joystick* stick = nullptr;
  int attached = -1;
};

TEST_F(SdlJoystickTest, ReportsTheFullUnsignedRange) {
  HostJoystickRange range{};
  ASSERT_TRUE(PosixJoystickOpen(&range));
  EXPECT_EQ(range.xMinimum, 0u);
  EXPECT_EQ(range.xMaximum, 65535u);
  EXPECT_EQ(range.yMinimum, 0u);
  EXPECT_EQ(range.yMaximum, 65535u);
}

TEST_F(SdlJoystickTest, AxesAndButtonsReadAsTheMachineTakesThem) {
  struct Case {
    int16_t x, y;
    uint32_t expectedX, expectedY;
  } cases[] = {
      {-32768, 32767, 0, 65535},  // the ends of each axis
      {0, 0, 32768, 32768},       // centred
      {-1, 1, 32767, 32769},
  };
  for (const Case& c : cases) {
    SDL_JoystickSetVirtualAxis(stick, 0, c.x);
    SDL_JoystickSetVirtualAxis(stick, 1, c.y);
    uint32_t x = 0, y = 0, buttons = 99;
    ASSERT_TRUE(PosixJoystickRead(&x, &y, &buttons));
    EXPECT_EQ(x, c.expectedX) << c.x;
    EXPECT_EQ(y, c.expectedY) << c.y;
    EXPECT_EQ(buttons, 0u);
  }
  struct Press {
    int button;
    uint32_t expected;  // the mask with only that button down
  } presses[] = {{0, 1}, {1, 2}, {2, 4}, {3, 0}};  // a fourth button is not the machine's
  for (const Press& p : presses) {
    SDL_JoystickSetVirtualButton(stick, p.button, SDL_PRESSED);
    uint32_t x, y, buttons = 99;
    ASSERT_TRUE(PosixJoystickRead(&x, &y, &buttons));
    EXPECT_EQ(buttons, p.expected) << p.button;
    SDL_JoystickSetVirtualButton(stick, p.button, SDL_RELEASED);
  }
}

TEST_F(SdlJoystickTest, UnpluggedReadsFalseAndLeavesTheOutputs) {
  HostJoystickRange range{};
  ASSERT_TRUE(PosixJoystickOpen(&range));
  SDL_JoystickClose(stick);
  stick = nullptr;
  SDL_JoystickDetachVirtual(attached);
  attached = -1;
  uint32_t x = 7, y = 8, buttons = 9;
  EXPECT_FALSE(PosixJoystickRead(&x, &y, &buttons));
  EXPECT_EQ(x, 7u);
  EXPECT_EQ(y, 8u);
  EXPECT_EQ(buttons, 9u);
  EXPECT_FALSE(PosixJoystickOpen(&range));
}

}  // namespace
