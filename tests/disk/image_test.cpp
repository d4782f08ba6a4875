// Disk image files: which format a file is taken as, tracks read from and written to each
// format, program files loaded into memory, and the user's file left intact wherever nothing
// was meant to change it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "disk/image.h"
#include "disk/nibble.h"
#include "host/headless/headless.h"
#include "machine/machine.h"
#include "memory/memory.h"
#include "shell/pacing.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kImageSize = 143360;  // 35 tracks of 16 sectors
constexpr size_t kMacBinarySize = 128;
// Nibbles before physical sector 0 in an encoded track. With 16 sectors of 396 after it the track
// comes to 48 + 16 * 396 = 6384 nibbles.
constexpr int kGap1 = 48;
constexpr int kSectorLength = 396;
// Distance from a sector's first address nibble to the point where DiskDecodeSector is to start.
constexpr int kDataOffset = 23;

// Both tables are indexed by physical sector and give the sector's slot in the file. Physical
// sectors 0 and 15 have the same slot in both orders; for 1 to 14 the two slots add up to 15, so
// physical sector 1 is slot 7 in DOS order and slot 8 in ProDOS order.
const uint8_t kDosSlots[16] = {0, 7, 14, 6, 13, 5, 12, 4, 11, 3, 10, 2, 9, 1, 8, 15};
const uint8_t kProdosSlots[16] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};

// Offset from the start of the image data, not of the file: a header in front has to be added by
// the caller. Track 17, sector 1 is 17 * 4096 + 256 = 69888.
size_t SectorAt(int track, int sector) { return size_t(track) * kTrackDataSize + size_t(sector) * kSectorSize; }

// Every sector of the image tells itself apart from the others.
Bytes SectorImage(size_t size = kImageSize) {
  Bytes image(size);
  // The product binds before the shift and the shift before the XORs, so a byte is sector number ^
  // 13 * offset in the sector ^ track number, cut to 8 bits. Offset 0x1102 gives 17 ^ 26 ^ 1 = 10.
  // Within one track the 16 sectors differ at equal offsets, which is what lets a decoded sector
  // be traced to its slot.
  for (size_t at = 0; at < size; ++at) image[at] = uint8_t((at / kSectorSize) ^ (at % kSectorSize) * 13 ^ at >> 12);
  return image;
}

// Track 17's catalog chain: sector i + 1 links to sector i.
void AddDosCatalog(Bytes& image) {
  // Byte 2 of a catalog sector is the sector half of its link. Sector 15 gets 14 and so on down to
  // sector 1, which gets 0; the track half in byte 1 keeps the pattern from SectorImage.
  for (int i = 0; i <= 14; ++i) image[SectorAt(17, i + 1) + 2] = uint8_t(i);
}

// The same chain as a DOS catalog shows when the image is read in ProDOS order.
void AddDosCatalogInProdosOrder(Bytes& image) {
  // DOS sector s lies in slot 15 - s when the file is in ProDOS order. Slot 5 therefore holds DOS
  // sector 10, whose link is 9, and that is 14 - 5.
  for (int sector = 5; sector <= 13; ++sector) image[SectorAt(17, sector) + 2] = uint8_t(14 - sector);
}

// Low byte first, as the 6502 and the file headers built here store words. The caller makes sure
// that both bytes lie inside the vector.
void PutWord(Bytes& bytes, size_t at, uint16_t word) {
  bytes[at] = uint8_t(word);
  bytes[at + 1] = uint8_t(word >> 8);
}

// Blocks 2-5 of the volume directory with their previous and next pointers; in DOS order the
// blocks lie at other offsets.
void AddProdosDirectory(Bytes& image) {
  // Pairs of previous and next block, one pair at the start of each 512-byte block from 1024 on:
  // block 2 has 0 and 3, block 5 has 4 and 0. The zeros end the chain on both sides.
  const uint16_t words[8] = {0, 3, 2, 4, 3, 5, 4, 0};
  for (int i = 0; i < 8; ++i) PutWord(image, 1024 + size_t(i / 2) * 512 + size_t(i % 2) * 2, words[i]);
}

// A block's pointers are in its first half. Block 2 begins in ProDOS slot 4, which is DOS slot 15
// - 4 = 11 at offset 2816; block 5 begins in ProDOS slot 10, which is DOS slot 5 at offset 1280.
// The pairs thus stand in reverse block order, 5 down to 2.
void AddProdosDirectoryInDosOrder(Bytes& image) {
  const uint16_t words[8] = {4, 0, 3, 5, 2, 4, 0, 3};
  for (int i = 0; i < 8; ++i) PutWord(image, 1280 + size_t(i / 2) * 512 + size_t(i % 2) * 2, words[i]);
}

// Byte 1 is the length of the name, which fills bytes 2 to 9; byte 10 stays zero and ends it.
// Bytes 122 and 123 are the version marks. Build spoils byte 10 or byte 123 to make headers that
// must not be accepted.
Bytes MacBinaryHeader() {
  Bytes header(kMacBinarySize, 0);
  const char name[] = "GAME.DSK";
  header[1] = uint8_t(sizeof name - 1);
  std::memcpy(header.data() + 2, name, sizeof name - 1);
  header[122] = 0x81;
  header[123] = 0x81;
  return header;
}

Bytes Concat(Bytes front, const Bytes& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

// The standard fixes the output of mt19937 for a given seed, so the same size and seed give the
// same bytes in each run and on each platform. Tests rely on that to build an original again.
Bytes RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (uint8_t& b : bytes) b = uint8_t(random());
  return bytes;
}

// ".iie" images: the signature and version, then a sector map (versions 0-2) or 35 nibble
// counts (version 3), and the tracks.
constexpr size_t kIieSectorHeaderSize = 30;
// 14 bytes of signature and version and 35 two-byte counts end at 84, yet the tracks start at 88:
// the four bytes between stay zero here.
constexpr size_t kIieNibbleHeaderSize = 88;

Bytes IieHeader(uint8_t version, size_t size) {
  Bytes header(size, 0);
  // Copies 13 characters without the terminating zero, because the next byte, 13, is the version.
  std::memcpy(header.data(), "SIMSYSTEM_IIE", 13);
  header[13] = version;
  return header;
}

// The map takes bytes 14 to 29: entry j names the physical sector that sector j of each track in
// the file goes to. Fewer than 35 tracks give a short file that still has a whole header.
Bytes IieSectorImage(const uint8_t map[16], int tracks = 35) {
  Bytes header = IieHeader(0, kIieSectorHeaderSize);
  std::copy(map, map + 16, header.begin() + 14);
  return Concat(header, SectorImage(size_t(tracks) * kTrackDataSize));
}

