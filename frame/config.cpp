// The configuration dialog: the emulated computer, video, joystick, sound, serial port and
// speed, applied in a fixed order on OK and saved; Benchmark, Recalibrate and "Cards…" leave
// their work to the frame through messages posted after the dialog has closed.
#include <cstdint>

#include "devices/joystick.h"
#include "devices/serial.h"
#include "devices/speaker.h"
#include "frame/frame.h"
#include "host/host.h"
#include "host/window.h"
#include "shell/calibration.h"
#include "shell/pacing.h"
#include "shell/shell.h"
#include "video/video.h"

namespace {

// kOk and kCancel reuse the host's IDOK and IDCANCEL, so an IDOK command posted by Command() comes
// back to it as kOk. kStatic is shared by the controls the code never addresses.
enum ControlId : int {
  kStatic = -1,
  kOk = IDOK,
  kCancel = IDCANCEL,
  kComputer = 101,
  kJoystick = 102,
  kSound = 103,
  kSerial = 104,
  kVideo = 105,
  kAuthentic = 106,
  kCustom = 107,
  kSlider = 108,
  kBenchmark = 111,
  kRecalibrate = 112,
  kScanLines = 113,
  kCards = 114,
  kLabelFirst = 121,  // the slider's labels 121-124
  kLabelLast = 124,
};

constexpr uint32_t kTab = HOST_CONTROL_TABSTOP;
// The four slider labels carry their ids as plain numbers; they must stay the unbroken run
// kLabelFirst to kLabelLast that EnableSlider() walks.
constexpr HostDialogControl kControls[] = {
    {kStatic, HOST_CONTROL_GROUP, "Emulation Speed Control", 5, 85, 200, 85, 0},
    {kAuthentic, HOST_CONTROL_RADIO, "Use &Authentic Machine Speed", 15, 96, 115, 10, HOST_CONTROL_GROUP_START},
    {kCustom, HOST_CONTROL_RADIO, "Select C&ustom Speed (in MHz)", 15, 108, 120, 10, 0},
    {kSlider, HOST_CONTROL_TRACKBAR, "Generic2", 25, 120, 160, 15, kTab | HOST_CONTROL_GROUP_START},
    {121, HOST_CONTROL_TEXT, "0.5", 23, 135, 20, 10, HOST_CONTROL_CENTER},
    {122, HOST_CONTROL_TEXT, "1.0", 59, 135, 20, 10, HOST_CONTROL_CENTER},
    {123, HOST_CONTROL_TEXT, "2.0", 96, 135, 20, 10, HOST_CONTROL_CENTER},
    {124, HOST_CONTROL_TEXT, "Fastest", 150, 135, 29, 10, HOST_CONTROL_RIGHT},
    {kBenchmark, HOST_CONTROL_BUTTON, "&Benchmark Emulator", 15, 149, 85, 15, kTab},
    {kRecalibrate, HOST_CONTROL_BUTTON, "&Recalibrate Emulator", 110, 149, 85, 15, kTab},
    {kOk, HOST_CONTROL_DEFAULT_BUTTON, "OK", 155, 6, 50, 15, kTab},
    {kCancel, HOST_CONTROL_BUTTON, "Cancel", 155, 24, 50, 15, kTab},
    {kStatic, HOST_CONTROL_TEXT, "&Computer:", 5, 8, 40, 8, 0},
    {kComputer, HOST_CONTROL_COMBOBOX, "", 45, 6, 100, 32, kTab},
    {kStatic, HOST_CONTROL_TEXT, "&Video:", 5, 23, 40, 8, 0},
    {kVideo, HOST_CONTROL_COMBOBOX, "", 45, 21, 100, 56, kTab},
    {kScanLines, HOST_CONTROL_CHECKBOX, "Scan &Lines", 155, 44, 50, 10, kTab},
    {kStatic, HOST_CONTROL_TEXT, "&Joystick:", 5, 38, 40, 8, 0},
    {kJoystick, HOST_CONTROL_COMBOBOX, "", 45, 36, 100, 56, kTab},
    {kStatic, HOST_CONTROL_TEXT, "&Sound:", 5, 53, 40, 8, 0},
    {kSound, HOST_CONTROL_COMBOBOX, "", 45, 51, 100, 48, kTab},
    {kStatic, HOST_CONTROL_TEXT, "S&erial Port:", 5, 68, 40, 8, 0},
    {kSerial, HOST_CONTROL_COMBOBOX, "", 45, 66, 100, 56, kTab},
    {kCards, HOST_CONTROL_BUTTON, "Car&ds\u2026", 155, 66, 50, 15, kTab},
};

// "CONFIGURATION_DIALOG"
constexpr HostDialogTemplate kConfigurationDialog = {
    "CONFIGURATION_DIALOG", "Configuration", 0, 0, 210, 175, "MS Sans Serif", 8,
    kControls, int(sizeof kControls / sizeof kControls[0]),
};

// Each combo's items; an item's index is its setting's value.
const char* const kComputerItems[] = {"Apple ][+", "Apple //e", nullptr};
const char* const kVideoItems[] = {"Color", "Monochrome", "Color (TV)", nullptr};
// In the order of kVideoItems. Unlike the other combos' values, these are not stored as such:
// Apply() splits the choice into two flags and VideoItem() joins them again.
enum VideoItem : uint32_t { kColorItem, kMonochromeItem, kTelevisionItem };
const char* const kJoystickItems[] = {"Disabled", "PC Joystick", "Keyboard (standard)", "Keyboard (centering)", "Mouse", nullptr};
const char* const kSoundItems[] = {"Disabled", "PC Speaker (direct)", "PC Speaker (translated)", "Sound Card", nullptr};
const char* const kSerialItems[] = {"None", "COM1", "COM2", "COM3", "COM4", nullptr};

constexpr int kSpeedMinimum = 0;
// The slider works in EmulationSpeed's own units, so its position is copied to and from the
// setting without conversion.
constexpr int kSpeedMaximum = int(kPacingFullSpeed);
constexpr int kSpeedPage = 5;
constexpr int kSpeedTickStep = 10;

constexpr const char* kCaption = "Configuration";
constexpr unsigned kQuestionStyle = MB_ICONQUESTION | MB_YESNO | MB_SETFOREGROUND;
constexpr const char* kRecalibrateQuestion =
    "The emulator has been set to recalibrate itself the next time it is started.\n\n"
    "Would you like to restart the emulator now?";
constexpr const char* kComputerQuestion =
    "You have changed the emulated computer type.  This change will not take effect until the next "
    "time you restart the emulator.\n\nWould you like to restart the emulator now?";

// Holds a single request, so a later one replaces an earlier one: yes to the computer question
// turns a pending benchmark into a restart.
uint32_t pendingMessage = MSG_NULL;  // posted to the frame once the dialog has closed with OK

// `items` must end with nullptr, and `value` must be an index into it.
void FillCombo(HostDialog dialog, int id, const char* const* items, uint32_t value) {
  HostResetComboBox(dialog, id);
  for (const char* const* item = items; *item; ++item) HostAddComboBoxItem(dialog, id, *item);
  HostSetComboBoxSelection(dialog, id, int(value));
}

// The labels follow the slider, so that the whole scale looks disabled while the authentic speed
// is chosen.
void EnableSlider(HostDialog dialog, bool enabled) {
  HostEnableDialogControl(dialog, kSlider, enabled);
  for (int id = kLabelFirst; id <= kLabelLast; ++id) HostEnableDialogControl(dialog, id, enabled);
}

// The video choice the settings make; monochrome wins over the television's colour.
uint32_t VideoItem() { return monochrome ? kMonochromeItem : televisionColor ? kTelevisionItem : kColorItem; }

void Initialize(HostDialog dialog) {
  FillCombo(dialog, kComputer, kComputerItems, MachineType);
  FillCombo(dialog, kVideo, kVideoItems, VideoItem());
  HostCheckDialogButton(dialog, kScanLines, scanLines);
  FillCombo(dialog, kJoystick, kJoystickItems, JoystickType);
  FillCombo(dialog, kSound, kSoundItems, SoundType);
  FillCombo(dialog, kSerial, kSerialItems, SerialGetPort());
  HostSetTrackbarRange(dialog, kSlider, kSpeedMinimum, kSpeedMaximum, kSpeedPage, kSpeedTickStep);
  HostSetTrackbarPosition(dialog, kSlider, int(EmulationSpeed));
  // A speed other than the machine's own can only be custom. At exactly the machine's speed the
  // number cannot tell the two choices apart, and ShellReadCustomSpeed() decides.
  bool custom = EmulationSpeed != kPacingMachineSpeed || ShellReadCustomSpeed();
  HostCheckDialogButton(dialog, custom ? kCustom : kAuthentic, true);
  HostSetDialogFocus(dialog, custom ? kSlider : kAuthentic);
  EnableSlider(dialog, custom);
  // Apply() leaves the variable set after posting. Without this line, a plain OK after an earlier
  // Benchmark would run the benchmarks again.
  pendingMessage = MSG_NULL;
}

// A combo's selection as its setting's value (the old value when nothing is selected).
uint32_t Selection(HostDialog dialog, int id, uint32_t current) {
  int index = HostGetComboBoxSelection(dialog, id);
  return index < 0 ? current : uint32_t(index);
}

// Reads the combos and the scan lines box before it changes a setting. Joystick and sound come
// first because they can refuse; a refusal returns with the dialog still open, before video,
// serial port and speed are touched or anything is saved.
void Apply(HostDialog dialog) {
  uint32_t computer = Selection(dialog, kComputer, MachineType);
  uint32_t video = Selection(dialog, kVideo, VideoItem());
  bool lines = HostIsDialogButtonChecked(dialog, kScanLines);
  uint32_t joystick = Selection(dialog, kJoystick, JoystickType);
  uint32_t sound = Selection(dialog, kSound, SoundType);
  uint32_t serial = Selection(dialog, kSerial, SerialGetPort());
  // The machine itself changes only at the next start, which reads the saved setting.
  if (computer != MachineType && HostMessageBox(kComputerQuestion, kCaption, kQuestionStyle, dialog) == IDYES)
    pendingMessage = MSG_USER_RESTART;
  // The || stops at the first refusal, so a refused joystick leaves the sound type alone.
  if (!ShellSetJoystickType(dialog, joystick) || !ShellSetSoundType(dialog, sound)) {
    // Drops the request along with the failed OK; otherwise a later, successful OK would still
    // carry out the old Benchmark, Cards or restart.
    pendingMessage = MSG_NULL;
    return;
  }
  // An unchanged choice skips the reinitialization and the redraw.
  if (video != VideoItem() || lines != scanLines) {
    // Both flags are written for every choice, so VideoItem() gives the same item back: item 0
    // makes false/false, 1 true/false, 2 false/true.
    monochrome = video == kMonochromeItem;
    televisionColor = video == kTelevisionItem;
    scanLines = lines;
    VideoReinitialize();
    VideoRedrawScreen();
  }
  ShellSetSerialPort(dialog, serial);
  bool custom = HostIsDialogButtonChecked(dialog, kCustom);
  // With the authentic speed chosen, the slider's position is ignored.
  EmulationSpeed = custom ? uint32_t(HostGetTrackbarPosition(dialog, kSlider)) : kPacingMachineSpeed;
  // Both arguments are needed: MachineType still holds the running computer rather than the chosen
  // one, and EmulationSpeed alone does not show a custom speed that equals the machine's.
  ShellWriteConfiguration(computer, custom);
  HostEndDialog(dialog, IDOK);
  // FrameWndProc() receives this and calls RunBenchmarks(), RequestRestart() or
  // FrameShowCardsDialog().
  if (pendingMessage != MSG_NULL) HostPostMessage(pendingMessage);
}

// Benchmark, Cards and a confirmed restart note their request and then post IDOK, so that they
// pass through Apply() like a press of OK.
void Command(HostDialog dialog, int id) {
  switch (id) {
    case kAuthentic:
      // The disabled slider then shows the speed that is in force.
      HostSetTrackbarPosition(dialog, kSlider, int(kPacingMachineSpeed));
      EnableSlider(dialog, false);
      break;
    case kCustom:
      EnableSlider(dialog, true);  // first: a disabled control takes no focus
      HostSetDialogFocus(dialog, kSlider);
      break;
    // Using the slider counts as choosing the custom speed.
    case kSlider:
      HostCheckDialogButton(dialog, kCustom, true);
      EnableSlider(dialog, true);
      break;
    case kBenchmark:
      pendingMessage = MSG_USER_BENCHMARK;
      HostPostDialogCommand(dialog, IDOK);
      break;
    case kCards:  // the cards dialog opens once this one has applied its choices and closed
      pendingMessage = MSG_USER_CARDS;
      HostPostDialogCommand(dialog, IDOK);
      break;
    case kRecalibrate:
      // Requested before the question, so answering no, or cancelling the dialog afterwards, does
      // not withdraw it.
      ShellRequestCalibration();
      if (HostMessageBox(kRecalibrateQuestion, kCaption, kQuestionStyle, dialog) == IDYES) {
        pendingMessage = MSG_USER_RESTART;
        HostPostDialogCommand(dialog, IDOK);
      }
      break;
    // Closes without applying or posting; a request left pending is cleared by the next
    // Initialize().
    case kCancel: HostEndDialog(dialog, 0); break;
    case kOk: Apply(dialog); break;
    default: break;
  }
}

// Returns 0 for a message handled here and 1 for one left alone.
intptr_t FrameConfigDialogProc(HostDialog dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case MSG_INITDIALOG: Initialize(dialog); break;
    case MSG_HSCROLL: HostCheckDialogButton(dialog, kCustom, true); break;
    case MSG_LBUTTONDOWN:
      // A click on the disabled slider: choose custom and move the slider there as well.
      if (int(wParam) != kSlider) return 1;
      HostCheckDialogButton(dialog, kCustom, true);
      EnableSlider(dialog, true);
      HostSetDialogFocus(dialog, kSlider);
      // For this message lParam is already a slider position, not a packed point.
      HostSetTrackbarPosition(dialog, kSlider, int(lParam));
      break;
    case MSG_COMMAND: Command(dialog, int(wParam)); break;
    default: return 1;
  }
  return 0;
}

}  // namespace

// The dialog's result is not needed: Apply() has by then stored the choices and posted what is
// left to do.
void FrameShowConfigDialog() { HostRunModalDialog(kConfigurationDialog, FrameConfigDialogProc); }
