// The logo screen: the picture or its plain colour in the frame's screen area, and the version
// text in its lower right corner, engraved or (on 16 colours) magenta with a black shadow.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "host/headless/headless.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"
#include "video/logo.h"

namespace {

constexpr int kLogoWidth = 560;
constexpr int kLogoHeight = 384;
constexpr uint32_t kVioletBlue = 0x7030E0;  // RGB(112, 48, 224)
constexpr uint32_t kMagenta = 0xFF00FF;
constexpr uint32_t kBlack = 0x000000;
constexpr const char* kVersionText = "Version " VINTRA_VERSION;

uint32_t WindowPixel(int x, int y) { return HeadlessGetWindowImage()[y * HeadlessGetWindowImageWidth() + x]; }

// The smallest rectangle of the screen area (window coordinates) holding every pixel that is
// not `background`; empty (right ≤ left) when there is none.
HostRect Differing(int screenX, int screenY, uint32_t background) {
  HostRect box = {screenX + kLogoWidth, screenY + kLogoHeight, screenX, screenY};
  for (int y = screenY; y < screenY + kLogoHeight; ++y)
    for (int x = screenX; x < screenX + kLogoWidth; ++x) {
      if (WindowPixel(x, y) == background) continue;
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
    }
  return box;
}

// The colours found in `box` of the window image.
std::set<uint32_t> ColorsIn(const HostRect& box) {
  std::set<uint32_t> colors;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) colors.insert(WindowPixel(x, y));
  return colors;
}

class LogoScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ProgramDirectory = folder.Path();  // no VINTRA.BMP there
    VideoLoadLogo();
  }

  // The version text lies in the lower right corner of the screen area, its right end by 541.
  static void ExpectVersionInLowerRight(int screenX, int screenY, const HostRect& text) {
    ASSERT_LT(text.left, text.right) << "no version text drawn";
    EXPECT_GE(text.left, screenX + 380);
    EXPECT_GE(text.top, screenY + 355);
    EXPECT_LE(text.bottom, screenY + kLogoHeight);
    EXPECT_LE(text.right, screenX + 543);
    EXPECT_GE(text.right, screenX + 536);
  }

  TestFolder folder;
};

TEST_F(LogoScreen, WithoutThePictureAPlainRectangleWithTheVersionLowerRight) {
  VideoDrawLogo();
  HostRect text = Differing(kFrameScreenX, kFrameScreenY, kVioletBlue);
  ExpectVersionInLowerRight(kFrameScreenX, kFrameScreenY, text);
  // the fill covers the screen area and nothing around it
  for (int x : {kFrameScreenX, kFrameScreenX + kLogoWidth - 1}) {
    EXPECT_EQ(WindowPixel(x, kFrameScreenY), kVioletBlue);
    EXPECT_EQ(WindowPixel(x, kFrameScreenY + kLogoHeight - 1), kVioletBlue);
  }
  EXPECT_EQ(WindowPixel(kFrameScreenX - 1, kFrameScreenY), kBlack);
  EXPECT_EQ(WindowPixel(kFrameScreenX + kLogoWidth, kFrameScreenY), kBlack);
  EXPECT_EQ(WindowPixel(kFrameScreenX, kFrameScreenY + kLogoHeight), kBlack);
}

// The three layers by display depth: engraved above 4 bits per pixel, else a black shadow
// two pixels deep under magenta.
TEST_F(LogoScreen, TheVersionTextsLayersFollowTheDisplaysDepth) {
  struct Layer {
    int right, top;
    HostColor color;
  };
  struct Case {
    const char* display;
    bool palette;
    int colors;
    Layer layers[3];
  };
  const Layer engraved[3] = {{541, 359, HostRgb(48, 48, 112)},
                             {539, 357, HostRgb(192, 112, 224)},
                             {540, 358, HostRgb(112, 48, 224)}};
  const Layer shadowed[3] = {{542, 360, HostRgb(0, 0, 0)}, {541, 359, HostRgb(0, 0, 0)}, {540, 358, HostRgb(255, 0, 255)}};
  const Case cases[] = {
      {"true colour", false, 0, {engraved[0], engraved[1], engraved[2]}},
      {"256 colours", true, 256, {engraved[0], engraved[1], engraved[2]}},
      {"16 colours", true, 16, {shadowed[0], shadowed[1], shadowed[2]}},
  };
  for (const Case& c : cases) {
    HeadlessSetPaletteDisplay(c.palette, c.colors);
    HeadlessClearDrawnText();
    VideoDrawLogo();
    const std::vector<HeadlessText>& texts = HeadlessGetDrawnText();
    ASSERT_EQ(texts.size(), 3u) << c.display;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(texts[size_t(i)].text, kVersionText) << c.display;
      EXPECT_EQ(texts[size_t(i)].y, c.layers[i].top) << c.display << " layer " << i;
      EXPECT_EQ(texts[size_t(i)].foreground, c.layers[i].color) << c.display << " layer " << i;
      EXPECT_FALSE(texts[size_t(i)].hasCell) << c.display;
      // right-aligned: the same text moved by the layers' right ends
      EXPECT_EQ(texts[size_t(i)].x - texts[2].x, c.layers[i].right - c.layers[2].right) << c.display << " layer " << i;
    }
  }
}