// Different from the 6384 and 6656 nibbles of the other formats, so that Classify can know a
// nibble \".iie\" file by the count of track 0 alone.
constexpr uint16_t kIieFirstTrackCount = 1000;

// Tracks without an entry in `counts` keep a count of zero. The data is exactly as long as the
// counts say, so a test that raises a count afterwards gets a track beyond the end of the file. No
// more than 35 counts fit the layout.
Bytes IieNibbleImage(const std::vector<uint16_t>& counts, uint8_t version = 3) {
  Bytes header = IieHeader(version, kIieNibbleHeaderSize);
  size_t total = 0;
  for (size_t t = 0; t < counts.size(); ++t) {
    PutWord(header, 14 + 2 * t, counts[t]);
    total += counts[t];
  }
  return Concat(header, RandomBytes(total, 7));
}

// A slice that would run past the end is cut short, so the result may hold fewer than `size`
// bytes. The start is not clipped: `at` must not exceed the length.
Bytes Slice(const Bytes& bytes, size_t at, size_t size) {
  return Bytes(bytes.begin() + long(at), bytes.begin() + long(std::min(at + size, bytes.size())));
}

// The data field of physical sector s of a track as the encoder lays it out.
Bytes DecodePhysical(const Bytes& nibbles, int s) {
  Bytes sector(kSectorSize);
  // Sector 1 is decoded from nibble 48 + 396 + 23 = 467. The offsets are fixed, so this works on
  // tracks that have not been turned, which means EnhanceDiskSpeed on or a \".iie\" image.
  DiskDecodeSector(nibbles.data() + kGap1 + s * kSectorLength + kDataOffset, sector.data());
  return sector;
}

// Copies the decoded sectors out of the work buffer that the disk code shares. Take the copy
// straight after DiskDenibblizeTrack, since NibblesOf, for one, overwrites the buffer.
Bytes WorkSectors() { return Bytes(DiskWorkBuffer, DiskWorkBuffer + kTrackDataSize); }

// The nibbles of a track whose 16 sectors are `sectors`, in `order`.
Bytes NibblesOf(const Bytes& sectors, int order, int track) {
  // The encoder takes its input from the shared work buffer, so whatever was there is lost, and
  // the buffer must exist: DiskImageInitialize comes first. `sectors` must hold a whole track of
  // 4096 bytes.
  std::memcpy(DiskWorkBuffer, sectors.data(), kTrackDataSize);
  Bytes nibbles(kTrackBufferSize, 0);
  DiskNibblizeTrack(nibbles.data(), order, track);
  return nibbles;
}

// A thousand days back, far beyond the granularity of file times, so even a write within the same
// second as the test's own shows as a change.
std::filesystem::file_time_type LongAgo() {
  return std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 1000);
}

// Each test gets its own folder and a fresh work buffer. Images opened through OpenPath are kept
// in open_ until Close or TearDown, so a test that stops at a failed ASSERT still has its images
// closed.
class Images : public ::testing::Test {
 protected:
  void SetUp() override {
    DiskImageInitialize();
    ASSERT_NE(DiskWorkBuffer, nullptr);
    // A global that outlasts the test. On is the setting under which tracks start at their first
    // nibble, as DecodePhysical and Classify need.
    EnhanceDiskSpeed = true;
  }

  void TearDown() override {
    // Images are closed while the work buffer still exists. The failure switches and the speed
    // setting are global too and go back to their normal state, or the next test would inherit
    // them. DiskImageDestroy has to bear a second call, since one test has already made one.
    for (DiskImage* image : open_) DiskImageClose(image);
    HeadlessFailFileOpen(HOST_FILE_READ, false);
    HeadlessFailFileOpen(HOST_FILE_READWRITE, false);
    DiskImageDestroy();
    EnhanceDiskSpeed = true;
  }

  std::string Write(const std::string& name, const Bytes& bytes) {
    std::string path = folder_.Write(name, bytes);
    std::filesystem::last_write_time(path, LongAgo());  // a write by us would show as a new time
    return path;
  }

  // writeProtected_ carries the request in and the outcome back, so after the call it tells
  // whether the image may be written. A failed open returns null and leaves nothing to close.
  DiskImage* OpenPath(const std::string& path, bool protect = false) {
    DiskImage* image = nullptr;
    writeProtected_ = protect;
    if (!DiskImageOpen(path.c_str(), &image, &writeProtected_)) return nullptr;
    open_.push_back(image);
    return image;
  }

  DiskImage* Open(const std::string& name, const Bytes& bytes, bool protect = false) {
    return OpenPath(Write(name, bytes), protect);
  }

  void Close(DiskImage* image) {
    // Taken off the list first, or TearDown would close the image a second time. The image must
    // come from OpenPath and be closed once: erasing an element that is not found is undefined.
    open_.erase(std::find(open_.begin(), open_.end(), image));
    DiskImageClose(image);
  }

  Bytes Read(DiskImage* image, int track, int* count) {
    // Starts from zeros, so nibbles past the count that comes back read as zero unless the call
    // itself fills them.
    Bytes nibbles(kTrackBufferSize, 0);
    DiskImageReadTrack(image, track, track * 2, nibbles.data(), count);
    return nibbles;
  }

  void WriteTrack(DiskImage* image, int track, const Bytes& nibbles, int count) {
    // The count is handed on unchecked, even when it is negative or larger than the vector.
    // Limiting it is the disk code's part, and some tests check just that.
    DiskImageWriteTrack(image, track, track * 2, nibbles.data(), count);
  }

  Bytes FileBytes(const std::string& name) const { return folder_.Read(name); }

  TestFolder folder_;
  bool writeProtected_ = false;
  std::vector<DiskImage*> open_;
};

// ---- Which format a file is taken as -----------------------------------------------------

enum class Kind { None, Dos, Prodos, Nibbles6656, Nibbles6384, Iie, NoTracks, Unknown };

// The names stand in the order of the enumerators, since the value is the index; a new Kind needs
// its name at the same place.
const char* KindName(Kind kind) {
  const char* names[] = {"none", "DOS order", "ProDOS order", "6656-byte nibbles", "6384-byte nibbles",
                         ".iie", "no tracks", "unknown"};
  return names[int(kind)];
}

