// How soon a person sees the machine answer: the desktop program, whole and in-process, boots the
// demo disk at speed 10 and goes to its keyboard part; then keys are pressed on the frame window
// one at a time, at changing points of the machine's schedule, and for each it measures
//   - how many slices ran before the key was in the keyboard latch (the latch is looked at
//     between every two messages and slices);
//   - from the end of the slice in which the program wrote the key's echo into screen memory,
//     the slices and milliseconds until the window's picture had it, and until the window
//     painted that picture.
// Then it plays the demo's tune and prints the most sound the wave device held queued (SDL's
// disk audio driver stands in for a sound card).
//
//   latency_bench [PRESSES]     default 40; Qt's platform as QT_QPA_PLATFORM says (offscreen
//                               when unset); settings, file types and the instance socket go to
//                               a folder of its own.
//
// Its figures are read by people; bench/measure_desktop.sh runs it on a real X server.
#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <unistd.h>
#include <string>
#include <vector>

#include "devices/keyboard.h"
#include "frame/frame.h"
#include "host/canvas/canvas.h"
#include "host/qt/qt_host.h"
#include "bench/desktop_folder.h"
#include "machine/machine.h"
#include "shell/pacing.h"
#include "shell/program.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "video/video.h"

namespace {

using HostClock = std::chrono::steady_clock;

constexpr int kDefaultPresses = 40;
constexpr int kGiveUpMs = 60000;
constexpr int kMostSettleBoundaries = 12;  // a random pause between presses moves their phase
constexpr uint32_t kSliceCycles = 10000;   // at speed 10
constexpr const char kKeys[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kTuneMs = 4000;  // the demo's tune and a little silence after it

// One press, from its key to the picture on the window.
struct Press {
  char key = 0;
  uint64_t pressedCycles = 0;   // Clock().totalCycles when the key went to the window
  int slicesBeforeLatch = -1;   // slices run before the latch held it
  uint64_t writtenCycles = 0;   // Clock().totalCycles at the end of the slice that wrote the echo
  HostClock::time_point written{};  // ... and the time then
  uint64_t pictureCycles = 0;   // the same for the first boundary at which the picture had it
  HostClock::time_point picture{};
  HostClock::time_point painted{};  // the window's paint of that picture
};

enum class Phase { kBooting, kToKeyboardPart, kSettling, kWaitingForEcho, kToMenu, kTune, kDone };

Phase phase = Phase::kBooting;
HostClock::time_point tuneStarted{};
std::vector<Press> presses;
int pressesWanted = kDefaultPresses;
int settleBoundaries = 0;
std::string textBefore;
uint64_t pictureBefore = 0;
std::mt19937 pauses(12345);  // fixed: runs compare

bool ScreenShows(const char* text) { return VideoGetScreenText().find(text) != std::string::npos; }

// The machine's screen as the window's picture has it (not the toolbar: its drive lights change).
uint64_t HashPicture() {
  const uint32_t* pixels = CanvasGetPixels();
  int width = CanvasGetWidth();
  uint64_t hash = 1469598103934665603ull;
  for (int y = kFrameScreenY; y < kFrameScreenY + kScreenHeight && y < CanvasGetHeight(); ++y)
    for (int x = kFrameScreenX; x < kFrameScreenX + kScreenWidth && x < width; ++x)
      hash = (hash ^ pixels[y * width + x]) * 1099511628211ull;
  return hash;
}

int SlicesBetween(uint64_t from, uint64_t to) { return int((to - from + kSliceCycles / 2) / kSliceCycles); }

double Milliseconds(HostClock::time_point from, HostClock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

void PressKey(QWidget* frame) {
  Press press;
  press.key = kKeys[presses.size() % (sizeof kKeys - 1)];
  press.pressedCycles = Clock().totalCycles;
  textBefore = VideoGetScreenText();
  pictureBefore = HashPicture();
  presses.push_back(press);
  QTest::keyClick(frame, Qt::Key(Qt::Key_A + (press.key - 'A')));
  phase = Phase::kWaitingForEcho;
}

// Looks at the latch, the screen memory and the window's picture for the last press; `painting`:
// the window is about to paint its picture.
void Observe(bool painting) {
  Press& press = presses.back();
  HostClock::time_point now = HostClock::now();
  if (press.slicesBeforeLatch < 0 && KeyboardIsStrobeSet() && (KeyboardGetLastChar() & 0x7F) == press.key)
    press.slicesBeforeLatch = SlicesBetween(press.pressedCycles, Clock().totalCycles);
  if (press.writtenCycles == 0 && VideoGetScreenText() != textBefore) {
    press.writtenCycles = Clock().totalCycles;
    press.written = now;
  }
  if (press.writtenCycles == 0) return;
  if (press.pictureCycles == 0 && HashPicture() != pictureBefore) {
    press.pictureCycles = Clock().totalCycles;
    press.picture = now;
  }
  if (painting && press.pictureCycles != 0 && press.painted == HostClock::time_point{}) press.painted = now;
}

// Runs at every pass of the host's event loop: between two messages, or two slices.
void AtBoundary(QWidget* frame) {
  switch (phase) {
    case Phase::kBooting:
      if (ScreenShows("PRESS A KEY")) {
        QTest::keyClick(frame, Qt::Key_9);
        phase = Phase::kToKeyboardPart;
      }
      return;
    case Phase::kToKeyboardPart:
      if (ScreenShows("TYPE ANY KEYS")) {
        phase = Phase::kSettling;
        settleBoundaries = kMostSettleBoundaries;
      }
      return;
    case Phase::kSettling:
      if (settleBoundaries-- > 0) return;
      if (int(presses.size()) == pressesWanted) {
        QTest::keyClick(frame, Qt::Key_Escape);
        phase = Phase::kToMenu;
        return;
      }
      PressKey(frame);
      return;
    case Phase::kWaitingForEcho:
      Observe(false);
      if (presses.back().painted != HostClock::time_point{}) {
        phase = Phase::kSettling;
        settleBoundaries = int(pauses() % kMostSettleBoundaries);
      }
      return;
    case Phase::kToMenu:
      if (ScreenShows("PRESS A KEY")) {
        QTest::keyClick(frame, Qt::Key_7);
        tuneStarted = HostClock::now();
        phase = Phase::kTune;
      }
      return;
    case Phase::kTune:
      if (Milliseconds(tuneStarted, HostClock::now()) >= kTuneMs) {
        phase = Phase::kDone;
        frame->close();
      }
      return;
    case Phase::kDone:
      return;
  }
}

// The window's paint of a picture that has the echo.
class PaintWatch : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && phase == Phase::kWaitingForEcho) Observe(true);
    return false;
  }
};

