#include <QApplication>
#include <cstdlib>

#include "host/qt/qt_host.h"
#include "tests/support/test_host.h"

namespace {

QtMessageHandler qtHandler = nullptr;

// The offscreen platform says at every raise that it cannot raise a window; nothing else of
// what Qt says is left out.
void PassMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith(QLatin1String("This plugin does not support"))) return;
  qtHandler(type, context, text);
}

}  // namespace

// The tests draw no window on a display of the user's, whatever the environment says: Qt's
// offscreen platform stands in.
void TestStartHost(int* argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Nor does the offscreen platform borrow the user's X server for OpenGL: the frame's picture is
  // painted in software, the way every machine without OpenGL shows it.
  setenv("QT_QPA_OFFSCREEN_NO_GLX", "1", 1);
  qtHandler = qInstallMessageHandler(PassMessage);
  new QApplication(*argc, argv);
  QtHostStart();
}

void TestResetHost() { QtHostReset(); }

void TestStopHost() {
  QtHostReset();
  delete QCoreApplication::instance();
}
