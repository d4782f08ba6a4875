// The desktop program as a person uses it, on Qt's offscreen platform: the real program loop
// with its frame window, driven by key, mouse and drop events sent to the window, and looked at
// through pictures of the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QHash>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "devices/keyboard.h"
#include "disk/disk.h"
#include "frame/screenshot.h"
#include "frame/states.h"
#include "host/png.h"
#include "host/qt/qt_host.h"
#include "host/window.h"
#include "machine/machine.h"
#include "memory/memory.h"
#include "shell/benchmark.h"
#include "shell/calibration.h"
#include "shell/pacing.h"
#include "shell/program.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"
#include "video/video.h"

namespace {

constexpr int kStepLimitMs = 20000;  // a step whose condition never comes fails the session
constexpr int kPollMs = 10;
constexpr int kToolbarX = 570;
constexpr int kButtonSize = 45;
constexpr int kScreenX = 5;
constexpr int kScreenY = 5;

// The centre of toolbar button `index` in the window.
QPoint Button(int index) { return QPoint(kToolbarX + kButtonSize / 2, kButtonSize * index + kButtonSize / 2); }

std::string BinFile(const std::string& name) { return std::string(VINTRA_BIN_DIR) + "/" + name; }

bool ScreenShows(const std::string& text) { return VideoGetScreenText().find(text) != std::string::npos; }

// One step of a session: once `ready` holds, `act` runs.
struct Step {
  const char* what;
  std::function<bool()> ready;
  std::function<void()> act;
};

// A program file of the address/length kind, loaded and started at $0300 by the boot: it writes
// "DROPPED" on the first line of the text screen and loops.
std::vector<uint8_t> DroppedProgram() {
  std::vector<uint8_t> code = {0xA2, 0x00, 0xBD, 0x11, 0x03, 0xF0, 0x07, 0x9D, 0x00, 0x04,
                               0xE8, 0x4C, 0x02, 0x03, 0x4C, 0x0E, 0x03};
  for (const char* c = "DROPPED"; *c; ++c) code.push_back(uint8_t(*c | 0x80));
  code.push_back(0x00);
  std::vector<uint8_t> file(4 + code.size());
  file[0] = 0x00;  // load address $0300, then the length
  file[1] = 0x03;
  file[2] = uint8_t(code.size());
  std::copy(code.begin(), code.end(), file.begin() + 4);
  return file;
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"APPLE2E.ROM", "APPLE2.ROM", "MASTER.DSK", "VINTRA.BMP"})
      std::filesystem::copy_file(BinFile(name), folder.Path() + name);
    setenv("VINTRA_CONFIG_DIR", settings.Path().c_str(), 1);
    // A calibration from an earlier start, and the machine at full speed: the sessions wait
    // for what the machine shows, not for time.
    ClockGranularity = 10;
    CycleGranularity = 10000;
    PrecisionTiming = 1;
    ShellStoreCalibration();
    SettingsWriteNumber("Configuration", "Emulation Speed", 1, 40);
    ProgramDirectory = folder.Path();
  }

  QWidget* Frame() const { return QtHostGetFrameWidget(); }

  // Runs the program from its start until its window is closed, taking `steps` in order
  // between its messages; the window is closed after the last one.
  void Session(std::vector<Step> steps) {
    size_t next = 0;
    std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      if (!Frame()) return;
      if (next == steps.size()) {
        Frame()->close();
        return;
      }
      auto waited = std::chrono::steady_clock::now() - since;
      if (waited > std::chrono::milliseconds(kStepLimitMs)) {
        ADD_FAILURE() << "step " << next << " (" << steps[next].what << ") never became ready; drives '"
                      << DiskGetBaseName(0) << "', '" << DiskGetBaseName(1) << "'; the screen:\n"
                      << VideoGetScreenText();
        next = steps.size();
        return;
      }
      if (!steps[next].ready()) return;
      steps[next].act();
      ++next;
      since = std::chrono::steady_clock::now();
    });
    driver.start(kPollMs);
    EXPECT_EQ(ShellRunProgram(nullptr), 0);
    EXPECT_EQ(next, steps.size()) << "the program ended before its session did";
  }

  void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyPress(Frame(), Qt::Key(key), modifiers); }
  void Release(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyRelease(Frame(), Qt::Key(key), modifiers);
  }
  void Click(int key) {
    Press(key);
    Release(key);
  }
  void Type(const char* text) { QTest::keyClicks(Frame(), text); }

  void Drop(const std::string& path, QPoint at) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Frame(), &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Frame(), &drop);
  }

  std::string Title() const { return Frame() ? Frame()->windowTitle().toStdString() : ""; }

  // Compares a picture of the window with tests/fixtures/desktop/NAME.png; with
  // VINTRA_WRITE_GOLDEN set it writes the picture there instead (look at it before keeping it).
  void ExpectGolden(const std::string& name) {
    QImage image = Frame()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<uint32_t> picture;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) picture.push_back(image.pixel(x, y) & 0xFFFFFF);
    std::string path = std::string(VINTRA_SOURCE_DIR) + "/tests/fixtures/desktop/" + name + ".png";
    if (std::getenv("VINTRA_WRITE_GOLDEN")) {
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      EXPECT_TRUE(HostWritePng(path.c_str(), image.width(), image.height(), picture.data())) << path;
      return;
    }
    int width = 0, height = 0;
    std::vector<uint32_t> expected;
    ASSERT_TRUE(HostReadPng(path.c_str(), &width, &height, expected)) << "missing " << path;
    ASSERT_EQ(width, image.width()) << name;
    ASSERT_EQ(height, image.height()) << name;
    size_t differing = 0;
    for (size_t i = 0; i < picture.size(); ++i) differing += picture[i] != expected[i];
    EXPECT_EQ(differing, 0u) << "pixels of " << name << " differ from " << path;
  }

  TestFolder folder, settings;
};

