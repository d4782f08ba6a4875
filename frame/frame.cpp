#include "frame/frame.h"

namespace {
HostDC screenDC = kNoDC;  // cached between drawing calls
}  // namespace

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
