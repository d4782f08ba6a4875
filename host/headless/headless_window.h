// What the headless host's drawing files share: the window image, the viewport origin and the
// record of the text on screen.
#pragma once

#include <cstdint>

#include "host/draw.h"

// The window image, kHeadlessWindowWidth × kHeadlessWindowHeight pixels of 0x00RRGGBB.
uint32_t* HeadlessWindowPixels();
// Where (0, 0) of the drawing calls lies in the window now.
void HeadlessGetViewportOrigin(int* x, int* y);
// Forgets the characters of the text screen under `rect` (drawing coordinates), painted over.
void HeadlessEraseText(const HostRect& rect);
