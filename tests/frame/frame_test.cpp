// The frame window driven through its window procedure on the headless host: the toolbar's keys
// and mouse, the commands, drops, the status area, the mouse joystick, closing and full screen,
// looked at in the window image and the host's record.
//
// The golden picture of the window is tests/fixtures/frame/window_logo.png; to renew it after a
// deliberate change:
//   VINTRA_WRITE_GOLDEN=1 build/tests/test_frame --gtest_filter='*Golden*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "debugger/debugger.h"
#include "devices/joystick.h"
#include "devices/keyboard.h"
#include "devices/paste.h"
#include "disk/disk.h"
#include "frame/frame.h"
#include "host/headless/headless.h"
#include "host/keys.h"
#include "host/png.h"
#include "machine/input.h"
#include "machine/machine.h"
#include "memory/io.h"
#include "memory/memory.h"
#include "shell/pacing.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"
#include "video/palette.h"
#include "video/video.h"

namespace {

// Sends messages to the frame's window procedure and compares what the headless host then holds:
// pixels, drawn text, titles, boxes, file dialogs and pointer state. FrameTest begins each test in
// the logo state with a painted window and a settings folder of its own; the derived fixtures
// change the machine or add helpers. Tests set globals such as AppMode directly, send input, then
// look at memory, disks and settings. What the frame posts to itself waits in the queue until Pump
// or HostPeekMessage takes it. The colours here are pixels in the form 0xRRGGBB.
constexpr uint32_t kFace = 0xC0C0C0;
constexpr uint32_t kShadow = 0x808080;
constexpr uint32_t kHighlight = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
// Left edge of the toolbar in the window. The button with index i starts at row 45 * i, so drive
// 1's button, index 2, starts at row 90.
constexpr int kToolbarX = 570;
// Left edge of the toolbar in full screen, where the first button starts at kFullToolbarY and not
// at row 0.
constexpr int kFullToolbarX = 595;
constexpr int kFullToolbarY = 47;
constexpr uint16_t kProgramAddress = 0x0800;
// Lies outside the four bytes that the test program loads at $0800, so the marker there disappears
// only through a memory reset, not through the loading.
constexpr uint16_t kMarkerAddress = 0x0900;
constexpr uint8_t kMarker = 0x5A;
// A program counter different from the test program's start, which tells a resumed machine from a
// booted one.
constexpr uint16_t kElsewhere = 0x1234;
// 35 tracks of 16 sectors with 256 bytes each.
constexpr int kSectorImageSize = 143360;

// The procedure runs before this returns; the message does not pass through the queue, so it
// overtakes whatever is waiting there.
void Send(uint32_t id, uintptr_t wParam = 0, intptr_t lParam = 0, const std::string& text = "") {
  FrameWndProc(HostMessage{id, wParam, lParam, text});
}
void KeyDown(int key, intptr_t flags = 0) { Send(MSG_KEYDOWN, uintptr_t(key), 1 | flags); }
// The flags say that the key was down before and is now going up, and the 1 is the repeat count,
// as in a Windows key message.
void KeyUp(int key) { Send(MSG_KEYUP, uintptr_t(key), intptr_t(1 | KF_REPEAT | KF_UP)); }
void Press(int key) {
  KeyDown(key);
  KeyUp(key);
}
void Mouse(uint32_t id, int x, int y, uintptr_t keys = 0) { Send(id, keys, HostMakePoint(x, y)); }

// Hands the queued messages to the frame as the loop does, up to a quit.
void Pump() {
  // The quit is taken off the queue but not handed on, and messages behind it stay queued.
  // Messages posted while others are being handled are handled too, in the same call.
  HostMessage message;
  while (HostPeekMessage(&message) && message.id != MSG_QUIT) FrameWndProc(message);
}

// The image is stored row by row, and its width is asked for each time because it grows from 620
// to 640 in full screen.
uint32_t Pixel(int x, int y) { return HeadlessGetWindowImage()[y * HeadlessGetWindowImageWidth() + x]; }

// The outer top-left pixel of a button's bevel: highlight when up, shadow when pressed.
uint32_t ButtonCorner(int index, bool fullScreen = false) {
  // For index 2 this is the pixel (571, 91) in the window and (596, 138) in full screen.
  return fullScreen ? Pixel(kFullToolbarX + 1, kFullToolbarY + 45 * index + 1) : Pixel(kToolbarX + 1, 45 * index + 1);
}

uint32_t StoredNumber(const char* name) {
  // The preset value remains when the name is not stored, which keeps a missing number apart from
  // a stored 0.
  uint32_t value = 0xFFFFFFFF;
  SettingsReadNumber("Preferences", name, 1, &value);
  return value;
}

const HeadlessText* FindText(const std::string& text) {
  const std::vector<HeadlessText>& drawn = HeadlessGetDrawnText();
  // Searches from the newest text backwards, since a redraw records the same words again and the
  // tests want the latest position and colours.
  for (auto it = drawn.rbegin(); it != drawn.rend(); ++it)
    if (it->text == text) return &*it;
  return nullptr;
}

// The common fixture: a started pass on a temporary folder, with the window created and painted
// once so that its pixels can be checked straight away.
class FrameTest : public ::testing::Test {
 protected:
  // SetUp asks for the machine through this, so a derived fixture changes it before the pass
  // starts. The override takes effect because SetUp runs after the object has been built.
  virtual uint32_t Machine() const { return MACHINE_APPLE2E; }

  void SetUp() override {
    // Points the configuration at the temporary folder before anything starts, so the tests
    // neither read nor change a person's own settings.
    setenv("VINTRA_CONFIG_DIR", folder.Path().c_str(), 1);
    TestStartPass(folder, Machine());
    ShellStartProcess();
    FrameRegisterClass();
    ASSERT_TRUE(FrameCreateWindow());
    Send(MSG_PAINT);
  }

  // A program file that loads 4 bytes at $0800 and starts there.
  std::string Program(const std::string& name = "Hello.prg") const {
    // Two little-endian words come first: 00 08 is the address $0800 and 04 00 the length 4. The
    // four bytes to load follow.
    return folder.Write(name, {0x00, 0x08, 0x04, 0x00, 0xAA, 0xBB, 0xCC, 0xDD});
  }
  std::string SectorImage(const std::string& name) const {
    return folder.Write(name, std::vector<uint8_t>(kSectorImageSize, 0));
  }
  static bool ProgramLoaded() {
    // A boot has to leave both traces: the program's bytes at $0800 and the program counter at
    // their start. Either one alone would not prove it.
    return std::memcmp(Memory().image + kProgramAddress, "\xAA\xBB\xCC\xDD", 4) == 0 && Cpu().registers.pc == kProgramAddress;
  }

