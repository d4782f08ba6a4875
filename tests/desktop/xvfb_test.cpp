// The desktop program on a real X server with a window manager: started as a person starts it,
// typed into with real X key events, looked at through a screenshot of its window, and closed
// with the window manager's close.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/png.h"
#include "tests/support/test_support.h"
#include "video/charset40.h"

// POSIX leaves it to the program to declare this; Spawn walks it up to its null entry.
extern char** environ;

namespace {

constexpr int kDisplayFd = 3;  // where the server tells the display it picked
constexpr auto kServerStart = std::chrono::seconds(10);
constexpr auto kScreenLimit = std::chrono::seconds(40);  // the first start calibrates first
constexpr auto kWindowLimit = std::chrono::seconds(10);
constexpr auto kExitLimit = std::chrono::seconds(20);
constexpr int kScreenX = 5;                              // the emulated screen in the window
constexpr int kScreenY = 5;
constexpr int kCellWidth = 14;
constexpr int kCellHeight = 16;
constexpr int kColumns = 40;
constexpr int kRows = 24;

// A child process, ended with SIGTERM (then SIGKILL) when it goes out of scope.
struct Child {
  pid_t pid = -1;
  ~Child() { Stop(); }
  void Stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 50 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
  bool Running() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
  // How the process ended, as "exit status N" or "signal N", once it ends within `limit`;
  // "still running" else.
  std::string WaitForEnd(std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (ended != pid) return "still running";
    pid = -1;
    return WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                             : "signal " + std::to_string(WTERMSIG(status));
  }
};

// Starts `arguments` with `extra` added to the environment (and `actions` on its files); false
// when it cannot start.
bool Spawn(Child& child, const std::vector<std::string>& arguments, const std::vector<std::string>& extra,
           const posix_spawn_file_actions_t* actions = nullptr) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const std::string& x : extra) replaced |= entry.substr(0, entry.find('=') + 1) == x.substr(0, x.find('=') + 1);
    if (!replaced) environment.push_back(entry);
  }
  environment.insert(environment.end(), extra.begin(), extra.end());
  std::vector<char*> argv, envp;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  return posix_spawnp(&child.pid, argv[0], actions, nullptr, argv.data(), envp.data()) == 0;
}

// Starts a virtual X server on a display that it picks itself, free whatever else starts one at
// the same time (the tests run side by side); the display's name once it takes connections, or
// empty.
std::string StartServer(Child& server) {
  int ends[2];
  if (pipe(ends) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], kDisplayFd);
  // It tells of every display it finds taken on its way to a free one.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  bool started = Spawn(server,
                       {"Xvfb", "-displayfd", std::to_string(kDisplayFd), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                       {}, &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  std::string number;
  pollfd told = {ends[0], POLLIN, 0};
  char c = 0;
  while (started && poll(&told, 1, int(std::chrono::milliseconds(kServerStart).count())) > 0 && read(ends[0], &c, 1) == 1 &&
         c != '\n')
    number += c;
  close(ends[0]);
  return number.empty() || c != '\n' ? "" : ":" + number;
}

// Runs a command to its end and returns what it printed; `ok` tells whether it exited 0.
std::string Capture(const std::string& command, bool* ok = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int status = pclose(pipe);
  if (ok) *ok = status == 0;
  return out;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // One last look, so that a condition met during the final sleep still counts.
  return done();
}

// An XWD dump of a window (24 or 32 bits per pixel, ZPixmap) as 0x00RRGGBB pixels.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// The caller makes sure that four bytes exist at `at`. The uint8_t casts stop a negative char from
// spreading its sign over the higher bytes; 00 00 02 6C gives 620.
uint32_t BigEndian(const std::string& data, size_t at) {
  return uint32_t(uint8_t(data[at])) << 24 | uint32_t(uint8_t(data[at + 1])) << 16 |
         uint32_t(uint8_t(data[at + 2])) << 8 | uint8_t(data[at + 3]);
}

