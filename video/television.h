// Television colour: the "Color (TV)" video choice. Every mode is drawn from the dots the
// video circuit sends along a line, decoded as a colour television decodes them, instead of
// from the tile atlas's ideal colours. The refresh takes its cell routines from here while
// VideoIsTelevision() holds; the palette holds the colours (COLOR_TELEVISION + colour number).
//
// A line is 560 dots. A hi-res byte gives its 7 bits as 14 dots, two a bit, one dot later when
// its bit 7 is set (its first dot then repeats the last dot before it, and its last half-bit
// falls off); a lo-res nibble is its 4-bit pattern repeated, dot x showing bit (x & 3);
// double hi-res and 80-column text give the auxiliary byte's 7 bits and then the main byte's,
// a dot each; 40-column text gives a glyph's line as a hi-res byte without bit 7.
//
// The colour signal's cycle is 4 dots long, and each dot of a line lies at one of its 4 phases.
// At every dot the television looks at 4 dots, from the one before it to the two after it:
// the phases that those of them that are lit fall on make the dot's colour number (bit p set:
// phase p lit). A run of one colour's pattern keeps that colour; a lone dot spreads into a band
// with darker fringes at its edges; where two colours meet all four phases are lit and the
// dot is white. The double-resolution dots lie one phase further on than the others, which is
// why double hi-res colour numbers name the lo-res colours turned by one. A screen of text
// alone carries no colour signal, and its dots are white; text rows under graphics are decoded.
#pragma once

#include "video/video.h"

// True when the picture is decoded as a television does: "Color (TV)" chosen, not monochrome.
inline bool VideoIsTelevision() { return televisionColor && !monochrome; }

// ---- For the refresh ---------------------------------------------------------------------

extern const VideoCellRoutines kTelevisionRoutines;

// ---- For VideoBuildTiles -----------------------------------------------------------------

// Takes each glyph's lines as dots from the character set's pixels.
void VideoBuildGlyphLines();