std::function<bool()> Always() {
  return [] { return true; };
}

std::function<bool()> Shows(const std::string& text) {
  return [text] { return ScreenShows(text); };
}

// The text has shown for `milliseconds`: a program that clears the keyboard while it draws has
// reached its wait for a key, as a person waits before typing.
std::function<bool()> ShowsSettled(const std::string& text, int milliseconds = 200) {
  auto seen = std::make_shared<std::chrono::steady_clock::time_point>();
  return [text, milliseconds, seen] {
    if (!ScreenShows(text)) {
      *seen = {};
      return false;
    }
    auto now = std::chrono::steady_clock::now();
    if (*seen == std::chrono::steady_clock::time_point{}) *seen = now;
    return now - *seen >= std::chrono::milliseconds(milliseconds);
  };
}

// The drive lights are off: pictures do not depend on how long the disk still spins.
bool LightsOff() {
  int drive1 = 0, drive2 = 0;
  DiskGetLightStatus(&drive1, &drive2);
  return drive1 == 0 && drive2 == 0;
}

std::function<bool()> AndLightsOff(std::function<bool()> ready) {
  return [ready] { return ready() && LightsOff(); };
}

// Once `ready` holds, the window's picture has stayed the same for `milliseconds`: a part that
// draws for a while is done drawing (a slow build may take its picture midway otherwise).
std::function<bool()> AndPictureSettled(std::function<bool()> ready, int milliseconds = 300) {
  struct Seen {
    size_t hash = 0;
    std::chrono::steady_clock::time_point since{};
  };
  auto seen = std::make_shared<Seen>();
  return [ready, milliseconds, seen] {
    if (!ready()) {
      *seen = {};
      return false;
    }
    QImage image = QtHostGetFrameWidget()->grab().toImage();
    size_t hash = qHashBits(image.constBits(), size_t(image.sizeInBytes()));
    auto now = std::chrono::steady_clock::now();
    if (seen->since == std::chrono::steady_clock::time_point{} || hash != seen->hash) *seen = {hash, now};
    return now - seen->since >= std::chrono::milliseconds(milliseconds);
  };
}

std::function<bool()> InMode(uint32_t mode) {
  return [mode] { return AppMode == mode; };
}