// Header fields are read as big-endian whatever the order of the pixel bytes. When it returns
// false, `picture` is left as it was.
bool ReadXwd(const std::string& data, Picture& picture) {
  constexpr size_t kHeaderFields = 25;
  if (data.size() < kHeaderFields * 4) return false;
  uint32_t headerSize = BigEndian(data, 0), format = BigEndian(data, 8), width = BigEndian(data, 16),
           height = BigEndian(data, 20), byteOrder = BigEndian(data, 28), bitsPerPixel = BigEndian(data, 44),
           bytesPerLine = BigEndian(data, 48), colors = BigEndian(data, 76);
  constexpr uint32_t kZPixmap = 2;
  if (format != kZPixmap || bitsPerPixel != 32 || width == 0 || height == 0) return false;
  // The pixels follow the header and a colour table of 12 bytes per entry; 256 colours would move
  // them 3072 bytes further.
  size_t start = headerSize + size_t(colors) * 12;
  if (data.size() < start + size_t(bytesPerLine) * height) return false;
  picture.width = int(width);
  picture.height = int(height);
  picture.pixels.resize(size_t(width) * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      // Rows are stepped by bytesPerLine, not width * 4, because a row may end in padding.
      size_t at = start + size_t(y) * bytesPerLine + size_t(x) * 4;
      uint32_t b0 = uint8_t(data[at]), b1 = uint8_t(data[at + 1]), b2 = uint8_t(data[at + 2]), b3 = uint8_t(data[at + 3]);
      // With byte order 0 the lowest byte comes first: 33 22 11 00 becomes 0x00112233. The mask
      // drops the top byte, so that black compares equal to 0 in CellCharacter.
      uint32_t value = byteOrder == 0 ? (b3 << 24 | b2 << 16 | b1 << 8 | b0) : (b0 << 24 | b1 << 16 | b2 << 8 | b3);
      picture.pixels[size_t(y) * width + x] = value & 0xFFFFFF;
    }
  return true;
}

// The normal character (codes $A0-$DF) that the 14 × 16 cell at (column, row) of the emulated
// screen shows, or '?'.
char CellCharacter(const Picture& picture, int column, int row) {
  static std::vector<uint8_t> charset(kCharsetWidth * kCharsetHeight);
  // The comma expression draws the character set into `charset` once, on the first call; later
  // calls reuse it.
  static bool drawn = (ResourceDrawCharset40(charset.data()), true);
  (void)drawn;
  for (int code = 0xA0; code <= 0xDF; ++code) {
    bool same = true;
    for (int y = 0; y < kCellHeight && same; ++y)
      for (int x = 0; x < kCellWidth && same; ++x) {
        // The sheet holds 16 characters to a row in 16 × 16 cells, of which the first 14 columns
        // are compared. Code $C8 starts at x = 128, y = 192.
        bool lit = charset[(16 * (code >> 4) + y) * kCharsetWidth + 16 * (code & 15) + x];
        int px = kScreenX + kCellWidth * column + x, py = kScreenY + kCellHeight * row + y;
        // Any pixel that is not black counts as lit, so the text colour does not matter.
        same = lit == (picture.pixels[size_t(py) * picture.width + px] != 0);
      }
    // Clearing the high bit gives ASCII: $C8 becomes 0x48, 'H'. If two codes looked alike, the
    // lower one would win.
    if (same) return char(code - 0x80);
  }
  return '?';
}

std::string ScreenText(const Picture& picture) {
  std::string text;
  // A failed screenshot has width 0 and ends here as empty text, which keeps CellCharacter from
  // reading outside the pixels and lets WaitForScreen simply try again.
  if (picture.width < kScreenX + kColumns * kCellWidth || picture.height < kScreenY + kRows * kCellHeight) return text;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) text += CellCharacter(picture, column, row);
    text += '\n';
  }
  return text;
}