void PrintFigures(const char* what, std::vector<double> values, const char* unit) {
  std::sort(values.begin(), values.end());
  std::printf("%-52s min %5.1f, median %5.1f, max %5.1f %s\n", what, values.front(), values[values.size() / 2],
              values.back(), unit);
}

int Report(const std::filesystem::path& queueReport) {
  std::vector<double> latch, slicesToPicture, msToPicture, msToPaint, pictureToPaint;
  for (const Press& press : presses) {
    if (press.painted == HostClock::time_point{} || press.slicesBeforeLatch < 0) {
      std::fprintf(stderr, "latency_bench: the press of %c was not seen through\n", press.key);
      return 1;
    }
    latch.push_back(press.slicesBeforeLatch);
    slicesToPicture.push_back(SlicesBetween(press.writtenCycles, press.pictureCycles));
    msToPicture.push_back(Milliseconds(press.written, press.picture));
    msToPaint.push_back(Milliseconds(press.written, press.painted));
    pictureToPaint.push_back(Milliseconds(press.picture, press.painted));
  }
  std::printf("%zu key presses on the demo's keyboard part at speed 10 (slices of %u cycles)\n", presses.size(),
              kSliceCycles);
  PrintFigures("slices run before the key was in the latch:", latch, "slices");
  PrintFigures("echo written -> in the window's picture:", slicesToPicture, "slices");
  PrintFigures("echo written -> in the window's picture:", msToPicture, "ms");
  PrintFigures("in the window's picture -> painted on the window:", pictureToPaint, "ms");
  PrintFigures("echo written -> painted on the window:", msToPaint, "ms");
  std::string queue;
  if (FILE* file = std::fopen(queueReport.c_str(), "r")) {
    char line[128];
    while (std::fgets(line, sizeof line, file)) queue = line;  // the last device's
    std::fclose(file);
  }
  std::printf("most sound queued in the wave device, the demo's tune: %s", queue.empty() ? "not reported\n" : queue.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && (pressesWanted = std::atoi(argv[1])) <= 0)) {
    std::fputs("usage: latency_bench [PRESSES]\n", stderr);
    return 2;
  }
  std::filesystem::path folder = PrepareDesktopBenchFolder("latency_bench");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", (folder / "sound.raw").c_str(), 1);
  setenv("VINTRA_WAVE_QUEUE_REPORT", (folder / "queue.txt").c_str(), 1);

  QtHostStart();
  PaintWatch watch;
  QTimer boundary;
  HostClock::time_point started = HostClock::now();
  QObject::connect(&boundary, &QTimer::timeout, [&] {
    QWidget* frame = QtHostGetFrameWidget();
    if (!frame) return;
    if (frame->property("latencyWatched").isNull()) {
      frame->installEventFilter(&watch);
      frame->setProperty("latencyWatched", true);
      QTest::keyClick(frame, Qt::Key_F2);  // Run: boots the demo disk
    }
    if (Milliseconds(started, HostClock::now()) > kGiveUpMs && phase != Phase::kDone) {
      std::fprintf(stderr, "latency_bench: gave up; the screen:\n%s\n", VideoGetScreenText().c_str());
      phase = Phase::kDone;
      frame->close();
      return;
    }
    AtBoundary(frame);
  });
  boundary.start(0);
  int exitCode = ShellRunProgram(nullptr);
  // Before the test library's own keyboard device, which the application object would delete again.
  QtHostReset();
  delete QCoreApplication::instance();
  if (exitCode == 0) exitCode = Report(folder / "queue.txt");
  std::filesystem::remove_all(folder);
  return exitCode;
}
