// What the canvas's two files share.
#pragma once

#include <cstdint>

#include "host/draw.h"

// A colour of the drawing calls (red in the low byte) as a pixel of the image (0x00RRGGBB).
uint32_t CanvasPixel(HostColor color);
// `rect` of the drawing coordinates moved by the viewport origin into the image and cut to it.
HostRect CanvasImageRect(const HostRect& rect);
// Notes `area` (image coordinates, not empty) as drawn, for CanvasTakeChanged.
void CanvasMarkChanged(const HostRect& area);
// Every font deleted, the font library closed, the system's fonts folder, the text colours,
// opaque text.
void CanvasResetText();