TEST_F(LogoScreen, OnSixteenColoursTheTextIsMagentaOnATransparentBackground) {
  HeadlessSetPaletteDisplay(true, 16);
  VideoDrawLogo();
  HostRect text = Differing(kFrameScreenX, kFrameScreenY, kVioletBlue);
  ExpectVersionInLowerRight(kFrameScreenX, kFrameScreenY, text);
  std::set<uint32_t> colors = ColorsIn(text);
  EXPECT_TRUE(colors.count(kMagenta)) << "the text";
  EXPECT_TRUE(colors.count(kBlack)) << "its shadow";
  EXPECT_TRUE(colors.count(kVioletBlue)) << "the fill between the letters";
  EXPECT_FALSE(colors.count(0xFFFFFF)) << "no text background";
  // the shadow reaches below the magenta: the box's lowest row is shadow
  bool blackAtBottom = false;
  for (int x = text.left; x < text.right; ++x) blackAtBottom |= WindowPixel(x, text.bottom - 1) == kBlack;
  EXPECT_TRUE(blackAtBottom);
}

TEST_F(LogoScreen, InFullScreenTheLogoLiesAtTheFullScreenScreensPlace) {
  constexpr int kFullScreenX = 30;
  constexpr int kFullScreenY = 48;
  FrameExecuteButton(4);  // full screen
  ASSERT_TRUE(HostIsFullScreen());
  ASSERT_EQ(HeadlessGetWindowImageWidth(), kHostFullScreenWidth);
  VideoDrawLogo();
  HostRect text = Differing(kFullScreenX, kFullScreenY, kVioletBlue);
  ExpectVersionInLowerRight(kFullScreenX, kFullScreenY, text);
  EXPECT_EQ(WindowPixel(kFullScreenX, kFullScreenY), kVioletBlue);
  EXPECT_EQ(WindowPixel(kFullScreenX + kLogoWidth - 1, kFullScreenY + kLogoHeight - 1), kVioletBlue);
  EXPECT_EQ(WindowPixel(kFullScreenX - 1, kFullScreenY), kBlack);
  EXPECT_EQ(WindowPixel(kFullScreenX, kFullScreenY - 1), kBlack);
  EXPECT_EQ(WindowPixel(kFullScreenX + kLogoWidth, kFullScreenY + kLogoHeight), kBlack);
}

TEST_F(LogoScreen, TheBuildsPictureIsBlittedWithTheVersionOverIt) {
  ProgramDirectory = VINTRA_BIN_DIR "/";
  VideoLoadLogo();
  const HostIndexedBitmap* logo = VideoGetLogo();
  ASSERT_NE(logo, nullptr) << "the build's VINTRA.BMP";
  ASSERT_EQ(logo->width, kLogoWidth);
  ASSERT_EQ(logo->height, kLogoHeight);
  HostRgbQuad colors[256];
  EXPECT_EQ(VideoGetLogoColors(colors), 256);
  HeadlessClearBlits();
  VideoDrawLogo();
  ASSERT_EQ(HeadlessGetBlits().size(), 1u);
  const HeadlessBlit& blit = HeadlessGetBlits()[0];
  EXPECT_EQ(blit.x, kFrameScreenX);
  EXPECT_EQ(blit.y, kFrameScreenY);
  EXPECT_EQ(blit.width, kLogoWidth);
  EXPECT_EQ(blit.height, kLogoHeight);
  // the picture shows everywhere but under the version text, and is no plain fill
  const HostRect versionArea = {kFrameScreenX + 380, kFrameScreenY + 355, kFrameScreenX + 545, kFrameScreenY + 384};
  std::set<uint32_t> shown;
  int differing = 0;
  for (int y = 0; y < kLogoHeight; ++y)
    for (int x = 0; x < kLogoWidth; ++x) {
      int wx = kFrameScreenX + x, wy = kFrameScreenY + y;
      if (wx >= versionArea.left && wx < versionArea.right && wy >= versionArea.top && wy < versionArea.bottom) continue;
      const HostRgbQuad& c = logo->colors[logo->topRow[y * logo->pitch + x]];
      uint32_t expected = uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
      differing += WindowPixel(wx, wy) != expected;
      shown.insert(expected);
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(shown.size(), 100u);
  EXPECT_EQ(HeadlessGetDrawnText().size(), 3u);
}

}  // namespace
