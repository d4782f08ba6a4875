// The logo screen: the picture "VINTRA.BMP" beside the program, loaded by VideoInitialize (its
// colours enter the logical palette of palette displays), with the program's version in its
// lower right corner, shown in the frame's screen area before the machine starts.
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
// Draws the logo screen into the frame's screen area: the picture, or a plain violet-blue
// without one, and "Version " with the version string, engraved (in magenta with a black
// shadow on displays of 16 colours or fewer).
void VideoDrawLogo();