  TestFolder folder;
};

class FramePlusTest : public FrameTest {
 protected:
  uint32_t Machine() const override { return MACHINE_APPLE2PLUS; }
};

// ---- The window --------------------------------------------------------------------------

TEST_F(FrameTest, OpensCentredWithTheMachinesTitleAcceptingDrops) {
  const HeadlessWindowState& window = HeadlessGetWindowState();
  EXPECT_TRUE(window.open);
  EXPECT_EQ(window.title, "Vintra");
  int width = 0, height = 0, screenWidth = 0, screenHeight = 0;
  // Turns the inner size of 620 by 399 into the outer size with the borders, since it is the outer
  // rectangle that gets centred.
  HostGetFrameSize(620, 399, &width, &height);
  HostGetScreenSize(&screenWidth, &screenHeight);
  EXPECT_EQ(window.rect.left, (screenWidth - width) / 2);
  EXPECT_EQ(window.rect.top, (screenHeight - height) / 2);
  EXPECT_EQ(window.rect.right - window.rect.left, width);
  EXPECT_TRUE(window.acceptsDrops);
  EXPECT_EQ(window.programIconSizes, (std::vector<int>{32, 16})) << "the icon at both sizes";
}

TEST_F(FramePlusTest, TitleNamesTheMachine) { EXPECT_EQ(HeadlessGetWindowState().title, "Apple ][+ Emulator"); }

TEST_F(FrameTest, TooltipsOverTheDriveButtonsNameTheirDisks) {
  ASSERT_TRUE(DiskInsert(0, Program("First.prg").c_str(), false));
  ASSERT_TRUE(DiskInsert(1, SectorImage("Second.dsk").c_str(), false));
  // The points lie on the edges of the two areas: drive 1's rows run from 91 to 135 and drive 2's
  // from 136 to 180. Row 181 has no tooltip any more.
  EXPECT_EQ(HeadlessGetTooltipAt(590, 91), DiskGetFullName(0));
  EXPECT_EQ(HeadlessGetTooltipAt(615, 135), DiskGetFullName(0));
  EXPECT_EQ(HeadlessGetTooltipAt(590, 136), DiskGetFullName(1));
  EXPECT_EQ(HeadlessGetTooltipAt(590, 180), DiskGetFullName(1));
  // Without these two checks the comparisons above would also hold if both names were empty.
  EXPECT_NE(std::string(DiskGetFullName(0)), "");
  EXPECT_NE(std::string(DiskGetFullName(1)), "");
  EXPECT_EQ(HeadlessGetTooltipAt(590, 60), "") << "the run button has none";
  EXPECT_EQ(HeadlessGetTooltipAt(590, 181), "");
}

// The README's drive row tells what the button and its tooltip show; the example it gives holds.
TEST_F(FrameTest, TheReadmeSaysWhatTheDriveTooltipShows) {
  std::ifstream readme(std::string(VINTRA_SOURCE_DIR) + "/README.md");
  std::string text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
  // The row is found by its first cell and cut at the line's end. If it were the file's last line,
  // the length would run past the end and substr would stop there.
  size_t row = text.find("| Drive 1 |");
  ASSERT_NE(row, std::string::npos);
  std::string line = text.substr(row, text.find('\n', row) - row);
  EXPECT_NE(line.find("the tooltip its file name without the folder"), std::string::npos) << line;
  const std::string example = "\"MASTER.DSK\" shows as ";
  size_t at = line.find(example);
  ASSERT_NE(at, std::string::npos) << line;
  std::string shown = line.substr(at + example.size());
  // The text after the example reads as the button's label, " and ", then the tooltip. The 5 skips
  // the " and " itself.
  std::string button = shown.substr(0, shown.find(" and ")), tooltip = shown.substr(shown.find(" and ") + 5);
  // The tooltip ends at the first space or closing bracket, whichever comes first; the argument is
  // a set of characters, not a sequence.
  tooltip = tooltip.substr(0, tooltip.find_first_of(") "));
  ASSERT_TRUE(DiskInsert(0, SectorImage("MASTER.DSK").c_str(), false));
  EXPECT_EQ(HeadlessGetTooltipAt(590, 100), tooltip);
  EXPECT_EQ(DiskGetBaseName(0), button);
}

// Everything outside the emulated screen, which the logo's own tests look at.
TEST_F(FrameTest, GoldenWindowInTheLogoState) {
  // A disk in drive 1 gives its button a label, so the picture covers the text on a button too.
  ASSERT_TRUE(DiskInsert(0, SectorImage("Demo.dsk").c_str(), false));
  Send(MSG_PAINT);
  std::vector<uint32_t> image(HeadlessGetWindowImage(), HeadlessGetWindowImage() + 620 * 399);
  std::string path = std::string(VINTRA_SOURCE_DIR) + "/tests/fixtures/frame/window_logo.png";
  if (std::getenv("VINTRA_WRITE_GOLDEN")) {
    ASSERT_TRUE(HostWritePng(path.c_str(), 620, 399, image.data()));
    // A run that writes the picture is reported as skipped, because it has compared nothing.
    GTEST_SKIP() << "wrote " << path;
  }
  int width = 0, height = 0;
  std::vector<uint32_t> expected;
  // A missing or unreadable picture stops the test here, before the vector is indexed below.
  ASSERT_TRUE(HostReadPng(path.c_str(), &width, &height, expected)) << "missing " << path;
  ASSERT_EQ(width, 620);
  ASSERT_EQ(height, 399);
  size_t differing = 0;
  for (int y = 0; y < 399; ++y)
    for (int x = 0; x < 620; ++x) {
      // The emulated screen takes columns 5 to 564 and rows 5 to 388, that is 560 by 384 pixels.
      // They are left out of the comparison.
      bool screen = x >= 5 && x < 565 && y >= 5 && y < 389;
      // Differences are added up and checked once at the end; a check for each pixel could give up
      // to 247380 failure messages.
      differing += !screen && image[size_t(y) * 620 + size_t(x)] != expected[size_t(y) * 620 + size_t(x)];
    }
  EXPECT_EQ(differing, 0u) << "pixels differ from " << path;
}

TEST_F(FrameTest, PictureBackgroundShowsAsTheButtonFace) {
  // The help button's picture: its corner is the background, the space between its disc and
  // the bevel too.
  EXPECT_EQ(Pixel(kToolbarX + 3, 3), kFace);
  EXPECT_EQ(Pixel(kToolbarX + 42, 42), kFace);
  // The status area: face, a sunken bevel, and an unlit light in its place.
  EXPECT_EQ(Pixel(kToolbarX, 361), kFace);
  // Sunken means the shadow is at the top left and the highlight at the bottom right, the reverse
  // of a button that is up.
  EXPECT_EQ(Pixel(kToolbarX + 1, 364), kShadow);
  EXPECT_EQ(Pixel(kToolbarX + 44, 391), kHighlight);
  EXPECT_NE(Pixel(kToolbarX + 16, 373), kFace) << "drive 1's light";
}

// ---- The run and debug commands ----------------------------------------------------------

struct RunCase {
  const char* name;
  uint32_t mode;
  bool memoryKept;  // no memory reset
  bool booted;      // the program in drive 1 loaded and started
};

// The test framework finds this by the argument's type and prints the name in its messages instead
// of the structure's raw bytes.
void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class RunKey : public FrameTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunKey, StartsRebootsOrResumes) {
  ASSERT_TRUE(DiskInsert(0, Program().c_str(), false));
  // The marker and the odd program counter are planted so that reset, boot and resume each leave a
  // different trace: a reset clears the marker, a boot moves the counter to $0800, and resuming
  // changes neither.
  TestPoke(kMarkerAddress, {kMarker});
  Cpu().registers.pc = kElsewhere;
  AppMode = GetParam().mode;
  // Cleared first, so that finding it set at the end shows that the key asked for the pacing to
  // start afresh.
  PacingResync = false;
  Press(VK_F2);
  EXPECT_EQ(AppMode, uint32_t(MODE_RUNNING));
  EXPECT_EQ(Memory().image[kMarkerAddress] == kMarker, GetParam().memoryKept);
  EXPECT_EQ(ProgramLoaded(), GetParam().booted);
  // In the booted cases ProgramLoaded has already checked the counter, which is then $0800.
  if (!GetParam().booted) {
    EXPECT_EQ(Cpu().registers.pc, kElsewhere);
  }
  EXPECT_TRUE(PacingResync);
}