class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    display = StartServer(server);
    if (display.empty()) GTEST_SKIP() << "no X server could be started (is Xvfb installed?)";
    if (!Spawn(windowManager, {"openbox", "--sm-disable"}, {"DISPLAY=" + display}))
      GTEST_SKIP() << "no window manager could be started (is openbox installed?)";
    bool managing = false;
    WaitFor([&] { return !windowManager.Running() || (X("wmctrl -m", &managing), managing); }, kServerStart);
    if (!managing) GTEST_SKIP() << "the window manager did not start";
  }

  std::string X(const std::string& command, bool* ok = nullptr) {
    return Capture("DISPLAY=" + display + " " + command + " 2>/dev/null", ok);
  }

  // The program's visible window with the frame's client size, or empty.
  std::string FrameWindow() {
    std::string ids = X("xdotool search --onlyvisible --classname '^vintra$'");
    for (size_t start = 0; start < ids.size();) {
      size_t end = ids.find('\n', start);
      std::string id = ids.substr(start, end - start);
      start = end == std::string::npos ? ids.size() : end + 1;
      if (!id.empty() && X("xdotool getwindowgeometry " + id).find("Geometry: 620x399") != std::string::npos) return id;
    }
    return "";
  }

  Picture Screenshot() {
    Picture picture;
    ReadXwd(X("xwd -silent -id " + window), picture);
    return picture;
  }

  bool WaitForScreen(const std::string& text) {
    return WaitFor([&] { return ScreenText(Screenshot()).find(text) != std::string::npos; }, kScreenLimit);
  }

  // Starts the program with `arguments` (a disk image, say) and `environment` added. Neither the
  // person's file types nor the socket another running instance listens on are this program's.
  bool SpawnProgram(const std::vector<std::string>& arguments = {}, const std::vector<std::string>& environment = {}) {
    std::vector<std::string> command = {VINTRA_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<std::string> extra = {"DISPLAY=" + display,          "QT_QPA_PLATFORM=xcb",
                                      "VINTRA_CONFIG_DIR=" + folder.Path(), "XDG_DATA_HOME=" + folder.Path(),
                                      "XDG_RUNTIME_DIR=" + folder.Path(),   "SDL_AUDIODRIVER=dummy"};
    extra.insert(extra.end(), environment.begin(), environment.end());
    return Spawn(program, command, extra);
  }

  // Starts the program and waits for its frame window.
  void StartProgram(const std::vector<std::string>& arguments = {}, const std::vector<std::string>& environment = {}) {
    ASSERT_TRUE(SpawnProgram(arguments, environment));
    ASSERT_TRUE(WaitForFrame()) << "no frame window appeared; the program: " << program.WaitForEnd(std::chrono::seconds(0));
  }

  // Waits for a frame window (a new one after a restart); true once there is one.
  bool WaitForFrame() {
    WaitFor(
        [&] {
          window = FrameWindow();
          return !window.empty() || !program.Running();
        },
        kScreenLimit);
    return !window.empty();
  }

  // Real key presses (xdotool's key names) into the active window, once the frame is active.
  void Keys(const std::string& keys) {
    X("xdotool windowactivate --sync " + window);
    X("xdotool key --delay 100 " + keys);
  }

  // How many visible windows have a title that matches `title` (a regular expression).
  int CountShown(const std::string& title) {
    std::string ids = X("xdotool search --onlyvisible --name '" + title + "'");
    return int(std::count(ids.begin(), ids.end(), '\n'));
  }

  // Where the frame window is and how big, as the window system tells it.
  std::string Geometry() {
    std::string told = X("xdotool getwindowgeometry " + window);
    size_t at = told.find("Position:");
    return at == std::string::npos ? "" : told.substr(at);
  }

  // Closes the frame window as a person does, with the window manager's close, and tells how
  // the program ended.
  std::string CloseAsAPerson() {
    X("wmctrl -i -c " + window);
    return program.WaitForEnd(kExitLimit);
  }

  TestFolder folder;
  Child server, windowManager, program;
  std::string display, window;
};