TEST_F(Program, TypedKeysReachTheMachineAndItsPicturesAreRight) {
  Session({
      {"the logo", InMode(MODE_LOGO), [&] { ExpectGolden("logo"); }},
      {"F2 boots the demo disk", Always(), [&] { Click(Qt::Key_F2); }},
      {"the menu", AndLightsOff(ShowsSettled("PRESS A KEY")), [&] { ExpectGolden("menu"); }},
      {"the keyboard part", Always(), [&] { Type("9"); }},
      {"typing", ShowsSettled("TYPE ANY KEYS"), [&] { Type("H"); }},
      {"one key read", Shows("$C8"), [&] { Type("I"); }},
      {"the keys echoed", Shows("$C9"),
       [&] {
         EXPECT_TRUE(ScreenShows(" H                       $C8")) << VideoGetScreenText();
         EXPECT_TRUE(ScreenShows(" I                       $C9")) << VideoGetScreenText();
         Click(Qt::Key_Escape);
       }},
      {"the menu again", ShowsSettled("PRESS A KEY"), [&] { Type("4"); }},
      {"the hi-res part",
       AndPictureSettled(AndLightsOff([] { return (Video().mode & (VF_TEXT | VF_MIXED | VF_HIRES)) == VF_HIRES; })),
       [&] { ExpectGolden("hires"); }},
  });
}

// F2 on the logo boots without a memory reset; while running it reboots; Pause pauses and the
// title says so; F2 while paused resumes.
TEST_F(Program, RunPauseAndRebootFromTheKeys) {
  Session({
      {"the logo", InMode(MODE_LOGO),
       [&] {
         Memory().image[0x1F00] = 0xA5;  // memory the demo leaves alone
         Click(Qt::Key_F2);
       }},
      {"booted", ShowsSettled("PRESS A KEY"),
       [&] {
         EXPECT_EQ(Memory().image[0x1F00], 0xA5) << "the first Run boots without a memory reset";
         Click(Qt::Key_Pause);
       }},
      {"paused", InMode(MODE_PAUSED),
       [&] {
         EXPECT_EQ(Title(), "Vintra [Paused]");
         Click(Qt::Key_Pause);
       }},
      {"running again", InMode(MODE_RUNNING),
       [&] {
         EXPECT_EQ(Title(), "Vintra");
         Memory().image[0x1F00] = 0xA5;
         Type("1");
       }},
      {"a part", Shows("NORMAL:"), [&] { Click(Qt::Key_F2); }},
      {"rebooted to the menu", Shows("PRESS A KEY"),
       [&] { EXPECT_EQ(Memory().image[0x1F00], 0x00) << "Run while running resets the machine"; }},
  });
}

// F7 on the logo resets the machine into the debugger; F7 there leaves it and runs.
TEST_F(Program, TheDebuggerFromItsKey) {
  Session({
      {"the logo", InMode(MODE_LOGO), [&] { Click(Qt::Key_F7); }},
      {"the debugger", InMode(MODE_DEBUG), [&] { ExpectGolden("debugger"); }},
      {"a command", Always(), [&] { Type("R A 42"); Click(Qt::Key_Return); }},
      {"A set", [] { return Cpu().registers.a == 0x42; }, [&] { Click(Qt::Key_F7); }},
      {"running", InMode(MODE_RUNNING), [] {}},
  });
}

// A toolbar button pressed with the mouse, moved off and released does nothing; pressed and
// released on it, it is carried out.
TEST_F(Program, ToolbarButtonsWithTheMouse) {
  Session({
      {"the logo", InMode(MODE_LOGO),
       [&] {
         QTest::mousePress(Frame(), Qt::LeftButton, Qt::NoModifier, Button(1));
         QTest::mouseMove(Frame(), QPoint(kScreenX + 100, kScreenY + 100));
         QTest::mouseRelease(Frame(), Qt::LeftButton, Qt::NoModifier, QPoint(kScreenX + 100, kScreenY + 100));
       }},
      {"still the logo", Always(),
       [&] {
         EXPECT_EQ(AppMode, uint32_t(MODE_LOGO));
         QTest::mouseClick(Frame(), Qt::LeftButton, Qt::NoModifier, Button(1));
       }},
      {"booted", Shows("PRESS A KEY"), [] {}},
  });
}