// What opening the file gives, told from track 0 as read. `data` is the file after any header.
Kind Classify(DiskImage* image, const Bytes& data, int count, const Bytes& nibbles) {
  // The order of the checks matters: the raw comparisons come before the decoding, because a
  // nibble image holds no sectors that would have to decode.
  if (!image) return Kind::None;
  if (count == 0) return Kind::NoTracks;
  if (count == kTrackBufferSize && Slice(nibbles, 0, size_t(count)) == Slice(data, 0, size_t(count)))
    return Kind::Nibbles6656;
  // A count that no other test format gives is enough here; the track's contents are left to the
  // \".iie\" tests.
  if (count == kIieFirstTrackCount) return Kind::Iie;
  if (count != kNibblesPerTrack) return Kind::Unknown;
  if (Slice(nibbles, 0, size_t(count)) == Slice(data, 0, size_t(count))) return Kind::Nibbles6384;
  // Physical sector 0 is slot 0 in both orders and tells nothing. Sector 1 is the first that
  // differs: slot 7 at offset 1792 in DOS order, slot 8 at offset 2048 in ProDOS order.
  Bytes physical1 = DecodePhysical(nibbles, 1);
  if (physical1 == Slice(data, SectorAt(0, kDosSlots[1]), kSectorSize)) return Kind::Dos;
  if (physical1 == Slice(data, SectorAt(0, kProdosSlots[1]), kSectorSize)) return Kind::Prodos;
  // With the identity map, physical sector 1 is the second sector behind the 30-byte header, at
  // offset 286. `data` still includes that header, as dataOffset is zero for these files.
  if (physical1 == Slice(data, kIieSectorHeaderSize + kSectorSize, kSectorSize)) return Kind::Iie;
  return Kind::Unknown;
}

enum class Content {
  Plain,
  DosCatalog,
  DosCatalogInProdosOrder,
  ProdosDirectory,
  ProdosDirectoryInDosOrder,
  MacBinaryDosCatalog,
  MacBinaryBadVersion,
  MacBinaryNameNotEnded,
  Nibbles,
  IieSectors,
  IieNibbles,
  IieVersion4,
};

struct Built {
  Bytes file;
  // Where the image is expected to start. It stays 0 for a damaged MacBinary header, because the
  // file is then taken whole and those 128 bytes count as the beginning of track 0.
  size_t dataOffset;
};

const uint8_t kIdentityMap[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// `size` is the length of the whole file, MacBinary header included. The \".iie\" contents ignore
// it and get their length from their own builders.
Built Build(Content content, size_t size) {
  Bytes image = SectorImage(size);
  switch (content) {
    case Content::Plain: return {image, 0};
    case Content::DosCatalog: AddDosCatalog(image); return {image, 0};
    case Content::DosCatalogInProdosOrder: AddDosCatalogInProdosOrder(image); return {image, 0};
    case Content::ProdosDirectory: AddProdosDirectory(image); return {image, 0};
    case Content::ProdosDirectoryInDosOrder: AddProdosDirectoryInDosOrder(image); return {image, 0};
    case Content::MacBinaryDosCatalog:
    case Content::MacBinaryBadVersion:
    case Content::MacBinaryNameNotEnded: {
      Bytes header = MacBinaryHeader();
      if (content == Content::MacBinaryBadVersion) header[123] = 0x82;
      // The byte right behind the eight letters of the name, which has to be zero in a whole
      // header.
      if (content == Content::MacBinaryNameNotEnded) header[10] = 'X';
      image = SectorImage(size - kMacBinarySize);
      AddDosCatalog(image);
      return {Concat(header, image), content == Content::MacBinaryDosCatalog ? kMacBinarySize : 0};
    }
    case Content::Nibbles: return {RandomBytes(size, 3), 0};
    case Content::IieSectors: return {IieSectorImage(kIdentityMap), 0};
    case Content::IieNibbles: return {IieNibbleImage({kIieFirstTrackCount, 2000}), 0};
    case Content::IieVersion4: return {IieNibbleImage({kIieFirstTrackCount, 2000}, 4), 0};
  }
  return {};
}

struct FormatCase {
  const char* name;
  Content content;
  size_t size;
  Kind expected;
};

// 143,105 is 255 bytes short of a full image, so the last sector still has one byte; at 143,104
// that sector is gone altogether. 232,960 is 35 * 6656 and 223,440 is 35 * 6384, and one byte more
// is already refused.
const FormatCase kFormatCases[] = {
    // Sector images: the catalog or directory decides the order, the extension may forbid one.
    {"game.dsk", Content::DosCatalog, kImageSize, Kind::Dos},
    {"game.po", Content::DosCatalog, kImageSize, Kind::Prodos},  // not tried as DOS order
    {"game.dsk", Content::Plain, kImageSize, Kind::Dos},         // the first row that may be it
    {"game", Content::Plain, kImageSize, Kind::Dos},
    {"game.dsk", Content::ProdosDirectory, kImageSize, Kind::Prodos},
    {"game.dsk", Content::ProdosDirectoryInDosOrder, kImageSize, Kind::Dos},
    {"game.dsk", Content::DosCatalogInProdosOrder, kImageSize, Kind::Prodos},
    {"game.do", Content::ProdosDirectory, kImageSize, Kind::Dos},
    // Sizes: 143,105 to 143,364; 143,403 only in DOS order; 143,488.
    {"game.dsk", Content::Plain, 143105, Kind::Dos},
    {"game.dsk", Content::Plain, 143104, Kind::None},
    {"game.dsk", Content::Plain, 143364, Kind::Dos},
    {"game.dsk", Content::Plain, 143365, Kind::None},
    {"game.bin", Content::ProdosDirectory, 143403, Kind::Dos},
    {"game.po", Content::ProdosDirectory, 143403, Kind::None},
    {"game.dsk", Content::ProdosDirectory, 143488, Kind::Prodos},
    // MacBinary II: the image behind the header, only when the header is whole.
    {"game.dsk", Content::MacBinaryDosCatalog, kImageSize + kMacBinarySize, Kind::Dos},
    {"game.dsk", Content::MacBinaryBadVersion, kImageSize + kMacBinarySize, Kind::Dos},
    {"game.dsk", Content::MacBinaryNameNotEnded, kImageSize + kMacBinarySize, Kind::Dos},
    // Nibble images by their exact sizes.
    {"game.nib", Content::Nibbles, 232960, Kind::Nibbles6656},
    {"game.nib", Content::Nibbles, 223440, Kind::Nibbles6384},
    {"game.dsk", Content::Nibbles, 232960, Kind::Nibbles6656},
    {"game.nib", Content::Nibbles, 223441, Kind::None},
    {"game.po", Content::Nibbles, 223440, Kind::None},
    // ".iie" images of both forms; versions above 3 are not.
    {"game.iie", Content::IieSectors, 0, Kind::Iie},
    {"game.iie", Content::IieNibbles, 0, Kind::Iie},
    {"game.dsk", Content::IieNibbles, 0, Kind::Iie},
    {"game.iie", Content::IieVersion4, 0, Kind::None},
    {"game.do", Content::IieNibbles, 0, Kind::None},
};

TEST_F(Images, FileIsTakenAsTheFormatOfItsSizeExtensionAndContent) {
  for (const FormatCase& c : kFormatCases) {
    Built built = Build(c.content, c.size);
    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(built.file.size()) + " bytes, content " +
                 std::to_string(int(c.content)));
    DiskImage* image = Open(c.name, built.file);
    int count = 0;
    Bytes nibbles = image ? Read(image, 0, &count) : Bytes();
    // The slot offsets in Classify count from the start of the image, so a header that was
    // accepted is cut off before the comparison.
    Bytes data(built.file.begin() + long(built.dataOffset), built.file.end());
    Kind kind = Classify(image, data, count, nibbles);
    EXPECT_EQ(kind, c.expected) << KindName(kind) << " instead of " << KindName(c.expected);
    // Many cases use the same file name; the image is closed before the next case writes that file
    // anew.
    if (image) Close(image);
  }
}

