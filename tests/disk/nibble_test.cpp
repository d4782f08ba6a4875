// The 6-and-2 codec: a track of sectors to nibbles and back, and what the decoder makes of
// damaged tracks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "disk/image.h"
#include "disk/nibble.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Where the fields of physical sector s lie in a track the encoder writes.
constexpr int kGap1 = 48;
constexpr int kSectorLength = 396;
constexpr int kAddressLength = 14;        // prologue, four 4-and-4 pairs, epilogue
constexpr int kDataPrologueOffset = 20;   // behind the address field and the 6-byte gap
constexpr int kDataOffset = kDataPrologueOffset + 3;
constexpr int kDataEpilogueOffset = kDataOffset + kDataFieldSize;

int AddressAt(int s) { return kGap1 + s * kSectorLength; }
int DataAt(int s) { return AddressAt(s) + kDataOffset; }

// The slot of each physical sector, typed from the two published orders.
const uint8_t kProdosSlots[16] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};
const uint8_t kDosSlots[16] = {0, 7, 14, 6, 13, 5, 12, 4, 11, 3, 10, 2, 9, 1, 8, 15};

const uint8_t* SlotsOf(int order) { return order == ORDER_DOS ? kDosSlots : kProdosSlots; }

uint8_t FourAndFour(const uint8_t* pair) { return uint8_t(((pair[0] << 1) | 1) & pair[1]); }

class Codec : public ::testing::Test {
 protected:
  void SetUp() override {
    DiskImageInitialize();
    ASSERT_NE(DiskWorkBuffer, nullptr);
  }
  void TearDown() override { DiskImageDestroy(); }

  // Fills the 16 sectors with bytes that differ from sector to sector.
  Bytes FillSectors(unsigned seed) {
    std::mt19937 random(seed);
    Bytes sectors(kTrackDataSize);
    for (uint8_t& b : sectors) b = uint8_t(random());
    std::memcpy(DiskWorkBuffer, sectors.data(), sectors.size());
    return sectors;
  }

  Bytes Sectors() const { return Bytes(DiskWorkBuffer, DiskWorkBuffer + kTrackDataSize); }

  Bytes Slot(const Bytes& sectors, int slot) const {
    return Bytes(sectors.begin() + slot * kSectorSize, sectors.begin() + (slot + 1) * kSectorSize);
  }

  Bytes Track(int order, int trackNumber) {
    Bytes track(kTrackBufferSize, 0);
    EXPECT_EQ(DiskNibblizeTrack(track.data(), order, trackNumber), kNibblesPerTrack);
    return track;
  }

  void FillWorkBufferWithJunk() { std::memset(DiskWorkBuffer, 0x5A, kWorkBufferSize); }
};

// ---- Encoding ----------------------------------------------------------------------------

TEST_F(Codec, AddressFieldOfTrack17Sector0) {
  FillSectors(1);
  Bytes track = Track(ORDER_DOS, 17);
  Bytes expected = {0xD5, 0xAA, 0x96, 0xFF, 0xFE, 0xAA, 0xBB, 0xAA, 0xAA, 0xFF, 0xEF, 0xDE, 0xAA, 0xEB};
  EXPECT_EQ(Bytes(track.begin() + kGap1, track.begin() + kGap1 + kAddressLength), expected);
}

