// Loading the logo picture: the indexed formats it accepts, and files it must refuse.
#include "video/logo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds BMP files in memory, has the video code load them as the logo, and checks the indexed
// picture, colour table and colour count that come back. BmpFile and TrueColorFile make
// well-formed files from a description, while the refusal cases take one small valid file and
// damage it in place. A test's bytes go under the fixed logo name into the folder that
// ProgramDirectory points to; VideoLoadLogo reads them, and VideoGetLogo and VideoGetLogoColors
// show the result. The loaded logo outlives a test object, so the fixture destroys it after each
// test.
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;

// Header fields by their offset in the file.
constexpr size_t kPixelOffsetField = 10;
constexpr size_t kInfoSizeField = 14;
constexpr size_t kWidthField = 18;
constexpr size_t kHeightField = 22;
constexpr size_t kPlanesField = 26;
constexpr size_t kBitsField = 28;
constexpr size_t kCompressionField = 30;
constexpr size_t kColorsUsedField = 46;

// Stores the low 16 bits of the value, low byte first, as BMP files have it. The index is not
// checked, so both bytes must already lie inside the vector.
void Put16(Bytes& bytes, size_t at, uint32_t value) {
  bytes[at] = uint8_t(value);
  bytes[at + 1] = uint8_t(value >> 8);
}

// Writes the low half first and lets the casts in Put16 drop the upper bits: 0x80000000 becomes
// the bytes 00 00 00 80.
void Put32(Bytes& bytes, size_t at, uint32_t value) {
  Put16(bytes, at, value);
  Put16(bytes, at + 2, value >> 16);
}

// The components are ints, so the tolerance test can subtract two of them and get a negative
// difference.
struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb&) const = default;
};

void PrintTo(const Rgb& c, std::ostream* out) { *out << "(" << c.red << ", " << c.green << ", " << c.blue << ")"; }

// Leaves out the quad's reserved byte, so the 0xA5 that BmpFile stores there cannot affect a
// comparison.
Rgb FromQuad(const HostRgbQuad& q) { return {q.red, q.green, q.blue}; }

// Colour i of the pictures the tests write: every entry differs from its neighbours.
Rgb FileColor(int i) { return {255 - i, i * 7 & 0xFF, i * 13 & 0xFF}; }

// Pixel (x, y) of those pictures, counted from the top.
uint8_t PixelAt(int x, int y, int bits) { return uint8_t((x * 3 + y * 5 + x * y) & ((1 << bits) - 1)); }

// Describes one file for BmpFile and also serves as the test parameter, so the expected size,
// pixels and colours come from the same values as the file.
struct Picture {
  // Becomes part of the test's name in the parameterized suite, so there it must be made of
  // letters and digits; pictures built directly leave it empty.
  const char* name;
  int width;
  int height;
  bool topDown;
  int bits;
  int colorCount;       // entries in the file's colour table
  uint32_t colorsUsed;  // what the header says: 0 means 2^bits
  // Size of the info header. The colour table starts right after it, so 124 moves the table from
  // offset 54 to 138.
  uint32_t infoSize;
};

void PrintTo(const Picture& p, std::ostream* out) { *out << p.name; }

