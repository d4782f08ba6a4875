// The video scanner: which byte of memory the video circuit fetches at each cycle of a frame, as
// the machine builds it. The "Exact" model's floating bus returns that byte, and its vertical
// blank follows the beam.
//
// A frame is 262 lines of 65 cycles (17,030 cycles). A line's cycle 0 is the horizontal
// counter's extra state ($00), cycles 1-64 are its states $40-$7F; the 40 visible columns are
// the states $58-$7F (cycles 25-64), the others are horizontal blanking. Frame line 0 is the
// first visible line (vertical count $100); lines 0-191 are visible, 192-261 vertical blanking
// (counts $1C0-$1FF and then $0FA-$0FF).
//
// The address is the circuit's own sum: its low three bits are the horizontal count's H2-H0, the
// next four (A6-A3) the sum of 1101, H5 H4 H3 and V4 V3 V4 V3, carry dropped, so that the 40
// visible columns of text row r fall at $400 + $80 × (r mod 8) + $28 × (r / 8) and the blanking
// cycles fetch the 24 bytes before them (the screen holes for row 0); A9-A7 are V2-V0; text and
// lo-res take the page's $400 or $800, hi-res the line within the row (VC VB VA) as A12-A10 and
// the page's $2000 or $4000. On the ][+ (not the //e) horizontal blanking also sets A12 in hi-res.
#pragma once

#include <cstdint>

constexpr uint32_t kScannerCyclesPerLine = 65;
constexpr uint32_t kScannerLinesPerFrame = 262;
constexpr uint32_t kScannerCyclesPerFrame = kScannerCyclesPerLine * kScannerLinesPerFrame;  // 17,030
constexpr uint32_t kScannerVisibleLines = 192;
constexpr uint32_t kScannerFirstVisibleCycle = 25;  // of a line: horizontal count $58

// The address the video circuit fetches at `frameCycle` (0 to 17,029) with the video switches
// `videoMode` (VF_* of video/video.h) on a //e when `apple2e`. Mixed mode fetches text
// addresses where V4 and V2 are both set (lines 160-191, and 224-261 in the blanking); 80STORE
// keeps page 1.
uint16_t VideoScannerAddress(uint32_t frameCycle, uint32_t videoMode, bool apple2e);
// True while the beam is in vertical blanking (frame lines 192-261).
bool VideoScannerInVerticalBlank(uint32_t frameCycle);
// The frame cycle of the machine's cycle `cycle` (CpuAccessCycle's count): the machine's cycle 0
// is a frame's first.
inline uint32_t VideoScannerFrameCycle(uint64_t cycle) { return uint32_t(cycle % kScannerCyclesPerFrame); }
// Sets lines[y] to `value` for each shown line y (0-191) whose first visible fetch (its cycle
// kScannerFirstVisibleCycle) falls in the machine's cycles after `from` up to `to`: the lines
// the beam began between the two. A switch written at a cycle is seen by the fetches after it.
void VideoScannerMarkLines(uint8_t* lines, uint64_t from, uint64_t to, uint8_t value);