// ---- Which rows an extension tries -------------------------------------------------------

// One file for each row that no other row takes. Rows 1 and 2 share their sizes: a 143,403-byte
// file is row 1's alone, and a 143,360-byte file with a ProDOS directory is row 2's when row 2
// is tried, else row 1's.
struct RowFile {
  int row;
  Bytes bytes;
};

std::vector<RowFile> RowFiles() {
  // Address and length stay zero. That is enough to be taken as a headered program, because
  // whether the program fits memory is checked at boot and not on opening.
  Bytes headered(144, 0);
  const uint8_t magic[] = {0x0A, 0x47, 0x4C, 0x21};
  std::copy(std::begin(magic), std::end(magic), headered.begin());
  // Address $0800 and length $0010, low bytes first. Four header bytes and 16 of program make 20,
  // the exact size that row 3 asks for.
  Bytes plain = {0x00, 0x08, 0x10, 0x00};
  plain.resize(20, 0xEA);
  Bytes withDirectory = SectorImage();
  AddProdosDirectory(withDirectory);
  return {
      {0, headered},
      {1, SectorImage(143403)},
      {2, withDirectory},
      {3, plain},
      {4, RandomBytes(232960, 1)},
      {5, RandomBytes(223440, 2)},
      {6, IieSectorImage(kIdentityMap, 2)},
  };
}

struct ExtensionCase {
  const char* name;
  // For a file of another row the open has to fail, so a row too many shows up as much as a row
  // too few.
  std::set<int> rows;  // the rows tried, as the format table's lists say
};

const std::set<int> kAllRows = {0, 1, 2, 3, 4, 5, 6};

const ExtensionCase kExtensionCases[] = {
    {"disk.po", {2}},
    {"disk.PO", {2}},
    {"disk.do", {1}},
    {"disk.iie", {6}},
    {"disk.nib", {4, 5}},
    {"disk.prg", {0, 3}},
    {"disk.dsk", {1, 2, 4, 5, 6}},
    {"disk.Dsk", {1, 2, 4, 5, 6}},
    {"disk.bin", kAllRows},
    {"disk.apl", kAllRows},
    {"disk", kAllRows},
    {"dotted.po/disk", kAllRows},  // the folder's dot is not the file's
    {"disk.d", {1}},               // a prefix of ".do", ".dsk" and ".do." alike
    {"disk.n", {4, 5}},
    {"disk.dskx", kAllRows},  // longer than every item, so no item matches
    {"disk.tar.po", {2}},
};

TEST_F(Images, ExtensionTriesExactlyItsRows) {
  // The folder must exist before a file can be written into it. Its name ends in \".po\", so an
  // extension looked for in the whole path would leave row 2 alone.
  std::filesystem::create_directories(folder_.Path() + "dotted.po");
  for (const ExtensionCase& c : kExtensionCases) {
    for (const RowFile& file : RowFiles()) {
      SCOPED_TRACE(std::string(c.name) + ", the file of row " + std::to_string(file.row));
      DiskImage* image = Open(c.name, file.bytes);
      // That the file opens is not enough for row 2's file: row 1 takes it as well, by its size.
      // The order of the decoded track tells which of the two rows took it.
      if (file.row == 2) {
        int count = 0;
        Bytes nibbles = image ? Read(image, 0, &count) : Bytes();
        // Row 2 wins when both are tried, since the directory shows ProDOS order. For \"disk.do\"
        // row 1 alone is left and reads the same file in DOS order; for \"disk.nib\" nothing takes
        // it.
        Kind expected = c.rows.count(2) ? Kind::Prodos : c.rows.count(1) ? Kind::Dos : Kind::None;
        EXPECT_EQ(Classify(image, file.bytes, count, nibbles), expected);
      } else {
        EXPECT_EQ(image != nullptr, c.rows.count(file.row) == 1);
      }
      if (image) Close(image);
    }
  }
}

// ---- Opening -----------------------------------------------------------------------------

TEST_F(Images, WhatIsNoFileFailsToOpen) {
  std::filesystem::create_directories(folder_.Path() + "folder.dsk");
  EXPECT_EQ(OpenPath(folder_.Path() + "missing.dsk"), nullptr);
  EXPECT_EQ(OpenPath(folder_.Path() + "folder.dsk"), nullptr);
  std::string pipe = folder_.Path() + "pipe.dsk";  // nobody writes to it: an open must not wait for that
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(OpenPath(pipe), nullptr);
  EXPECT_EQ(Open("empty.dsk", {}), nullptr);
  EXPECT_EQ(Open("empty", {}), nullptr);
  // Three bytes are less than the four-byte header of a plain program, so its length field cannot
  // be read whole.
  EXPECT_EQ(Open("short.bin", {0x00, 0x08, 0x01}), nullptr);
  EXPECT_EQ(Open("noise.bin", RandomBytes(5000, 4)), nullptr);

  // Both ways of opening must fail here. With the read-write one alone the file would still open,
  // write-protected, as the next but one test shows.
  HeadlessFailFileOpen(HOST_FILE_READ, true);
  HeadlessFailFileOpen(HOST_FILE_READWRITE, true);
  EXPECT_EQ(Open("unreadable.dsk", SectorImage()), nullptr);
}

