// Screenshots in the desktop: the screen menu's and the key's command as the frame receives it,
// on the headless host, with a pictures folder of the test's own named by a stand-in for the
// desktop's tool; the file, its name, the title that names it, and the failures' messages.
#include "frame/screenshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "host/headless/headless.h"
#include "host/png.h"
#include "machine/machine.h"
#include "shell/pacing.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"
#include "video/video.h"

namespace {

constexpr std::time_t kTaken = 1798941547;  // 2027-01-03 01:59:07 UTC
constexpr const char* kName = "Vintra 2027-01-03 01-59-07";
constexpr int kFullScreenButton = 4;
constexpr int kDebugButton = 6;
constexpr uint16_t kTextLine = 0x0400;

void Send(uint32_t id, uintptr_t wParam = 0, intptr_t lParam = 0) { FrameWndProc(HostMessage{id, wParam, lParam, {}}); }

// Hands the queued messages to the frame as the loop does, each followed by the title's update.
void Pump() {
  HostMessage message;
  while (HostPeekMessage(&message) && message.id != MSG_QUIT) {
    FrameWndProc(message);
    FrameRefreshTitle();
  }
}

// Normal text on the first line of the screen.
void Write(const std::string& text) {
  std::vector<uint8_t> codes;
  for (char c : text) codes.push_back(uint8_t(c) | 0x80);
  TestPoke(kTextLine, codes);
}

std::vector<uint32_t> ReadPicture(const std::string& path, int* width, int* height) {
  std::vector<uint32_t> pixels;
  EXPECT_TRUE(HostReadPng(path.c_str(), width, height, pixels)) << path;
  return pixels;
}

class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    environment.Set("VINTRA_CONFIG_DIR", folder.Path());
    environment.Set("TZ", "UTC");
    tzset();
    UsePictures(pictures());
    HeadlessUseVirtualClock(true, 1000);
    TestStartPass(folder, MACHINE_APPLE2E);
    ShellStartProcess();
    FrameRegisterClass();
    ASSERT_TRUE(FrameCreateWindow());
    AppMode = MODE_RUNNING;
    ScreenshotFixTime(kTaken);
    Write("HELLO FROM THE SCREEN");
    Send(MSG_PAINT);
  }
  void TearDown() override { tzset(); }

  // The folder the stand-in tool names: not there until the first screenshot.
  std::string pictures() const { return folder.Path() + "my pictures/"; }
  void UsePictures(const std::string& where) { TestFakePicturesTool(environment, folder, "echo '" + where + "'"); }

  // The screen the machine shows now, drawn in the window as a paint draws it.
  static std::vector<uint32_t> ScreenNow() {
    VideoRedrawScreen();
    return VideoGetScreenPicture();
  }

  TestFolder folder;
  TestEnvironment environment;
};

TEST_F(ScreenshotTest, SavesTheScreenIntoThePicturesFolderAndTheTitleNamesItAWhile) {
  std::vector<uint32_t> expected = ScreenNow();
  Send(MSG_USER_SCREENSHOT);
  FrameRefreshTitle();
  std::string path = pictures() + kName + ".png";
  int width = 0, height = 0;
  std::vector<uint32_t> saved = ReadPicture(path, &width, &height);
  EXPECT_EQ(width, 560);
  EXPECT_EQ(height, 384);
  EXPECT_TRUE(saved == expected) << "the file holds the machine's screen";
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty());
  EXPECT_EQ(HeadlessGetWindowState().title, "Vintra [Saved " + path + "]");

  AppMode = MODE_PAUSED;  // the title's other parts stay, the notice after them
  FrameRefreshTitle();
  EXPECT_EQ(HeadlessGetWindowState().title, "Vintra [Paused] [Saved " + path + "]");
  HeadlessAdvanceClock(3000);
  Pump();
  EXPECT_EQ(HeadlessGetWindowState().title, "Vintra [Paused] [Saved " + path + "]") << "still a while";
  HostMessage message;
  ASSERT_TRUE(HostGetMessage(&message)) << "the wait sleeps until the notice's end";
  FrameWndProc(message);
  FrameRefreshTitle();
  EXPECT_EQ(HeadlessGetWindowState().title, "Vintra [Paused]");
}