// From the logo state memory is kept and the disk boots; from a running machine memory is reset
// and the disk boots; a paused machine goes on at $1234 with its memory as it was.
INSTANTIATE_TEST_SUITE_P(Frame, RunKey,
                         ::testing::Values(RunCase{"logo_boots_without_reset", MODE_LOGO, true, true},
                                           RunCase{"running_reboots", MODE_RUNNING, false, true},
                                           RunCase{"paused_resumes", MODE_PAUSED, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameTest, DebugKeyEntersAndLeavesTheDebuggerAndStopsStepping) {
  AppMode = MODE_RUNNING;
  Press(VK_F7);
  EXPECT_EQ(AppMode, uint32_t(MODE_DEBUG));
  Press(VK_F7);
  EXPECT_EQ(AppMode, uint32_t(MODE_RUNNING)) << "F7 in the debugger runs";

  AppMode = MODE_STEPPING;
  // F7 sets the count to 0, and the DebuggerStep that follows notices this and returns to the
  // debugger.
  stepCount = -1;
  Press(VK_F7);
  EXPECT_EQ(stepCount, 0) << "the stepping stops at the next step";
  DebuggerStep();
  EXPECT_EQ(AppMode, uint32_t(MODE_DEBUG));
}

// Unlike F2 in the logo state, which keeps memory, F7 clears the marker first. Both load the
// program from drive 1.
TEST_F(FrameTest, DebugKeyInTheLogoStateResetsTheMachineFirst) {
  ASSERT_TRUE(DiskInsert(0, Program().c_str(), false));
  TestPoke(kMarkerAddress, {kMarker});
  Press(VK_F7);
  EXPECT_EQ(AppMode, uint32_t(MODE_DEBUG));
  EXPECT_NE(Memory().image[kMarkerAddress], kMarker);
  EXPECT_TRUE(ProgramLoaded());
}

TEST_F(FrameTest, PauseTogglesAndShowsInTheTitle) {
  AppMode = MODE_RUNNING;
  KeyDown(VK_PAUSE);
  EXPECT_EQ(AppMode, uint32_t(MODE_PAUSED));
  EXPECT_EQ(HeadlessGetWindowState().title, "Vintra [Paused]");
  KeyDown(VK_PAUSE);
  EXPECT_EQ(AppMode, uint32_t(MODE_RUNNING));
  EXPECT_EQ(HeadlessGetWindowState().title, "Vintra");

  // Pause does not leave the stepping at once: it sets the count to 0, and the title still says
  // Stepping because no further step has been taken.
  AppMode = MODE_STEPPING;
  stepCount = -1;
  KeyDown(VK_PAUSE);
  EXPECT_EQ(stepCount, 0);
  EXPECT_EQ(HeadlessGetWindowState().title, "Vintra [Stepping]");
}

TEST_F(FrameTest, HelpKeyOpensTheHelpPageBesideTheProgram) {
  Press(VK_F1);
  ASSERT_EQ(HeadlessGetOpenedDocuments().size(), 1u);
  // The folder's path already ends with its separator, so the file name can simply be added.
  EXPECT_EQ(HeadlessGetOpenedDocuments()[0], folder.Path() + "VINTRA.html");
}

TEST_F(FrameTest, ColorKeyChoosesTheMonochromeColor) {
  // Pure green has its value in the middle byte, so the number is the same whether red or blue
  // comes first.
  HeadlessScriptColorAnswer(true, 0x00FF00);
  Press(VK_F6);
  EXPECT_EQ(monochromeColor, 0x00FF00u);
}

// ---- Keys --------------------------------------------------------------------------------

TEST_F(FrameTest, HoldingTheDriveKeyShowsThePressedButtonAndReleasingOpensTheDialog) {
  std::string path = SectorImage("Games.dsk");
  EXPECT_EQ(ButtonCorner(2), kHighlight);
  KeyDown(VK_F3);
  // Key-down only draws the button pressed. The command belongs to the release, which is why the
  // dialog's title is still empty after this.
  EXPECT_EQ(ButtonCorner(2), kShadow) << "drawn pressed";
  EXPECT_EQ(HeadlessGetFileDialogTitle(), "") << "no dialog while held";
  // The dialog opens and closes inside the KeyUp that follows, so its answer has to be there
  // beforehand.
  HeadlessScriptFileDialogAnswer(true, path);
  KeyUp(VK_F3);
  EXPECT_EQ(HeadlessGetFileDialogTitle(), "Select Disk Image For Drive 1");
  EXPECT_STREQ(DiskGetFullName(0), "Games.dsk");
  EXPECT_EQ(ButtonCorner(2), kHighlight) << "drawn up";
  const HeadlessText* label = FindText("Games");
  ASSERT_NE(label, nullptr) << "the button shows the disk's name";
  // The label sits 31 rows below the top of the button at row 90 and begins in the left half of
  // the button.
  EXPECT_TRUE(label->y == 90 + 31 && label->x > kToolbarX && label->x < kToolbarX + 22);
}

// Losing the focus lets go of a held button key: the button comes up and its command is not
// carried out (F2 would reboot the machine, F3 open the file dialog).
TEST_F(FrameTest, AButtonKeyLetGoByALossOfTheFocusOnlyComesUp) {
  // An ordinary release with one flag added; that flag alone tells the frame to drop the command.
  constexpr intptr_t kLetGo = 1 | KF_REPEAT | KF_UP | KF_FOCUS_LOST;
  AppMode = MODE_RUNNING;
  TestPoke(kMarkerAddress, {kMarker});
  for (int key : {VK_F2, VK_F3}) {
    // The toolbar follows the function keys from F1 on: F2 is button 1 and F3 button 2.
    int index = key - VK_F1;
    KeyDown(key);
    EXPECT_EQ(ButtonCorner(index), kShadow) << key;
    Send(MSG_KEYUP, uintptr_t(key), kLetGo);
    EXPECT_EQ(ButtonCorner(index), kHighlight) << key << " drawn up";
  }
  // F2 on a running machine would reset memory and with it the marker.
  EXPECT_EQ(Memory().image[kMarkerAddress], kMarker) << "no reboot";
  EXPECT_EQ(HeadlessGetFileDialogTitle(), "") << "no dialog";
  // A full press afterwards shows that the frame no longer believes a key is held; otherwise F3
  // would be passed over as a second key.
  KeyDown(VK_F3);
  KeyUp(VK_F3);
  EXPECT_EQ(HeadlessGetFileDialogTitle(), "Select Disk Image For Drive 1") << "the key still works";
}

// One button key is held at a time. F4 is not taken for the toolbar while F3 is down, neither at
// its press nor at its release, and F3 keeps its own command.
TEST_F(FrameTest, AnotherButtonKeyWhileOneIsHeldGoesToTheMachine) {
  AppMode = MODE_RUNNING;
  KeyDown(VK_F3);
  KeyDown(VK_F4);
  EXPECT_EQ(ButtonCorner(3), kHighlight) << "F4 does not press its button";
  KeyUp(VK_F4);
  EXPECT_EQ(HeadlessGetFileDialogTitle(), "");
  KeyUp(VK_F3);
  EXPECT_EQ(HeadlessGetFileDialogTitle(), "Select Disk Image For Drive 1");
}

struct KeyRoute {
  const char* name;
  uint32_t mode;
  bool reachesKeyboard;
};

void PrintTo(const KeyRoute& c, std::ostream* out) { *out << c.name; }

class KeyRouting : public FrameTest, public ::testing::WithParamInterface<KeyRoute> {};

// The strobe is the keyboard's sign that a key arrived, so it shows whether the frame passed the
// press on.
TEST_P(KeyRouting, KeysReachTheKeyboardWhileTheMachineRuns) {
  AppMode = GetParam().mode;
  KeyDown('A');
  EXPECT_EQ(KeyboardIsStrobeSet(), GetParam().reachesKeyboard);
}

INSTANTIATE_TEST_SUITE_P(Frame, KeyRouting,
                         ::testing::Values(KeyRoute{"running", MODE_RUNNING, true},
                                           KeyRoute{"stepping", MODE_STEPPING, true},
                                           KeyRoute{"logo", MODE_LOGO, false},
                                           KeyRoute{"paused", MODE_PAUSED, false},
                                           KeyRoute{"debugger", MODE_DEBUG, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameTest, CharactersGoToTheDebuggerOnlyInItsMode) {
  AppMode = MODE_RUNNING;
  // Sent while the machine runs, this character must not turn up in the debugger's line, which is
  // checked at the end.
  Send(MSG_CHAR, 'q');
  AppMode = MODE_DEBUG;
  Send(MSG_CHAR, 'r');
  // Points at the last character of the line: the "r" was added there and is shown as a capital.
  EXPECT_STREQ(DebuggerCommandLines[0] + std::strlen(DebuggerCommandLines[0]) - 1, "R");
  EXPECT_EQ(std::strchr(DebuggerCommandLines[0], 'Q'), nullptr);
}

TEST_F(FrameTest, AltKeysReachTheKeyboardAndAltAloneAndF10DoNothing) {
  AppMode = MODE_RUNNING;
  const intptr_t flags = 1 | KF_ALTDOWN;
  // The frame does not handle an Alt key on the spot but queues it as an ordinary key-down with
  // the same key and flags. The keyboard sees it only when that message is handled.
  Send(MSG_SYSKEYDOWN, 'A', flags);
  HostMessage relayed;
  ASSERT_TRUE(HostPeekMessage(&relayed));
  EXPECT_EQ(relayed.id, uint32_t(MSG_KEYDOWN));
  EXPECT_EQ(relayed.wParam, uintptr_t('A'));
  EXPECT_EQ(relayed.lParam, flags);
  FrameWndProc(relayed);
  EXPECT_TRUE(KeyboardIsStrobeSet());
  EXPECT_EQ(KeyboardGetLastChar(), 'A');

  // Clears the strobe left by the A, so that the check at the end speaks only for Alt and F10.
  KeyboardResetState();
  Send(MSG_SYSKEYDOWN, VK_MENU, flags);
  Send(MSG_SYSKEYDOWN, VK_F10, 1);
  Send(MSG_SYSKEYUP, VK_F10, intptr_t(1 | KF_REPEAT | KF_UP));
  Send(MSG_SYSKEYUP, VK_MENU, intptr_t(1 | KF_REPEAT | KF_UP));
  // Each of the four was queued again like the A. That they have no effect shows only after Pump
  // has handed them over.
  ASSERT_EQ(HeadlessGetQueuedMessageCount(), 4u);
  Pump();
  EXPECT_FALSE(KeyboardIsStrobeSet());
}

// ---- The mouse on the toolbar ------------------------------------------------------------

TEST_F(FrameTest, ButtonReleasedAwayDoesNothingAndBackOverCarriesItOut) {
  // Row 150 lies in button 3, which covers the rows from 135 on and belongs to drive 2.
  Mouse(MSG_LBUTTONDOWN, 590, 150);
  EXPECT_EQ(ButtonCorner(3), kShadow);
  // The capture lets the frame see moves and the release outside the button, and it needs both to
  // decide about the command.
  EXPECT_TRUE(HeadlessGetWindowState().captured);
  Mouse(MSG_MOUSEMOVE, 300, 150, MK_LBUTTON);
  EXPECT_EQ(ButtonCorner(3), kHighlight) << "off the button it shows up";
  Mouse(MSG_LBUTTONUP, 300, 150);
  EXPECT_EQ(HeadlessGetFileDialogTitle(), "");
  EXPECT_FALSE(HeadlessGetWindowState().captured);

  Mouse(MSG_LBUTTONDOWN, 590, 150);
  // Row 100 is drive 1's button. Only the button that was pressed first can look pressed, so both
  // show up here.
  Mouse(MSG_MOUSEMOVE, 590, 100, MK_LBUTTON);
  EXPECT_EQ(ButtonCorner(3), kHighlight) << "over another button";
  EXPECT_EQ(ButtonCorner(2), kHighlight);
  Mouse(MSG_MOUSEMOVE, 600, 170, MK_LBUTTON);
  EXPECT_EQ(ButtonCorner(3), kShadow) << "back over it";
  // The release counts anywhere on the same button; it need not be where the press was.
  Mouse(MSG_LBUTTONUP, 600, 170);
  EXPECT_EQ(HeadlessGetFileDialogTitle(), "Select Disk Image For Drive 2");
  EXPECT_EQ(ButtonCorner(3), kHighlight);
}

// ---- Disk images from outside ------------------------------------------------------------

struct DropCase {
  const char* name;
  int x, y;
  int drive;
  bool boots;
};

void PrintTo(const DropCase& c, std::ostream* out) { *out << c.name; }

class Drops : public FrameTest, public ::testing::WithParamInterface<DropCase> {};

// The point decides the drive as well as the boot: a drop on a drive's button only inserts, and
// one anywhere else goes into drive 1 and starts the machine.
TEST_P(Drops, GoIntoTheDriveUnderThemAndBootOnlyOffTheDriveButtons) {
  Send(MSG_DROPFILES, 0, HostMakePoint(GetParam().x, GetParam().y), Program());
  EXPECT_STREQ(DiskGetFullName(GetParam().drive), "Hello.prg");
  // 1 - drive is the other drive, which must stay empty.
  EXPECT_STREQ(DiskGetFullName(1 - GetParam().drive), "");
  EXPECT_EQ(AppMode, uint32_t(GetParam().boots ? MODE_RUNNING : MODE_LOGO));
  EXPECT_EQ(ProgramLoaded(), GetParam().boots);
  // The window asks to come to the front only when the drop also starts the machine.
  EXPECT_EQ(HeadlessGetWindowState().foregroundRequests, GetParam().boots ? 1 : 0);
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty());
}

// The points test the edges of the drive buttons: 91 is the first row of drive 1, 136 the first of
// drive 2, and 181 lies just below both, so that drop boots from drive 1.
INSTANTIATE_TEST_SUITE_P(Frame, Drops,
                         ::testing::Values(DropCase{"screen", 200, 200, 0, true},
                                           DropCase{"run_button", 590, 60, 0, true},
                                           DropCase{"drive1_button", 570, 91, 0, false},
                                           DropCase{"drive2_button", 615, 136, 1, false},
                                           DropCase{"below_drive2", 590, 181, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Drops take every kind of image the drive does, the 13-sector kind known by its extension.
TEST_F(FrameTest, AThirteenSectorImageDroppedOnADriveButtonGoesIn) {
  // 35 tracks of 13 sectors with 256 bytes each, 116480 bytes in all.
  std::string disk = folder.Write("old.d13", std::vector<uint8_t>(35 * 13 * 256, 0));
  Send(MSG_DROPFILES, 0, HostMakePoint(615, 136), disk);
  EXPECT_STREQ(DiskGetFullName(1), "old.d13");
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty());
}

TEST_F(FrameTest, AnImageThatCannotBeInsertedIsReportedAndNothingStarts) {
  Send(MSG_DROPFILES, 0, HostMakePoint(200, 200), folder.Path() + "missing.dsk");
  // The hand-over from another start reports the failure just as the drop does. It arrives after
  // the first box has closed, so it gets a box of its own.
  Send(MSG_EXECUTE, 0, 0, folder.Path() + "missing.dsk");
  EXPECT_EQ(HeadlessGetMessageBoxes().size(), 2u);
  EXPECT_EQ(AppMode, uint32_t(MODE_LOGO));
  EXPECT_STREQ(DiskGetFullName(0), "");
}

// Hand-overs that queued while the error box of one was open (here: all queued before it) give
// that one box; a later one gives its own, and a good one among them still boots.
TEST_F(FrameTest, FailingHandOversInARowGiveOneBox) {
  std::string missing = folder.Path() + "missing.dsk";
  // All five are in the queue before the first is handled, so the first one's box covers the four
  // behind it.
  for (int i = 0; i < 5; ++i) HostPostMessage(MSG_EXECUTE, 0, 0, missing);
  HostPostMessage(MSG_EXECUTE, 0, 0, Program());
  Pump();
  EXPECT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  EXPECT_STREQ(DiskGetFullName(0), "Hello.prg");
  // Sent when the first box is long closed, this failure is a new one and is reported again.
  Send(MSG_EXECUTE, 0, 0, missing);
  EXPECT_EQ(HeadlessGetMessageBoxes().size(), 2u) << "a run that came after the box";
}

TEST_F(FrameTest, AnImageHandedOverByAnotherStartBootsInDrive1) {
  // Works like a drop beside the drive buttons: drive 1, a boot and one request to come to the
  // front.
  Send(MSG_EXECUTE, 0, 0, Program());
  EXPECT_STREQ(DiskGetFullName(0), "Hello.prg");
  EXPECT_EQ(AppMode, uint32_t(MODE_RUNNING));
  EXPECT_TRUE(ProgramLoaded());
  EXPECT_EQ(HeadlessGetWindowState().foregroundRequests, 1);
}

// ---- The mouse as joystick ---------------------------------------------------------------

struct MouseStart {
  const char* name;
  uint32_t joystick;
  uint32_t mode;
  int x;
  bool starts;
};

void PrintTo(const MouseStart& c, std::ostream* out) { *out << c.name; }

class MouseJoystickStart : public FrameTest, public ::testing::WithParamInterface<MouseStart> {};

TEST_P(MouseJoystickStart, AClickOnTheScreenStartsItInMouseModeWhileRunning) {
  JoystickType = GetParam().joystick;
  AppMode = GetParam().mode;
  // The pointer's place is set in the host as well as in the message, so that code which asks for
  // the position agrees with the click.
  HeadlessSetCursorPosition(GetParam().x, 100);
  Mouse(MSG_LBUTTONDOWN, GetParam().x, 100);
  EXPECT_EQ(HeadlessGetWindowState().cursorShown, !GetParam().starts);
  // The pointer is hidden and confined together; a click that does not start the joystick must do
  // neither.
  EXPECT_EQ(HeadlessGetWindowState().cursorClipped, GetParam().starts);
}

// Both the joystick type and the mode have to fit, and the click has to hit the screen: x = 100
// lies on it, x = 590 to the right of it.
INSTANTIATE_TEST_SUITE_P(Frame, MouseJoystickStart,
                         ::testing::Values(MouseStart{"running", JOYSTICK_MOUSE, MODE_RUNNING, 100, true},
                                           MouseStart{"stepping", JOYSTICK_MOUSE, MODE_STEPPING, 100, true},
                                           MouseStart{"logo", JOYSTICK_MOUSE, MODE_LOGO, 100, false},
                                           MouseStart{"paused", JOYSTICK_MOUSE, MODE_PAUSED, 100, false},
                                           MouseStart{"keypad_joystick", JOYSTICK_KEYBOARD, MODE_RUNNING, 100, false},
                                           MouseStart{"status_area", JOYSTICK_MOUSE, MODE_RUNNING, 590, false}),
                         [](const auto& info) { return std::string(info.param.name); });

class MouseJoystick : public FrameTest {
 protected:
  // Gives a complete click. The press starts the joystick, and the release follows so that later
  // moves come with no button down.
  void Start(int x, int y) {
    JoystickType = JOYSTICK_MOUSE;
    AppMode = MODE_RUNNING;
    HeadlessSetCursorPosition(x, y);
    Mouse(MSG_LBUTTONDOWN, x, y);
    Mouse(MSG_LBUTTONUP, x, y);
  }
  // The top border under column x, rows 0-4, and the bottom one, rows 389-393.
  static std::vector<uint32_t> Column(int x) {
    std::vector<uint32_t> pixels;
    for (int y : {0, 1, 2, 3, 4, 389, 390, 391, 392, 393}) pixels.push_back(Pixel(x, y));
    return pixels;
  }
  // The same for the side borders at row y: five pixels to the left of the screen and five to the
  // right.
  static std::vector<uint32_t> Row(int y) {
    std::vector<uint32_t> pixels;
    for (int x : {0, 1, 2, 3, 4, 565, 566, 567, 568, 569}) pixels.push_back(Pixel(x, y));
    return pixels;
  }
};

TEST_F(MouseJoystick, CapturesClipsAndHidesThePointerWithMarkersAroundTheScreen) {
  // Taken before the start, to compare with once the marker has moved on. From the outside in it
  // is face, shadow and black at the top, and black, highlight and face at the bottom.
  const std::vector<uint32_t> border = Column(100);
  EXPECT_EQ(border, (std::vector<uint32_t>{kFace, kFace, kShadow, kShadow, kBlack, kBlack, kHighlight, kHighlight,
                                           kFace, kFace}));
  Start(100, 120);
  const HeadlessWindowState& window = HeadlessGetWindowState();
  EXPECT_TRUE(window.captured);
  EXPECT_FALSE(window.cursorShown);
  ASSERT_TRUE(window.cursorClipped);
  // Right and bottom are exclusive, so the pointer can reach columns 7 to 563 and rows 7 to 387.
  EXPECT_EQ(window.cursorClip.left, 7);
  EXPECT_EQ(window.cursorClip.top, 7);
  EXPECT_EQ(window.cursorClip.right, 564);
  EXPECT_EQ(window.cursorClip.bottom, 388);
  // Black, white, white, black across the marker, on all four sides.
  const std::vector<uint32_t> white(10, kHighlight), black(10, kBlack);
  // The marker is four pixels wide: with the pointer at x = 100, columns 99 and 100 are white and
  // 98 and 101 black. For y = 120 the black rows are 118 and 121.
  EXPECT_EQ(Column(98), black);
  EXPECT_EQ(Column(99), white);
  EXPECT_EQ(Column(100), white);
  EXPECT_EQ(Column(101), black);
  EXPECT_EQ(Row(118), black);
  EXPECT_EQ(Row(119), white);
  EXPECT_EQ(Row(121), black);

  Mouse(MSG_MOUSEMOVE, 300, 200);
  EXPECT_EQ(Column(100), border) << "the old marker gives the border back";
  EXPECT_EQ(Column(300), white);
  EXPECT_EQ(Row(200), white);

  // A click with Shift held gives the pointer back. It ends the clipping and the capture too, and
  // the marker's pixels return to the border.
  Mouse(MSG_LBUTTONDOWN, 300, 200, MK_SHIFT);
  // The window state is held by reference, so it shows the present state and not the one from the
  // start.
  EXPECT_TRUE(window.cursorShown);
  EXPECT_FALSE(window.cursorClipped);
  EXPECT_FALSE(window.captured);
  EXPECT_EQ(Column(300), border);
}

TEST_F(MouseJoystick, MovesTheStickOverTheScreen) {
  Start(100, 100);
  // Measures a paddle as a program does: the access to $C070 starts the timers, then $C064 + n is
  // read until its high bit drops. The number of reads grows with the stick's position, and 1000
  // stops a timer that never runs out.
  auto paddle = [](int n) {
    JoystickIoTriggerPaddles(0, 0xC070, 0, 0);
    int count = 0;
    while ((JoystickIoReadPaddle(0, uint16_t(0xC064 + n), 0, 0) & 0x80) && count < 1000) ++count;
    return count;
  };
  // The first corner the clipped pointer can reach; both paddles must read close to 0 there.
  Mouse(MSG_MOUSEMOVE, 7, 7);
  int left = paddle(0), top = paddle(1);
  // The opposite corner, (563, 387), where both must come close to the paddles' upper end of 255.
  Mouse(MSG_MOUSEMOVE, 563, 387);
  EXPECT_LT(left, 5);
  EXPECT_LT(top, 5);
  EXPECT_GT(paddle(0), 250);
  EXPECT_GT(paddle(1), 250);
}

TEST_F(MouseJoystick, EndsWithAToolbarKeyOrWhenTheWindowIsActivated) {
  Start(100, 100);
  KeyDown(VK_F3);
  EXPECT_TRUE(HeadlessGetWindowState().cursorShown);
  KeyUp(VK_F3);
  // The joystick ended with the step before, so each further way of ending it needs a new start.
  Start(100, 100);
  Send(MSG_ACTIVATE, 0);
  EXPECT_TRUE(HeadlessGetWindowState().cursorShown);
  Start(100, 100);
  KeyDown(VK_F10);
  EXPECT_TRUE(HeadlessGetWindowState().cursorShown);
}

// ---- The status area ---------------------------------------------------------------------

// Drive 1 reads, drive 2 writes.
void LightBothDrives() {
  // The order counts: $C0E9 turns the motor on, $C0EA selects drive 1, $C0EB changes to drive 2,
  // and $C0EF sets write mode for the drive then selected. Drive 1 keeps its light because no time
  // passes in between.
  DiskIoMotor(0, 0xC0E9, 0, 0);
  DiskIoSelectDrive(0, 0xC0EA, 0, 0);
  DiskIoSelectDrive(0, 0xC0EB, 0, 0);
  DiskIoWriteMode(0, 0xC0EF, 0, 0);
  FrameShowNotifications();  // as the message loop does after the instruction
}

TEST_F(FrameTest, StatusShowsTheDriveLightsAndCapsLock) {
  const int lightX = kToolbarX + 16, lightY = 373;  // the lamps' centres
  // Read before any drive is touched; the last check uses it to show that the lamp was not green
  // from the start.
  const uint32_t unlit = Pixel(lightX, lightY);
  LightBothDrives();  // the switches' lights show as soon as the program reads them
  EXPECT_EQ(Pixel(lightX, lightY), 0x00FF00u) << "read";
  // Drive 2's lamp is 18 pixels to the right of drive 1's.
  EXPECT_EQ(Pixel(lightX + 18, lightY), 0xFF0000u) << "write";
  // The machine starts with Caps Lock on, so this is the lit colour and the key press below puts
  // it out.
  const uint32_t capsOn = Pixel(kToolbarX + 12, 384);
  HeadlessSetKeyToggled(VK_CAPITAL, false);
  KeyDown(VK_CAPITAL);
  EXPECT_NE(Pixel(kToolbarX + 12, 384), capsOn);
  EXPECT_NE(unlit, 0x00FF00u);
}

// A drive's light shows its new state as soon as the program throws the drive's switch: the
// status area is redrawn after the state is set, in the window and in full screen.
struct LightCase {
  const char* name;
  std::vector<uint16_t> switches;  // read in this order
  // 0 lets no time pass, so the lights are judged straight after the last switch.
  uint32_t cyclesAfter;            // then the drives run this long
  // 0 means unlit. In the window that is the lamp's own dark colour, in full screen black text.
  uint32_t drive1, drive2;         // the lamps' colours
};

void PrintTo(const LightCase& c, std::ostream* out) { *out << c.name; }

class DriveLights : public FrameTest, public ::testing::WithParamInterface<LightCase> {
 protected:
  // The switches thrown, the drives run on, and the program reads what the machine noted down.
  static void Throw(const LightCase& c) {
    // Goes through the same table as a program's reads: $C0E9 uses the handler at index $E9, which
    // gets the whole address.
    for (uint16_t address : c.switches) IoReadTable[address & 0xFF](0, address, 0, 0);
    if (c.cyclesAfter) DiskUpdate(c.cyclesAfter);
    FrameShowNotifications();
  }
};

constexpr uint32_t kRead = 0x00FF00, kWrite = 0xFF0000;
// 1280000 cycles, a little over a second at the machine's speed of about 1 MHz.
constexpr uint32_t kLightRunOut = 20000 * 64;  // the light stays this long after motor-off

TEST_P(DriveLights, FollowTheDrivesSwitchesAtOnce) {
  const int lightX = kToolbarX + 16, lightY = 373;  // drive 1's lamp; drive 2's is 18 to its right
  const uint32_t unlit = Pixel(lightX, lightY);
  const LightCase& c = GetParam();
  Throw(c);
  // An unlit lamp is not black, so a case's 0 is replaced by the pixel read before the switches
  // were thrown.
  EXPECT_EQ(Pixel(lightX, lightY), c.drive1 ? c.drive1 : unlit) << "drive 1";
  EXPECT_EQ(Pixel(lightX + 18, lightY), c.drive2 ? c.drive2 : unlit) << "drive 2";
}

TEST_P(DriveLights, FollowTheDrivesSwitchesAtOnceInFullScreen) {
  Press(VK_F5);
  Send(MSG_PAINT);
  const LightCase& c = GetParam();
  Throw(c);
  // The status area was drawn before as well; FindText returns the newest digit, the one drawn
  // after the switches.
  const HeadlessText* one = FindText("1");
  const HeadlessText* two = FindText("2");
  ASSERT_TRUE(one && two);
  // Splits a pixel of the form 0xRRGGBB and builds the host's text colour from it, whose byte
  // order may differ.
  auto asText = [](uint32_t pixel) { return HostRgb(uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)); };
  EXPECT_EQ(one->foreground, asText(c.drive1)) << "drive 1";
  EXPECT_EQ(two->foreground, asText(c.drive2)) << "drive 2";
}

// The motor alone lights nothing: in the second case drive 1 stays dark, although the third shows
// that it is the drive selected at the start. A selection or a step of the head has to follow. The
// last case waits out the run-on after motor-off.
INSTANTIATE_TEST_SUITE_P(
    Frame, DriveLights,
    ::testing::Values(LightCase{"MotorOnThenDrive1Selected", {0xC0E9, 0xC0EA}, 0, kRead, 0},
                      LightCase{"Drive2SelectedWithTheMotorOn", {0xC0E9, 0xC0EB}, 0, 0, kRead},
                      LightCase{"HeadSteppedWithTheMotorOn", {0xC0E9, 0xC0E1}, 0, kRead, 0},
                      LightCase{"WriteModeOnDrive2", {0xC0E9, 0xC0EB, 0xC0EF}, 0, 0, kWrite},
                      LightCase{"OffOnceTheDiskHasStopped", {0xC0E9, 0xC0EA, 0xC0E8}, kLightRunOut, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The machine's Caps Lock and its light follow every press of the key from the first, whatever
// the host's own lock says; a held key's repeats change nothing.
TEST_F(FrameTest, CapsLockAndItsLightFollowEveryPressFromTheFirst) {
  const int capsX = kToolbarX + 12, capsY = 384;
  const uint32_t lit = Pixel(capsX, capsY);
  // The host says that its lock is on while the machine's goes off: the press turns the machine's
  // own state over and does not copy the host's.
  HeadlessSetKeyToggled(VK_CAPITAL, true);  // the host's lock was off: the first press turns it on
  KeyDown(VK_CAPITAL);
  EXPECT_FALSE(KeyboardGetCapsLock());
  const uint32_t unlit = Pixel(capsX, capsY);
  EXPECT_NE(unlit, lit);
  // The repeat flag marks a key that is still held. Without the test for it, holding the key would
  // make the lock flicker.
  KeyDown(VK_CAPITAL, KF_REPEAT);
  EXPECT_FALSE(KeyboardGetCapsLock()) << "a repeat is no press";
  EXPECT_EQ(Pixel(capsX, capsY), unlit);
  // The release ends the held key, and the next press counts again and turns the lock back on.
  KeyUp(VK_CAPITAL);
  HeadlessSetKeyToggled(VK_CAPITAL, false);
  KeyDown(VK_CAPITAL);
  EXPECT_TRUE(KeyboardGetCapsLock());
  EXPECT_EQ(Pixel(capsX, capsY), lit);
}

TEST_F(FramePlusTest, StatusHasNoCapsLockIndicator) {
  // Goes along row 384 from column 577 to 607, where the Apple //e has its light; all of it must
  // be plain button face.
  for (int x = kToolbarX + 7; x < kToolbarX + 38; ++x) EXPECT_EQ(Pixel(x, 384), kFace) << x;
}

// ---- Paste and the screen's menu ---------------------------------------------------------

// Pasted text is typed as the keyboard can; text with a character it cannot type is refused
// whole, the character named.
TEST_F(FrameTest, PastedTextIsQueuedOrRefusedWithTheCharacterNamed) {
  // The opening curly quote is accepted and typed as a plain one. The literal is written in two
  // parts because A and b are hexadecimal digits and would otherwise be taken into the escape
  // before them.
  Send(MSG_USER_PASTE, 0, 0, "\xE2\x80\x9C" "Ab");
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty());
  std::string typed;
  for (int slice = 0; slice < 3; ++slice) {
    // Types one character. Reading it drops the high bit, which is the strobe, and clearing the
    // strobe makes room for the next one.
    KeyboardUpdatePaste();
    typed += char(KeyboardIoReadData(0, 0xC000, 0, 0) & 0x7F);
    KeyboardIoClearStrobe(0, 0xC010, 0, 0);
  }
  EXPECT_EQ(typed, "\"Ab");
  // The paste is over as soon as its third and last character has been typed.
  EXPECT_FALSE(KeyboardIsPasting());

  // The first six characters could be typed, but none is: the text is checked as a whole before
  // anything is queued.
  Send(MSG_USER_PASTE, 0, 0, "OK CAF\xC3\xA9");
  EXPECT_FALSE(KeyboardIsPasting()) << "nothing of it typed";
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessGetMessageBoxes()[0].caption, "Paste");
  EXPECT_NE(HeadlessGetMessageBoxes()[0].text.find("'\xC3\xA9' (U+00E9)"), std::string::npos)
      << HeadlessGetMessageBoxes()[0].text;
}

// A paste longer than 1 MB, or one that would make the paste being typed longer, is refused
// with a message and leaves that paste as it was.
TEST_F(FrameTest, APasteOverTheLimitIsRefusedWithAMessage) {
  // One of these is within the limit, while two together are over it, whatever the limit is.
  const std::string half(kKeyboardPasteLimit / 2 + 1, 'A');
  // Over by a single character and with no paste under way, so the first box is about the length
  // alone.
  Send(MSG_USER_PASTE, 0, 0, std::string(kKeyboardPasteLimit + 1, 'A'));
  EXPECT_FALSE(KeyboardIsPasting());
  Send(MSG_USER_PASTE, 0, 0, half);
  EXPECT_TRUE(KeyboardIsPasting()) << "within the limit";
  Send(MSG_USER_PASTE, 0, 0, half);
  const std::vector<HeadlessMessageBox>& boxes = HeadlessGetMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  for (const HeadlessMessageBox& box : boxes) {
    EXPECT_EQ(box.caption, "Paste");
    EXPECT_NE(box.text.find("1 MB"), std::string::npos) << box.text;
  }
  // The second refusal has another reason, the paste still under way, and its message says so.
  EXPECT_NE(boxes[1].text.find("still being typed"), std::string::npos) << boxes[1].text;
  size_t typed = 0;
  // Types the remaining paste to its end and counts the characters. The strobe has to be cleared
  // each time, because a waiting key holds up the next.
  for (; KeyboardIsPasting(); ++typed) {
    KeyboardUpdatePaste();
    KeyboardIoClearStrobe(0, 0xC010, 0, 0);
  }
  EXPECT_EQ(typed, half.size()) << "only the first half was queued";
}

// "Stop Paste" (the screen's menu and its key), Run, the reset key and another disk end the
// paste being typed; the title shows " [Pasting]" while one is.
struct StopCase {
  const char* name;
  // Gets the fixture as its argument, since two of the cases need an image file from its folder.
  std::function<void(FrameTest&)> stop;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class PasteStops : public FrameTest, public ::testing::WithParamInterface<StopCase> {
 public:
  // Public, so that the cases' functions outside the class can call it; SectorImage itself is
  // protected.
  std::string Disk() { return SectorImage("Other.dsk"); }
};

TEST_P(PasteStops, EndThePasteAndTheTitleSaysSo) {
  AppMode = MODE_RUNNING;
  Send(MSG_USER_PASTE, 0, 0, "RUN\n");
  // Nothing has called for the next character yet, so the whole text is still waiting when the
  // paste is stopped.
  ASSERT_TRUE(KeyboardIsPasting());
  EXPECT_EQ(HeadlessGetWindowState().title, "Vintra [Pasting]");
  Mouse(MSG_RBUTTONUP, 100, 120);
  EXPECT_TRUE(HeadlessGetWindowState().screenMenuCanStopPaste) << "the menu offers to stop it";
  GetParam().stop(*this);
  EXPECT_FALSE(KeyboardIsPasting());
  // If anything of the paste were left, this call would type it and set the strobe.
  KeyboardUpdatePaste();
  EXPECT_FALSE(KeyboardIsStrobeSet()) << "nothing more is typed";
  FrameRefreshTitle();  // as the message loop does after every message
  EXPECT_EQ(HeadlessGetWindowState().title, "Vintra");
  Mouse(MSG_RBUTTONUP, 100, 120);
  EXPECT_FALSE(HeadlessGetWindowState().screenMenuCanStopPaste);
}

INSTANTIATE_TEST_SUITE_P(
    Frame, PasteStops,
    ::testing::Values(StopCase{"StopPaste", [](FrameTest&) { Send(MSG_USER_STOP_PASTE); }},
                      StopCase{"Run", [](FrameTest&) { Press(VK_F2); }},
                      StopCase{"ResetKey",
                               [](FrameTest&) {
                                 // The machine's input has to know that Ctrl is down, because F12
                                 // alone is not the reset key. It is let go again afterwards.
                                 InputKeyHeld(VK_CONTROL, true);
                                 KeyDown(VK_F12);
                                 InputKeyHeld(VK_CONTROL, false);
                               }},
                      StopCase{"DiskDropped",
                               [](FrameTest& test) {
                                 // The cast is sound because these cases run only as PasteStops
                                 // tests.
                                 std::string disk = static_cast<PasteStops&>(test).Disk();
                                 // The point is on drive 1's button, where a drop does not boot,
                                 // so it is the change of disk that ends the paste.
                                 Send(MSG_DROPFILES, 0, HostMakePoint(kToolbarX + 10, 100), disk);
                               }},
                      StopCase{"DiskChosen",
                               [](FrameTest& test) {
                                 // The file dialog runs within the press below and takes the
                                 // answer from here.
                                 HeadlessScriptFileDialogAnswer(true, static_cast<PasteStops&>(test).Disk());
                                 Press(VK_F3);
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

// Pause in full screen shows in the window's title once back in the window.
TEST_F(FrameTest, PauseInFullScreenStaysInTheTitleBackInTheWindow) {
  AppMode = MODE_RUNNING;
  Press(VK_F5);
  // Full screen leaves the window's title alone, so coming back has to bring it up to date.
  KeyDown(VK_PAUSE);
  Press(VK_F5);
  EXPECT_EQ(AppMode, uint32_t(MODE_PAUSED));
  EXPECT_EQ(HeadlessGetWindowState().title, "Vintra [Paused]");
  KeyDown(VK_PAUSE);
  EXPECT_EQ(HeadlessGetWindowState().title, "Vintra");
}

// The right button's release over the screen opens its menu; over the toolbar, or while the
// mouse is the joystick, it does not.
TEST_F(FrameTest, TheRightButtonOpensTheScreensMenuOverTheScreen) {
  Mouse(MSG_RBUTTONDOWN, 100, 120);
  EXPECT_TRUE(HeadlessGetWindowState().screenMenus.empty()) << "opened at the release";
  Mouse(MSG_RBUTTONUP, 100, 120);
  // A release over the toolbar adds nothing, so the list below holds the one point on the screen.
  Mouse(MSG_RBUTTONUP, kToolbarX + 10, 20);
  EXPECT_EQ(HeadlessGetWindowState().screenMenus, (std::vector<std::pair<int, int>>{{100, 120}}));
}

TEST_F(MouseJoystick, TheRightButtonIsTheSecondButtonAndOpensNoMenu) {
  Start(200, 200);
  Mouse(MSG_RBUTTONDOWN, 200, 200);
  // The button's state is in bit 7 of the value read.
  EXPECT_EQ(JoystickIoReadButton(0, 0xC062, 0, 0) & 0x80, 0x80) << "$C062: the second button";
  Mouse(MSG_RBUTTONUP, 200, 200);
  EXPECT_EQ(JoystickIoReadButton(0, 0xC062, 0, 0) & 0x80, 0);
  EXPECT_TRUE(HeadlessGetWindowState().screenMenus.empty());
}

// ---- Closing -----------------------------------------------------------------------------

TEST_F(FrameTest, ClosingSavesThePositionStopsTheMachineAndQuits) {
  HostMoveWindow({40, 50, 668, 477});
  Send(MSG_CLOSE);
  EXPECT_FALSE(HostIsFrameWindowOpen());
  EXPECT_FALSE(HeadlessGetWindowState().acceptsDrops);
  EXPECT_EQ(StoredNumber("Window X-Position"), 40u);
  EXPECT_EQ(StoredNumber("Window Y-Position"), 50u);
  // Closing frees the machine's memory, which is why the second half of the test starts the
  // subsystems again before it makes a window.
  EXPECT_EQ(Memory().image, nullptr) << "the machine is stopped";
  HostMessage quit;
  ASSERT_TRUE(HostPeekMessage(&quit));
  EXPECT_EQ(quit.id, uint32_t(MSG_QUIT));

  // Plays the next start within the same process: the position must now come from the settings.
  ShellStartSubsystems();
  ASSERT_TRUE(FrameCreateWindow());
  EXPECT_EQ(HeadlessGetWindowState().rect.left, 40);
  EXPECT_EQ(HeadlessGetWindowState().rect.top, 50);
}

// The scale the person chose comes back at the next start; a value no scale has is not chosen.
TEST_F(FrameTest, ClosingKeepsTheWindowScaleForTheNextStart) {
  // chosen is the scale at closing, stored replaces what the closing saved, and reopened is the
  // scale the next window must have. With 9 stored, which no scale has, the window falls back to
  // 0.
  struct Case {
    int chosen;
    uint32_t stored;
    int reopened;
  };
  for (Case c : {Case{3, 3, 3}, Case{0, 0, 0}, Case{0, 9, 0}}) {
    HostSetWindowScale(c.chosen);
    Send(MSG_CLOSE);
    EXPECT_EQ(StoredNumber("Window Scale"), uint32_t(c.chosen));
    SettingsWriteNumber("Preferences", "Window Scale", 1, c.stored);
    // Sets the live scale back, so that a 3 after reopening can only have come from the settings.
    HostSetWindowScale(0);
    ShellStartSubsystems();
    ASSERT_TRUE(FrameCreateWindow());
    EXPECT_EQ(HeadlessGetWindowState().scale, c.reopened) << c.stored;
    Pump();  // up to the close's quit
  }
}

// "Full Screen Aspect" as the person left it comes back at the next start; only 1 turns it on.
TEST_F(FrameTest, ClosingKeepsTheFullScreenAspectForTheNextStart) {
  struct Case {
    bool chosen;
    uint32_t stored;
    bool reopened;
  };
  // A stored 7 must not count as on, although it is not 0.
  for (Case c : {Case{true, 1, true}, Case{false, 0, false}, Case{false, 7, false}}) {
    HostSetFullScreenAspect(c.chosen);
    Send(MSG_CLOSE);
    EXPECT_EQ(StoredNumber("Full Screen Aspect"), c.chosen ? 1u : 0u);
    SettingsWriteNumber("Preferences", "Full Screen Aspect", 1, c.stored);
    // Sets the opposite of what is expected, so that the right result has to come from the
    // settings.
    HostSetFullScreenAspect(!c.reopened);
    ShellStartSubsystems();
    ASSERT_TRUE(FrameCreateWindow());
    EXPECT_EQ(HeadlessGetWindowState().fullScreenAspect, c.reopened) << c.stored;
    Pump();  // up to the close's quit
  }
}

TEST_F(FrameTest, ASecondCloseAfterARestartsFindsTheWindowGone) {
  // In the logo state this asks nothing and only queues a close. The close sent next is handled
  // before it, so the queued one finds no window.
  Send(MSG_USER_RESTART);
  Send(MSG_CLOSE);
  HostMessage message;
  ASSERT_TRUE(HostPeekMessage(&message));
  ASSERT_EQ(message.id, uint32_t(MSG_CLOSE)) << "the restart's";
  FrameWndProc(message);
  EXPECT_FALSE(HostIsFrameWindowOpen());
  EXPECT_TRUE(RestartRequested);
  ASSERT_TRUE(HostPeekMessage(&message));
  EXPECT_EQ(message.id, uint32_t(MSG_QUIT));
  // The second close must not post another quit, which would be left over and end the new pass at
  // once.
  EXPECT_EQ(HeadlessGetQueuedMessageCount(), 0u) << "one quit only";
}

TEST_F(FrameTest, ClosingWhileMinimizedKeepsThePositionSavedAtMinimizing) {
  HostMoveWindow({40, 50, 668, 477});
  // The frame saves the position on this command, while the window is still at (40, 50).
  Send(MSG_SYSCOMMAND, SC_MINIMIZE);
  HostMoveWindow({-32000, -32000, -31840, -31970});  // where a desktop may keep a minimized window
  // Tells the frame at closing that the present place is no real one, so the numbers saved earlier
  // are kept.
  HeadlessSetWindowMinimized(true);
  Send(MSG_CLOSE);
  EXPECT_EQ(StoredNumber("Window X-Position"), 40u);
  EXPECT_EQ(StoredNumber("Window Y-Position"), 50u);
}

// A window partly above or left of the screen keeps its place as a signed number.
TEST_F(FrameTest, ClosingStoresANegativePositionAsASignedNumber) {
  HostMoveWindow({-40, -20, 588, 407});
  Send(MSG_CLOSE);
  char x[16] = {}, y[16] = {};
  // Read as text, because as an unsigned number -40 and 4294967256 would look the same.
  ASSERT_TRUE(SettingsReadString("Preferences", "Window X-Position", 1, x, sizeof x));
  ASSERT_TRUE(SettingsReadString("Preferences", "Window Y-Position", 1, y, sizeof y));
  EXPECT_STREQ(x, "-40");
  EXPECT_STREQ(y, "-20");
}

// Whatever user.ini holds, the window opens whole on the screen.
TEST_F(FrameTest, AStoredPositionIsKeptToTheScreen) {
  struct Case {
    const char* stored;
    // 2147483647 is too far out, so the window ends flush with the right and lower edges; anything
    // below 0 becomes 0, and 100 is used as it is.
    int left, top;  // where the window opens; -1: as far right or down as it lies whole
  };
  const Case cases[] = {
      {"2147483647", -1, -1}, {"-2147483648", 0, 0}, {"4294967256", 0, 0},  // the last: -40 written unsigned
      {"-40", 0, 0},          {"100", 100, 100},
  };
  int screenWidth = 0, screenHeight = 0;
  HostGetScreenSize(&screenWidth, &screenHeight);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // The window is open at the start of each round, first from SetUp and then from the round
    // before.
    Send(MSG_CLOSE);
    Pump();  // up to the close's quit
    SettingsWriteString("Preferences", "Window X-Position", 1, c.stored);
    SettingsWriteString("Preferences", "Window Y-Position", 1, c.stored);
    ShellStartSubsystems();
    ASSERT_TRUE(FrameCreateWindow());
    const HostWindowRect& rect = HeadlessGetWindowState().rect;
    // For -1 the expected place is the screen's width less the window's, the last position at
    // which the window is whole.
    EXPECT_EQ(rect.left, c.left < 0 ? screenWidth - (rect.right - rect.left) : c.left);
    EXPECT_EQ(rect.top, c.top < 0 ? screenHeight - (rect.bottom - rect.top) : c.top);
  }
}

TEST_F(FrameTest, ClosingInFullScreenLeavesItFirst) {
  HostMoveWindow({40, 50, 668, 477});
  Press(VK_F5);
  ASSERT_TRUE(HostIsFullScreen());
  Send(MSG_CLOSE);
  EXPECT_FALSE(HostIsFullScreen());
  // The position is the window's from before full screen.
  EXPECT_EQ(StoredNumber("Window X-Position"), 40u);
}

struct RestartCase {
  const char* name;
  uint32_t mode;
  int answer;  // 0: no question is asked
  bool restarts;
};

void PrintTo(const RestartCase& c, std::ostream* out) { *out << c.name; }

class Restart : public FrameTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(Restart, AsksUnlessNothingRanAndClosesTheWindowForANewPass) {
  // Scripts an answer only where a question is expected.
  if (GetParam().answer) HeadlessScriptMessageBoxAnswer(GetParam().answer);
  AppMode = GetParam().mode;
  Send(MSG_USER_RESTART);
  const auto& boxes = HeadlessGetMessageBoxes();
  ASSERT_EQ(boxes.size(), GetParam().answer ? 1u : 0u);
  if (GetParam().answer) {
    EXPECT_EQ(boxes[0].caption, "Configuration");
    EXPECT_EQ(boxes[0].owner, HostGetFrameWindow());
    // A search backwards that may begin only at 0 finds the text only as a prefix; the result 0
    // means that the message starts with it.
    EXPECT_EQ(boxes[0].text.rfind("Restarting the emulator will reset the state", 0), 0u);
  }
  EXPECT_EQ(RestartRequested, GetParam().restarts);
  // The restart has only queued a close, so the window is gone after Pump and not before. After a
  // No nothing was queued and it stays open.
  Pump();
  EXPECT_EQ(HostIsFrameWindowOpen(), !GetParam().restarts);
}

INSTANTIATE_TEST_SUITE_P(Frame, Restart,
                         ::testing::Values(RestartCase{"logo", MODE_LOGO, 0, true},
                                           RestartCase{"running_yes", MODE_RUNNING, IDYES, true},
                                           RestartCase{"running_no", MODE_RUNNING, IDNO, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The benchmarks ----------------------------------------------------------------------

TEST_F(FrameTest, BenchmarksAreDeclinedWhileTheMachineRuns) {
  AppMode = MODE_RUNNING;
  // The No must leave the machine running; a benchmark would use its memory and screen.
  HeadlessScriptMessageBoxAnswer(IDNO);
  Send(MSG_USER_BENCHMARK);
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessGetMessageBoxes()[0].caption, "Benchmarks");
  EXPECT_EQ(AppMode, uint32_t(MODE_RUNNING));
}

class Benchmarks : public FrameTest {
 protected:
  // The result box's text after a run from the logo state.
  std::string Run() {
    // With a virtual clock the times measured do not depend on how fast the testing computer is.
    HeadlessUseVirtualClock(true, 1000, 10);
    Send(MSG_USER_BENCHMARK);
    EXPECT_EQ(AppMode, uint32_t(MODE_LOGO));
    EXPECT_FALSE(HeadlessGetWindowState().waitCursor);
    const auto& boxes = HeadlessGetMessageBoxes();
    // The framework's fatal checks cannot be used in a function that returns a value. The count is
    // returned as text instead, such as "(2 boxes)", and the caller's comparison fails and shows
    // it.
    if (boxes.size() != 1) return "(" + std::to_string(boxes.size()) + " boxes)";
    EXPECT_EQ(boxes[0].caption, "Benchmarks");
    EXPECT_EQ(boxes[0].owner, HostGetFrameWindow());
    return boxes[0].text;
  }
};

TEST_F(Benchmarks, RunFromTheLogoWithoutAQuestionAndReport) {
  ASSERT_TRUE(DiskInsert(0, Program().c_str(), false));
  std::string text = Run();
  EXPECT_EQ(text.rfind("Pure Video FPS:\t", 0), 0u) << text;
  EXPECT_NE(text.find(" hires, "), std::string::npos) << text;
  EXPECT_NE(text.find("\nPure CPU MHz:\t"), std::string::npos) << text;
  // The Apple //e's report does not name the 6502, whereas the Apple ][+ test below expects it.
  EXPECT_EQ(text.find("(6502)"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\nEXPECTED AVERAGE VIDEO GAME\nPERFORMANCE: "), std::string::npos) << text;
  // The benchmark overwrites the machine, so a reset has to follow it, and that boots the program
  // in drive 1.
  EXPECT_TRUE(ProgramLoaded()) << "the machine is reset (and booted) afterwards";
}

class PlusBenchmarks : public Benchmarks {
 protected:
  uint32_t Machine() const override { return MACHINE_APPLE2PLUS; }
};

TEST_F(PlusBenchmarks, NameTheProcessor) {
  std::string text = Run();
  EXPECT_NE(text.find(" (6502)\n"), std::string::npos) << text;
}

// ---- Full screen -------------------------------------------------------------------------

TEST_F(FrameTest, FullScreenAndBackToTheSavedWindowWithoutTooltips) {
  HostMoveWindow({40, 50, 668, 477});
  Press(VK_F5);
  ASSERT_TRUE(HostIsFullScreen());
  EXPECT_EQ(HeadlessGetWindowImageWidth(), 640);
  // Full screen has no tooltips, not even over the rows where the window's drive button was.
  EXPECT_EQ(HeadlessGetTooltipAt(590, 100), "");
  Press(VK_F5);
  EXPECT_FALSE(HostIsFullScreen());
  EXPECT_EQ(HeadlessGetWindowState().rect.left, 40);
  EXPECT_EQ(HeadlessGetWindowState().rect.top, 50);
  EXPECT_EQ(HeadlessGetTooltipAt(590, 100), DiskGetFullName(0));
}

TEST_F(FrameTest, FullScreenThatCannotStartLeavesTheWindow) {
  HeadlessFailFullScreen(true);
  Press(VK_F5);
  EXPECT_FALSE(HostIsFullScreen());
  uint8_t* firstRow = nullptr;
  long pitch = 0;
  // A switch that failed must leave the frame drawing into its window, so the screen can still be
  // locked.
  EXPECT_NE(FrameLockScreen(&firstRow, &pitch), kNoDC) << "the refresh still draws into the window";
  FrameUnlockScreen();
}

TEST_F(FrameTest, FullScreenRefreshWritesTheSurfaceAtTheScreensPlace) {
  AppMode = MODE_RUNNING;
  const char* hello = "HELLO, FULL SCREEN";
  // Writes into the text page at $0400. The high bit makes the characters normal ones, neither
  // inverse nor flashing.
  for (int i = 0; hello[i]; ++i) Memory().image[0x0400 + i] = uint8_t(hello[i] | 0x80);
  VideoRedrawScreen();
  std::vector<uint32_t> window;
  // Copies the emulated screen from its place in the window, 560 by 384 pixels at (5, 5).
  for (int y = 0; y < 384; ++y)
    for (int x = 0; x < 560; ++x) window.push_back(Pixel(5 + x, 5 + y));

  Press(VK_F5);
  // A button drawn beside the screen lets the test see whether the refresh writes outside its
  // area.
  Mouse(MSG_MOUSEMOVE, 610, 60);  // shows the help button
  const uint32_t button = ButtonCorner(0, true);
  Send(MSG_PAINT);
  // The same 560 by 384 pixels have to lie at (30, 48) in full screen.
  std::vector<uint32_t> full;
  for (int y = 0; y < 384; ++y)
    for (int x = 0; x < 560; ++x) full.push_back(Pixel(30 + x, 48 + y));
  EXPECT_EQ(full, window);
  EXPECT_EQ(button, kHighlight);
  EXPECT_EQ(ButtonCorner(0, true), kHighlight) << "the refresh leaves what lies around the screen";
  // Two blank screens would also be equal. Pixel (3, 7) lies within the first letter and has to
  // differ from the corner.
  EXPECT_NE(window[0], window[7 * 560 + 3]) << "the screen shows text";
}

TEST_F(FrameTest, FullScreenShowsAButtonOnlyUnderTheMouse) {
  Press(VK_F5);
  EXPECT_EQ(ButtonCorner(0, true), kBlack);
  Mouse(MSG_MOUSEMOVE, 610, 60);
  EXPECT_EQ(ButtonCorner(0, true), kHighlight);
  Mouse(MSG_MOUSEMOVE, 610, 100);
  EXPECT_EQ(ButtonCorner(1, true), kHighlight);
  const auto& erased = HeadlessGetWindowState().erasedRects;
  ASSERT_EQ(erased.size(), 1u);
  // The rectangle covers button 0, 45 pixels each way from (595, 47); its right and bottom edges
  // are exclusive.
  EXPECT_EQ(erased[0].left, 595);
  EXPECT_EQ(erased[0].top, 47);
  EXPECT_EQ(erased[0].right, 640);
  EXPECT_EQ(erased[0].bottom, 92);
  Mouse(MSG_MOUSEMOVE, 300, 300);
  ASSERT_EQ(erased.size(), 2u);
  // This is button 1, whose top is 47 + 45. Moving to a place without a button erases the last one
  // and shows none.
  EXPECT_EQ(erased[1].top, 92);

  // A button key erases the one under the mouse and shows its own.
  Mouse(MSG_MOUSEMOVE, 610, 60);
  KeyDown(VK_F2);
  ASSERT_EQ(erased.size(), 3u);
  EXPECT_EQ(erased[2].top, 47);
  EXPECT_EQ(ButtonCorner(1, true), kShadow);
}

struct FullStatus {
  const char* name;
  uint32_t mode;
  const char* text;
  uint32_t color;
};

void PrintTo(const FullStatus& c, std::ostream* out) { *out << c.name; }

class FullScreenStatus : public FrameTest, public ::testing::WithParamInterface<FullStatus> {};

TEST_P(FullScreenStatus, IsColouredText) {
  Press(VK_F5);
  AppMode = GetParam().mode;
  LightBothDrives();
  // Forgets what was drawn before, so the texts found below all come from this one refresh.
  HeadlessClearDrawnText();
  FrameRefreshStatus();
  const HeadlessText* one = FindText("1");
  const HeadlessText* two = FindText("2");
  const HeadlessText* caps = FindText("Caps");
  const HeadlessText* state = FindText(GetParam().text);
  ASSERT_TRUE(one && two && caps && state);
  EXPECT_EQ(one->foreground, HostRgb(0, 255, 0));
  EXPECT_EQ(two->foreground, HostRgb(255, 0, 0));
  EXPECT_EQ(caps->foreground, HostRgb(128, 128, 128)) << "Caps Lock is on";
  EXPECT_EQ(state->foreground, GetParam().color);
  // With a black background behind it, each text covers the one drawn there before.
  for (const HeadlessText* text : {one, two, caps, state}) EXPECT_EQ(text->background, HostRgb(0, 0, 0));
  EXPECT_EQ(one->x, 598);
  EXPECT_EQ(one->y, 410);
  EXPECT_EQ(two->x, 608);
  EXPECT_EQ(state->y, 421);
  EXPECT_EQ(HeadlessGetWindowState().title, "Vintra") << "the title is left alone";
}

// A running machine draws "Stepping" in black on black, which wipes out an earlier state. " Paused
// " has spaces around it, so both words are eight characters long and cover each other.
INSTANTIATE_TEST_SUITE_P(Frame, FullScreenStatus,
                         ::testing::Values(FullStatus{"running", MODE_RUNNING, "Stepping", HostRgb(0, 0, 0)},
                                           FullStatus{"paused", MODE_PAUSED, " Paused ", HostRgb(255, 255, 255)},
                                           FullStatus{"stepping", MODE_STEPPING, "Stepping", HostRgb(255, 255, 255)}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// A hard disk's image dropped on the window is offered for the hard disk: on the screen for unit
// 1, which then starts the machine; on drive 2's button for unit 2. A floppy-sized .po stays the
// drive's, and a No puts nothing in.
TEST_F(FrameTest, AHardDisksImageDroppedIsOfferedForTheHardDisk) {
  // The extension is recognised in capitals as well.
  std::string volume = folder.Write("Volume.HDV", std::vector<uint8_t>(512 * 16));
  // 204800 bytes, more than a floppy's 143360, which makes this .po a hard disk's image.
  std::string big = folder.Write("big.po", std::vector<uint8_t>(512 * 400));
  std::string twoImg = folder.Write("torn.2mg", std::vector<uint8_t>(100));
  HeadlessScriptMessageBoxAnswer(IDNO);
  Send(MSG_DROPFILES, 0, HostMakePoint(200, 200), volume);
  // After the No the volume is not tried as a floppy either; the checks of both drives at the end
  // show it.
  EXPECT_EQ(HardDiskPath(0), "") << "declined";
  HeadlessScriptMessageBoxAnswer(IDYES);
  Send(MSG_DROPFILES, 0, HostMakePoint(615, 136), big);
  EXPECT_EQ(HardDiskPath(1), big);
  // The path is also saved for the next start, not only put into the card.
  EXPECT_EQ(ShellReadHardDisk(1), big);
  EXPECT_EQ(AppMode, uint32_t(MODE_LOGO)) << "a drop on a drive button starts nothing";
  HeadlessScriptMessageBoxAnswer(IDYES);
  // The second answer is for the message that follows the Yes, because this file has no proper
  // header and is refused.
  HeadlessScriptMessageBoxAnswer(IDOK);
  Send(MSG_DROPFILES, 0, HostMakePoint(200, 200), twoImg);
  EXPECT_EQ(HardDiskPath(0), "") << "an image the card cannot take";
  HeadlessScriptMessageBoxAnswer(IDYES);
  Send(MSG_DROPFILES, 0, HostMakePoint(200, 200), volume);
  EXPECT_EQ(HardDiskPath(0), volume);
  EXPECT_EQ(AppMode, uint32_t(MODE_RUNNING));
  const std::vector<HeadlessMessageBox>& boxes = HeadlessGetMessageBoxes();
  // The five are the question declined, the one for big.po, the one for torn.2mg, its refusal as
  // number 3, and the question for the volume accepted last.
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[0].text, "Put \"" + volume + "\" into Hard Disk 1?");
  EXPECT_EQ(boxes[1].text, "Put \"" + big + "\" into Hard Disk 2?");
  EXPECT_NE(boxes[3].text.find("cannot be Hard Disk 1: it has no 2IMG header"), std::string::npos) << boxes[3].text;
  EXPECT_STREQ(DiskGetFullName(0), "") << "no floppy drive took them";
  EXPECT_STREQ(DiskGetFullName(1), "");

  HeadlessClearMessageBoxes();
  // A .po of a floppy's 143360 bytes is no hard disk's image, so it goes into the drive without a
  // question.
  Send(MSG_DROPFILES, 0, HostMakePoint(570, 91), SectorImage("small.po"));
  EXPECT_STREQ(DiskGetFullName(0), "small.po") << "a floppy's .po goes into the drive";
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty());
}
