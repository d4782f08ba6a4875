// The frame's pictures and the program's icon: the sizes the frame draws them at, the
// background corner the frame replaces, and pictures that tell the buttons apart.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "resources/icon.h"
#include "resources/toolbar.h"

namespace {

struct Size {
  int width, height;
};

// Compares ids by their order in the enum, so the pictures must stay grouped by size: ids up to
// the setup button are 41 by 41, those after it up to the write light 9 by 9, the rest 31 by 9.
Size ExpectedSize(int id) {
  if (id <= RESOURCE_SETUP_BUTTON) return {41, 41};
  if (id <= RESOURCE_DISKWRITE_BITMAP) return {9, 9};
  return {31, 9};
}

std::vector<uint8_t> Pixels(const HostIndexedBitmap& b) {
  std::vector<uint8_t> pixels;
  // Rows lie `pitch` apart, but only `width` bytes of each are copied, so bytes between rows
  // cannot make equal pictures look different.
  for (int y = 0; y < b.height; ++y) pixels.insert(pixels.end(), b.topRow + y * b.pitch, b.topRow + y * b.pitch + b.width);
  return pixels;
}

TEST(ToolbarPictures, HaveTheirSizesABackgroundCornerAndDifferentPictures) {
  std::set<std::vector<uint8_t>> seen;
  for (int id = 0; id < RESOURCE_BITMAP_COUNT; ++id) {
    const HostIndexedBitmap& b = ResourceGetBitmap(ResourceBitmapId(id));
    // Fatal checks, because the corner lookups below rely on a picture of the right, non-zero
    // size.
    ASSERT_EQ(b.width, ExpectedSize(id).width) << id;
    ASSERT_EQ(b.height, ExpectedSize(id).height) << id;
    ASSERT_NE(b.colors, nullptr);
    std::vector<uint8_t> pixels = Pixels(b);
    uint8_t background = pixels[0];
    size_t drawn = 0;
    for (uint8_t p : pixels) drawn += p != background;
    // For a 9 by 9 light, 81 / 8 gives 10, so at least 11 pixels must differ from the corner.
    EXPECT_GT(drawn, pixels.size() / 8) << "picture " << id << " shows something";
    // The other corners are background too, so the bevel meets the face colour.
    EXPECT_EQ(pixels[size_t(b.width - 1)], background) << id;
    EXPECT_EQ(pixels.back(), background) << id;
    // Compares colour indices, not colours: two pictures that differ only in their colour tables
    // count as a repeat.
    EXPECT_TRUE(seen.insert(pixels).second) << "picture " << id << " repeats another";
  }
}

TEST(ToolbarPictures, LightsShowGreenForReadingAndRedForWriting) {
  auto centre = [](ResourceBitmapId id) {
    const HostIndexedBitmap& b = ResourceGetBitmap(id);
    // The byte at row 4, column 5 is an index into the picture's colour table.
    return b.colors[b.topRow[4 * b.pitch + 5]];
  };
  HostRgbQuad read = centre(RESOURCE_DISKREAD_BITMAP), write = centre(RESOURCE_DISKWRITE_BITMAP);
  EXPECT_TRUE(read.green > 200 && read.red < 64 && read.blue < 64);
  EXPECT_TRUE(write.red > 200 && write.green < 64 && write.blue < 64);
  HostRgbQuad off = centre(RESOURCE_DISKOFF_BITMAP);
  EXPECT_TRUE(off.red < 128 && off.green < 128);
}

TEST(ProgramIcon, ComesInTwoSizesWithATransparentBackground) {
  // A size without an icon gives null, not the nearest one.
  EXPECT_EQ(ResourceGetIcon(24), nullptr);
  for (int size : {32, 16}) {
    const uint32_t* icon = ResourceGetIcon(size);
    ASSERT_NE(icon, nullptr) << size;
    size_t opaque = 0;
    for (int i = 0; i < size * size; ++i) {
      uint32_t alpha = icon[i] >> 24;
      EXPECT_TRUE(alpha == 0 || alpha == 0xFF) << i;
      opaque += alpha == 0xFF;
    }
    EXPECT_EQ(icon[0] >> 24, 0u) << "the corner is transparent";
    // More than half must be opaque: over 512 of 1024 pixels at size 32, over 128 of 256 at size
    // 16.
    EXPECT_GT(opaque, size_t(size * size / 2)) << size;
  }
}

}  // namespace
