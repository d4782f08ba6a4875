// "VINTRA_ICON", the program's icon, our own artwork drawn in code: a small computer with its
// monitor showing a prompt, at 32 × 32 and 16 × 16 pixels.
#pragma once

#include <cstdint>
#include <vector>

// The icon at `size` (32 or 16) as size × size pixels of 0xAARRGGBB, top row first, each
// either opaque or fully transparent; null for any other size.
const uint32_t* ResourceGetIcon(int size);
// The icon at any `size` (at least 16) for the desktop's icon themes: the artwork that fills the
// most of it when enlarged by a whole factor (the 32-pixel one on a tie), centred on transparent.
std::vector<uint32_t> ResourceGetIconAt(int size);