TEST_F(Desktop, TypedKeysReachTheMachinesScreen) {
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  X("xdotool windowfocus --sync " + window);
  X("xdotool key F2");  // Run: boots the demo disk
  ASSERT_TRUE(WaitForScreen("PRESS A KEY")) << ScreenText(Screenshot());
  X("xdotool type 9");  // the keyboard part
  ASSERT_TRUE(WaitForScreen("TYPE ANY KEYS")) << ScreenText(Screenshot());
  X("xdotool type --delay 150 HELLO");
  ASSERT_TRUE(WaitForScreen("$CF")) << ScreenText(Screenshot());
  Picture picture = Screenshot();
  std::string text = ScreenText(picture);
  for (const char* line : {" H                       $C8", " E                       $C5", " O                       $CF"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  HostWritePng((folder.Path() + "desktop.png").c_str(), picture.width, picture.height, picture.pixels.data());
  EXPECT_EQ(CloseAsAPerson(), "exit status 0");
}

// The toolbar's buttons, in colour, and nothing of them changes while the machine runs.
std::vector<uint32_t> ToolbarButtons(const Picture& picture) {
  constexpr int kLeft = 565, kButtonsHeight = 8 * 45;
  std::vector<uint32_t> buttons;
  for (int y = 0; y < kButtonsHeight && y < picture.height; ++y)
    for (int x = kLeft; x < picture.width; ++x) buttons.push_back(picture.pixels[size_t(y) * picture.width + x]);
  return buttons;
}

// Scaled by OpenGL (here Mesa's on the processor, which only VINTRA_SCALING=opengl takes) the
// window shows what the software picture shows, pixel for pixel, and every new picture reaches
// it: the demo's menu, then its keyboard part with a key typed.
TEST_F(Desktop, OpenGlShowsWhatTheSoftwarePictureShows) {
  std::string shown[2];
  std::vector<uint32_t> buttons[2];
  const std::vector<std::string> environments[2] = {
      {"VINTRA_SCALING=software"},
      // Mesa's driver, unloaded at the end, leaves what it allocated unreachable: not ours.
      {"VINTRA_SCALING=opengl", "ASAN_OPTIONS=detect_leaks=0"},
  };
  for (int i = 0; i < 2; ++i) {
    ASSERT_NO_FATAL_FAILURE(StartProgram({}, environments[i]));
    X("xdotool windowfocus --sync " + window);
    X("xdotool key F2");
    ASSERT_TRUE(WaitForScreen("PRESS A KEY")) << environments[i][0] << "\n" << ScreenText(Screenshot());
    X("xdotool type 9");
    ASSERT_TRUE(WaitForScreen("TYPE ANY KEYS")) << environments[i][0] << "\n" << ScreenText(Screenshot());
    X("xdotool type K");
    ASSERT_TRUE(WaitForScreen("$CB")) << environments[i][0] << "\n" << ScreenText(Screenshot());
    Picture picture = Screenshot();
    shown[i] = ScreenText(picture);
    buttons[i] = ToolbarButtons(picture);
    EXPECT_EQ(CloseAsAPerson(), "exit status 0") << environments[i][0];
  }
  EXPECT_EQ(shown[1], shown[0]);
  ASSERT_FALSE(buttons[0].empty());
  EXPECT_TRUE(buttons[1] == buttons[0]) << "the toolbar's colours";
}

// Each dialog the toolbar opens, cancelled, and then the window closed: the program ends well.
TEST_F(Desktop, ClosedWindowEndsTheProgramWellAfterADialog) {
  struct Case {
    const char* button;
    const char* title;
  };
  const Case cases[] = {
      {"F3", "^Select Disk Image For Drive 1$"},
      {"F4", "^Select Disk Image For Drive 2$"},
      {"F6", "^Select Color$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    Keys(c.button);
    ASSERT_TRUE(WaitFor([&] { return CountShown(c.title) == 1; }, kWindowLimit)) << "the dialog did not open";
    X("xdotool key Escape");
    ASSERT_TRUE(WaitFor([&] { return CountShown(c.title) == 0; }, kWindowLimit)) << "the dialog did not close";
    EXPECT_EQ(CloseAsAPerson(), "exit status 0");
  }
}

// The computer changed in the configuration dialog and the restart agreed to: the window of
// the restarted machine, closed, ends the program well.
TEST_F(Desktop, ClosedWindowEndsTheProgramWellAfterARestart) {
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  std::string first = window;
  Keys("F8");
  ASSERT_TRUE(WaitFor([&] { return CountShown("^Configuration$") == 1; }, kWindowLimit)) << "no configuration dialog";
  X("xdotool key --delay 100 alt+c Up Return");  // the other computer, OK
  // The question whether to restart, captioned as the dialog.
  ASSERT_TRUE(WaitFor([&] { return CountShown("^Configuration$") == 2; }, kWindowLimit)) << "no question";
  X("xdotool key Return");  // Yes
  bool restarted = WaitFor(
      [&] {
        window = FrameWindow();
        return !window.empty() && window != first;
      },
      kScreenLimit);
  ASSERT_TRUE(restarted) << "no window of the restarted machine";
  EXPECT_EQ(CloseAsAPerson(), "exit status 0");
}

// With a window manager's border and caption round it, the window comes back from full screen
// exactly where it was, trip after trip.
TEST_F(Desktop, FullScreenAndBackLeavesTheWindowWhereItWas) {
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  std::string before = Geometry();
  ASSERT_NE(before.find("Geometry: 620x399"), std::string::npos) << before;
  for (int trip = 1; trip <= 3; ++trip) {
    SCOPED_TRACE("trip " + std::to_string(trip));
    Keys("F5");
    ASSERT_TRUE(WaitFor([&] { return Geometry().find("Geometry: 1024x768") != std::string::npos; }, kWindowLimit))
        << "not full screen: " << Geometry();
    Keys("F5");
    EXPECT_TRUE(WaitFor([&] { return Geometry() == before; }, kWindowLimit)) << Geometry() << "\nwas " << before;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the window manager's last word
  EXPECT_EQ(Geometry(), before);
  EXPECT_EQ(CloseAsAPerson(), "exit status 0");
}

// A disk whose boot sector reads the disk for ever, handed to the program as a person opens a
// file with it: the screenshot shows drive 1's light lit while the machine reads, drive 2's off.
TEST_F(Desktop, TheDriveLightIsLitWhileTheMachineReadsADisk) {
  constexpr size_t kDiskSize = 143360;
  constexpr int kLampX = 570 + 16, kLampY = 373;  // drive 1's lamp; drive 2's is 18 to its right
  constexpr uint32_t kLit = 0x00FF00;
  std::vector<uint8_t> disk(kDiskSize, 0);
  // One sector to load; then at $0801: LDA $C08C,X / JMP $0801, with X the slot × 16.
  const uint8_t boot[] = {0x01, 0xBD, 0x8C, 0xC0, 0x4C, 0x01, 0x08};
  std::copy(std::begin(boot), std::end(boot), disk.begin());
  ASSERT_NO_FATAL_FAILURE(StartProgram({folder.Write("Reader.dsk", disk)}));
  Picture picture;
  auto lampLit = [&] {
    picture = Screenshot();
    return picture.width > kLampX + 18 && picture.pixels[size_t(kLampY) * picture.width + kLampX] == kLit;
  };
  bool lit = WaitFor(lampLit, kScreenLimit);
  ASSERT_TRUE(lit) << "drive 1's light never lit";
  EXPECT_NE(picture.pixels[size_t(kLampY) * picture.width + kLampX + 18], kLit) << "drive 2 is not read";
  EXPECT_EQ(CloseAsAPerson(), "exit status 0");
}

// The window manager's hints of the calibration window of a first start: it may be moved, and
// has a caption and a border, but no minimize, maximize or close function nor their buttons.
TEST_F(Desktop, TheCalibrationWindowOffersNoButtons) {
  ASSERT_TRUE(SpawnProgram());
  std::string hints;
  WaitFor(
      [&] {
        std::string ids = X("xdotool search --onlyvisible --name '^Vintra$'");
        for (size_t start = 0; start < ids.size() && hints.empty();) {
          size_t end = ids.find('\n', start);
          std::string id = ids.substr(start, end - start);
          start = end == std::string::npos ? ids.size() : end + 1;
          if (id.empty() || X("xdotool getwindowgeometry " + id).find("Geometry: 620x399") != std::string::npos) continue;
          std::string told = X("xprop -id " + id + " _MOTIF_WM_HINTS");
          if (told.find(" = ") != std::string::npos) hints = told.substr(told.find(" = ") + 3);
        }
        return !hints.empty() || !program.Running();
      },
      kScreenLimit);
  ASSERT_FALSE(hints.empty()) << "no calibration window with window manager hints appeared";
  unsigned flags = 0, functions = 0, decorations = 0;
  ASSERT_EQ(std::sscanf(hints.c_str(), "%x, %x, %x", &flags, &functions, &decorations), 3) << hints;
  constexpr unsigned kFunctionsHinted = 1, kDecorationsHinted = 2;
  constexpr unsigned kAll = 1, kMove = 4, kMinimize = 8, kMaximize = 16, kClose = 32;
  constexpr unsigned kTitle = 8, kMenu = 16, kMinimizeButton = 32, kMaximizeButton = 64;
  EXPECT_EQ(flags & (kFunctionsHinted | kDecorationsHinted), kFunctionsHinted | kDecorationsHinted) << hints;
  EXPECT_EQ(functions & (kAll | kMove | kMinimize | kMaximize | kClose), kMove) << hints;
  EXPECT_EQ(decorations & (kAll | kTitle | kMenu | kMinimizeButton | kMaximizeButton), kTitle) << hints;
}

}  // namespace
