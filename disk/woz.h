// WOZ disk images: a bit-exact copy of every track of a 5.25-inch disk, copy protection included,
// as software for these machines is preserved today. Versions 1 and 2 (and 2.1's flux tracks)
// are read; an image is written back in the version it was read in.
//
//   WozImage image;
//   if (!WozParse(bytes, image, message)) { show the message; the disk does not go in }
//   const WozTrack* track = WozTrackAt(image, quarterTrack);   // null: no track there
//   ... the drive changes track->bits ...;  bytes = WozWrite(image);
//
// The file: a 12-byte header ("WOZ1" or "WOZ2", $FF $0A $0D $0A, the CRC-32 of all that follows),
// then chunks of a 4-byte name and a 4-byte little-endian size: INFO (the disk's kind and
// needs), TMAP (which track each quarter track shows), TRKS (the tracks' bit streams: in WOZ 1
// fixed 6,656-byte records, in WOZ 2 a table of 160 entries pointing at 512-byte blocks of the
// file), FLUX (2.1: quarter tracks whose track holds flux timings instead of bits) and META (tab
// separated key and value lines). Other chunks are skipped and not written back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

constexpr int kWozQuarterTracks = 160;
constexpr uint8_t kWozNoTrack = 0xFF;  // a TMAP or FLUX entry for a quarter track without a track
constexpr uint8_t kWozStandardBitTiming = 32;  // units of 125 ns: 4 µs a bit cell
constexpr size_t kWozLargestFile = 16 * 1024 * 1024;  // a 5.25-inch image is a few hundred KB

// INFO: what the disk is and what it needs.
struct WozInfo {
  uint8_t version = 2;       // of the chunk: 1 in WOZ 1, 2 or 3 (flux) in WOZ 2
  uint8_t diskType = 1;      // 1 5.25-inch, 2 3.5-inch
  bool writeProtected = false;
  bool synchronized = false;  // the tracks were imaged with their positions kept
  bool cleaned = false;       // bits outside the data were removed
  std::string creator;        // the program that made the image, without trailing spaces
  uint8_t sides = 1;
  uint8_t bootSectorFormat = 0;  // 0 unknown, 1 16-sector, 2 13-sector, 3 both
  uint8_t optimalBitTiming = kWozStandardBitTiming;
  uint16_t compatibleHardware = 0;  // a bit per machine; 0 unknown
  uint16_t requiredRam = 0;         // in KB; 0 unknown
};

// One track: its bits (the first in the top bit of the first byte) and their number, or for a
// flux track its timings (bytes of ticks of 125 ns, 255 meaning the count goes on) and their number.
struct WozTrack {
  std::vector<uint8_t> data;
  uint32_t bitCount = 0;  // for a flux track: the number of timing bytes
  bool flux = false;
};

using WozMap = std::array<uint8_t, kWozQuarterTracks>;

constexpr WozMap WozEmptyMap() {
  WozMap map{};
  for (uint8_t& index : map) index = kWozNoTrack;
  return map;
}

struct WozImage {
  int version = 2;  // of the file: 1 or 2
  WozInfo info;
  WozMap tmap = WozEmptyMap();  // track index, or kWozNoTrack
  WozMap flux = WozEmptyMap();  // track index of a flux track, or kWozNoTrack
  std::vector<WozTrack> tracks;
  std::vector<std::pair<std::string, std::string>> meta;  // in the file's order
};

// Reads a whole WOZ file; false with a message for the user, and `image` unspecified, when it is
// not a WOZ file or is damaged: the wrong CRC, a chunk cut short, INFO, TMAP or TRKS missing or
// too short, a track outside the file, a bit count beyond its data, a TMAP entry pointing past
// TRKS.
bool WozParse(std::string_view file, WozImage& image, std::string& message);
// The WOZ version (1 or 2) that a file's first bytes `start` announce; 0 for a file of another kind.
int WozMagicVersion(std::string_view start);
// The file for `image`, in its version, with the CRC set. Tracks of a WOZ 1 image hold at most
// kWoz1TrackBits bits.
std::string WozWrite(const WozImage& image);
// The track that `quarterTrack` (0-159) shows, the flux track where the image has one; null when
// none or out of range.
const WozTrack* WozTrackAt(const WozImage& image, int quarterTrack);
WozTrack* WozTrackAt(WozImage& image, int quarterTrack);
// Track `index` holds `bitCount` bits now. A flux track becomes a track of bits: the quarter
// tracks whose FLUX entries sent them to it show it through TMAP instead, so that the file stays
// valid and reads back as written (without any flux track left it has no FLUX chunk).
void WozSetTrackBits(WozImage& image, size_t index, const std::vector<uint8_t>& bits, uint32_t bitCount);
// META's value for `key` ("title", "publisher", ...), empty when it has none.
std::string WozMeta(const WozImage& image, std::string_view key);

constexpr uint32_t kWoz1TrackBytes = 6646;  // a WOZ 1 track record's bit stream
constexpr uint32_t kWoz1TrackBits = kWoz1TrackBytes * 8;