TEST_F(Codec, TrackLayoutHasGapsFieldsAndEpiloguesInPlace) {
  constexpr int kTrack = 23;
  FillSectors(2);
  Bytes track = Track(ORDER_PRODOS, kTrack);
  for (int i = 0; i < kGap1; ++i) ASSERT_EQ(track[i], 0xFF) << "gap 1 at " << i;
  for (int s = 0; s < kSectorsPerTrack; ++s) {
    SCOPED_TRACE("physical sector " + std::to_string(s));
    const uint8_t* field = track.data() + AddressAt(s);
    EXPECT_EQ(Bytes(field, field + 3), (Bytes{0xD5, 0xAA, 0x96}));
    EXPECT_EQ(FourAndFour(field + 3), 254);
    EXPECT_EQ(FourAndFour(field + 5), kTrack);
    EXPECT_EQ(FourAndFour(field + 7), s);
    EXPECT_EQ(FourAndFour(field + 9), 254 ^ kTrack ^ s);
    EXPECT_EQ(Bytes(field + 11, field + 14), (Bytes{0xDE, 0xAA, 0xEB}));
    EXPECT_EQ(Bytes(field + 14, field + 20), Bytes(6, 0xFF));
    EXPECT_EQ(Bytes(field + kDataPrologueOffset, field + kDataOffset), (Bytes{0xD5, 0xAA, 0xAD}));
    EXPECT_EQ(Bytes(field + kDataEpilogueOffset, field + kDataEpilogueOffset + 3), (Bytes{0xDE, 0xAA, 0xEB}));
    EXPECT_EQ(Bytes(field + kDataEpilogueOffset + 3, field + kSectorLength), Bytes(27, 0xFF));
  }
}

TEST_F(Codec, ZeroSectorEncodesToBytes96) {
  std::memset(DiskWorkBuffer, 0, kTrackDataSize);
  Bytes field(kDataFieldSize, 0);
  DiskEncodeSector(3, field.data());
  EXPECT_EQ(field, Bytes(kDataFieldSize, 0x96));
}

// One non-zero byte in a zero sector: its value lands at two neighbouring positions of the
// chain (the value, then the value again as the change back to zero), worked out by hand.
struct SingleByteCase {
  int index;
  uint8_t value;
  int position;      // the disk byte where the value's 6-bit code first appears
  uint8_t diskByte;  // that code's disk byte, here and at position + 1
};

const SingleByteCase kSingleBytes[] = {
    {0, 0x01, 0, 0x9A},      // low bits 01 swap to 10: auxiliary 0 = 2 × 4, code 2
    {0, 0x02, 0, 0x97},      // 10 swaps to 01: auxiliary 0 = 1 × 4, code 1
    {86, 0x03, 0, 0xAE},     // second group of auxiliary 0: 3 × 16, code 12
    {172, 0x02, 0, 0xB4},    // third group of auxiliary 0: 1 × 64, code 16
    {170, 0x01, 84, 0xA7},   // second group of auxiliary 84: 2 × 16, code 8
    {171, 0x01, 85, 0xA7},   // second group of auxiliary 85, the last one
    {255, 0x03, 83, 0xED},   // third group of auxiliary 83, the last with a third group: 3 × 64, code 48
    {0, 0x04, 86, 0x97},     // bits 2-7 of byte 0 are value 86: code 1
    {254, 0xFC, 340, 0xFF},  // value 340: code 63
};

TEST_F(Codec, SingleByteEncodesAtItsPlace) {
  for (const SingleByteCase& c : kSingleBytes) {
    SCOPED_TRACE("byte " + std::to_string(c.index) + " = " + std::to_string(c.value));
    std::memset(DiskWorkBuffer, 0, kTrackDataSize);
    DiskWorkBuffer[5 * kSectorSize + c.index] = c.value;
    Bytes field(kDataFieldSize, 0);
    DiskEncodeSector(5, field.data());
    Bytes expected(kDataFieldSize, 0x96);
    expected[c.position] = c.diskByte;
    expected[c.position + 1] = c.diskByte;
    EXPECT_EQ(field, expected);
  }
}

TEST_F(Codec, LastByteEndsTheChainInTheChecksum) {
  std::memset(DiskWorkBuffer, 0, kTrackDataSize);
  DiskWorkBuffer[255] = 0xFC;  // value 341, the last of the chain: code 63 there and as checksum
  Bytes field(kDataFieldSize, 0);
  DiskEncodeSector(0, field.data());
  Bytes expected(kDataFieldSize, 0x96);
  expected[341] = 0xFF;
  expected[342] = 0xFF;
  EXPECT_EQ(field, expected);
}

// ---- Decoding ----------------------------------------------------------------------------

class CodecOrder : public Codec, public ::testing::WithParamInterface<int> {};