TEST_F(Images, OpenNeedsItsArgumentsAndTheWorkBuffer) {
  std::string path = Write("game.dsk", SectorImage());
  DiskImage* image = nullptr;
  bool protect = false;
  EXPECT_FALSE(DiskImageOpen(nullptr, &image, &protect));
  EXPECT_FALSE(DiskImageOpen(path.c_str(), nullptr, &protect));
  EXPECT_FALSE(DiskImageOpen(path.c_str(), &image, nullptr));
  // The same arguments that would have opened the file now fail, because the work buffer is gone.
  // The path and pointers are valid, so nothing else can be the reason.
  DiskImageDestroy();
  EXPECT_FALSE(DiskImageOpen(path.c_str(), &image, &protect));
  EXPECT_EQ(image, nullptr);
}

TEST_F(Images, ReadOnlyFileOpensWriteProtectedAndIsNeverWritten) {
  Bytes original = SectorImage();
  std::string path = Write("game.dsk", original);
  // Stands in for a file without write permission, which would not stop a test run as root.
  HeadlessFailFileOpen(HOST_FILE_READWRITE, true);
  DiskImage* image = OpenPath(path);
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(writeProtected_);

  // The write is attempted in spite of the flag: the image itself has to refuse it, not the
  // caller.
  WriteTrack(image, 3, NibblesOf(RandomBytes(kTrackDataSize, 5), ORDER_DOS, 3), kNibblesPerTrack);
  Close(image);
  EXPECT_EQ(FileBytes("game.dsk"), original);
}

TEST_F(Images, WriteProtectRequestIsKept) {
  Bytes original = SectorImage();
  std::string path = Write("game.dsk", original);
  // Read back from the file system rather than taken from LongAgo, which gives a new value on each
  // call and may be rounded when it is stored.
  auto time = std::filesystem::last_write_time(path);
  DiskImage* image = OpenPath(path, true);
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(writeProtected_);
  WriteTrack(image, 3, NibblesOf(RandomBytes(kTrackDataSize, 5), ORDER_DOS, 3), kNibblesPerTrack);
  Close(image);
  EXPECT_EQ(FileBytes("game.dsk"), original);
  EXPECT_EQ(std::filesystem::last_write_time(path), time);
}

TEST_F(Images, WritableFileOpensWritable) {
  ASSERT_NE(Open("game.dsk", SectorImage()), nullptr);
  EXPECT_FALSE(writeProtected_);
}

// ---- Sector images -----------------------------------------------------------------------

TEST_F(Images, SectorTrackIsTurnedWithoutEnhancedSpeed) {
  DiskImage* image = Open("game.dsk", SectorImage());
  ASSERT_NE(image, nullptr);
  for (int track : {0, 1, 9, 34}) {
    int count = 0;
    EnhanceDiskSpeed = true;
    Bytes straight = Read(image, track, &count);
    EnhanceDiskSpeed = false;
    Bytes turned = Read(image, track, &count);
    ASSERT_EQ(count, kNibblesPerTrack);
    // Where the turned track starts in the straight one, wrapping at the track's end. Track 9
    // gives 6912 % 6384 = 528 and track 34 gives 576; track 0 is not turned at all. Track 9 is the
    // first for which the product passes the track length.
    int start = (track * 768) % kNibblesPerTrack;
    for (int k = 0; k < kNibblesPerTrack; ++k)
      ASSERT_EQ(turned[k], straight[(k + start) % kNibblesPerTrack]) << "track " << track << ", nibble " << k;
  }
}

TEST_F(Images, ShortSectorImageReadsZerosPastItsEnd) {
  Bytes file = SectorImage(143105);  // 255 bytes short of the last sector
  DiskImage* image = Open("short.dsk", file);
  ASSERT_NE(image, nullptr);
  int count = 0;
  Bytes nibbles = Read(image, 34, &count);
  ASSERT_EQ(DiskDenibblizeTrack(nibbles.data(), ORDER_DOS, count), 0xFFFF);
  // Slice stops at the end of the file and gives 3841 bytes; the resize adds the 255 zeros that
  // the reader is expected to supply.
  Bytes expected = Slice(file, SectorAt(34, 0), kTrackDataSize);
  expected.resize(kTrackDataSize, 0);
  EXPECT_EQ(WorkSectors(), expected);
}

TEST_F(Images, TrackOutsideTheDiskReadsNothing) {
  DiskImage* image = Open("game.dsk", SectorImage());
  ASSERT_NE(image, nullptr);
  for (int track : {-1, 35, 1000}) {
    // Any value but zero, so that the check fails if the call leaves the count alone.
    int count = 123;
    Read(image, track, &count);
    EXPECT_EQ(count, 0) << "track " << track;
  }
}

struct SectorFormat {
  const char* name;
  int order;
  size_t dataOffset;
};

// googletest finds this by its name and argument type and prints the format's name where it would
// otherwise dump the struct's bytes.
void PrintTo(const SectorFormat& format, std::ostream* out) { *out << format.name; }

class SectorWrites : public Images, public ::testing::WithParamInterface<SectorFormat> {
 protected:
  Bytes Original() const {
    Bytes image = SectorImage();
    // \".do\" and \".po\" settle the order by themselves; for \"wrapped.dsk\" the catalog behind
    // the header speaks for DOS order.
    AddDosCatalog(image);
    return GetParam().dataOffset ? Concat(MacBinaryHeader(), image) : image;
  }
  size_t At(int track, int slot) const { return GetParam().dataOffset + SectorAt(track, slot); }
};

TEST_P(SectorWrites, WrittenTrackReadsBackByteForByte) {
  // The catalog's own track, so the random sectors wipe the catalog out. The reopened file must
  // still be taken in the same order without it.
  constexpr int kTrack = 17;
  Bytes original = Original();
  DiskImage* image = Open(GetParam().name, original);
  ASSERT_NE(image, nullptr);
  Bytes sectors = RandomBytes(kTrackDataSize, 6);
  WriteTrack(image, kTrack, NibblesOf(sectors, GetParam().order, kTrack), kNibblesPerTrack);
  Close(image);

  // The whole file is compared, so a changed byte in another track or in the MacBinary header
  // fails too.
  Bytes expected = original;
  std::copy(sectors.begin(), sectors.end(), expected.begin() + long(At(kTrack, 0)));
  EXPECT_EQ(FileBytes(GetParam().name), expected);

  // A new open, so that the track comes from the file and not from anything the first image kept
  // in memory.
  image = OpenPath(folder_.Path() + GetParam().name);
  ASSERT_NE(image, nullptr);
  int count = 0;
  Bytes nibbles = Read(image, kTrack, &count);
  EXPECT_EQ(DiskDenibblizeTrack(nibbles.data(), GetParam().order, count), 0xFFFF);
  EXPECT_EQ(WorkSectors(), sectors);
}