// A file dropped on the screen goes into drive 1 and boots; dropped on DRIVE2 it goes into
// drive 2 and nothing boots.
TEST_F(Program, DroppedFilesGoIntoTheDrives) {
  std::string program = folder.Write("dropped.bin", DroppedProgram());
  std::string second = folder.Write("second.bin", DroppedProgram());
  Session({
      {"the logo", InMode(MODE_LOGO), [&] { Drop(second, Button(3)); }},
      {"in drive 2", [] { return std::string(DiskGetBaseName(1)) == "second"; },
       [&] {
         EXPECT_EQ(AppMode, uint32_t(MODE_LOGO)) << "a drop on DRIVE2 boots nothing";
         Drop(program, QPoint(kScreenX + 280, kScreenY + 190));
       }},
      {"booted from drive 1", Shows("DROPPED"), [] { EXPECT_STREQ(DiskGetBaseName(0), "dropped"); }},
  });
}

// A restart (the configuration dialog's request) reads the seven values again, keeps what a
// value now missing had, and keeps the disks in their drives.
TEST_F(Program, ARestartReadsTheConfigurationAgainAndKeepsTheDisks) {
  std::string second = folder.Write("second.bin", DroppedProgram());
  Session({
      {"the logo", InMode(MODE_LOGO), [&] { Drop(second, Button(3)); }},
      {"in drive 2", [] { return std::string(DiskGetBaseName(1)) == "second"; },
       [&] {
         // the ][+ now, and the speed no longer stored
         std::string text = "[Configuration]\nComputer Emulation=0\nSound Emulation=0\n";
         settings.Write("user.ini", std::vector<uint8_t>(text.begin(), text.end()));
         HostPostMessage(MSG_USER_RESTART);
       }},
      {"the second pass", [&] { return Title() == "Apple ][+ Emulator"; },
       [&] {
         EXPECT_EQ(MachineType, uint32_t(MACHINE_APPLE2PLUS));
         EXPECT_EQ(EmulationSpeed, 40u) << "a value deleted in between leaves the one read before";
         EXPECT_STREQ(DiskGetBaseName(0), "Master");
         EXPECT_STREQ(DiskGetBaseName(1), "second") << "the disks stay in their drives";
         EXPECT_EQ(AppMode, uint32_t(MODE_LOGO));
       }},
  });
}

// The codes the demo's keyboard part lists under its heading, top to bottom.
std::vector<std::string> ListedCodes() {
  std::vector<std::string> codes;
  std::string text = VideoGetScreenText();
  size_t heading = text.find("DECIMAL");
  if (heading == std::string::npos) return codes;
  for (size_t at = text.find(" $", heading); at != std::string::npos; at = text.find(" $", at + 1))
    codes.push_back(text.substr(at + 1, 3));
  return codes;
}

