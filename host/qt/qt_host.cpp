// The Qt host's application object and what it takes from host/posix as it is: time, files,
// memory, the wave device, the PC speaker and the joystick.
#include <xcb/xcb.h>

#include <QApplication>
#include <QFont>
#include <QSurfaceFormat>
#include <cstdlib>
#include <string_view>

#include "host/audio.h"
#include "host/joystick.h"
#include "host/posix/posix.h"
#include "host/qt/qt_host.h"

namespace {

// The faces the machine's dialogs name, as the fonts the system has.
struct FaceSubstitute {
  const char* face;
  const char* substitute;
};
constexpr FaceSubstitute kFaceSubstitutes[] = {
    {"MS Sans Serif", "Liberation Sans"},
    {"Arial", "Liberation Sans"},
    {"Courier New", "Liberation Mono"},
    {"Small Fonts", "Liberation Sans Narrow"},
};

bool startFailed = false;
QApplication* ownApplication = nullptr;  // the one QtHostStart made, not a test's
bool facesSubstituted = false;

// Qt ends the process when its platform cannot reach a display, so an X display is tried
// first; other platforms (offscreen, a Wayland compositor) are left to Qt.
bool CanReachDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  bool x = !platform || !*platform || std::string_view(platform).starts_with("xcb");
  if (!x) return true;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  bool reached = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return reached;
}

// The faces the dialogs name are found whoever made the application object (a test's main
// makes its own).
void InsertFaceSubstitutes() {
  if (facesSubstituted) return;
  facesSubstituted = true;
  for (const FaceSubstitute& face : kFaceSubstitutes)
    QFont::insertSubstitution(QString::fromLatin1(face.face), QString::fromLatin1(face.substitute));
}

}  // namespace

bool QtHostStart() {
  if (QCoreApplication::instance()) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    InsertFaceSubstitutes();
    return true;
  }
  if (startFailed) return false;
  if (!CanReachDisplay()) {
    startFailed = true;
    return false;
  }
  // Qt keeps the arguments for the application object's life, which is the process's.
  static int argc = 1;
  static char name[] = "vintra";  // the program's name: its windows' class
  static char* argv[] = {name, nullptr};
  // Deleted by HostEndProgram: Qt's own globals, made lazily as the program goes on, are gone
  // before any exit handler registered now would run.
  // Frames are presented from the machine's own thread: a swap of OpenGL's never waits for the
  // display's refresh (set before the application object, as some platforms need).
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setSwapInterval(0);
  QSurfaceFormat::setDefaultFormat(format);
  ownApplication = new QApplication(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(name));
  QApplication::setQuitOnLastWindowClosed(false);  // the frame decides when the program ends
  InsertFaceSubstitutes();
  return true;
}

void HostEndProgram() {
  if (!ownApplication) return;
  QtHostReset();
  delete ownApplication;
  ownApplication = nullptr;
}

// The leak checker of a sanitizer build leaves out what Qt's X platform keeps of the session
// bus library, which frees nothing at the process's end.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

// ---- Time, memory and files --------------------------------------------------------------

uint32_t HostGetTickCount() { return PosixGetTickCount(); }

HostLocalTime HostGetLocalTime() { return PosixGetLocalTime(); }

void HostSleep(uint32_t milliseconds) { PosixSleep(milliseconds); }

void HostSleepUntilTick(uint32_t tick) { PosixSleepUntilTick(tick); }

void HostBusyWait(uint32_t units) { PosixBusyWait(units); }

void* HostMemoryAllocate(size_t size) { return PosixMemoryAllocate(size); }

int HostFileOpen(const char* path, HostFileAccess access) { return PosixFileOpen(path, access); }

int HostFileCreate(const char* path) { return PosixFileCreate(path); }

bool HostFileReplace(const char* path, const std::string& contents) { return PosixFileReplace(path, contents); }

// ---- Sound and the joystick --------------------------------------------------------------

HostWave HostWaveOpen(const HostWaveFormat& format) { return PosixWaveOpen(format); }

void HostWavePrepare(HostWave wave, HostWavePacket* packet) { PosixWavePrepare(wave, packet); }

void HostWaveWrite(HostWave wave, HostWavePacket* packet) { PosixWaveWrite(wave, packet); }

bool HostWaveIsDone(HostWave wave, HostWavePacket* packet) { return PosixWaveIsDone(wave, packet); }

void HostWaveUnprepare(HostWave wave, HostWavePacket* packet) { PosixWaveUnprepare(wave, packet); }

void HostWaveReset(HostWave wave) { PosixWaveReset(wave); }

void HostWaveClose(HostWave wave) { PosixWaveClose(wave); }

void HostBeep(uint32_t frequency) { PosixBeep(frequency); }

bool HostJoystickOpen(HostJoystickRange* range) { return PosixJoystickOpen(range); }

bool HostJoystickRead(uint32_t* x, uint32_t* y, uint32_t* buttons) { return PosixJoystickRead(x, y, buttons); }
