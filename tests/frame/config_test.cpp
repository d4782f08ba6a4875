// The configuration dialog opened with F8 on the headless host, its person's actions scripted:
// the speed controls, the computer change and its restart, Benchmark, "Cards…", Cancel, Monochrome,
// "Color (TV)" and the scan lines, the joystick or sound types that cannot be applied and a serial port that is in use.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "cards/slots.h"
#include "devices/joystick.h"
#include "devices/serial.h"
#include "devices/speaker.h"
#include "frame/frame.h"
#include "host/headless/headless.h"
#include "host/keys.h"
#include "memory/io.h"
#include "shell/pacing.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "tests/frame/dialog_fixture.h"
#include "tests/support/test_support.h"
#include "video/video.h"

namespace {

// Opens the configuration dialog through the frame's window procedure and judges it by what is
// left afterwards. Actions and message box answers are scripted first, because the modal dialog
// runs to its end while the key message is being handled. The tests then read the host's record of
// the last dialog, the globals that hold the live state, the stored "Configuration" numbers and
// the messages still waiting in the queue. A script that does not close the dialog ends with a
// close from its caption, which gives result 0. The numbers below identify the controls for both
// scripts and checks.
constexpr int kComputer = 101;
constexpr int kJoystick = 102;
constexpr int kSound = 103;
constexpr int kSerial = 104;
constexpr int kVideo = 105;
constexpr int kAuthentic = 106;
constexpr int kCustom = 107;
constexpr int kSlider = 108;
constexpr int kBenchmark = 111;
constexpr int kScanLines = 113;
constexpr int kCards = 114;
// Put into a variable before a read, so that a name nobody stored can be told from a stored 0.
constexpr uint32_t kMissing = 0xFFFFFFFF;

// Runs the window procedure directly, so the message is fully handled on return. Messages that the
// frame posts meanwhile stay in the queue until a test takes them off.
void Send(uint32_t id, uintptr_t wParam = 0, intptr_t lParam = 0) { FrameWndProc(HostMessage{id, wParam, lParam, ""}); }

uint32_t Stored(const char* name) {
  // The read's return value is ignored: the preset value survives when the name is not stored, and
  // the tests compare with it.
  uint32_t value = kMissing;
  SettingsReadNumber("Configuration", name, 1, &value);
  return value;
}

// The messages the frame has queued, taken off the queue.
std::vector<uint32_t> Queued() {
  // This empties the queue. A test that looks for two messages, or that hands one on later, must
  // keep the returned list, since a second call gives only what was queued in between.
  std::vector<uint32_t> ids;
  HostMessage message;
  while (HostPeekMessage(&message)) ids.push_back(message.id);
  return ids;
}

bool Contains(const std::vector<uint32_t>& ids, uint32_t id) {
  for (uint32_t each : ids)
    if (each == id) return true;
  return false;
}

// Adds the opening by key to the shared dialog fixture, which has started an Apple //e with its
// window up, an empty queue and no recorded boxes.
class ConfigDialog : public DialogTest {
 protected:

  // F8, with the actions scripted beforehand.
  static void Open() {
    // Both halves of the key go in, as a real press gives them: the frame draws a toolbar key's
    // button pressed at key-down and carries out its command at key-up.
    Send(MSG_KEYDOWN, VK_F8, 1);
    Send(MSG_KEYUP, VK_F8, intptr_t(1 | KF_REPEAT | KF_UP));
    // The dialog has already closed here; this checks the host's record of it, so that later
    // checks of controls do not read some other dialog.
    EXPECT_EQ(HeadlessGetModalDialog().name, "CONFIGURATION_DIALOG");
  }
};

// A starting state and the radio button it must lead to. The slider, its labels and the focus all
// follow from customChecked.
struct OpeningCase {
  uint32_t speed;
  int customSetting;  // -1: none saved
  bool customChecked;
};

class ConfigDialogOpening : public ConfigDialog, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(ConfigDialogOpening, ChoosesTheRadioAndEnablesTheSliderWithIt) {
  const OpeningCase& c = GetParam();
  EmulationSpeed = c.speed;
  // With -1 the name must stay unwritten; the cast would otherwise store 4294967295 instead of
  // nothing.
  if (c.customSetting >= 0) SettingsWriteNumber("Configuration", "Custom Speed", 1, uint32_t(c.customSetting));
  Open();
  EXPECT_EQ(Control(kAuthentic).checked, !c.customChecked);
  EXPECT_EQ(Control(kCustom).checked, c.customChecked);
  EXPECT_EQ(Control(kSlider).position, int(c.speed));
  EXPECT_EQ(Control(kSlider).enabled, c.customChecked);
  // The labels 121 to 124 are enabled and disabled together with the slider; the streamed number
  // tells which one failed.
  for (int label = 121; label <= 124; ++label) EXPECT_EQ(Control(label).enabled, c.customChecked) << label;
  // The focus goes to a control that can be used: the slider is disabled under Authentic, so the
  // radio button gets it there.
  EXPECT_EQ(HeadlessGetModalDialog().focus, c.customChecked ? kSlider : kAuthentic);
  EXPECT_EQ(HeadlessGetModalDialog().result, 0);  // closed from its caption: Cancel
}

// At speed 10 the saved number decides: 1 gives Custom, while 0 or nothing gives Authentic. At
// another speed Custom is chosen whatever is saved, as with 25 and a saved 0, or with speed 0 and
// nothing saved.
INSTANTIATE_TEST_SUITE_P(Speeds, ConfigDialogOpening,
                         ::testing::Values(OpeningCase{10, 0, false}, OpeningCase{10, -1, false}, OpeningCase{10, 1, true},
                                           OpeningCase{25, 0, true}, OpeningCase{0, -1, true}));

TEST_F(ConfigDialog, FillsTheListsAndTheSliderRange) {
  Open();
  EXPECT_EQ(Control(kComputer).items, (std::vector<std::string>{"Apple ][+", "Apple //e"}));
  // The fixture starts an Apple //e, entry 1. The entry's index is also the number stored as
  // "Computer Emulation", so the order of the list matters.
  EXPECT_EQ(Control(kComputer).selection, 1);
  EXPECT_EQ(Control(kJoystick).items.size(), 5u);
  // The entry's index is the joystick type itself; reordering the list would select and save the
  // wrong type.
  EXPECT_EQ(Control(kJoystick).selection, int(JoystickType));
  EXPECT_EQ(Control(kSound).items.back(), "Sound Card");
  EXPECT_FALSE(Control(kScanLines).checked);
  EXPECT_EQ(Control(kVideo).items, (std::vector<std::string>{"Color", "Monochrome", "Color (TV)"}));
  const HeadlessDialogControl& slider = Control(kSlider);
  EXPECT_EQ(slider.minimum, 0);
  // The slider's positions are speeds: 10, the machine's own, lies a quarter of the way along, and
  // a tick every 10 marks it.
  EXPECT_EQ(slider.maximum, 40);
  EXPECT_EQ(slider.pageSize, 5);
  EXPECT_EQ(slider.tickStep, 10);
}

// At speed 10 with nothing saved the slider starts disabled, so this one click has to change the
// radio buttons, enable the slider and move it to 30.
TEST_F(ConfigDialog, AClickOnTheDisabledSliderChoosesCustomAndMovesItThere) {
  EmulationSpeed = 10;
  HeadlessScriptDialogAction(HEADLESS_DIALOG_CLICK, kSlider, 30);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDOK);
  Open();
  EXPECT_TRUE(Control(kCustom).checked);
  EXPECT_FALSE(Control(kAuthentic).checked);
  EXPECT_TRUE(Control(kSlider).enabled);
  EXPECT_EQ(HeadlessGetModalDialog().result, IDOK);
  EXPECT_EQ(EmulationSpeed, 30u);
  EXPECT_EQ(Stored("Emulation Speed"), 30u);
  // The saved 1 records the choice of Custom on its own, because a custom speed of 10 could not be
  // told from Authentic by the speed alone.
  EXPECT_EQ(Stored("Custom Speed"), 1u);
}

TEST_F(ConfigDialog, CancelAfterMovingTheSliderKeepsTheOldSpeedAndSavesNothing) {
  EmulationSpeed = 10;
  // At speed 10 the slider starts disabled, so Custom comes before the slide.
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, kCustom);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SLIDE, kSlider, 35);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDCANCEL);
  Open();
  // Shows that the slide did happen, so the unchanged speed below is the work of Cancel.
  EXPECT_EQ(Control(kSlider).position, 35);
  EXPECT_EQ(HeadlessGetModalDialog().result, 0);
  EXPECT_EQ(EmulationSpeed, 10u);
  EXPECT_EQ(Stored("Emulation Speed"), kMissing);
}

