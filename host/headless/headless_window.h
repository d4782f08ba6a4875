// What the headless host's drawing files share: the record of the text on screen.
#pragma once

#include "host/draw.h"

// Forgets the characters of the text screen under `rect` (drawing coordinates), painted over.
void HeadlessEraseText(const HostRect& rect);
