// What the window shows of a hi-res animation at the machine's own speed: the desktop program,
// whole and in-process, boots the demo disk, and at its menu a program of ours takes over the
// machine at speed 10. It changes hi-res page 1 all the time (a 16-bit count in two bytes) and,
// at every start of the vertical blank, counts the blanks and shows that count in the top line.
// Over the measured seconds it prints
//   - the distinct pictures a second the window painted (the paint log of the frame widget);
//   - the share of one core the process used (user and system time, getrusage), OpenGL's
//     threads included;
//   - from the end of the slice in which the program wrote a new blank count into screen memory
//     (looked at between every two messages and slices) to the window's first paint showing it.
//
//   frames_bench [SECONDS [SHOWN [flip]]]   SECONDS measured, default 10; SHOWN: 1-4 (the
//                                    window's scale, default 1), full (full screen, whole
//                                    factors) or aspect (full screen, the height filled); flip:
//                                    instead, at every start of the blank the program shows the
//                                    other hi-res page, one black and one white, so that every
//                                    picture is new all over (no latency figure then)
//
// Qt's platform as QT_QPA_PLATFORM says (offscreen when unset); VINTRA_SCALING=software paints
// the picture in software, VINTRA_SCALING=opengl scales it by OpenGL even on a software
// renderer. Its figures are read by people; bench/measure_frames.sh runs it on a real X server
// at every scale.
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "disk/disk.h"
#include "frame/frame.h"
#include "host/qt/qt_host.h"
#include "host/window.h"
#include "bench/desktop_folder.h"
#include "machine/machine.h"
#include "memory/memory.h"
#include "shell/pacing.h"
#include "shell/program.h"
#include "shell/shell.h"
#include "video/video.h"

