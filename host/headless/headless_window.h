// What the headless host's drawing files share: the window image, the viewport origin and the
// record of the text on screen.
#pragma once

#include <cstdint>

#include "host/draw.h"

// The window image, HeadlessGetWindowImageWidth() × ...Height() pixels of 0x00RRGGBB.
uint32_t* HeadlessWindowPixels();
// The image's size changes with full screen (640 × 480) and back (the window's 620 × 399);
// either change clears it.
void HeadlessSetWindowImageSize(int width, int height);
void HeadlessClearWindowImage();
// Where (0, 0) of the drawing calls lies in the window now.
void HeadlessGetViewportOrigin(int* x, int* y);
// Forgets the characters of the text screen under `rect` (drawing coordinates), painted over.
void HeadlessEraseText(const HostRect& rect);