// With the speed-up off the track read is turned: writing it back finds every sector anyway.
TEST_P(SectorWrites, TurnedTrackWritesBackUnchanged) {
  EnhanceDiskSpeed = false;
  Bytes original = Original();
  DiskImage* image = Open(GetParam().name, original);
  ASSERT_NE(image, nullptr);
  // The turn depends on the track number, so going over all 35 tracks tries 35 different starting
  // points, among them ones that fall inside a sector and split it between the end and the start
  // of the buffer.
  for (int track = 0; track < kDiskTracks; ++track) {
    int count = 0;
    Bytes nibbles = Read(image, track, &count);
    WriteTrack(image, track, nibbles, count);
  }
  Close(image);
  EXPECT_EQ(FileBytes(GetParam().name), original);
}

// A sector whose address field the program destroyed keeps the file's bytes; the others take
// the new ones.
TEST_P(SectorWrites, SectorMissingFromTheTrackKeepsItsBytes) {
  constexpr int kTrack = 17;
  // A sector is lost by its physical number but missed in the file by its slot. Physical sector 5
  // is slot 5 in DOS order and slot 10 in ProDOS order; 0 and 15 are the same slot in both.
  const uint8_t* slots = GetParam().order == ORDER_DOS ? kDosSlots : kProdosSlots;
  for (int lost : {0, 5, 15}) {
    SCOPED_TRACE("physical sector " + std::to_string(lost));
    Bytes original = Original();
    DiskImage* image = Open(GetParam().name, original);
    ASSERT_NE(image, nullptr);
    Bytes sectors = RandomBytes(kTrackDataSize, 7);
    Bytes nibbles = NibblesOf(sectors, GetParam().order, kTrack);
    nibbles[kGap1 + lost * kSectorLength] = 0xFF;  // the address prologue's D5
    WriteTrack(image, kTrack, nibbles, kNibblesPerTrack);
    Close(image);

    Bytes expected = original;
    for (int slot = 0; slot < kSectorsPerTrack; ++slot)
      if (slot != slots[lost])
        std::copy_n(sectors.begin() + slot * kSectorSize, kSectorSize, expected.begin() + long(At(kTrack, slot)));
    EXPECT_EQ(FileBytes(GetParam().name), expected);
  }
}

TEST_P(SectorWrites, NothingIsWrittenPastTheLastTrack) {
  Bytes original = Original();
  DiskImage* image = Open(GetParam().name, original);
  ASSERT_NE(image, nullptr);
  Bytes nibbles = NibblesOf(RandomBytes(kTrackDataSize, 8), GetParam().order, 35);
  // Track 35 would begin exactly where the image ends, at 35 * 4096 = 143360, so a write there
  // would make the file longer. Track -1 would give an offset before the image.
  WriteTrack(image, 35, nibbles, kNibblesPerTrack);
  WriteTrack(image, -1, nibbles, kNibblesPerTrack);
  Close(image);
  EXPECT_EQ(FileBytes(GetParam().name), original);
}

// Test names may hold letters and digits but no dots, so the file names cannot serve as such. The
// header is asked for first, because the wrapped image has DOS order as well.
INSTANTIATE_TEST_SUITE_P(Orders, SectorWrites,
                         ::testing::Values(SectorFormat{"game.do", ORDER_DOS, 0}, SectorFormat{"game.po", ORDER_PRODOS, 0},
                                           SectorFormat{"wrapped.dsk", ORDER_DOS, kMacBinarySize}),
                         [](const auto& info) { return std::string(info.param.dataOffset ? "MacBinaryDos" : info.param.order == ORDER_DOS ? "Dos" : "Prodos"); });

// ---- Nibble images -----------------------------------------------------------------------

class NibbleImages : public Images, public ::testing::WithParamInterface<int> {
 protected:
  int TrackSize() const { return GetParam(); }
  // Has to be 35 whole tracks, since nibble images are known by their exact size.
  Bytes Original() const { return RandomBytes(size_t(TrackSize()) * kDiskTracks, 9); }
  size_t At(int track) const { return size_t(track) * size_t(TrackSize()); }
};

TEST_P(NibbleImages, TrackReadsAsTheFileHoldsIt) {
  Bytes original = Original();
  DiskImage* image = Open("game.nib", original);
  ASSERT_NE(image, nullptr);
  int count = 0;
  Bytes nibbles = Read(image, 34, &count);
  ASSERT_EQ(count, TrackSize());
  EXPECT_EQ(Slice(nibbles, 0, size_t(count)), Slice(original, At(34), size_t(TrackSize())));
}

TEST_P(NibbleImages, WrittenTrackReadsBack) {
  Bytes original = Original();
  DiskImage* image = Open("game.nib", original);
  ASSERT_NE(image, nullptr);
  // Longer than a track when the track size is 6384; the count passed limits what goes into the
  // file.
  Bytes nibbles = RandomBytes(kTrackBufferSize, 10);
  WriteTrack(image, 3, nibbles, TrackSize());
  Close(image);

  Bytes expected = original;
  std::copy_n(nibbles.begin(), TrackSize(), expected.begin() + long(At(3)));
  EXPECT_EQ(FileBytes("game.nib"), expected);

  image = OpenPath(folder_.Path() + "game.nib");
  ASSERT_NE(image, nullptr);
  int count = 0;
  EXPECT_EQ(Slice(Read(image, 3, &count), 0, size_t(TrackSize())), Slice(nibbles, 0, size_t(TrackSize())));
}

// Never past the track, never past the disk, never a shorter file.
TEST_P(NibbleImages, WriteStaysInsideItsTrack) {
  Bytes original = Original();
  DiskImage* image = Open("game.nib", original);
  ASSERT_NE(image, nullptr);
  Bytes nibbles = RandomBytes(kTrackBufferSize, 11);
  // The count is larger than both the track and the vector. Trusting it would read past the vector
  // and, as track 34 is the last, make the file longer.
  WriteTrack(image, 34, nibbles, kTrackBufferSize + 100);
  WriteTrack(image, 35, nibbles, kTrackBufferSize);
  // A short count replaces the first 100 bytes of the track; the other bytes keep what the file
  // had.
  WriteTrack(image, 2, nibbles, 100);
  WriteTrack(image, 5, nibbles, -1);
  Close(image);

  Bytes expected = original;
  std::copy_n(nibbles.begin(), TrackSize(), expected.begin() + long(At(34)));
  std::copy_n(nibbles.begin(), 100, expected.begin() + long(At(2)));
  EXPECT_EQ(FileBytes("game.nib"), expected);
}