namespace {

using HostClock = std::chrono::steady_clock;

constexpr int kDefaultSeconds = 10;
constexpr int kWarmUpMs = 1000;
constexpr int kGiveUpMs = 120000;
constexpr uint16_t kAnimation = 0x6000;
constexpr uint16_t kBlankCount = 0x0008;
constexpr int kCountBits = 8;
constexpr int kHiResByteWidth = 14;  // canvas pixels of one hi-res byte
constexpr QPoint kFullScreenScreen(30, 48);  // where the frame puts the screen in full screen

// At $6000: hi-res page 1 cleared; then, while it waits for the blank's start, INC $2850 (and
// $2851 on its carry) at every poll; at the start it counts in $08 and shows bit i of the count
// as byte $2000 + 2i, $7F for 1 and $00 for 0.
const std::vector<uint8_t> kAnimationCode = {
    0x8D, 0x50, 0xC0, 0x8D, 0x52, 0xC0, 0x8D, 0x54, 0xC0, 0x8D, 0x57, 0xC0, 0xA9, 0x00, 0x85, 0x06, 0x85, 0x08,
    0xA9, 0x20, 0x85, 0x07, 0xA0, 0x00, 0xA9, 0x00, 0x91, 0x06, 0xC8, 0xD0, 0xFB, 0xE6, 0x07, 0xA5, 0x07, 0xC9,
    0x40, 0xD0, 0xF1, 0x20, 0x52, 0x60, 0xAD, 0x19, 0xC0, 0x30, 0xF8, 0x20, 0x52, 0x60, 0xAD, 0x19, 0xC0, 0x10,
    0xF8, 0xE6, 0x08, 0xA5, 0x08, 0xA2, 0x00, 0x4A, 0xA8, 0xA9, 0x00, 0x90, 0x02, 0xA9, 0x7F, 0x9D, 0x00, 0x20,
    0x98, 0xE8, 0xE8, 0xE0, 0x10, 0xD0, 0xEE, 0x4C, 0x27, 0x60, 0xEE, 0x50, 0x28, 0xD0, 0x03, 0xEE, 0x51, 0x28,
    0x60,
};

// At $6000, the other animation: page 1 black, page 2 white, and at every start of the vertical
// blank the other one shown ($08 counts them).
const std::vector<uint8_t> kFlipCode = {
    0x8D, 0x50, 0xC0, 0x8D, 0x52, 0xC0, 0x8D, 0x57, 0xC0, 0xA9, 0x00, 0x85, 0x06, 0xA9, 0x20, 0x85, 0x07,
    0xA0, 0x00, 0xA5, 0x07, 0xC9, 0x40, 0xA9, 0x00, 0x90, 0x02, 0xA9, 0x7F, 0x91, 0x06, 0xC8, 0xD0, 0xFB,
    0xE6, 0x07, 0xA5, 0x07, 0xC9, 0x60, 0xD0, 0xE9, 0xAD, 0x19, 0xC0, 0x30, 0xFB, 0xAD, 0x19, 0xC0, 0x10,
    0xFB, 0xE6, 0x08, 0xA5, 0x08, 0x29, 0x01, 0xAA, 0x9D, 0x54, 0xC0, 0x4C, 0x2A, 0x60,
};

enum class Phase { kBooting, kWarmingUp, kMeasuring, kDone };

struct Paint {
  HostClock::time_point at;
  int count;
  size_t hash;
};

Phase phase = Phase::kBooting;
int seconds = kDefaultSeconds;
std::string shownAs = "1";
bool flipping = false;
HostClock::time_point phaseStarted{};
rusage usageStarted{};
std::vector<Paint> paints;
rusage usageEnded{};
HostClock::time_point ended{};
bool byOpenGl = false;
std::map<int, HostClock::time_point> written;  // each blank count: the end of the slice that wrote it
int lastCount = -1;

double Milliseconds(HostClock::time_point from, HostClock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double CpuSeconds(const rusage& usage) {
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

QPoint ScreenOrigin(const QImage& picture) {
  return picture.width() == kHostFullScreenWidth ? kFullScreenScreen : QPoint(kFrameScreenX, kFrameScreenY);
}

// The blank count the picture shows: the middle of each bit's byte white or black.
int CountShown(const QImage& picture) {
  QPoint screen = ScreenOrigin(picture);
  int count = 0;
  for (int bit = 0; bit < kCountBits; ++bit) {
    QRgb pixel = picture.pixel(screen.x() + 2 * bit * kHiResByteWidth + kHiResByteWidth / 2, screen.y());
    if (qGreen(pixel) > 0x80) count |= 1 << bit;
  }
  return count;
}

void NotePaint(const QImage& picture) {
  if (phase != Phase::kMeasuring) return;
  QImage screen = picture.copy(QRect(ScreenOrigin(picture), QSize(kScreenWidth, kScreenHeight)));
  size_t hash = qHashBits(screen.constBits(), size_t(screen.sizeInBytes()));
  paints.push_back({HostClock::now(), CountShown(picture), hash});
}

bool LightsOff() {
  int drive1 = 0, drive2 = 0;
  DiskGetLightStatus(&drive1, &drive2);
  return drive1 == 0 && drive2 == 0;
}

void StartAnimation(QWidget* frame) {
  const std::vector<uint8_t>& code = flipping ? kFlipCode : kAnimationCode;
  std::copy(code.begin(), code.end(), Memory().image + kAnimation);
  Cpu().registers.pc = kAnimation;
  EmulationSpeed = kPacingMachineSpeed;
  if (shownAs == "full" || shownAs == "aspect") {
    HostSetFullScreenAspect(shownAs == "aspect");
    QTest::keyClick(frame, Qt::Key_F5);
  } else {
    HostSetWindowScale(std::atoi(shownAs.c_str()));
  }
  QtHostWatchPaints(NotePaint);
  phase = Phase::kWarmingUp;
  phaseStarted = HostClock::now();
}

// Runs at every pass of the host's event loop: between two messages, or two slices.
void AtBoundary(QWidget* frame) {
  HostClock::time_point now = HostClock::now();
  switch (phase) {
    case Phase::kBooting:
      if (VideoGetScreenText().find("PRESS A KEY") != std::string::npos && LightsOff()) StartAnimation(frame);
      return;
    case Phase::kWarmingUp:
      if (Milliseconds(phaseStarted, now) < kWarmUpMs) return;
      getrusage(RUSAGE_SELF, &usageStarted);
      phase = Phase::kMeasuring;
      phaseStarted = now;
      return;
    case Phase::kMeasuring: {
      int count = Memory().image[kBlankCount];
      if (count != lastCount) written.emplace(count, now);
      lastCount = count;
      if (Milliseconds(phaseStarted, now) < seconds * 1000.0) return;
      getrusage(RUSAGE_SELF, &usageEnded);
      ended = now;
      byOpenGl = QtHostPictureUsesOpenGl();
      phase = Phase::kDone;
      frame->close();
      return;
    }
    case Phase::kDone:
      return;
  }
}

void PrintFigures(const char* what, std::vector<double> values, const char* unit) {
  if (values.empty()) return (void)std::printf("%-48s none\n", what);
  std::sort(values.begin(), values.end());
  std::printf("%-48s min %5.1f, median %5.1f, max %5.1f %s\n", what, values.front(), values[values.size() / 2],
              values.back(), unit);
}

int Report() {
  double wall = Milliseconds(phaseStarted, ended) / 1000;
  int distinct = 0;
  for (size_t i = 0; i < paints.size(); ++i) distinct += i == 0 || paints[i].hash != paints[i - 1].hash;
  std::vector<double> latency;
  std::map<int, bool> painted;
  for (const Paint& paint : paints) {
    auto write = written.find(paint.count);
    if (write == written.end() || painted[paint.count]) continue;
    painted[paint.count] = true;
    latency.push_back(std::max(0.0, Milliseconds(write->second, paint.at)));
  }
  std::printf("shown as %s, the picture scaled %s, speed 10, %.1f s measured%s\n", shownAs.c_str(),
              byOpenGl ? "by OpenGL" : "in software", wall, flipping ? ", the pages flipped" : "");
  std::printf("%-48s %5.1f a second (%zu paints)\n", "distinct pictures painted:", distinct / wall, paints.size());
  double cpu = CpuSeconds(usageEnded) - CpuSeconds(usageStarted);
  std::printf("%-48s %5.1f %% of a core\n", "the process's CPU time:", 100 * cpu / wall);
  if (!flipping) PrintFigures("blank count written -> painted on the window:", latency, "ms");
  return paints.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  flipping = argc == 4 && std::strcmp(argv[3], "flip") == 0;
  if (argc > 4 || (argc == 4 && !flipping) || (argc >= 2 && (seconds = std::atoi(argv[1])) <= 0)) {
    std::fputs("usage: frames_bench [SECONDS [1|2|3|4|full|aspect [flip]]]\n", stderr);
    return 2;
  }
  if (argc >= 3) shownAs = argv[2];
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::filesystem::path folder = PrepareDesktopBenchFolder("frames_bench");

  QtHostStart();
  QTimer boundary;
  HostClock::time_point started = HostClock::now();
  QObject::connect(&boundary, &QTimer::timeout, [&] {
    QWidget* frame = QtHostGetFrameWidget();
    if (!frame) return;
    if (frame->property("framesWatched").isNull()) {
      frame->setProperty("framesWatched", true);
      QTest::keyClick(frame, Qt::Key_F2);  // Run: boots the demo disk
    }
    if (Milliseconds(started, HostClock::now()) > kGiveUpMs && phase != Phase::kDone) {
      std::fprintf(stderr, "frames_bench: gave up; the screen:\n%s\n", VideoGetScreenText().c_str());
      phase = Phase::kDone;
      frame->close();
      return;
    }
    AtBoundary(frame);
  });
  boundary.start(0);
  int exitCode = ShellRunProgram(nullptr);
  QtHostWatchPaints({});
  QtHostReset();
  delete QCoreApplication::instance();
  if (exitCode == 0) exitCode = Report();
  std::filesystem::remove_all(folder);
  return exitCode;
}