TEST_F(ConfigDialog, AuthenticAfterCustomPutsTheSliderBackAtTheMachineSpeed) {
  // Speed 20 opens the dialog with Custom chosen, which gives Authentic something to undo.
  EmulationSpeed = 20;
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, kAuthentic);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDOK);
  Open();
  EXPECT_EQ(Control(kSlider).position, 10);
  EXPECT_FALSE(Control(kSlider).enabled);
  EXPECT_EQ(EmulationSpeed, 10u);
  // With 0 saved next to speed 10, the next opening chooses Authentic again.
  EXPECT_EQ(Stored("Custom Speed"), 0u);
}

TEST_F(ConfigDialog, ChoosingThePlusAndAnsweringNoSavesItButKeepsTheMachine) {
  // The answer is scripted before Open because the question comes up while Open is still running.
  HeadlessScriptMessageBoxAnswer(IDNO);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kComputer, 0);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDOK);
  Open();
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  EXPECT_NE(HeadlessGetMessageBoxes()[0].text.find("changed the emulated computer type"), std::string::npos);
  EXPECT_EQ(Stored("Computer Emulation"), 0u);
  // After a No the saved type and the running machine differ: 0 is stored while the Apple //e goes
  // on.
  EXPECT_EQ(MachineType, uint32_t(MACHINE_APPLE2E));
  EXPECT_FALSE(Contains(Queued(), MSG_USER_RESTART));
}

TEST_F(ConfigDialog, AnsweringYesPostsARestartThatTheRunningFrameConfirmsAgain) {
  HeadlessScriptMessageBoxAnswer(IDYES);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kComputer, 0);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDOK);
  // Only a machine that has been started makes the frame ask again; from the logo state the
  // restart would go through without the second question.
  AppMode = MODE_RUNNING;
  Open();
  EXPECT_EQ(MachineType, uint32_t(MACHINE_APPLE2E));
  // Taking the messages off also removes the restart from the queue, so it is sent by hand below.
  std::vector<uint32_t> queued = Queued();
  ASSERT_TRUE(Contains(queued, MSG_USER_RESTART));
  HeadlessScriptMessageBoxAnswer(IDYES);
  Send(MSG_USER_RESTART);
  // Box 0 is the dialog's question about the computer type and box 1 the frame's own about losing
  // the machine's state.
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 2u);
  EXPECT_NE(HeadlessGetMessageBoxes()[1].text.find("Restarting the emulator"), std::string::npos);
  EXPECT_TRUE(RestartRequested);
}

TEST_F(ConfigDialog, BenchmarkSavesTheUnchangedSettingsAndPostsTheBenchmark) {
  EmulationSpeed = 10;
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, kBenchmark);
  Open();
  // No OK is scripted: Benchmark itself closes the dialog with OK's result.
  EXPECT_EQ(HeadlessGetModalDialog().result, IDOK);
  // The computer type did not change, so there is nothing to ask about a restart.
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty());
  EXPECT_EQ(Stored("Computer Emulation"), 1u);
  EXPECT_EQ(Stored("Emulation Speed"), 10u);
  EXPECT_EQ(Stored("Monochrome Video"), 0u);
  EXPECT_EQ(Stored("Sound Emulation"), SoundType);
  EXPECT_TRUE(Contains(Queued(), MSG_USER_BENCHMARK));
}

// "Cards…" applies and saves what the dialog shows, as OK does, and the frame then opens the
// cards dialog, whose choice is saved in its turn.
TEST_F(ConfigDialog, CardsAppliesTheChoicesAndThenOpensTheCardsDialog) {
  monochrome = 0;
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kVideo, 1);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, kCards);
  // The first dialog ends at "Cards…", so these actions wait in the script until the cards dialog
  // opens below.
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, 205, 2);  // slot 5: the Disk II
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, 206, 0);  // slot 6: empty
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDOK);
  HeadlessScriptMessageBoxAnswer(IDNO);
  Open();
  EXPECT_EQ(HeadlessGetModalDialog().result, IDOK);
  EXPECT_EQ(monochrome, 1);
  EXPECT_EQ(Stored("Monochrome Video"), 1u);
  // The dialog only posts the request; the cards dialog opens when the frame handles it, after
  // this one has closed.
  std::vector<uint32_t> queued = Queued();
  ASSERT_TRUE(Contains(queued, MSG_USER_CARDS));
  EXPECT_FALSE(Contains(queued, MSG_USER_RESTART));
  Send(MSG_USER_CARDS);
  EXPECT_EQ(HeadlessGetModalDialog().name, "CARDS_DIALOG");
  EXPECT_EQ(HeadlessGetModalDialog().result, IDOK);
  // Reads the configuration again, so that the slots checked below are the saved ones.
  ShellReadConfiguration();
  EXPECT_EQ(SlotCards[5], "Disk II");
  EXPECT_EQ(SlotCards[6], "");
}

