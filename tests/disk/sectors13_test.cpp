// Disks of 13 sectors a track: the 5-and-3 code of their data fields against the documented
// layout, whole tracks to nibbles and back from wherever the reading starts, and ".d13" images
// read and written a track at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "disk/image.h"
#include "disk/nibble.h"
#include "shell/pacing.h"
#include "tests/support/sectors13.h"
#include "tests/support/test_support.h"

namespace {

using sectors13::Bytes;

constexpr int kGap1 = 48;
constexpr int kAddressLength = 14;
constexpr int kGap2 = 6;
constexpr int kGap3 = 27;
constexpr int kValues = 410;
constexpr int kSecondaryValues = 154;
constexpr size_t kImage13Size = 35 * 13 * 256;  // 116,480
constexpr int kTrackSkew = 768;

// The sector at each place around a track, as the older DOS formats it.
const int kPlaces[13] = {0, 10, 7, 4, 1, 11, 8, 5, 2, 12, 9, 6, 3};

// The disk bytes of the code, from its rule: top bit set, no two zero bits side by side, and
// neither $AA nor $D5; ascending, so that value v is the v-th.
std::vector<uint8_t> CodeBytes() {
  std::vector<uint8_t> bytes;
  for (int b = 0x80; b < 0x100; ++b) {
    bool zeroPair = false;
    for (int bit = 0; bit < 7; ++bit) zeroPair |= !(b >> bit & 1) && !(b >> (bit + 1) & 1);
    if (!zeroPair && b != 0xAA && b != 0xD5) bytes.push_back(uint8_t(b));
  }
  return bytes;
}

// The 410 values of a data field, undoing the chain of XORs with the code's bytes.
std::vector<int> FieldValues(const uint8_t* field) {
  std::vector<uint8_t> code = CodeBytes();
  std::vector<int> values;
  int previous = 0;
  for (int k = 0; k < kValues; ++k) {
    int value = int(std::find(code.begin(), code.end(), field[k]) - code.begin());
    previous ^= value;
    values.push_back(previous);
  }
  return values;
}

// Sector s holds every byte value once, in an order of its own.
Bytes AllValuesSector(int s) {
  Bytes sector(kSectorSize);
  for (int k = 0; k < kSectorSize; ++k) sector[size_t(k)] = uint8_t(k * 7 + s * 29);
  return sector;
}

class Codec13 : public ::testing::Test {
 protected:
  void SetUp() override {
    DiskImageInitialize();
    ASSERT_NE(DiskWorkBuffer, nullptr);
  }
  void TearDown() override { DiskImageDestroy(); }

  Bytes FillSectors() {
    Bytes sectors;
    for (int s = 0; s < kSectorsPerTrack13; ++s) sectors13::Append(sectors, AllValuesSector(s));
    std::memcpy(DiskWorkBuffer, sectors.data(), sectors.size());
    return sectors;
  }

  Bytes Track(int track) {
    Bytes nibbles(kTrackBufferSize, 0);
    EXPECT_EQ(DiskNibblizeTrack13(nibbles.data(), track), kNibblesPerTrack13);
    nibbles.resize(kNibblesPerTrack13);
    return nibbles;
  }

