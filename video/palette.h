// The colour table: 256 colours that every pixel of the screen buffer and the tile atlas
// indexes, the monochrome colour, and on palette displays the logical palette.
#pragma once

#include <cstdint>

#include "host/draw.h"

// Indices the atlas uses.
constexpr uint8_t COLOR_BLACK = 0;
constexpr uint8_t COLOR_DARK_GREEN = 2;
constexpr uint8_t COLOR_DARK_BLUE = 4;
constexpr uint8_t COLOR_LIGHT_GRAY = 7;
constexpr uint8_t COLOR_DEEP_RED = 10;
constexpr uint8_t COLOR_LIGHT_BLUE = 11;
constexpr uint8_t COLOR_BROWN = 12;
constexpr uint8_t COLOR_ORANGE = 13;
constexpr uint8_t COLOR_PINK = 14;
constexpr uint8_t COLOR_AQUA = 15;
constexpr uint8_t COLOR_MONOCHROME = 16;
// With "Color (TV)" or the scan lines: the television's 16 colours by colour number
// (video/television.h), then the darker forms of the colours the screen shows.
constexpr uint8_t COLOR_TELEVISION = 17;
constexpr int kTelevisionColorCount = 16;
constexpr uint8_t COLOR_SCAN_LINE = COLOR_TELEVISION + kTelevisionColorCount;
constexpr uint8_t COLOR_DARK_GRAY = 248;
constexpr uint8_t COLOR_GREEN = 250;
constexpr uint8_t COLOR_YELLOW = 251;
constexpr uint8_t COLOR_BLUE = 252;
constexpr uint8_t COLOR_MAGENTA = 253;
constexpr uint8_t COLOR_WHITE = 255;

// "Monochrome Color": a colour value with red in the low byte, green next, blue in the third. The
// program reads the setting into it before VideoInitialize (ShellReadMonochromeColor).
extern uint32_t monochromeColor;

// Builds the colour table (and on a palette display the logical palette).
void VideoBuildPalette();
// Puts the logical palette, if there is one, into the display for drawing through `dc`.
void VideoRealizePalette(HostDC dc);
// The 256 colours of the table (VideoDisplay::colorTable).
const HostRgbQuad* VideoGetColorTable();
// Takes a newly chosen monochrome colour: the colour table and the tiles are rebuilt; the caller
// redraws the screen where it shows the machine's.
void VideoSetMonochromeColor(uint32_t color);

// ---- For VideoInitialize -----------------------------------------------------------------

// Fills customColors from table entries 1..16.
void VideoInitializeCustomColors();
// Deletes the logical palette.
void VideoDestroyPalette();

// ---- For tests ---------------------------------------------------------------------------

// The colour table, the monochrome and custom colours and the logical palette as at process
// start: all zero but the monochrome colour, white.
void VideoResetPaletteState();
