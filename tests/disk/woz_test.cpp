// WOZ images: files laid out by hand as the format describes them are read with every field,
// written back byte for byte, grown tracks are laid out anew, and damaged files of every kind get
// their message.
#include "disk/woz.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "machine/crc32.h"

namespace {

void Put16(std::string& bytes, uint32_t value) {
  bytes += char(value & 0xFF);
  bytes += char(value >> 8);
}
void Put32(std::string& bytes, uint32_t value) {
  Put16(bytes, value & 0xFFFF);
  Put16(bytes, value >> 16);
}

std::string Chunk(const char* name, const std::string& data) {
  std::string chunk(name, 4);
  Put32(chunk, uint32_t(data.size()));
  return chunk + data;
}

// The header with the CRC of `body`.
std::string WithHeader(const char* magic, const std::string& body) {
  std::string file = std::string(magic, 4) + "\xFF\x0A\x0D\x0A";
  Put32(file, Crc32(body));
  return file + body;
}

std::string Creator(const std::string& name) { return name + std::string(32 - name.size(), ' '); }

// Bytes 0, 1, 2 ... of a track's bit stream, so that a shifted or cut track shows.
std::string Pattern(size_t size, int seed) {
  std::string bytes;
  for (size_t i = 0; i < size; ++i) bytes += char((i * 7 + size_t(seed)) & 0xFF);
  return bytes;
}

constexpr uint32_t kTrack0Bits = 50000;  // 6,250 bytes: 13 blocks
constexpr uint32_t kTrack1Bits = 51200;  // 6,400 bytes: 13 blocks

// TMAP: track 0 on quarter tracks 0 and 1, track 1 on 4 and 5, nothing elsewhere.
std::string Tmap() {
  std::string map(160, '\xFF');
  map[0] = map[1] = 0;
  map[4] = map[5] = 1;
  return map;
}

std::string Meta() { return "title\tA Disk Of Tests\npublisher\tVintra\nlanguage\tEnglish\n"; }

// A WOZ 2 file as the format lays it out: INFO at 12, TMAP, the TRKS table at 256 and the bits
// from block 3 on, META after them.
std::string Woz2File() {
  std::string info;
  info += '\x02';                     // INFO version
  info += '\x01';                     // 5.25-inch
  info += '\x01';                     // write protected
  info += '\x01';                     // synchronized
  info += '\x00';                     // not cleaned
  info += Creator("Vintra tests");
  info += '\x01';                     // one side
  info += '\x01';                     // 16-sector boot
  info += '\x20';                     // 4 µs bit cells
  Put16(info, 0x0040);                // compatible hardware
  Put16(info, 64);                    // RAM
  Put16(info, 13);                    // largest track in blocks
  info.resize(60, '\0');
  std::string table;
  Put16(table, 3), Put16(table, 13), Put32(table, kTrack0Bits);
  Put16(table, 16), Put16(table, 13), Put32(table, kTrack1Bits);
  table.resize(1280, '\0');
  std::string bits = Pattern(6250, 1);
  bits.resize(13 * 512, '\0');
  std::string second = Pattern(6400, 2);
  second.resize(13 * 512, '\0');
  std::string body = Chunk("INFO", info) + Chunk("TMAP", Tmap()) + Chunk("TRKS", table + bits + second) +
                     Chunk("META", Meta());
  return WithHeader("WOZ2", body);
}

// A WOZ 1 file: fixed 6,656-byte track records.
std::string Woz1File() {
  std::string info;
  info += '\x01';
  info += '\x01';
  info += '\x00';
  info += '\x01';
  info += '\x01';
  info += Creator("Vintra tests");
  info.resize(60, '\0');
  std::string tracks;
  for (auto [bytes, bits, seed] : {std::tuple{6250u, kTrack0Bits, 3}, std::tuple{6400u, kTrack1Bits, 4}}) {
    std::string record = Pattern(bytes, seed);
    record.resize(6646, '\0');
    Put16(record, bytes);
    Put16(record, bits);
    record.resize(6656, '\0');
    tracks += record;
  }
  return WithHeader("WOZ1", Chunk("INFO", info) + Chunk("TMAP", Tmap()) + Chunk("TRKS", tracks));
}

WozImage Parsed(const std::string& file) {
  WozImage image;
  std::string message;
  EXPECT_TRUE(WozParse(file, image, message)) << message;
  return image;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(Woz, AWoz2FileGivesEveryFieldItsTracksAndItsMeta) {
  WozImage image = Parsed(Woz2File());
  EXPECT_EQ(image.version, 2);
  EXPECT_TRUE(image.info.writeProtected);
  EXPECT_TRUE(image.info.synchronized);
  EXPECT_FALSE(image.info.cleaned);
  EXPECT_EQ(image.info.creator, "Vintra tests");
  EXPECT_EQ(image.info.bootSectorFormat, 1);
  EXPECT_EQ(image.info.optimalBitTiming, kWozStandardBitTiming);
  EXPECT_EQ(image.info.compatibleHardware, 0x0040);
  EXPECT_EQ(image.info.requiredRam, 64);
  ASSERT_NE(WozTrackAt(image, 1), nullptr);
  EXPECT_EQ(WozTrackAt(image, 1)->bitCount, kTrack0Bits);
  EXPECT_EQ(WozTrackAt(image, 0), WozTrackAt(image, 1));
  EXPECT_EQ(WozTrackAt(image, 2), nullptr) << "a quarter track between the tracks";
  EXPECT_EQ(WozTrackAt(image, 160), nullptr);
  EXPECT_EQ(WozTrackAt(image, -1), nullptr);
  ASSERT_NE(WozTrackAt(image, 4), nullptr);
  EXPECT_EQ(WozTrackAt(image, 4)->bitCount, kTrack1Bits);
  std::vector<uint8_t> expected = Bytes(Pattern(6400, 2));
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), WozTrackAt(image, 4)->data.begin()));
  EXPECT_EQ(WozMeta(image, "title"), "A Disk Of Tests");
  EXPECT_EQ(WozMeta(image, "publisher"), "Vintra");
  EXPECT_EQ(WozMeta(image, "developer"), "");
}