INSTANTIATE_TEST_SUITE_P(TrackSizes, NibbleImages, ::testing::Values(6656, 6384));

// ---- ".iie" images -----------------------------------------------------------------------

TEST_F(Images, IieSectorMapPlacesTheLastSectorNamingEachPhysicalSector) {
  // File sector j goes to physical sector 5j mod 16, except that sector 12 also claims physical
  // sector 10 (sector 2's) and so leaves physical sector 12 to nobody.
  uint8_t map[16];
  // 5 and 16 have no common factor, so before the change below each physical sector is named once.
  // Entry 12 would be 60 % 16 = 12.
  for (int j = 0; j < 16; ++j) map[j] = uint8_t(j * 5 % 16);
  map[12] = 10;
  Bytes file = IieSectorImage(map);
  EnhanceDiskSpeed = false;  // ".iie" tracks are never turned
  DiskImage* image = Open("game.iie", file);
  ASSERT_NE(image, nullptr);

  constexpr int kTrack = 2;
  int count = 0;
  Bytes nibbles = Read(image, kTrack, &count);
  ASSERT_EQ(count, kNibblesPerTrack);
  auto fileSector = [&](int j) { return Slice(file, kIieSectorHeaderSize + SectorAt(kTrack, j), kSectorSize); };
  struct Placement {
    int physical, fileSector;
  };
  // Physical sector 10 is claimed by file sectors 2 and 12, and the later one wins. Physical
  // sector 12 is claimed by none and is expected to show file sector 0.
  for (Placement p : {Placement{0, 0}, Placement{5, 1}, Placement{15, 3}, Placement{10, 12}, Placement{12, 0}})
    EXPECT_EQ(DecodePhysical(nibbles, p.physical), fileSector(p.fileSector)) << "physical sector " << p.physical;
}

TEST_F(Images, IieNibbleTracksFollowTheCounts) {
  // Track 2's count is above the track buffer: it is cut, and track 3 still starts where the
  // file's count puts it. Track 5 lies past the end of the file.
  const std::vector<uint16_t> counts = {100, 200, 7000, 50, 0};
  Bytes file = IieNibbleImage(counts);
  // Raised after the file was built, so there is no data behind this count.
  PutWord(file, 14 + 2 * 5, 500);
  DiskImage* image = Open("game.iie", file);
  ASSERT_NE(image, nullptr);

  struct Expected {
    int track;
    size_t at;
    int count;
  };
  // Each track starts where the counts before it add up to, from 88 on. Track 3 is at 388 + 7000 =
  // 7388: the full count of track 2 is skipped, though only 6656 nibbles of it are returned. Track
  // 4 is empty and sits right at the end of the file, 7438.
  const Expected expected[] = {{0, 88, 100}, {1, 188, 200}, {2, 388, kTrackBufferSize}, {3, 7388, 50}, {4, 7438, 0}};
  for (const Expected& e : expected) {
    int count = -1;
    Bytes nibbles = Read(image, e.track, &count);
    EXPECT_EQ(count, e.count) << "track " << e.track;
    EXPECT_EQ(Slice(nibbles, 0, size_t(e.count)), Slice(file, e.at, size_t(e.count))) << "track " << e.track;
  }
  int count = -1;
  Bytes nibbles = Read(image, 5, &count);
  // The count is reported as the header states it, even though the file ends where this track
  // would begin; its nibbles are zeros.
  EXPECT_EQ(count, 500);
  EXPECT_EQ(Slice(nibbles, 0, 500), Bytes(500, 0));
}

TEST_F(Images, IieWritesNothing) {
  Bytes file = IieNibbleImage({kIieFirstTrackCount, 2000});
  DiskImage* image = Open("game.iie", file);
  ASSERT_NE(image, nullptr);
  // The track exists, the count is the track's own and no protection was asked for, so the format
  // is what keeps the file unchanged.
  WriteTrack(image, 0, RandomBytes(kTrackBufferSize, 12), kIieFirstTrackCount);
  Close(image);
  EXPECT_EQ(FileBytes("game.iie"), file);
}

// ---- Reading only ------------------------------------------------------------------------

struct ReadOnlyCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table may not capture anything.
  Bytes (*make)();
};

const ReadOnlyCase kReadOnlyCases[] = {
    {"dos.dsk", [] { Bytes b = SectorImage(); AddDosCatalog(b); return b; }},
    {"prodos.po", [] { return SectorImage(); }},
    {"game.nib", [] { return RandomBytes(232960, 13); }},
    {"sectors.iie", [] { return IieSectorImage(kIdentityMap); }},
    {"nibbles.iie", [] { return IieNibbleImage({kIieFirstTrackCount, 2000, 3000}); }},
};

TEST_F(Images, ImageOnlyReadKeepsItsBytesAndTime) {
  // With the speed-up off, sector tracks are turned in the buffer, and that must not count as a
  // change to be written back.
  for (bool enhanced : {true, false}) {
    for (const ReadOnlyCase& c : kReadOnlyCases) {
      SCOPED_TRACE(c.name);
      EnhanceDiskSpeed = enhanced;
      Bytes original = c.make();
      std::string path = Write(c.name, original);
      auto time = std::filesystem::last_write_time(path);
      DiskImage* image = OpenPath(path);
      ASSERT_NE(image, nullptr);
      // On a protected image the comparison below would hold for the wrong reason.
      ASSERT_FALSE(writeProtected_);
      for (int track = 0; track < kDiskTracks; ++track) {
        int count = 0;
        Read(image, track, &count);
      }
      // Compared after closing, so that a write put off until then would be seen as well.
      Close(image);
      EXPECT_EQ(FileBytes(c.name), original);
      EXPECT_EQ(std::filesystem::last_write_time(path), time);
    }
  }
}

// ---- Program files -----------------------------------------------------------------------

constexpr uint8_t kUntouched = 0xEE;
// Differs from the load addresses used below, so a changed program counter is noticed.
constexpr uint16_t kOldPc = 0x1234;

class ProgramFiles : public Images {
 protected:
  void SetUp() override {
    // The disk set-up runs first and memory is added on top of it; TearDown undoes the two in
    // reverse.
    Images::SetUp();
    MemoryInitializeFlat();
    // All 64 KB hold one known value, so a stray byte shows wherever it lands, unless it happens
    // to be $EE itself.
    std::memset(Memory().image, kUntouched, 0x10000);
    std::memset(Memory().pageFlags, 0, 256);
    Cpu().registers.pc = kOldPc;
  }
  void TearDown() override {
    MemoryDestroy();
    Images::TearDown();
  }

