// The logo picture "VINTRA.BMP" beside the program: loaded by VideoInitialize; its colours
// enter the logical palette of palette displays. Drawing it comes with the desktop program.
#pragma once

#include <cstdint>

#include "host/draw.h"

// Loads the logo from ProgramDirectory; a missing, unreadable or malformed file means no logo.
void VideoLoadLogo();
// Releases the logo.
void VideoDestroyLogo();
// The logo as an 8-bit indexed picture, or null when there is none.
const HostIndexedBitmap* VideoGetLogo();
// The logo file's own colour table (up to 256 entries; the count is returned), 0 when none.
int VideoGetLogoColors(HostRgbQuad colors[256]);