TEST(Woz, MetaLinesMayEndInCarriageReturnAndLineFeed) {
  std::string file = Woz2File();
  std::string body = file.substr(12, file.rfind("META") - 12) + Chunk("META", "title\tWith CR LF\r\nx\n");
  WozImage image = Parsed(WithHeader("WOZ2", body));
  EXPECT_EQ(WozMeta(image, "title"), "With CR LF");
  EXPECT_EQ(image.meta.size(), 1u) << "a line without a tab holds no value";
}

TEST(Woz, AWoz1FileGivesItsTrackRecords) {
  WozImage image = Parsed(Woz1File());
  EXPECT_EQ(image.version, 1);
  EXPECT_FALSE(image.info.writeProtected);
  EXPECT_TRUE(image.info.cleaned);
  ASSERT_EQ(image.tracks.size(), 2u);
  EXPECT_EQ(image.tracks[0].bitCount, kTrack0Bits);
  EXPECT_EQ(image.tracks[1].data, Bytes(Pattern(6400, 4)));
  EXPECT_EQ(WozTrackAt(image, 5), &image.tracks[1]);
}

TEST(Woz, WritingBackWhatWasReadGivesTheSameFile) {
  for (const std::string& file : {Woz2File(), Woz1File()}) {
    WozImage image = Parsed(file);
    EXPECT_TRUE(WozWrite(image) == file) << "version " << image.version;
  }
}

// A track the drive wrote longer than before gets the blocks it needs, and the tracks after it
// move; every bit reads back.
TEST(Woz, AGrownTrackIsLaidOutAnew) {
  WozImage image = Parsed(Woz2File());
  WozTrack& first = *WozTrackAt(image, 0);
  first.data = Bytes(Pattern(8000, 9));
  first.bitCount = 64000;
  WozImage again = Parsed(WozWrite(image));
  EXPECT_EQ(WozTrackAt(again, 0)->bitCount, 64000u);
  std::vector<uint8_t> grown = Bytes(Pattern(8000, 9));
  EXPECT_TRUE(std::equal(grown.begin(), grown.end(), WozTrackAt(again, 0)->data.begin()));
  std::vector<uint8_t> second = Bytes(Pattern(6400, 2));
  EXPECT_TRUE(std::equal(second.begin(), second.end(), WozTrackAt(again, 4)->data.begin()));
  EXPECT_EQ(WozMeta(again, "language"), "English");
}