TEST_P(CodecOrder, TrackDecodesToTheSameSectors) {
  for (unsigned seed = 10; seed < 14; ++seed) {
    Bytes sectors = FillSectors(seed);
    Bytes track = Track(GetParam(), int(seed));
    FillWorkBufferWithJunk();
    EXPECT_EQ(DiskDenibblizeTrack(track.data(), GetParam(), kNibblesPerTrack), 0xFFFF);
    EXPECT_EQ(Sectors(), sectors);
  }
}

TEST_P(CodecOrder, EachPhysicalSectorCarriesItsSlot) {
  Bytes sectors = FillSectors(20);
  Bytes track = Track(GetParam(), 3);
  for (int s = 0; s < kSectorsPerTrack; ++s) {
    Bytes decoded(kSectorSize);
    DiskDecodeSector(track.data() + DataAt(s), decoded.data());
    EXPECT_EQ(decoded, Slot(sectors, SlotsOf(GetParam())[s])) << "physical sector " << s;
  }
}

// The track turned so that it starts anywhere: inside gap 1, an address field, a data field.
TEST_P(CodecOrder, TurnedTrackDecodesWhole) {
  Bytes sectors = FillSectors(30);
  Bytes track = Track(GetParam(), 9);
  for (int start : {1, 50, DataAt(4) + 100, AddressAt(15) + 1, kNibblesPerTrack - 1}) {
    Bytes turned(track.begin(), track.begin() + kNibblesPerTrack);
    std::rotate(turned.begin(), turned.begin() + start, turned.end());
    EXPECT_EQ(DiskDenibblizeTrack(turned.data(), GetParam(), kNibblesPerTrack), 0xFFFF) << "start " << start;
    EXPECT_EQ(Sectors(), sectors) << "start " << start;
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, CodecOrder, ::testing::Values(int(ORDER_PRODOS), int(ORDER_DOS)),
                         [](const auto& info) { return info.param == ORDER_DOS ? "Dos" : "Prodos"; });

TEST_F(Codec, OnlySyncBytesDecodeToZeros) {
  Bytes track(kTrackBufferSize, 0xFF);
  FillWorkBufferWithJunk();
  EXPECT_EQ(DiskDenibblizeTrack(track.data(), ORDER_DOS, kTrackBufferSize), 0);
  EXPECT_EQ(Sectors(), Bytes(kTrackDataSize, 0));
}

TEST_F(Codec, EmptyTrackClearsTheSectors) {
  Bytes track = Track(ORDER_DOS, 0);
  FillWorkBufferWithJunk();
  EXPECT_EQ(DiskDenibblizeTrack(track.data(), ORDER_DOS, 0), 0);
  EXPECT_EQ(Sectors(), Bytes(kTrackDataSize, 0));
}

TEST_F(Codec, CountLimitsTheSearch) {
  Bytes sectors = FillSectors(40);
  Bytes track = Track(ORDER_DOS, 5);
  constexpr int kWholeSectors = 8;
  uint16_t whole = 0;
  for (int s = 0; s < kWholeSectors; ++s) whole = uint16_t(whole | 1 << kDosSlots[s]);
  EXPECT_EQ(DiskDenibblizeTrack(track.data(), ORDER_DOS, AddressAt(kWholeSectors)), whole);
  for (int s = 0; s < kSectorsPerTrack; ++s) {
    Bytes expected = s < kWholeSectors ? Slot(sectors, kDosSlots[s]) : Bytes(kSectorSize, 0);
    EXPECT_EQ(Slot(Sectors(), kDosSlots[s]), expected) << "physical sector " << s;
  }
}

TEST_F(Codec, MiddlePrologueByteIsNotCompared) {
  Bytes sectors = FillSectors(50);
  Bytes track = Track(ORDER_PRODOS, 1);
  for (int s = 0; s < kSectorsPerTrack; ++s) {
    track[AddressAt(s) + 1] = 0x00;
    track[AddressAt(s) + kDataPrologueOffset + 1] = 0xBB;
  }
  EXPECT_EQ(DiskDenibblizeTrack(track.data(), ORDER_PRODOS, kNibblesPerTrack), 0xFFFF);
  EXPECT_EQ(Sectors(), sectors);
}

TEST_F(Codec, ChecksumsAreIgnored) {
  Bytes sectors = FillSectors(60);
  Bytes track = Track(ORDER_DOS, 2);
  for (int s = 0; s < kSectorsPerTrack; ++s) {
    track[AddressAt(s) + 9] = 0xAA;  // address checksum
    track[AddressAt(s) + 10] = 0xAA;
    track[DataAt(s) + kDataFieldSize - 1] = 0x96;  // data checksum
  }
  EXPECT_EQ(DiskDenibblizeTrack(track.data(), ORDER_DOS, kNibblesPerTrack), 0xFFFF);
  EXPECT_EQ(Sectors(), sectors);
}

TEST_F(Codec, CorruptedDataFieldStillDecodes) {
  constexpr int kDamaged = 6;  // physical sector
  Bytes sectors = FillSectors(70);
  Bytes track = Track(ORDER_DOS, 17);
  for (int k = 100; k < 110; ++k) track[DataAt(kDamaged) + k] = uint8_t(k);  // no valid codes
  EXPECT_EQ(DiskDenibblizeTrack(track.data(), ORDER_DOS, kNibblesPerTrack), 0xFFFF);
  Bytes decoded = Sectors();
  for (int slot = 0; slot < kSectorsPerTrack; ++slot) {
    if (slot == kDosSlots[kDamaged])
      EXPECT_NE(Slot(decoded, slot), Slot(sectors, slot));
    else
      EXPECT_EQ(Slot(decoded, slot), Slot(sectors, slot)) << "slot " << slot;
  }
}

// A physical sector whose address field is lost (its D5 gone) or names no sector of the
// track: its data field must land nowhere, least of all in slot 0.
struct LostAddressCase {
  const char* name;
  int sector;        // physical sector
  int patchOffset;   // into the address field
  uint8_t patch[2];  // bytes written there
};

const LostAddressCase kLostAddresses[] = {
    {"prologue gone, sector 0", 0, 0, {0xFF, 0xFF}},
    {"prologue gone, sector 5", 5, 0, {0xFF, 0xFF}},
    {"prologue gone, sector 15", 15, 0, {0xFF, 0xFF}},
    {"sector number 16", 3, 7, {0xAA, 0xBA}},   // 4-and-4 of $10
    {"sector number 255", 9, 7, {0xFF, 0xFF}},  // 4-and-4 of $FF
};

TEST_F(Codec, DataFieldWithoutItsAddressIsIgnored) {
  for (const LostAddressCase& c : kLostAddresses) {
    SCOPED_TRACE(c.name);
    Bytes sectors = FillSectors(80);
    Bytes track = Track(ORDER_DOS, 17);
    track[AddressAt(c.sector) + c.patchOffset] = c.patch[0];
    track[AddressAt(c.sector) + c.patchOffset + 1] = c.patch[1];
    int lost = kDosSlots[c.sector];
    EXPECT_EQ(DiskDenibblizeTrack(track.data(), ORDER_DOS, kNibblesPerTrack), 0xFFFF & ~(1 << lost));
    Bytes decoded = Sectors();
    for (int slot = 0; slot < kSectorsPerTrack; ++slot)
      EXPECT_EQ(Slot(decoded, slot), slot == lost ? Bytes(kSectorSize, 0) : Slot(sectors, slot)) << "slot " << slot;
  }
}

TEST_F(Codec, LoneDataFieldIsIgnored) {
  FillSectors(90);
  Bytes track = Track(ORDER_DOS, 0);
  Bytes lone(kTrackBufferSize, 0xFF);
  std::copy(track.begin() + AddressAt(4) + kDataPrologueOffset, track.begin() + AddressAt(5), lone.begin() + 100);
  EXPECT_EQ(DiskDenibblizeTrack(lone.data(), ORDER_DOS, kTrackBufferSize), 0);
  EXPECT_EQ(Sectors(), Bytes(kTrackDataSize, 0));
}

}  // namespace