// Ctrl+Shift+V types the clipboard into the machine: upper and lower case, digits, punctuation,
// typographic quotes and a newline reach the program in order, none lost; the ][+ keyboard has
// no lower case.
struct PasteCase {
  const char* name;
  uint32_t machine;
  std::vector<std::string> codes;
};
class Paste : public Program, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(Paste, TheClipboardReachesTheProgramInOrder) {
  SettingsWriteNumber("Configuration", "Computer Emulation", 1, GetParam().machine);
  const std::vector<std::string>& codes = GetParam().codes;
  Session({
      {"the logo", InMode(MODE_LOGO), [&] { Click(Qt::Key_F2); }},
      {"the menu", ShowsSettled("PRESS A KEY"), [&] { Type("9"); }},
      {"the keyboard part", ShowsSettled("TYPE ANY KEYS"),
       [&] {
         QGuiApplication::clipboard()->setText(QString::fromUtf8("Ab9,.\u201Cq\u201D!\nz-"));
         Press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
         Release(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
       }},
      {"every key listed", [&] { return ListedCodes().size() >= codes.size(); },
       [&] { EXPECT_EQ(ListedCodes(), codes) << VideoGetScreenText(); }},
  });
}

const PasteCase kPasteCases[] = {
    {"Apple2e", MACHINE_APPLE2E, {"$C1", "$E2", "$B9", "$AC", "$AE", "$A2", "$F1", "$A2", "$A1", "$8D", "$FA", "$AD"}},
    {"Apple2Plus", MACHINE_APPLE2PLUS,
     {"$C1", "$C2", "$B9", "$AC", "$AE", "$A2", "$D1", "$A2", "$A1", "$8D", "$DA", "$AD"}},
};
INSTANTIATE_TEST_SUITE_P(Machines, Paste, ::testing::ValuesIn(kPasteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The Run button's top-left bevel pixel: shadow while it is down.
bool RunButtonDown() {
  return QtHostGetFrameWidget()->grab().toImage().pixel(kToolbarX + 1, kButtonSize + 1) == qRgb(128, 128, 128);
}

// The first Caps Lock press of a session turns the machine's lock off; F2 let go by a loss of
// the focus only brings its button up, and the machine does not start.
TEST_F(Program, CapsLockFromTheFirstPressAndAButtonKeyLetGoByAFocusLoss) {
  Session({
      {"the logo", InMode(MODE_LOGO), [&] { Click(Qt::Key_CapsLock); }},
      {"Caps Lock off", [] { return !KeyboardGetCapsLock(); }, [&] { Press(Qt::Key_F2); }},
      {"Run held", RunButtonDown,
       [&] {
         QFocusEvent lost(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
         QApplication::sendEvent(Frame(), &lost);
       }},
      {"Run up again", [] { return !RunButtonDown(); },
       [&] { EXPECT_EQ(AppMode, uint32_t(MODE_LOGO)) << "F2's command did not run"; }},
  });
}

// Ctrl+Shift+P while the demo's hi-res part is paused saves the screen into the pictures folder,
// and the title names the file until, a few seconds later, it is the paused title again. The file
// is the picture vintra-cli run --png makes of the machine at that moment (its state, saved then).
TEST_F(Program, AScreenshotIsThePictureTheCommandLineMakesOfThatMoment) {
  constexpr std::time_t kTaken = 1798941547;  // 2027-01-03 01:59:07 UTC
  TestEnvironment environment;
  environment.Set("TZ", "UTC");
  tzset();
  std::string pictures = folder.Path() + "pictures/";
  TestFakePicturesTool(environment, folder, "echo '" + pictures + "'");
  ScreenshotFixTime(kTaken);
  std::string screenshot = pictures + "Vintra 2027-01-03 01-59-07.png";
  std::string state = folder.Path() + "moment.vstate";
  Session({
      {"the logo", InMode(MODE_LOGO), [&] { Click(Qt::Key_F2); }},
      {"the menu", AndLightsOff(ShowsSettled("PRESS A KEY")), [&] { Type("4"); }},
      {"the hi-res part",
       AndPictureSettled(AndLightsOff([] { return (Video().mode & (VF_TEXT | VF_MIXED | VF_HIRES)) == VF_HIRES; })),
       [&] { Click(Qt::Key_Pause); }},
      {"paused", InMode(MODE_PAUSED),
       [&] {
         Press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
         Release(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
       }},
      {"saved", [&] { return Title() != "Vintra [Paused]"; },
       [&] {
         EXPECT_EQ(Title(), "Vintra [Paused] [Saved " + screenshot + "]");
         EXPECT_TRUE(StatesSaveTo(state));
       }},
      {"the title as before", [&] { return Title() == "Vintra [Paused]"; }, [] {}},
  });
  tzset();
  std::string fromCli = folder.Path() + "cli.png";
  TestProgramResult cli = TestRunProgram(VINTRA_CLI,
                                         "run --load-state '" + state + "' --disk1 '" + folder.Path() +
                                             "MASTER.DSK' --cycles 1 --png '" + fromCli + "'",
                                         folder);
  ASSERT_EQ(cli.exitCode, 0) << cli.err;
  int width = 0, height = 0, cliWidth = 0, cliHeight = 0;
  std::vector<uint32_t> saved, expected;
  ASSERT_TRUE(HostReadPng(screenshot.c_str(), &width, &height, saved)) << screenshot;
  ASSERT_TRUE(HostReadPng(fromCli.c_str(), &cliWidth, &cliHeight, expected));
  EXPECT_EQ(width, 560);
  EXPECT_EQ(height, 384);
  EXPECT_TRUE(saved == expected) << "the screenshot is the command line's picture";
}

// Full screen from its key: the picture of the whole display, and back to the window.
TEST_F(Program, FullScreenAndBack) {
  Session({
      {"the logo", InMode(MODE_LOGO), [&] { Click(Qt::Key_F2); }},
      {"the menu", AndLightsOff(ShowsSettled("PRESS A KEY")), [&] { Click(Qt::Key_F5); }},
      {"full screen", AndPictureSettled([] { return HostIsFullScreen(); }), [&] { ExpectGolden("full_screen"); }},
      {"back", Always(), [&] { Click(Qt::Key_F5); }},
      {"in the window", [] { return !HostIsFullScreen(); }, [&] { EXPECT_EQ(Frame()->size(), QSize(620, 399)); }},
  });
}

// Counts the window's paints while the machine shows text and while it shows hi-res.
class PaintCounter final : public QObject {
 public:
  int text = 0;
  int hiRes = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++((Video().mode & VF_TEXT) ? text : hiRes);
    return QObject::eventFilter(watched, event);
  }
};

// The benchmarks from the configuration dialog's button: every redraw they time is shown on the
// window as it is drawn, text and hi-res, before the results come.
TEST_F(Program, TheBenchmarksDrawEachRedrawOnTheWindow) {
  SettingsWriteNumber("Configuration", "Joystick Emulation", 1, 2);  // no host joystick to ask about
  SettingsWriteNumber("Configuration", "Sound Emulation", 1, 0);
  PaintCounter paints;
  auto shownBox = [](const char* caption) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box && box->windowTitle() == caption ? box : nullptr;
  };
  Session({
      {"the logo", InMode(MODE_LOGO), [&] { Click(Qt::Key_F8); }},
      {"the configuration dialog",
       [] {
         QWidget* modal = QApplication::activeModalWidget();
         return modal && modal->objectName() == "CONFIGURATION_DIALOG";
       },
       [&] {
         for (QPushButton* button : QApplication::activeModalWidget()->findChildren<QPushButton*>())
           if (button->text() == "&Benchmark Emulator") {
             Frame()->installEventFilter(&paints);
             button->click();
           }
       }},
      {"the results", [&] { return shownBox("Benchmarks") != nullptr; },
       [&] {
         Frame()->removeEventFilter(&paints);
         VideoBenchmarkResults results = VideoGetBenchmarkResults();
         EXPECT_GT(results.textFrames, 0u);
         EXPECT_GE(paints.text, int(results.textFrames));
         EXPECT_GE(paints.hiRes, int(results.hiResFrames + results.gameFrames));
         shownBox("Benchmarks")->accept();
       }},
  });
}

// A program of the test's own at $6000 on hi-res page 1: at every start of the vertical blank
// ($C019 bit 7) it counts in $08 and shows the count's eight bits in the first line of the
// screen, bit i as byte $2000 + 2i: $7F (white) for 1, $00 (black) for 0.
constexpr uint16_t kCounterProgram = 0x6000;
const std::vector<uint8_t> kCounterCode = {
    0x8D, 0x50, 0xC0, 0x8D, 0x52, 0xC0, 0x8D, 0x54, 0xC0, 0x8D, 0x57, 0xC0,  // hi-res page 1, full
    0xA9, 0x00, 0x85, 0x06, 0x85, 0x08, 0xA9, 0x20, 0x85, 0x07, 0xA0, 0x00,  // count 0; ($06) $2000
    0xA9, 0x00, 0x91, 0x06, 0xC8, 0xD0, 0xFB, 0xE6, 0x07, 0xA5, 0x07, 0xC9, 0x40, 0xD0, 0xF1,  // clear it
    0xAD, 0x19, 0xC0, 0x30, 0xFB, 0xAD, 0x19, 0xC0, 0x10, 0xFB,  // to the blank's start
    0xE6, 0x08, 0xA5, 0x08, 0xA2, 0x00,                          // the count, X at bit 0
    0x4A, 0xA8, 0xA9, 0x00, 0x90, 0x02, 0xA9, 0x7F, 0x9D, 0x00, 0x20, 0x98, 0xE8, 0xE8, 0xE0, 0x10, 0xD0, 0xEE,
    0x4C, 0x27, 0x60,  // and again
};
constexpr int kCounterBits = 8;
constexpr int kHiResByteWidth = 14;  // window pixels of one hi-res byte

// The count a picture of the window shows: the middle of each bit's byte white or black.
int CountShown(const QImage& picture) {
  int count = 0;
  for (int bit = 0; bit < kCounterBits; ++bit) {
    QRgb pixel = picture.pixel(kScreenX + 2 * bit * kHiResByteWidth + kHiResByteWidth / 2, kScreenY);
    if (qGreen(pixel) > 0x80) count |= 1 << bit;
  }
  return count;
}

// One emulated second at the machine's own speed (speed 10) of a program that counts the
// vertical blanks on the screen: the window's paints show every count, in order.
TEST_F(Program, EveryFrameTheMachineMakesIsPainted) {
  std::vector<int> shown;
  uint64_t start = 0;
  int counted = 0;
  Session({
      {"the logo", InMode(MODE_LOGO), [&] { Click(Qt::Key_F2); }},
      {"the menu", AndLightsOff(ShowsSettled("PRESS A KEY")),
       [&] {
         EXPECT_TRUE(MachineIsApple2e()) << "$C019 is the //e's";
         TestPoke(kCounterProgram, kCounterCode);
         Cpu().registers.pc = kCounterProgram;
         EmulationSpeed = kPacingMachineSpeed;
         start = Clock().totalCycles;
         QtHostWatchPaints([&shown](const QImage& picture) { shown.push_back(CountShown(picture)); });
       }},
      {"one emulated second", [&] { return Clock().totalCycles - start >= 1000000; },
       [&] {
         QtHostWatchPaints({});
         counted = Memory().image[0x08];
       }},
  });
  EXPECT_GE(counted, 30) << "the program counted the vertical blanks";
  auto first = std::find(shown.begin(), shown.end(), 1);
  ASSERT_NE(first, shown.end()) << "the first count was painted";
  for (auto next = first + 1; next != shown.end(); ++next)
    EXPECT_TRUE(*next == next[-1] || *next == next[-1] + 1) << "after " << next[-1] << " came " << *next;
  EXPECT_GE(shown.back(), counted - 1) << "the last counts painted too";
}

// Notes the size of the calibration window as it is shown.
class CalibrationWindowWatch final : public QObject {
 public:
  QSize shown;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::Show && widget && widget->objectName() == "CALIBRATION_DIALOG") shown = widget->size();
    return QObject::eventFilter(watched, event);
  }
};

// A start that calibrates shows its window at the stored "Window Scale", as the frame's, even
// where a smaller one would fit the screen.
TEST_F(Program, TheCalibrationWindowTakesTheStoredScale) {
  QSize shownAt[3];
  for (int scale : {1, 2}) {
    SettingsWriteNumber("Preferences", "Window Scale", 1, uint32_t(scale));
    ShellRequestCalibration();
    CalibrationWindowWatch watch;
    qApp->installEventFilter(&watch);
    Session({{"the logo", InMode(MODE_LOGO), [] {}}});
    qApp->removeEventFilter(&watch);
    shownAt[scale] = watch.shown;
  }
  ASSERT_FALSE(shownAt[1].isEmpty()) << "the calibration window was shown";
  EXPECT_EQ(shownAt[2], shownAt[1] * 2);
}

}  // namespace
