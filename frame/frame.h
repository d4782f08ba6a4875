// The frame window: the services the machine's drawing needs from it. The window itself,
// its toolbar and status area come with the desktop program.
#pragma once

#include <cstdint>

#include "host/draw.h"

// Where the emulated screen lies in the frame window.
constexpr int kFrameScreenX = 5;
constexpr int kFrameScreenY = 5;

// The frame's device context with its origin at the screen's top-left corner; kept until
// FrameReleaseScreenDC.
HostDC FrameGetScreenDC();
void FrameReleaseScreenDC();
// The drawing target of a refresh: in the window, the screen device context (firstRow and
// pitch left alone); in full screen, the display surface itself (kNoDC, firstRow and pitch set).
HostDC FrameLockScreen(uint8_t** firstRow, long* pitch);
void FrameUnlockScreen();
// Redraws the status area (drive lights, Caps Lock).
void FrameRefreshStatus();
