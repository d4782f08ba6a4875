// The devices keep their state in the machine value: what one machine's keyboard, paste queue,
// speaker, paddles and buttons went through, a second machine does not see, and selecting the
// first again shows it still there.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "devices/joystick.h"
#include "devices/keyboard.h"
#include "devices/paste.h"
#include "devices/speaker.h"
#include "host/keys.h"
#include "machine/machine.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint16_t kQuietPc = 0x0300;
constexpr uint8_t kBit7 = 0x80;

struct DeviceCase {
  const char* name;
  void (*change)();
  uint32_t (*probe)();  // differs between a machine that saw the change and a fresh one
};
void PrintTo(const DeviceCase& c, std::ostream* out) { *out << c.name; }

void ToggleSpeakerTwice() {
  for (uint32_t cycle : {100u, 600u}) {
    Clock().sliceCycles = cycle;
    SpeakerIoToggle(kQuietPc, 0xC030, 0, 0);
  }
}

const DeviceCase kDeviceCases[] = {
    {"KeyInTheLatch", [] { KeyboardPasteChar('A'); },
     [] { return uint32_t(KeyboardIoReadData(kQuietPc, 0xC000, 0, 0)); }},
    {"CapsLockTurnedOff", [] { KeyboardKeyDown(VK_CAPITAL); }, [] { return uint32_t(KeyboardGetCapsLock()); }},
    {"TextWaitingToBeTyped", [] { KeyboardQueuePaste("RUN\n"); }, [] { return uint32_t(KeyboardIsPasting()); }},
    {"SpeakerToggledInThisPass", ToggleSpeakerTwice, [] { return uint32_t(SpeakerIsWaveBusy()); }},
    {"SpeakerQuietForAPass", [] { SpeakerUpdate(60000); }, [] { return SpeakerGetQuietCycles(); }},
    {"PaddleTimersStarted", [] { JoystickIoTriggerPaddles(kQuietPc, 0xC070, 0, 0); },
     [] { return uint32_t(JoystickIoReadPaddle(kQuietPc, 0xC064, 0, 0) & kBit7); }},
    {"ButtonHeldOnTheAltKey", [] { JoystickProcessKey(VK_MENU, false, true, false); },
     [] { return uint32_t(JoystickIoReadButton(kQuietPc, 0xC061, 0, 0) & kBit7); }},
    {"StickMovedByTheKeypad", [] { JoystickProcessKey(VK_NUMPAD9, false, true, false); },
     [] { return uint32_t(Joystick().stickX << 8 | Joystick().stickY); }},
};

class DevicesInTwoMachines : public ::testing::TestWithParam<DeviceCase> {
 protected:
  void SetUp() override {
    TestStartMachine(folder, MACHINE_APPLE2E);
    JoystickType = JOYSTICK_KEYBOARD;  // neither the host's joystick nor its mouse move the stick
    SoundType = SOUND_WAVE;            // with no wave device open: toggles are only counted
    other.memory.image = otherImage.data();  // the paddles look at the code after their read
  }
  void TearDown() override { MachineSelect(&ProcessMachine()); }

  TestFolder folder;
  Machine other;
  std::vector<uint8_t> otherImage = std::vector<uint8_t>(0x10000);
};

TEST_P(DevicesInTwoMachines, AChangeStaysWithItsMachine) {
  const DeviceCase& c = GetParam();
  MachineSelect(&other);
  uint32_t fresh = c.probe();

  MachineSelect(&ProcessMachine());
  c.change();
  uint32_t changed = c.probe();
  ASSERT_NE(changed, fresh) << "the probe does not show the change";

  MachineSelect(&other);
  EXPECT_EQ(c.probe(), fresh);

  MachineSelect(&ProcessMachine());
  EXPECT_EQ(c.probe(), changed);
}

INSTANTIATE_TEST_SUITE_P(Cases, DevicesInTwoMachines, ::testing::ValuesIn(kDeviceCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