  // A refused boot must leave all three things that a load changes as they were: memory, page
  // flags and program counter.
  bool MemoryUntouched() const {
    return std::all_of(Memory().image, Memory().image + 0x10000, [](uint8_t b) { return b == kUntouched; }) &&
           std::all_of(Memory().pageFlags, Memory().pageFlags + 256, [](uint8_t b) { return b == 0; }) && Cpu().registers.pc == kOldPc;
  }
};

// `length` goes into the header as given and need not match the size of `program`, so headers that
// do not match their file can be built.
Bytes PlainProgram(uint16_t address, uint16_t length, const Bytes& program) {
  Bytes file(4);
  PutWord(file, 0, address);
  PutWord(file, 2, length);
  return Concat(file, program);
}

// The address is at offset 5 and the length at offset 7, counted in words: 3 stands for 6 bytes.
// The program follows the full 128 bytes.
Bytes HeaderedProgram(uint16_t address, uint16_t words, const Bytes& program) {
  Bytes file(128, 0);
  const uint8_t magic[] = {0x0A, 0x47, 0x4C, 0x21};
  std::copy(std::begin(magic), std::end(magic), file.begin());
  PutWord(file, 5, address);
  PutWord(file, 7, words);
  return Concat(file, program);
}

void ExpectLoaded(uint16_t address, const Bytes& program) {
  EXPECT_EQ(Bytes(Memory().image + address, Memory().image + address + program.size()), program);
  // The bytes just before and after the program must be untouched, so a load one byte too long or
  // too early fails. `address` must be above 0 and the program must end below $FFFF for both to
  // exist.
  EXPECT_EQ(Memory().image[address - 1], kUntouched);
  EXPECT_EQ(Memory().image[address + program.size()], kUntouched);
  EXPECT_EQ(Cpu().registers.pc, address);
  // All pages below $C0 are expected to be flagged, whatever the program's size, and none from
  // $C000 up.
  for (int page = 0; page < 256; ++page) EXPECT_EQ(Memory().pageFlags[page], page < 0xC0 ? 0xFF : 0) << "page " << page;
}

TEST_F(ProgramFiles, HeaderedProgramLoadsFromOffset128) {
  Bytes program = {0xA9, 0x01, 0x8D, 0x00, 0x04, 0x60};
  DiskImage* image = Open("hello.prg", HeaderedProgram(0x0803, 3, program));
  ASSERT_NE(image, nullptr);
  int count = 99;
  Read(image, 0, &count);
  EXPECT_EQ(count, 0);  // in a drive it is an empty disk
  ASSERT_TRUE(DiskImageBoot(image));
  ExpectLoaded(0x0803, program);
}

TEST_F(ProgramFiles, PlainProgramLoadsBehindItsHeader) {
  Bytes program = RandomBytes(300, 14);
  Bytes file = PlainProgram(0x6000, 300, program);
  // 4 + 300 = 304 bytes round up to two pages. The padding must not be loaded: ExpectLoaded checks
  // that the byte after the program is still $EE.
  file.resize(512, 0);  // padded to whole pages
  DiskImage* image = Open("hello.bin", file);
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(DiskImageBoot(image));
  ExpectLoaded(0x6000, program);
}

TEST_F(ProgramFiles, PlainProgramSizeMustFitItsLength) {
  struct SizeCase {
    size_t size;
    bool opens;
  };
  // Length 16: the header and program are 20 bytes, one page padded.
  for (SizeCase c : {SizeCase{20, true}, SizeCase{256, true}, SizeCase{19, false}, SizeCase{21, false},
                     SizeCase{255, false}, SizeCase{257, false}, SizeCase{512, false}}) {
    // The resize cuts the file as well as padding it: at 19 bytes the last program byte is
    // missing. 512 fails too, as a second page is more than rounding 20 up allows.
    Bytes file = PlainProgram(0x0800, 16, Bytes(16, 0x60));
    file.resize(c.size, 0);
    DiskImage* image = Open("size.prg", file);
    EXPECT_EQ(image != nullptr, c.opens) << c.size << " bytes";
    if (image) Close(image);
  }
}

TEST_F(ProgramFiles, LastByteJustBelowIoSpaceLoads) {
  // $BFF0 + 16 = $C000, so the last byte goes to $BFFF, the highest address a program may fill.
  Bytes program(16, 0x4C);
  DiskImage* image = Open("top.prg", PlainProgram(0xBFF0, 16, program));
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(DiskImageBoot(image));
  ExpectLoaded(0xBFF0, program);
}

struct RefusedCase {
  const char* what;
  Bytes file;
};

TEST_F(ProgramFiles, ProgramThatDoesNotFitBelowIoSpaceIsRefused) {
  // The sums must be made in more than 16 bits. $FFF0 + $20 would wrap to $0010, and $FFFF words
  // are 131,070 bytes, which would be cut to 65,534. In the last case $5C00 words are $B800 bytes,
  // and from $0801 they reach $C000. The headered files hold only 64 program bytes; their length
  // is what the header says.
  const RefusedCase cases[] = {
      {"empty program", PlainProgram(0x0800, 0, {})},
      {"last byte at $C000", PlainProgram(0xBFF0, 17, Bytes(17, 0))},
      {"starts in I/O space", PlainProgram(0xC000, 1, {0})},
      {"starts in ROM", PlainProgram(0xF000, 16, Bytes(16, 0))},
      {"passes $FFFF", PlainProgram(0xFFF0, 0x20, Bytes(0x20, 0))},
      {"headered, 128 KB long", HeaderedProgram(0x0800, 0xFFFF, Bytes(64, 0))},
      {"headered, last byte at $C000", HeaderedProgram(0x0801, 0x5C00, Bytes(64, 0))},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    DiskImage* image = Open("refused.prg", c.file);
    // These files still open, because their form is right; it is the boot that refuses them, and
    // before it has changed anything.
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(DiskImageBoot(image));
    EXPECT_TRUE(MemoryUntouched());
    Close(image);
  }
}

TEST_F(ProgramFiles, DiskImageDoesNotBoot) {
  DiskImage* image = Open("game.dsk", SectorImage());
  ASSERT_NE(image, nullptr);
  // Booting in this sense means loading a program file straight into memory. A sector image gets
  // false, and the machine's state stays as it was.
  EXPECT_FALSE(DiskImageBoot(image));
  EXPECT_TRUE(MemoryUntouched());
}

}  // namespace