TEST_F(ConfigDialog, MonochromeRedrawsTheScreenAtOnce) {
  monochrome = 0;
  // Forgets the drawing done while the window came up; a blit found afterwards belongs to the
  // dialog's work.
  HeadlessClearBlits();
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kVideo, 1);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDOK);
  Open();
  EXPECT_EQ(monochrome, 1);
  EXPECT_FALSE(HeadlessGetBlits().empty());
  EXPECT_EQ(Stored("Monochrome Video"), 1u);
}

// "Color (TV)" and the scan lines redraw at once, are saved, and the dialog shows them when
// it opens again; choosing Monochrome then ends the television's colours.
TEST_F(ConfigDialog, TelevisionColourAndScanLinesApplyAtOnceAndShowWhenItOpensAgain) {
  HeadlessClearBlits();
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kVideo, 2);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, kScanLines);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDOK);
  Open();
  EXPECT_TRUE(televisionColor);
  EXPECT_TRUE(scanLines);
  EXPECT_EQ(monochrome, 0);
  EXPECT_FALSE(HeadlessGetBlits().empty());
  EXPECT_EQ(Stored("Television Color"), 1u);
  EXPECT_EQ(Stored("Scan Lines"), 1u);
  // One list entry is kept in two numbers: "Color (TV)" stores 0 for monochrome and 1 for
  // television, and Monochrome stores 1 and 0.
  EXPECT_EQ(Stored("Monochrome Video"), 0u);

  Open();  // closed from its caption
  EXPECT_EQ(Control(kVideo).selection, 2);
  EXPECT_TRUE(Control(kScanLines).checked);

  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kVideo, 1);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDOK);
  Open();
  EXPECT_EQ(monochrome, 1);
  EXPECT_FALSE(televisionColor);
  // The scan lines do not depend on the entry in the video list, so changing to Monochrome leaves
  // them on.
  EXPECT_TRUE(scanLines);
  EXPECT_EQ(Stored("Television Color"), 0u);
}

TEST_F(ConfigDialog, AJoystickThatCannotBeReadKeepsTheDialogOpenWithNothingSaved) {
  HeadlessScriptJoystick(false, 0, 0, 0);
  uint32_t before = JoystickType;
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kJoystick, int(JOYSTICK_PC));
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDOK);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kVideo, 1);  // still open: the person goes on
  Open();
  EXPECT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  EXPECT_EQ(Control(kVideo).selection, 1);
  // The refused OK did not close the dialog; the script then ran out and the caption closed it,
  // hence 0 and not IDOK.
  EXPECT_EQ(HeadlessGetModalDialog().result, 0);
  EXPECT_EQ(JoystickType, before);
  EXPECT_EQ(Stored("Joystick Emulation"), kMissing);
  // The speed was valid, yet it is not stored either: a refused joystick stops the saving as a
  // whole.
  EXPECT_EQ(Stored("Emulation Speed"), kMissing);
}

TEST_F(ConfigDialog, ASoundTypeThatFailsKeepsTheJoystickAppliedBeforeItButSavesNothing) {
  // Starts from another sound type, so that choosing the wave output is a real change that has to
  // open it.
  ASSERT_TRUE(SpeakerSetType(SOUND_TRANSLATED));
  HeadlessUseRecordingWave(true);
  HeadlessFailWaveOpen(true);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kJoystick, int(JOYSTICK_KEYBOARD));
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kSound, int(SOUND_WAVE));
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kVideo, 1);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDOK);
  Open();
  EXPECT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessGetModalDialog().result, 0);
  // The choices are applied one after the other and not taken back: the joystick comes before the
  // sound that fails.
  EXPECT_EQ(JoystickType, uint32_t(JOYSTICK_KEYBOARD));
  // The video choice was scripted as well, but the failure ends the applying before it is reached.
  EXPECT_EQ(monochrome, 0);
  EXPECT_EQ(Stored("Sound Emulation"), kMissing);
  EXPECT_EQ(Stored("Joystick Emulation"), kMissing);
}

