// PNG files: what the writer puts in the file, what the reader makes of other PNG files, and
// damaged or missing files.
#include "host/png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

constexpr int kWidth = 5;  // not square, so that swapped sides show
constexpr int kHeight = 3;
constexpr int kUntouchedSide = -7;
constexpr uint32_t kUntouchedPixel = 0xABCDEF;

// Every pixel different, with different red, green and blue, so that swapped channels,
// rows or columns show.
std::vector<uint32_t> TestPicture() {
  std::vector<uint32_t> picture;
  for (int i = 0; i < kWidth * kHeight; i++) {
    picture.push_back(uint32_t(0x10 + i) << 16 | uint32_t(0x80 + i) << 8 | uint32_t(0xF0 - i));
  }
  return picture;
}

// A file written by libpng itself, from `bytes` in the given format.
bool WriteWithLibpng(const std::string& path, int width, int height, uint32_t format,
                     const std::vector<uint8_t>& bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = format;
  return png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
}

// Rewrites the size in a PNG file's header chunk, with the chunk's checksum to match.
void PutHeaderSize(std::vector<uint8_t>& file, uint32_t width, uint32_t height) {
  constexpr size_t kHeaderType = 12;  // after the signature and the chunk's length
  constexpr size_t kHeaderData = 16;
  constexpr size_t kHeaderCrc = 29;   // after the 13 bytes of header data
  auto put = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) file[at + i] = uint8_t(value >> (24 - 8 * i));
  };
  put(kHeaderData, width);
  put(kHeaderData + 4, height);
  put(kHeaderCrc, uint32_t(crc32(0, &file[kHeaderType], uInt(kHeaderCrc - kHeaderType))));
}

class PngTest : public ::testing::Test {
 protected:
  // Reads `path`; on failure checks that the outputs were left alone.
  bool Read(const std::string& path) {
    width = kUntouchedSide;
    height = kUntouchedSide;
    pixels.assign(1, kUntouchedPixel);
    bool read = HostReadPng(path.c_str(), &width, &height, pixels);
    if (!read) {
      EXPECT_EQ(width, kUntouchedSide);
      EXPECT_EQ(height, kUntouchedSide);
      EXPECT_EQ(pixels, std::vector<uint32_t>(1, kUntouchedPixel));
    }
    return read;
  }
  std::string WrittenTestPicture() {
    std::string path = folder.Path() + "picture.png";
    EXPECT_TRUE(HostWritePng(path.c_str(), kWidth, kHeight, TestPicture().data()));
    return path;
  }

  TestFolder folder;
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

TEST_F(PngTest, RoundTripKeepsEveryPixel) {
  ASSERT_TRUE(Read(WrittenTestPicture()));
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(height, kHeight);
  EXPECT_EQ(pixels, TestPicture());
}

// Decoded by libpng itself: red, green, blue bytes, top row first.
TEST_F(PngTest, WrittenFileHoldsRedGreenBlueTopRowFirst) {
  std::string path = WrittenTestPicture();
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  EXPECT_EQ(image.width, png_uint_32(kWidth));
  EXPECT_EQ(image.height, png_uint_32(kHeight));
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr));
  // The first pixel is 0x1080F0 and the last (i = 14) 0x1E8EE2.
  EXPECT_EQ(bytes[0], 0x10);
  EXPECT_EQ(bytes[1], 0x80);
  EXPECT_EQ(bytes[2], 0xF0);
  EXPECT_EQ(bytes[bytes.size() - 3], 0x1E);
  EXPECT_EQ(bytes[bytes.size() - 2], 0x8E);
  EXPECT_EQ(bytes[bytes.size() - 1], 0xE2);
}

TEST_F(PngTest, OtherFormatsReadAsRedGreenBlue) {
  struct Case {
    const char* name;
    uint32_t format;
    std::vector<uint8_t> bytes;  // a 1 × 2 picture, top pixel first
    std::vector<uint32_t> expected;
  };
  const Case kCases[] = {
      {"grey", PNG_FORMAT_GRAY, {0x00, 0xC8}, {0x000000, 0xC8C8C8}},
      {"opaque with alpha", PNG_FORMAT_RGBA, {0x12, 0x34, 0x56, 0xFF, 0xFE, 0xDC, 0xBA, 0xFF}, {0x123456, 0xFEDCBA}},
      {"transparent on black", PNG_FORMAT_RGBA, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF}, {0x000000, 0x00FF00}},
  };
  for (const Case& c : kCases) {
    std::string path = folder.Path() + "other.png";
    ASSERT_TRUE(WriteWithLibpng(path, 1, 2, c.format, c.bytes)) << c.name;
    ASSERT_TRUE(Read(path)) << c.name;
    EXPECT_EQ(width, 1) << c.name;
    EXPECT_EQ(height, 2) << c.name;
    EXPECT_EQ(pixels, c.expected) << c.name;
  }
}

TEST_F(PngTest, DamagedOrMissingFilesReadAsFalse) {
  std::string path = WrittenTestPicture();
  std::vector<uint8_t> file = folder.Read("picture.png");
  ASSERT_GT(file.size(), 60u);
  std::vector<uint8_t> huge = file;
  PutHeaderSize(huge, 60000, 60000);  // within libpng's own limits, but gigabytes of pixels
  std::vector<uint8_t> flipped = file;
  flipped[file.size() - 20] ^= 0x55;  // inside the picture data, before the end chunk
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case kCases[] = {
      {"empty", {}},
      {"text", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', '\n'}},
      {"signature only", std::vector<uint8_t>(file.begin(), file.begin() + 8)},
      {"cut after the header", std::vector<uint8_t>(file.begin(), file.begin() + 33)},
      {"cut in the picture data", std::vector<uint8_t>(file.begin(), file.end() - 20)},
      {"a byte of the picture data changed", flipped},
      {"a header claiming 60000 x 60000 pixels", huge},
  };
  for (const Case& c : kCases) {
    EXPECT_FALSE(Read(folder.Write("damaged.png", c.bytes))) << c.name;
  }
  EXPECT_FALSE(Read(folder.Path() + "missing.png"));
  EXPECT_FALSE(Read(folder.Path()));  // a folder
}

TEST_F(PngTest, WriteRefusesWhatItCannotWrite) {
  std::vector<uint32_t> picture = TestPicture();
  std::string path = folder.Path() + "refused.png";
  struct Case {
    const char* name;
    std::string path;
    int width, height;
    const uint32_t* pixels;
  };
  const Case kCases[] = {
      {"no width", path, 0, kHeight, picture.data()},
      {"negative height", path, kWidth, -1, picture.data()},
      {"no pixels", path, kWidth, kHeight, nullptr},
      {"missing folder", folder.Path() + "none/refused.png", kWidth, kHeight, picture.data()},
  };
  for (const Case& c : kCases) {
    EXPECT_FALSE(HostWritePng(c.path.c_str(), c.width, c.height, c.pixels)) << c.name;
    EXPECT_FALSE(Read(c.path)) << c.name << " left a file";
  }
}

}  // namespace