  Bytes Sectors() const { return Bytes(DiskWorkBuffer, DiskWorkBuffer + kTrackDataSize13); }
  void Junk() const { std::memset(DiskWorkBuffer, 0x5A, kWorkBufferSize); }
};

// ---- The data field ----------------------------------------------------------------------

TEST(FiveAndThree, FieldsUseTheThirtyTwoBytesOfTheCode) {
  std::vector<uint8_t> code = CodeBytes();
  ASSERT_EQ(code.size(), 32u);
  // A field of zeros is the first byte throughout; random sectors bring every byte.
  Bytes zeros(kSectorSize, 0), field(kDataFieldSize13);
  DiskEncodeSector13(zeros.data(), field.data());
  EXPECT_EQ(std::set<uint8_t>(field.begin(), field.end()), std::set<uint8_t>{code[0]});
  std::mt19937 random(13);
  std::set<uint8_t> seen;
  for (int s = 0; s < 8; ++s) {
    Bytes sector(kSectorSize);
    for (uint8_t& b : sector) b = uint8_t(random());
    DiskEncodeSector13(sector.data(), field.data());
    seen.insert(field.begin(), field.end());
  }
  EXPECT_EQ(seen, std::set<uint8_t>(code.begin(), code.end()));
}

// One byte set in a sector of zeros: the values it lands in, by their place in the field (the
// 154 secondary values first, the last one first, then the 256 primary ones).
struct LayoutCase {
  int byte;
  uint8_t value;
  std::vector<std::pair<int, int>> values;  // place, value
};

const LayoutCase kLayoutCases[] = {
    {0, 0xFF, {{103, 28}, {kSecondaryValues + 50, 31}}},  // group 0 is at index 50
    {2, 0x07, {{1, 28}}},                                 // low bits of byte 2: secondary 102 + 50
    {3, 0x04, {{103, 2}}},                                // byte 3's bit 2 beside byte 0's low bits
    {3, 0x02, {{52, 2}}},
    {3, 0xF8, {{kSecondaryValues + 153 + 50, 31}}},
    {4, 0x01, {{1, 1}}},                                  // byte 4's bit 0 beside byte 2's low bits
    {4, 0x02, {{52, 1}}},
    {5, 0xFF, {{104, 28}, {kSecondaryValues + 49, 31}}},  // group 1 at index 49
    {254, 0x01, {{51, 1}}},                               // group 50 at index 0
    {255, 0xFF, {{0, 7}, {kValues - 1, 31}}},             // the last byte on its own
};

TEST(FiveAndThree, EachByteLandsInTheValuesOfTheDocumentedLayout) {
  for (const LayoutCase& c : kLayoutCases) {
    SCOPED_TRACE("byte " + std::to_string(c.byte) + " = " + std::to_string(c.value));
    Bytes sector(kSectorSize, 0), field(kDataFieldSize13);
    sector[size_t(c.byte)] = c.value;
    DiskEncodeSector13(sector.data(), field.data());
    std::vector<int> expected(kValues, 0);
    for (auto [place, value] : c.values) expected[size_t(place)] = value;
    EXPECT_EQ(FieldValues(field.data()), expected);
    Bytes decoded(kSectorSize, 0xEE);
    DiskDecodeSector13(field.data(), decoded.data());
    EXPECT_EQ(decoded, sector);
  }
}

// ---- Tracks ------------------------------------------------------------------------------

TEST_F(Codec13, TrackOfEveryByteValueDecodesAsItWasWritten) {
  Bytes sectors = FillSectors();
  Bytes track = Track(5);
  Junk();
  EXPECT_EQ(DiskDenibblizeTrack13(track.data(), int(track.size())), 0x1FFF);
  EXPECT_EQ(Sectors(), sectors);
}

TEST_F(Codec13, TrackHasItsFieldsInTheOlderInterleave) {
  constexpr int kTrack = 17;
  Bytes sectors = FillSectors();
  Bytes track = Track(kTrack);
  std::vector<uint8_t> code = CodeBytes();
  EXPECT_EQ(Bytes(track.begin(), track.begin() + kGap1), Bytes(kGap1, 0xFF));
  size_t at = kGap1;
  for (int place = 0; place < kSectorsPerTrack13; ++place) {
    int sector = kPlaces[place];
    SCOPED_TRACE("place " + std::to_string(place));
    EXPECT_EQ(Bytes(track.begin() + long(at), track.begin() + long(at) + kAddressLength),
              sectors13::AddressField(kTrack, sector));
    at += kAddressLength;
    EXPECT_EQ(Bytes(track.begin() + long(at), track.begin() + long(at) + kGap2), Bytes(kGap2, 0xFF));
    at += kGap2;
    EXPECT_EQ(Bytes(track.begin() + long(at), track.begin() + long(at) + 3), (Bytes{0xD5, 0xAA, 0xAD}));
    at += 3;
    for (int k = 0; k < kDataFieldSize13; ++k)
      ASSERT_TRUE(std::binary_search(code.begin(), code.end(), track[at + size_t(k)])) << "data byte " << k;
    Bytes decoded(kSectorSize);
    DiskDecodeSector13(&track[at], decoded.data());
    EXPECT_EQ(decoded, AllValuesSector(sector));
    at += kDataFieldSize13;
    EXPECT_EQ(Bytes(track.begin() + long(at), track.begin() + long(at) + 3), (Bytes{0xDE, 0xAA, 0xEB}));
    at += 3;
    EXPECT_EQ(Bytes(track.begin() + long(at), track.begin() + long(at) + kGap3), Bytes(kGap3, 0xFF));
    at += kGap3;
  }
  EXPECT_EQ(at, track.size());
}

TEST_F(Codec13, TrackDecodesFromAnyStart) {
  Bytes sectors = FillSectors();
  Bytes track = Track(3);
  for (size_t start = 0; start < track.size(); start += 7) {
    Bytes turned = track;
    std::rotate(turned.begin(), turned.begin() + long(start), turned.end());
    Junk();
    ASSERT_EQ(DiskDenibblizeTrack13(turned.data(), int(turned.size())), 0x1FFF) << "from " << start;
    ASSERT_EQ(Sectors(), sectors) << "from " << start;
  }
}

// Fields as another writer might leave them: long and short gaps, sectors in descending order,
// and address fields of sectors 13-15, whose data fields have no slot and are passed over.
TEST_F(Codec13, FieldsAreFoundWhateverTheGapsAndOrder) {
  Bytes track;
  for (int sector = 15; sector >= 0; --sector) {
    sectors13::AppendSync(track, 5 + sector * 9);
    sectors13::Append(track, sectors13::AddressField(0, sector));
    sectors13::AppendSync(track, 1 + sector % 4);
    sectors13::Append(track, sectors13::DataField(AllValuesSector(sector)));
  }
  for (size_t start : {size_t(0), size_t(100), track.size() / 2, track.size() - 3}) {
    Bytes turned = track;
    std::rotate(turned.begin(), turned.begin() + long(start), turned.end());
    Junk();
    ASSERT_EQ(DiskDenibblizeTrack13(turned.data(), int(turned.size())), 0x1FFF) << "from " << start;
    for (int sector = 0; sector < kSectorsPerTrack13; ++sector)
      EXPECT_EQ(Bytes(DiskWorkBuffer + sector * kSectorSize, DiskWorkBuffer + (sector + 1) * kSectorSize),
                AllValuesSector(sector)) << "sector " << sector << " from " << start;
    EXPECT_EQ(Bytes(DiskWorkBuffer + kTrackDataSize13, DiskWorkBuffer + kTrackDataSize), Bytes(kTrackDataSize - kTrackDataSize13, 0))
        << "a sector without a slot was decoded, from " << start;
  }
}

TEST_F(Codec13, EachDecoderPassesOverTheOtherEncodingsFields) {
  FillSectors();
  Bytes track13 = Track(0);
  Bytes track16(kTrackBufferSize, 0);
  int count16 = DiskNibblizeTrack(track16.data(), ORDER_DOS, 0);
  EXPECT_EQ(DiskDenibblizeTrack13(track16.data(), count16), 0);
  EXPECT_EQ(DiskDenibblizeTrack(track13.data(), ORDER_DOS, int(track13.size())), 0);
}

// ---- ".d13" images -----------------------------------------------------------------------

size_t SectorAt(int track, int sector) { return size_t(track * kSectorsPerTrack13 + sector) * kSectorSize; }

Bytes Image13(size_t size = kImage13Size) {
  Bytes image(size);
  for (size_t at = 0; at < size; ++at) image[at] = uint8_t(at * 7 + at / kSectorSize * 29);
  return image;
}

class Images13 : public Codec13 {
 protected:
  void TearDown() override {
    for (DiskImage* image : open_) DiskImageClose(image);
    EnhanceDiskSpeed = true;
    Codec13::TearDown();
  }

