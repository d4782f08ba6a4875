// "CHARSET40": the character set picture the tile atlas is built from: 256 × 512 pixels,
// 16 glyphs per row, 32 rows of 16 × 16-pixel cells; glyph code g of the primary set in cell
// (g & 15, g >> 4), of the alternate set in cell (g & 15, 16 + (g >> 4)); each 7 × 8 glyph
// drawn with every dot doubled to 2 × 2 pixels in its cell's left 14 × 16 pixels.
#pragma once

#include <cstdint>

constexpr int kCharsetWidth = 256;
constexpr int kCharsetHeight = 512;
constexpr int kCharsetCellSize = 16;  // a glyph's cell, as wide as it is high
constexpr int kCharsetGlyphsPerRow = kCharsetWidth / kCharsetCellSize;
constexpr int kCharsetGlyphCount = kCharsetGlyphsPerRow * (kCharsetHeight / kCharsetCellSize);

// Draws the picture into `pixels` (kCharsetWidth × kCharsetHeight bytes, top row first):
// 1 for a lit pixel, 0 for a dark one.
void ResourceDrawCharset40(uint8_t* pixels);