struct RecalibrateCase {
  int answer;
  intptr_t result;  // the dialog's: OK with the restart, closed later from its caption without
  bool restart;
};

class ConfigDialogRecalibrate : public ConfigDialog, public ::testing::WithParamInterface<RecalibrateCase> {};

TEST_P(ConfigDialogRecalibrate, MarksTheNextStartToCalibrateAndOffersARestart) {
  const RecalibrateCase& c = GetParam();
  // A number other than 0 beforehand makes the change to 0 visible.
  SettingsWriteNumber("", "RunningOnOS", 0, 1234);
  HeadlessScriptMessageBoxAnswer(c.answer);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, 112);
  Open();
  uint32_t mark = kMissing;
  SettingsReadNumber("", "RunningOnOS", 0, &mark);
  // The mark is set whatever the answer; the answer only decides whether the restart happens now.
  EXPECT_EQ(mark, 0u);
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  EXPECT_NE(HeadlessGetMessageBoxes()[0].text.find("recalibrate itself"), std::string::npos);
  EXPECT_EQ(HeadlessGetModalDialog().result, c.result);
  EXPECT_EQ(Contains(Queued(), MSG_USER_RESTART), c.restart);
}

INSTANTIATE_TEST_SUITE_P(Answers, ConfigDialogRecalibrate,
                         ::testing::Values(RecalibrateCase{IDYES, IDOK, true}, RecalibrateCase{IDNO, 0, false}));

// A pseudo-terminal standing in for COM1; the card opens its slave side by name.
struct Com1Terminal {
  Com1Terminal() {
    char device[PATH_MAX] = {};
    // On failure both descriptors stay -1, nothing is stored, and the test stops at its own check
    // of the slave.
    if (openpty(&master, &slave, device, nullptr, nullptr) != 0) return;
    SettingsWriteString("Preferences", "COM1 Device", 1, device);
  }
  ~Com1Terminal() {
    SerialReset();  // the card's descriptor first
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  // -1 means not open; the destructor closes only what openpty gave.
  int master = -1, slave = -1;
};

// COM1 is open (a program read $C0A9): choosing COM2 is refused with the serial card's own
// message, owned by the dialog, and the rest of the choices still applies and is saved.
TEST_F(ConfigDialog, ASerialPortInUseIsKeptAndSavedWhileTheRestApplies) {
  Com1Terminal terminal;
  ASSERT_GE(terminal.slave, 0) << "no pseudo-terminal";
  SerialSetPort(1);
  constexpr uint16_t kStatus = 0xC0A9;
  // The table is indexed by the address's low byte, $A9 here, while the handler gets the whole
  // address. This read makes the card open the port.
  IoReadTable[kStatus & 0xFF](0x0300, kStatus, 0, 0);
  // The port opened without a complaint, so the one box counted later must come from the dialog.
  ASSERT_TRUE(HeadlessGetMessageBoxes().empty());
  monochrome = 0;
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kSerial, 2);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_SELECT, kVideo, 1);
  HeadlessScriptDialogAction(HEADLESS_DIALOG_PRESS, IDOK);
  Open();
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  const HeadlessMessageBox& box = HeadlessGetMessageBoxes().front();
  EXPECT_EQ(box.text, "You cannot change the serial port while it is in use.");
  EXPECT_EQ(box.caption, "Configuration");
  // The mask keeps the icon bits of the style and drops those for the buttons.
  EXPECT_EQ(box.style & 0xF0u, unsigned(MB_ICONWARNING));
  EXPECT_EQ(static_cast<const void*>(box.owner), static_cast<const void*>(&HeadlessGetModalDialog())) << "owned by the dialog";
  EXPECT_EQ(HeadlessGetModalDialog().result, IDOK);
  EXPECT_EQ(SerialGetPort(), 1u);
  // The number stored is the port really in use, 1, and not the 2 that was refused.
  EXPECT_EQ(Stored("Serial Port"), 1u);
  EXPECT_EQ(monochrome, 1);
  EXPECT_EQ(Stored("Monochrome Video"), 1u);
}

}  // namespace