  DiskImage* Open(const std::string& name, const Bytes& bytes, bool protect = false) {
    std::string path = folder_.Write(name, bytes);
    DiskImage* image = nullptr;
    bool writeProtected = protect;
    if (!DiskImageOpen(path.c_str(), &image, &writeProtected)) return nullptr;
    open_.push_back(image);
    return image;
  }

  Bytes Read(DiskImage* image, int track, int* count) {
    Bytes nibbles(kTrackBufferSize, 0);
    DiskImageReadTrack(image, track, track * 2, nibbles.data(), count);
    return nibbles;
  }

  TestFolder folder_;
  std::vector<DiskImage*> open_;
};

TEST_F(Images13, ImageOfItsSizeIsTakenWhateverItsName) {
  Bytes file = Image13();
  for (const char* name : {"game.d13", "game.dsk", "game"}) {
    DiskImage* image = Open(name, file);
    ASSERT_NE(image, nullptr) << name;
    for (int track : {0, 34}) {
      int count = 0;
      Bytes nibbles = Read(image, track, &count);
      ASSERT_EQ(count, kNibblesPerTrack13) << name;
      Junk();
      ASSERT_EQ(DiskDenibblizeTrack13(nibbles.data(), count), 0x1FFF) << name << " track " << track;
      EXPECT_EQ(Sectors(), Bytes(file.begin() + long(SectorAt(track, 0)), file.begin() + long(SectorAt(track + 1, 0))))
          << name << " track " << track;
    }
  }
  for (size_t size : {kImage13Size - 1, kImage13Size + 1}) EXPECT_EQ(Open("game.d13", Image13(size)), nullptr) << size;
  EXPECT_EQ(Open("game.po", file), nullptr);
}

TEST_F(Images13, TrackIsTurnedWithoutEnhancedSpeed) {
  DiskImage* image = Open("game.d13", Image13());
  ASSERT_NE(image, nullptr);
  for (int track : {1, 20}) {
    int count = 0;
    Bytes straight = Read(image, track, &count);
    EnhanceDiskSpeed = false;
    Bytes turned = Read(image, track, &count);
    EnhanceDiskSpeed = true;
    ASSERT_EQ(count, kNibblesPerTrack13);
    int start = track * kTrackSkew % kNibblesPerTrack13;
    for (int k = 0; k < kNibblesPerTrack13; ++k)
      ASSERT_EQ(turned[size_t(k)], straight[size_t((k + start) % kNibblesPerTrack13)]) << "track " << track << ", nibble " << k;
  }
}

// A written track changes the sectors found on it and nothing else: a sector whose data field
// is damaged keeps what the file holds, and so do the other tracks.
TEST_F(Images13, WrittenTrackChangesOnlyTheSectorsFoundOnIt) {
  constexpr int kTrack = 9, kChanged = 4, kLost = 11;
  Bytes file = Image13();
  DiskImage* image = Open("game.d13", file);
  ASSERT_NE(image, nullptr);
  int count = 0;
  Bytes nibbles = Read(image, kTrack, &count);
  Bytes changed = AllValuesSector(100);
  std::memcpy(DiskWorkBuffer + kChanged * kSectorSize, changed.data(), kSectorSize);
  ASSERT_EQ(DiskNibblizeTrack13(nibbles.data(), kTrack), kNibblesPerTrack13);
  Bytes lostPrologue = {0xD5, 0xAA, 0xAD};
  int lostAt = kGap1 + int(std::find(kPlaces, kPlaces + 13, kLost) - kPlaces) * 464 + kAddressLength + kGap2;
  ASSERT_TRUE(std::equal(lostPrologue.begin(), lostPrologue.end(), nibbles.begin() + lostAt));
  nibbles[size_t(lostAt)] = 0xFF;
  DiskImageWriteTrack(image, kTrack, kTrack * 2, nibbles.data(), count);

  Bytes expected = file;
  std::copy(changed.begin(), changed.end(), expected.begin() + long(SectorAt(kTrack, kChanged)));
  EXPECT_EQ(folder_.Read("game.d13"), expected);

  DiskImage* locked = Open("locked.d13", file, true);
  ASSERT_NE(locked, nullptr);
  DiskImageWriteTrack(locked, kTrack, kTrack * 2, nibbles.data(), count);
  EXPECT_EQ(folder_.Read("locked.d13"), file);
}

}  // namespace