// A second and a third screenshot in the same second get a number, each its own file.
TEST_F(ScreenshotTest, ScreenshotsOfOneSecondAreNumbered) {
  for (int i = 0; i < 3; ++i) Send(MSG_USER_SCREENSHOT);
  for (const char* suffix : {"", " (2)", " (3)"})
    EXPECT_TRUE(HostFileExists((pictures() + kName + suffix + ".png").c_str())) << suffix;
  EXPECT_FALSE(HostFileExists((pictures() + kName + " (4).png").c_str()));
  EXPECT_EQ(ScreenshotPath(pictures(), kTaken), pictures() + kName + " (4).png");
  EXPECT_EQ(ScreenshotPath(pictures(), kTaken + 1), pictures() + "Vintra 2027-01-03 01-59-08.png");
}

TEST_F(ScreenshotTest, ANameIsTakenByAnythingThereAlready) {
  ASSERT_TRUE(HostMakeFolder((pictures() + kName + ".png").c_str()));  // a folder of that name
  Send(MSG_USER_SCREENSHOT);
  EXPECT_TRUE(HostFileExists((pictures() + kName + " (2).png").c_str()));
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty());
}

std::vector<uint32_t> WindowImage() {
  const uint32_t* image = HeadlessGetWindowImage();
  return std::vector<uint32_t>(image, image + HeadlessGetWindowImageWidth() * HeadlessGetWindowImageHeight());
}

// The machine's screen as it is now, also in full screen, where the refresh draws on the
// display's surface, not into the screen's buffer.
TEST_F(ScreenshotTest, IsTheMachinesScreenNowAlsoInFullScreen) {
  std::vector<uint32_t> expected = ScreenNow();
  Write("                     ");
  ScreenNow();
  FrameExecuteButton(kFullScreenButton);
  ASSERT_TRUE(HostIsFullScreen());
  Write("HELLO FROM THE SCREEN");
  VideoRedrawScreen();
  Send(MSG_USER_SCREENSHOT);
  int width = 0, height = 0;
  EXPECT_TRUE(ReadPicture(pictures() + kName + ".png", &width, &height) == expected);
}

// In the debugger the file holds the machine's screen, and the window goes on showing the
// debugger.
TEST_F(ScreenshotTest, InTheDebuggerIsTheMachinesScreenAndLeavesTheWindowAlone) {
  std::vector<uint32_t> expected = ScreenNow();
  FrameExecuteButton(kDebugButton);
  ASSERT_EQ(AppMode, uint32_t(MODE_DEBUG));
  Send(MSG_PAINT);
  std::vector<uint32_t> shown = WindowImage();
  Send(MSG_USER_SCREENSHOT);
  int width = 0, height = 0;
  EXPECT_TRUE(ReadPicture(pictures() + kName + ".png", &width, &height) == expected);
  EXPECT_TRUE(WindowImage() == shown) << "nothing drawn over the debugger";
}

// On the logo the machine has shown nothing yet: the menu's entry is greyed and the command does
// nothing.
TEST_F(ScreenshotTest, NoneOfTheLogo) {
  AppMode = MODE_LOGO;
  Send(MSG_RBUTTONUP, 0, HostMakePoint(100, 100));
  EXPECT_FALSE(HeadlessGetWindowState().screenMenuCanScreenshot);
  Send(MSG_USER_SCREENSHOT);
  EXPECT_FALSE(HostFileExists(pictures().c_str()));
  AppMode = MODE_RUNNING;
  Send(MSG_RBUTTONUP, 0, HostMakePoint(100, 100));
  EXPECT_TRUE(HeadlessGetWindowState().screenMenuCanScreenshot);
}

// A pictures folder that cannot be made or written to gets a message box; nothing is saved and
// the title stays.
TEST_F(ScreenshotTest, AFolderThatCannotBeWrittenToIsSaid) {
  std::string file = folder.Write("a file", {1});
  UsePictures(file + "/pictures");
  Send(MSG_USER_SCREENSHOT);
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessGetMessageBoxes()[0].text,
            "The screenshot could not be saved: the folder \"" + file + "/pictures\" cannot be made.");
  EXPECT_EQ(HeadlessGetMessageBoxes()[0].caption, "Save Screenshot");
  FrameRefreshTitle();
  EXPECT_EQ(HeadlessGetWindowState().title, "Vintra");
}

}  // namespace
