#include "frame/frame.h"

#include "shell/shell.h"

namespace {
constexpr int kClientWidth = 620;
constexpr int kClientHeight = 399;

HostDC screenDC = kNoDC;  // cached between drawing calls
}  // namespace

void FrameRegisterClass() {}

bool FrameCreateWindow() {
  const char* title = ShellIsApple2e() ? "Vintra" : "Apple ][+ Emulator";
  if (!HostCreateFrameWindow(title, 0, 0, kClientWidth, kClientHeight)) return false;
  FrameWndProc(HostMessage{MSG_CREATE, 0, 0, {}});
  return true;
}

void FrameWndProc(const HostMessage& message) {
  switch (message.id) {
    case MSG_DESTROY:
      ShellStopSubsystems();
      HostPostQuitMessage(0);
      break;
    case MSG_CLOSE:
      FrameWndProc(HostMessage{MSG_DESTROY, 0, 0, {}});
      HostDestroyFrameWindow();
      break;
    default:
      break;
  }
}

void FrameExecuteButton(int) {}

HostDC FrameGetScreenDC() {
  if (screenDC == kNoDC) {
    screenDC = HostGetWindowDC();
    HostSetViewportOrigin(screenDC, kFrameScreenX, kFrameScreenY);
  }
  return screenDC;
}

void FrameReleaseScreenDC() {
  if (screenDC == kNoDC) return;
  HostSetViewportOrigin(screenDC, 0, 0);
  HostReleaseDC(screenDC);
  screenDC = kNoDC;
}

// Full-screen mode comes with the desktop program; until then the refresh always draws into
// the window.
HostDC FrameLockScreen(uint8_t**, long*) { return FrameGetScreenDC(); }

void FrameUnlockScreen() {}

// The status area comes with the desktop program; nothing to redraw yet.
void FrameRefreshStatus() {}