// WOZ 2.1: a FLUX chunk, on a block of its own, sends a quarter track to a track of timings.
TEST(Woz, AFluxTrackIsShownInsteadOfTheBitTrack) {
  WozImage image = Parsed(Woz2File());
  WozTrack flux;
  flux.data = Bytes(Pattern(1000, 5));
  flux.bitCount = 1000;
  flux.flux = true;
  image.tracks.push_back(flux);
  image.flux[0] = 2;
  std::string file = WozWrite(image);
  WozImage again = Parsed(file);
  EXPECT_EQ(again.info.version, 3);
  ASSERT_NE(WozTrackAt(again, 0), nullptr);
  EXPECT_TRUE(WozTrackAt(again, 0)->flux);
  EXPECT_EQ(WozTrackAt(again, 0)->bitCount, 1000u);
  EXPECT_FALSE(WozTrackAt(again, 1)->flux) << "the neighbouring quarter track keeps its bits";
  size_t fluxAt = file.find("FLUX");
  ASSERT_NE(fluxAt, std::string::npos);
  EXPECT_EQ(fluxAt % 512, 0u);
}

struct BadFile {
  const char* name;
  std::string file;
  const char* says;
};

// The file `Woz2File` with `size` bytes at `at` replaced, the CRC made to fit again.
std::string Patched(const std::string& file, size_t at, const std::string& bytes) {
  std::string body = file.substr(12);
  body.replace(at - 12, bytes.size(), bytes);
  return WithHeader(file.substr(0, 4).c_str(), body);
}

std::string Entry(uint32_t first, uint32_t blocks, uint32_t bits) {
  std::string entry;
  Put16(entry, first), Put16(entry, blocks), Put32(entry, bits);
  return entry;
}

std::vector<BadFile> BadFiles() {
  std::string good = Woz2File();
  std::string flipped = good;
  flipped[2000] ^= 1;
  std::string textCopy = good;
  textCopy.erase(6, 1);  // a LF CR LF read as text loses its CR
  const size_t tmapAt = 12 + 68 + 8, tableAt = 256;
  std::string v1 = Woz1File();
  std::string v1Body = v1.substr(12);
  std::string v1Cut = WithHeader("WOZ1", v1Body.substr(0, 68 + 168) + Chunk("TRKS", v1Body.substr(68 + 168 + 8, 6000)));
  std::string v1Bits = Patched(v1, v1.size() - 6656 * 2 + 6648, "\xFF\xFF");
  return {
      {"Empty", "", "is not a WOZ disk image"},
      {"OtherMagic", "WOZ3" + good.substr(4), "is not a WOZ disk image"},
      {"TextCopy", textCopy, "header was changed"},
      {"WrongCrc", flipped, "CRC does not match"},
      {"ChunkCutShort", WithHeader("WOZ2", good.substr(12, 1000)), "is cut short"},
      {"HeaderCutShort", WithHeader("WOZ2", good.substr(12, 68 + 4)), "in the middle of a chunk's header"},
      {"NoInfo", WithHeader("WOZ2", Chunk("TMAP", Tmap())), "has no \"INFO\" chunk"},
      {"ShortTmap", WithHeader("WOZ2", good.substr(12, 68) + Chunk("TMAP", "\x00\x01")), "\"TMAP\" is too short"},
      {"NoTrks", WithHeader("WOZ2", good.substr(12, 68 + 168)), "has no \"TRKS\" chunk"},
      {"TmapPastTrks", Patched(good, tmapAt + 8, "\x05"), "points quarter track 8 at track 5"},
      {"TrackOutsideFile", Patched(good, tableAt + 8, Entry(16, 400, 1000)), "track 1 lies outside the file"},
      {"TrackInTheHeader", Patched(good, tableAt, Entry(1, 13, 1000)), "track 0 lies outside the file"},
      {"BitsBeyondData", Patched(good, tableAt, Entry(3, 13, 13 * 4096 + 1)), "track 0 counts more bits"},
      {"Woz1Records", v1Cut, "does not hold whole track records"},
      {"Woz1BitsBeyondData", v1Bits, "track 0 counts more bits"},
      {"TooLarge", WithHeader("WOZ2", std::string(kWozLargestFile, '\0')), "too large for a WOZ disk image"},
  };
}

TEST(Woz, EveryKindOfBadFileGetsItsMessage) {
  for (const BadFile& bad : BadFiles()) {
    SCOPED_TRACE(bad.name);
    WozImage image;
    std::string message;
    EXPECT_FALSE(WozParse(bad.file, image, message));
    EXPECT_NE(message.find(bad.says), std::string::npos) << message;
  }
}

TEST(Woz, ACrcOfZeroMeansNoneWasComputed) {
  std::string file = Woz2File();
  file.replace(8, 4, std::string(4, '\0'));
  file[2000] ^= 1;
  WozImage image = Parsed(file);
  EXPECT_EQ(WozTrackAt(image, 0)->bitCount, kTrack0Bits);
}

}  // namespace
