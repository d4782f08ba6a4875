// The frame window's pictures, our own artwork drawn in code: the eight toolbar buttons
// (41 × 41), the drive lights (9 × 9) and the Caps Lock indicators (31 × 9).
//
// Each is an 8-bit indexed picture over one colour table. Its top-left pixel shows the
// background colour, which the frame replaces with its button face; the greys RGB(128, 128, 128),
// RGB(192, 192, 192) and RGB(223, 223, 223) stand for the system's 3-D colours.
#pragma once

#include "host/draw.h"

// In the toolbar's order, then the lights by state (off, read, write), then Caps off and on.
enum ResourceBitmapId : int {
  RESOURCE_HELP_BUTTON,
  RESOURCE_RUN_BUTTON,
  RESOURCE_DRIVE1_BUTTON,
  RESOURCE_DRIVE2_BUTTON,
  RESOURCE_FULLSCR_BUTTON,
  RESOURCE_COLOR_BUTTON,
  RESOURCE_DEBUG_BUTTON,
  RESOURCE_SETUP_BUTTON,
  RESOURCE_DISKOFF_BITMAP,
  RESOURCE_DISKREAD_BITMAP,
  RESOURCE_DISKWRITE_BITMAP,
  RESOURCE_CAPSOFF_BITMAP,
  RESOURCE_CAPSON_BITMAP,
  RESOURCE_BITMAP_COUNT
};

constexpr int kResourceButtonSize = 41;
constexpr int kResourceLightSize = 9;
constexpr int kResourceCapsWidth = 31;
constexpr int kResourceCapsHeight = 9;

// Paints every picture (once per process; later calls do nothing).
void ResourceBuildBitmaps();
// Picture `id` (its colours: the shared table of 256 entries); built at the first call if needed.
const HostIndexedBitmap& ResourceGetBitmap(ResourceBitmapId id);