// The picture as a file, packed with the leftmost pixel in a byte's high bits and every row
// padded to a multiple of 4 bytes.
Bytes BmpFile(const Picture& p) {
  // Rounds the row's bits up to whole 32-bit units, then converts to bytes: 5 pixels of 8 bits are
  // 40 bits, (40 + 31) / 32 = 2 units, so 8 bytes.
  const size_t rowSize = size_t(p.width * p.bits + 31) / 32 * 4;
  const size_t colorsAt = kFileHeaderSize + p.infoSize;
  const size_t pixelsAt = colorsAt + 4 * size_t(p.colorCount);
  // The zero fill matters: it leaves the compression field at 0 (uncompressed), clears the row
  // padding, and gives the |= below empty bytes to pack pixels into.
  Bytes bytes(pixelsAt + rowSize * size_t(p.height), 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  Put32(bytes, 2, uint32_t(bytes.size()));
  Put32(bytes, kPixelOffsetField, uint32_t(pixelsAt));
  Put32(bytes, kInfoSizeField, p.infoSize);
  Put32(bytes, kWidthField, uint32_t(p.width));
  // A negative height marks a top-down file; -2 is stored as 0xFFFFFFFE.
  Put32(bytes, kHeightField, uint32_t(p.topDown ? -p.height : p.height));
  Put16(bytes, kPlanesField, 1);
  Put16(bytes, kBitsField, uint32_t(p.bits));
  Put32(bytes, kColorsUsedField, p.colorsUsed);
  for (int i = 0; i < p.colorCount; ++i) {
    Rgb c = FileColor(i);
    size_t at = colorsAt + 4 * size_t(i);
    // Colour table entries are stored blue first, then green and red.
    bytes[at] = uint8_t(c.blue);
    bytes[at + 1] = uint8_t(c.green);
    bytes[at + 2] = uint8_t(c.red);
    bytes[at + 3] = 0xA5;  // the reserved byte means nothing
  }
  for (int y = 0; y < p.height; ++y) {
    // In a bottom-up file the picture's top row comes last: with height 3, y = 0 goes to file row
    // 2 and y = 2 to file row 0.
    size_t rowAt = pixelsAt + rowSize * size_t(p.topDown ? y : p.height - 1 - y);
    for (int x = 0; x < p.width; ++x) {
      int bit = x * p.bits;
      // Shifts the pixel to its place in a byte that several pixels may share. With 4 bits, x = 0
      // shifts by 4 and x = 1 by 0; with 1 bit, x = 8 starts the second byte with a shift of 7.
      bytes[rowAt + size_t(bit / 8)] |= uint8_t(PixelAt(x, y, p.bits) << (8 - p.bits - bit % 8));
    }
  }
  return bytes;
}

// Gives each test its own folder as the program directory and clears the loaded logo afterwards,
// so no picture carries over into the next test.
class LogoTest : public ::testing::Test {
 protected:
  void SetUp() override { ProgramDirectory = folder.Path(); }
  void TearDown() override { VideoDestroyLogo(); }

  // VideoLoadLogo takes no argument: the file reaches it through this name and ProgramDirectory.
  // Tests may call this again to load over a logo that is still there.
  void Load(const Bytes& file) {
    folder.Write("VINTRA.BMP", file);
    VideoLoadLogo();
  }
  // The buffer has room for 256 colours, the most an 8-bit index can address. Without a logo the
  // expected count is 0.
  static int LogoColorCount() {
    HostRgbQuad colors[256];
    return VideoGetLogoColors(colors);
  }

  TestFolder folder;
};

// ---- Pictures it accepts -----------------------------------------------------------------

TEST_F(LogoTest, HandLaidFourBitBottomUpPicture) {
  // 3 × 2, two colours (blue, red); the file's first row is the picture's bottom row.
  const Bytes file = {
      'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,      // file header
      40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 4, 0,     // size, width, height, planes, bits
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,      // compression, image size, resolution
      2, 0, 0, 0, 0, 0, 0, 0,                              // colours used, important
      0xFF, 0, 0, 0, 0, 0, 0xFF, 0,                        // blue, red
      0x10, 0x10, 0, 0,                                    // bottom row: 1 0 1
      0x01, 0x10, 0, 0,                                    // top row:    0 1 1
  };
  // These bytes do not come from BmpFile, so the check is independent of its packing. The pixels
  // start at 14 + 40 + 2 * 4 = 62, and two rows of 4 bytes bring the file to 70.
  Load(file);
  const HostIndexedBitmap* logo = VideoGetLogo();
  ASSERT_NE(logo, nullptr);
  ASSERT_EQ(logo->width, 3);
  ASSERT_EQ(logo->height, 2);
  // Top row first, the reverse of the file's order: its second row, 0x01 0x10, holds 0 1 1 and a
  // padding nibble.
  const uint8_t expected[2][3] = {{0, 1, 1}, {1, 0, 1}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(logo->topRow[y * logo->pitch + x], expected[y][x]) << x << ", " << y;
  EXPECT_EQ(FromQuad(logo->colors[0]), (Rgb{0, 0, 255}));
  EXPECT_EQ(FromQuad(logo->colors[1]), (Rgb{255, 0, 0}));
  // The file has two colours, so entry 2 is the first one past its table and must be black.
  EXPECT_EQ(FromQuad(logo->colors[2]), (Rgb{0, 0, 0}));
  EXPECT_EQ(LogoColorCount(), 2);
}

class LogoPictureTest : public LogoTest, public ::testing::WithParamInterface<Picture> {};

TEST_P(LogoPictureTest, LoadsPixelsTopRowFirstAndTheColorTable) {
  const Picture& p = GetParam();
  Load(BmpFile(p));
  const HostIndexedBitmap* logo = VideoGetLogo();
  ASSERT_NE(logo, nullptr);
  ASSERT_EQ(logo->width, p.width);
  ASSERT_EQ(logo->height, p.height);
  // Pixels are compared as raw indexes, even where they lie past the file's colours: in
  // EightBitTopDown pixel (3, 1) is 9 + 5 + 3 = 17 although the table has 7 entries. Rows are
  // found by pitch, which need not equal the width.
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      ASSERT_EQ(logo->topRow[y * logo->pitch + x], PixelAt(x, y, p.bits)) << "pixel " << x << ", " << y;

  for (int i = 0; i < 256; ++i) {
    Rgb expected = i < p.colorCount ? FileColor(i) : Rgb{0, 0, 0};
    EXPECT_EQ(FromQuad(logo->colors[i]), expected) << "colour " << i;
  }
  HostRgbQuad colors[256];
  // The count must be the real one even where the header says 0: 256 for 8 bits, 16 for 4 and 2
  // for 1.
  ASSERT_EQ(VideoGetLogoColors(colors), p.colorCount);
  for (int i = 0; i < p.colorCount; ++i) EXPECT_EQ(FromQuad(colors[i]), FileColor(i)) << "file colour " << i;
}

// Covers both row orders, the three indexed depths, a header count of 0 and explicit counts, a
// longer info header, and 4096 as the largest width and height.
INSTANTIATE_TEST_SUITE_P(
    Formats, LogoPictureTest,
    ::testing::Values(
        //      name             width height topDown bits colours used  header
        Picture{"EightBitBottomUp", 5, 3, false, 8, 256, 0, 40},
        Picture{"EightBitTopDown", 4, 2, true, 8, 7, 7, 40},
        Picture{"FourBitBottomUp", 5, 3, false, 4, 16, 0, 40},
        Picture{"FourBitTopDown", 6, 2, true, 4, 10, 10, 40},
        Picture{"OneBitBottomUp", 9, 2, false, 1, 2, 0, 40},
        Picture{"LongerInfoHeader", 3, 3, false, 8, 4, 4, 124},
        Picture{"WidestAllowed", 4096, 1, true, 1, 2, 2, 40},
        Picture{"TallestAllowed", 1, 4096, false, 8, 3, 3, 40}),
    [](const ::testing::TestParamInfo<Picture>& info) { return std::string(info.param.name); });

// A 24-bit picture: blue, green, red per pixel, rows padded to 4 bytes, no colour table.
Bytes TrueColorFile(int width, int height, bool topDown, const std::function<Rgb(int, int)>& color) {
  const size_t rowSize = size_t(width * 24 + 31) / 32 * 4;
  // The pixels follow the headers directly, at 54, and the colours-used field stays 0.
  const size_t pixelsAt = kFileHeaderSize + kInfoHeaderSize;
  Bytes bytes(pixelsAt + rowSize * size_t(height), 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  Put32(bytes, 2, uint32_t(bytes.size()));
  Put32(bytes, kPixelOffsetField, uint32_t(pixelsAt));
  Put32(bytes, kInfoSizeField, kInfoHeaderSize);
  Put32(bytes, kWidthField, uint32_t(width));
  Put32(bytes, kHeightField, uint32_t(topDown ? -height : height));
  Put16(bytes, kPlanesField, 1);
  Put16(bytes, kBitsField, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // For a 5 × 3 bottom-up picture a row is 16 bytes, so pixel (1, 0) lies at 54 + 16 * 2 + 3 =
      // 89.
      size_t at = pixelsAt + rowSize * size_t(topDown ? y : height - 1 - y) + 3 * size_t(x);
      Rgb c = color(x, y);
      bytes[at] = uint8_t(c.blue), bytes[at + 1] = uint8_t(c.green), bytes[at + 2] = uint8_t(c.red);
    }
  return bytes;
}

// A 24-bit picture is shown: in its own colours when it has 256 or fewer, else in the nearest
// of a cube of colours, never further than half a step of it from the file's.
TEST_F(LogoTest, TwentyFourBitPicturesAreShownIndexed) {
  struct Case {
    const char* name;
    int width, height;
    bool topDown;
    // Used twice, to write the file and to work out the wanted colour, so it must return the same
    // colour for the same pixel.
    std::function<Rgb(int, int)> color;
    int exactColors;  // 0: more than 256, shown in the cube
  };
  // The second case sits right on the limit: red and green take 16 levels each, giving 256
  // different colours. The third gives each of its 64 * 64 pixels a different red and green pair,
  // far past it.
  const Case cases[] = {
      {"four colours, bottom-up", 5, 3, false, [](int x, int y) { return FileColor((x + y) % 4); }, 4},
      {"256 colours, top-down", 16, 16, true, [](int x, int y) { return Rgb{x * 16, y * 16, 255 - x * y}; }, 256},
      {"a gradient of 4096 colours", 64, 64, false, [](int x, int y) { return Rgb{x * 4, y * 4, (x + y) * 2}; }, 0},
  };
  for (const Case& c : cases) {
    Load(TrueColorFile(c.width, c.height, c.topDown, c.color));
    const HostIndexedBitmap* logo = VideoGetLogo();
    ASSERT_NE(logo, nullptr) << c.name;
    ASSERT_EQ(logo->width, c.width);
    ASSERT_EQ(logo->height, c.height);
    // The step between cube levels is 255 / 5 = 51. Half of it in integers is 25, and the added 1
    // covers the lost fraction, so each component may be off by 26.
    int tolerance = c.exactColors ? 0 : 255 / 5 / 2 + 1;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        // Looks the pixel's index up in the logo's own table, so the test does not depend on the
        // order in which colours are given indexes.
        Rgb shown = FromQuad(logo->colors[logo->topRow[y * logo->pitch + x]]), wanted = c.color(x, y);
        ASSERT_LE(std::abs(shown.red - wanted.red), tolerance) << c.name << " at " << x << ", " << y;
        ASSERT_LE(std::abs(shown.green - wanted.green), tolerance) << c.name << " at " << x << ", " << y;
        ASSERT_LE(std::abs(shown.blue - wanted.blue), tolerance) << c.name << " at " << x << ", " << y;
      }
    int count = LogoColorCount();
    if (c.exactColors)
      EXPECT_EQ(count, c.exactColors) << c.name;
    else
      EXPECT_LE(count, 256) << c.name;
  }
}

TEST_F(LogoTest, MissingFileMeansNoLogo) {
  // Calls the loader directly, since Load would first write the file that has to be absent.
  VideoLoadLogo();
  EXPECT_EQ(VideoGetLogo(), nullptr);
  EXPECT_EQ(LogoColorCount(), 0);
}

TEST_F(LogoTest, DestroyReleasesTheLogo) {
  Load(BmpFile({"", 2, 2, false, 8, 4, 4, 40}));
  ASSERT_NE(VideoGetLogo(), nullptr);
  // TearDown destroys the logo once more, so VideoDestroyLogo must also work when none is loaded.
  VideoDestroyLogo();
  EXPECT_EQ(VideoGetLogo(), nullptr);
  EXPECT_EQ(LogoColorCount(), 0);
}

TEST_F(LogoTest, ReloadingABadFileLeavesNoLogo) {
  Load(BmpFile({"", 2, 2, false, 8, 4, 4, 40}));
  ASSERT_NE(VideoGetLogo(), nullptr);
  // The magic is right but the headers are absent. The earlier logo must go too, so a failed load
  // may not simply leave the old picture in place.
  Load(Bytes{'B', 'M'});
  EXPECT_EQ(VideoGetLogo(), nullptr);
  EXPECT_EQ(LogoColorCount(), 0);
}

// ---- Files it refuses --------------------------------------------------------------------

// A valid 4 × 2 8-bit bottom-up picture with 4 colours: colours at 54, pixels at 70, 78 bytes.
Bytes ValidFile() { return BmpFile({"", 4, 2, false, 8, 4, 4, kInfoHeaderSize}); }

// Grows the file by zeros so that only the field under test is wrong.
void Pad(Bytes& bytes, size_t extra) { bytes.resize(bytes.size() + extra, 0); }

struct Malformed {
  const char* name;
  // Edits the valid file in place and may also change its length.
  std::function<void(Bytes&)> spoil;
};

void PrintTo(const Malformed& m, std::ostream* out) { *out << m.name; }

class LogoMalformedTest : public LogoTest, public ::testing::WithParamInterface<Malformed> {};

TEST_P(LogoMalformedTest, MeansNoLogo) {
  // Every case starts from a fresh valid file, so damage from one case cannot reach another.
  Bytes file = ValidFile();
  GetParam().spoil(file);
  Load(file);
  EXPECT_EQ(VideoGetLogo(), nullptr);
  EXPECT_EQ(LogoColorCount(), 0);
}

// Cuts fall at chosen places: 40 is inside the info header, 60 inside the colour table (54 to 70),
// and pop_back leaves 77 of 78 bytes. TwentyFourBit is refused for its length, as two rows of 12
// bytes from 70 need 94. The largest values probe overflow: in 32 bits, pixel offset 0xFFFFFFFF
// plus 8 bytes of pixels would wrap to 7, and a table of 0xFFFFFFFF colours would end at 50, both
// inside the file.
const Malformed kMalformed[] = {
    {"EmptyFile", [](Bytes& b) { b.clear(); }},
    {"OnlyTheFileHeader", [](Bytes& b) { b.resize(kFileHeaderSize); }},
    {"InfoHeaderCutShort", [](Bytes& b) { b.resize(40); }},
    {"ColorTableCutShort", [](Bytes& b) { b.resize(60); }},
    {"LastRowCutShort", [](Bytes& b) { b.pop_back(); }},
    {"WrongMagic", [](Bytes& b) { b[0] = 'M', b[1] = 'B'; }},
    {"CoreHeader", [](Bytes& b) { Put32(b, kInfoSizeField, 12); }},
    {"InfoHeaderPastTheEnd", [](Bytes& b) { Put32(b, kInfoSizeField, 0xFFFFFFF0); }},
    {"RunLengthEncoded", [](Bytes& b) { Put32(b, kCompressionField, 1); }},
    {"BitFields", [](Bytes& b) { Put32(b, kCompressionField, 3); }},
    {"TwentyFourBit", [](Bytes& b) { Put16(b, kBitsField, 24); }},
    {"SixteenBit", [](Bytes& b) { Put16(b, kBitsField, 16); }},
    {"ThirtyTwoBit", [](Bytes& b) { Put16(b, kBitsField, 32); }},
    {"TwoBit", [](Bytes& b) { Put16(b, kBitsField, 2); }},
    {"ZeroBits", [](Bytes& b) { Put16(b, kBitsField, 0); }},
    {"TwoPlanes", [](Bytes& b) { Put16(b, kPlanesField, 2); }},
    {"ZeroWidth", [](Bytes& b) { Put32(b, kWidthField, 0); }},
    {"NegativeWidth", [](Bytes& b) { Put32(b, kWidthField, uint32_t(-4)); }},
    {"ZeroHeight", [](Bytes& b) { Put32(b, kHeightField, 0); }},
    {"WidthAboveTheLimit",
     [](Bytes& b) {
       Put32(b, kWidthField, 4097);
       // A row of 4097 pixels takes 4100 bytes. With two such rows added the file is long enough,
       // so the width limit has to refuse it.
       Pad(b, 2 * 4100);
     }},
    {"HeightAboveTheLimit",
     [](Bytes& b) {
       Put32(b, kHeightField, 4097);
       // Adds 4097 rows of 4 bytes, leaving the height as the reason to refuse.
       Pad(b, 4097 * 4);
     }},
    {"TopDownHeightAboveTheLimit",
     [](Bytes& b) {
       Put32(b, kHeightField, uint32_t(-4097));
       Pad(b, 4097 * 4);
     }},
    {"MostNegativeHeight", [](Bytes& b) { Put32(b, kHeightField, 0x80000000); }},
    {"LargestWidth", [](Bytes& b) { Put32(b, kWidthField, 0x7FFFFFFF); }},
    {"PixelsBeyondTheFile",
     [](Bytes& b) {
       // Both sizes are within the 4096 limit, so the refusal must come from comparing the
       // 1,000,000 pixel bytes with the file's length.
       Put32(b, kWidthField, 1000);
       Put32(b, kHeightField, 1000);
     }},
    {"PixelOffsetPastTheEnd", [](Bytes& b) { Put32(b, kPixelOffsetField, uint32_t(b.size() + 1)); }},
    {"PixelOffsetAtTheEnd", [](Bytes& b) { Put32(b, kPixelOffsetField, uint32_t(b.size())); }},
    {"LargestPixelOffset", [](Bytes& b) { Put32(b, kPixelOffsetField, 0xFFFFFFFF); }},
    {"MoreThan256Colors",
     [](Bytes& b) {
       Put32(b, kColorsUsedField, 257);
       // Makes room for the 1028-byte table, so the count of 257 is refused for itself and not for
       // running past the end.
       Pad(b, 257 * 4);
     }},
    {"LargestColorCount", [](Bytes& b) { Put32(b, kColorsUsedField, 0xFFFFFFFF); }},
    {"ColorTablePastTheEnd", [](Bytes& b) { Put32(b, kColorsUsedField, 200); }},
};

INSTANTIATE_TEST_SUITE_P(Files, LogoMalformedTest, ::testing::ValuesIn(kMalformed),
                         [](const ::testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

}  // namespace
