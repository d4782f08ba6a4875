// "Color (TV)": pixels against the decoding model worked by hand (a dot's colour number is the
// set of phases, bit p for phase p = dot & 3, that the lit dots from one before it to two after
// it fall on; double-resolution dots one phase further on), the television's colours, text with
// and without the colour signal, the redraw when a neighbour changes, and the scan lines.
#include <string>
#include <vector>

#include "machine/machine.h"
#include "tests/video/video_fixture.h"
#include "video/television.h"

namespace {

constexpr uint16_t kHiRes = 0x2000;
constexpr uint16_t kText = 0x0400;

class Television : public VideoTest {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    televisionColor = true;
    VideoReinitialize();
  }

  // The colour numbers of `count` pixels of row y from x on, as hex digits; '?' for a pixel
  // that is not one of the television's colours.
  static std::string Numbers(int x, int y, int count) {
    std::string numbers;
    for (int i = 0; i < count; ++i) {
      int n = Pixel(x + i, y) - COLOR_TELEVISION;
      numbers += n >= 0 && n < kTelevisionColorCount ? "0123456789ABCDEF"[n] : '?';
    }
    return numbers;
  }
};

void ShowHiRes() {
  Switch(0xC050);
  Switch(0xC057);
}

void ShowDoubleHiRes() {
  ShowHiRes();
  Switch(0xC05E);
  Switch(0xC00D);
}

// A line of double hi-res colour `color` (dot 4j + i lit when bit i of it is set) on screen line 0.
void FillDoubleHiResLine(int color) {
  for (int dot = 0; dot < 560; ++dot) {
    if (!((color >> (dot & 3)) & 1)) continue;
    int byte = dot / 7;
    uint8_t* bank = (byte & 1) ? Memory().image : Memory().auxBank;
    bank[kHiRes + byte / 2] |= uint8_t(1 << (dot % 7));
  }
}

struct PixelCase {
  const char* name;
  void (*show)();
  std::vector<std::pair<uint16_t, uint8_t>> mainBytes;  // address, value
  int doubleHiResColor;                                 // -1: none
  int x;
  const char* numbers;  // from x on, row 0
};
void PrintTo(const PixelCase& c, std::ostream* out) { *out << c.name; }

class TelevisionPixels : public Television, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(TelevisionPixels, AreTheColoursOfTheirWindows) {
  const PixelCase& c = GetParam();
  for (auto [address, value] : c.mainBytes) Memory().image[address] = value;
  if (c.doubleHiResColor >= 0) FillDoubleHiResLine(c.doubleHiResColor);
  c.show();
  VideoRedrawScreen();
  std::string expected = c.numbers;
  EXPECT_EQ(Numbers(c.x, 0, int(expected.size())), expected);
  EXPECT_EQ(Numbers(c.x, 1, int(expected.size())), expected) << "both rows of the line";
}

void ShowLoRes() { Switch(0xC050); }

const PixelCase kPixelCases[] = {
    // A lone hi-res dot of column 1 lies on dots 14-15, phases 2 and 3: green, spread over 3
    // pixels with a dark green and a brown fringe.
    {"LoneDot", ShowHiRes, {{kHiRes + 1, 0x01}}, -1, 11, "04CCC80"},
    // Bit 7 moves it one dot on, to phases 3 and 0: orange, with brown and deep red fringes.
    {"LoneDelayedDot", ShowHiRes, {{kHiRes + 1, 0x81}}, -1, 12, "0899910"},
    // Seven dots in a row (14 dots): white inside, the colours of the phases lit at its ends.
    {"RunOfDots", ShowHiRes, {{kHiRes + 1, 0x7F}}, -1, 11, "04CDFFFFFFFFFFFEC80"},
    // The delayed byte's first dot repeats the last dot before it: no gap after column 0's dot 6.
    {"DelayedByteHoldsTheDotBefore", ShowHiRes, {{kHiRes, 0x40}, {kHiRes + 1, 0x81}}, -1, 10, "137FFD910"},
    // Violet (phases 0, 1) meets green (2, 3): all four phases lit where they meet, white.
    {"VioletMeetsGreen", ShowHiRes, {{kHiRes, 0x55}, {kHiRes + 1, 0x55}}, -1, 8, "33337FECCC"},
    // A lo-res block of colour 6 (dots of phases 1 and 2) across columns 10 and 11: blue, with
    // fringes of the one phase lit at each end.
    {"LoResBlockStart", ShowLoRes, {{kText + 10, 0x06}, {kText + 11, 0x06}}, -1, 138, "02666666"},
    {"LoResBlockEnd", ShowLoRes, {{kText + 10, 0x06}, {kText + 11, 0x06}}, -1, 162, "66666400"},
    // Double hi-res colour 1 (dot 4j lit) lies on phase 1: the dark blue the colour table names;
    // colour 9 (dots 4j and 4j + 3) on phases 1 and 0: violet.
    {"DoubleHiResDarkBlue", ShowDoubleHiRes, {}, 1, 100, "2222222222"},
    {"DoubleHiResViolet", ShowDoubleHiRes, {}, 9, 100, "3333333333"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TelevisionPixels, ::testing::ValuesIn(kPixelCases),
                         [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

// ---- The colours -------------------------------------------------------------------------

struct Rgb {
  int red, green, blue;
};

Rgb TelevisionRgb(int n) {
  const HostRgbQuad& c = VideoGetColorTable()[COLOR_TELEVISION + n];
  return {c.red, c.green, c.blue};
}

TEST_F(Television, ColoursAreBrightnessAndTheDifferencesOfOppositePhases) {
  Rgb black = TelevisionRgb(0), white = TelevisionRgb(15), grey = TelevisionRgb(5);
  EXPECT_EQ(black.red + black.green + black.blue, 0);
  EXPECT_EQ(white.red + white.green + white.blue, 3 * 255);
  // Dots on alternate phases carry no colour: the same grey either way.
  EXPECT_EQ(grey.red, grey.green);
  EXPECT_EQ(grey.green, grey.blue);
  EXPECT_EQ(TelevisionRgb(10).red, grey.red);
  // The four colours of two neighbouring phases, as hi-res shows them.
  Rgb violet = TelevisionRgb(3), blue = TelevisionRgb(6), green = TelevisionRgb(12), orange = TelevisionRgb(9);
  EXPECT_GT(std::min(violet.red, violet.blue), violet.green + 100);
  EXPECT_GT(blue.blue, std::max(blue.red, blue.green) + 100);
  EXPECT_GT(green.green, std::max(green.red, green.blue) + 100);
  EXPECT_GT(orange.red, orange.green + 50);
  EXPECT_GT(orange.green, orange.blue);
  // One phase lit is darker than two, which are darker than three.
  auto brightness = [](Rgb c) { return 299 * c.red + 587 * c.green + 114 * c.blue; };
  EXPECT_LT(brightness(TelevisionRgb(1)), brightness(violet));
  EXPECT_LT(brightness(violet), brightness(TelevisionRgb(7)));
}

TEST_F(Television, MonochromeWinsAndColorKeepsTheAtlasColours) {
  Memory().image[kHiRes + 1] = 0x01;
  ShowHiRes();
  monochrome = 1;
  VideoReinitialize();
  VideoRedrawScreen();
  EXPECT_FALSE(VideoIsTelevision());
  EXPECT_EQ(Pixel(14, 0), COLOR_MONOCHROME);
  monochrome = 0;
  televisionColor = false;
  VideoReinitialize();
  VideoRedrawScreen();
  EXPECT_EQ(Pixel(14, 0), COLOR_GREEN);
}

// ---- Text --------------------------------------------------------------------------------

void PokeText(int row, const char* text) {
  int offset = (row & 7) * 128 + (row >> 3) * 40;
  for (int i = 0; text[i]; ++i) Memory().image[kText + offset + i] = uint8_t(text[i] | 0x80);
}

// Every pixel of rows [top, bottom) as the colour table shows it.
std::vector<uint32_t> Rows(int top, int bottom) {
  std::vector<uint32_t> picture = VideoGetScreenPicture();
  return {picture.begin() + top * kScreenWidth, picture.begin() + bottom * kScreenWidth};
}

TEST_F(Television, TextAloneIsWhiteAsInColorAndUnderGraphicsItIsDecoded) {
  PokeText(21, "TELEVISION");
  for (bool wide : {false, true}) {
    Switch(wide ? 0xC00D : 0xC00C);
    televisionColor = false;
    VideoReinitialize();
    VideoRedrawScreen();
    std::vector<uint32_t> color = Rows(0, kScreenHeight);
    televisionColor = true;
    VideoReinitialize();
    VideoRedrawScreen();
    EXPECT_EQ(Rows(0, kScreenHeight), color) << "a text screen carries no colour signal";

    ShowHiRes();
    Switch(0xC053);  // mixed
    VideoRedrawScreen();
    int colored = 0;
    for (int x = 0; x < kScreenWidth; ++x) {
      int n = Pixel(x, 21 * kCellHeight + 2) - COLOR_TELEVISION;
      ASSERT_TRUE(n >= 0 && n < kTelevisionColorCount) << "x " << x;
      colored += n != 0 && n != 15;
    }
    EXPECT_GT(colored, 20) << "the text's edges are fringed with colour";
    Switch(0xC051);
    Switch(0xC052);
  }
}

// ---- Redrawing ---------------------------------------------------------------------------

// The last pixels of column 1 see the first dots of column 2: a change there redraws them.
TEST_F(Television, AChangeInTheNextByteRedrawsTheLinesEnd) {
  ShowHiRes();
  VideoRedrawScreen();
  ASSERT_EQ(Numbers(26, 0, 2), "00");
  Memory().image[kHiRes + 2] = 0x01;  // dots 28-29, phases 0 and 1
  Memory().pageFlags[kHiRes >> 8] = 0xFF;
  VideoRefreshScreen();
  EXPECT_EQ(Numbers(26, 0, 4), "1333");
}

// ---- Scan lines --------------------------------------------------------------------------

// 5/8 of each component.
HostRgbQuad Darker(HostRgbQuad c) {
  auto shade = [](uint8_t level) { return uint8_t(level * 5 / 8); };
  return {shade(c.blue), shade(c.green), shade(c.red), 0};
}

uint32_t Value(HostRgbQuad c) { return uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue; }

struct ScanLineCase {
  const char* name;
  bool television;
  void (*show)();
};
void PrintTo(const ScanLineCase& c, std::ostream* out) { *out << c.name; }

class ScanLines : public VideoTest, public ::testing::WithParamInterface<ScanLineCase> {};

// Random bytes in every bank, so that every colour and tile shows.
void FillVideoMemory() {
  uint32_t seed = 7;
  for (uint32_t address = 0x0400; address < 0x4000; ++address) {
    seed = seed * 1103515245u + 12345u;
    Memory().image[address] = uint8_t(seed >> 16);
    Memory().auxBank[address] = uint8_t(seed >> 24);
  }
}

TEST_P(ScanLines, DarkenEveryOtherRowAndStayAsTheyAreThroughAPartialRedraw) {
  const ScanLineCase& c = GetParam();
  FillVideoMemory();
  c.show();
  televisionColor = c.television;
  VideoReinitialize();
  VideoRedrawScreen();
  std::vector<uint32_t> plain = VideoGetScreenPicture();
  for (int y = 0; y < kScreenHeight; y += 2)
    ASSERT_TRUE(std::equal(plain.begin() + y * kScreenWidth, plain.begin() + (y + 1) * kScreenWidth,
                           plain.begin() + (y + 1) * kScreenWidth))
        << "without scan lines both rows of a line are the same; row " << y;

  scanLines = true;
  VideoReinitialize();
  VideoRedrawScreen();
  std::vector<uint32_t> lined = VideoGetScreenPicture();
  const HostIndexedBitmap& screen = VideoGetScreenBuffer();
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      size_t i = size_t(y) * kScreenWidth + size_t(x);
      if (y % 2 == 0) {
        ASSERT_EQ(lined[i], plain[i]) << x << ", " << y;
      } else {
        // The darker row shows the colour of the row above it, darker.
        uint8_t above = screen.topRow[(y - 1) * screen.pitch + x];
        ASSERT_EQ(lined[i], Value(Darker(VideoGetColorTable()[above]))) << x << ", " << y;
      }
    }
  }

  // Main bytes changed in a few cells: what the refresh redraws matches a full redraw. (An odd
  // double hi-res column redrawn alone draws into the pixels of the column before it.)
  for (uint16_t address : {0x2000, 0x2003, 0x2029, 0x0450, 0x0453}) {
    Memory().image[address] ^= 0x5A;
    Memory().pageFlags[address >> 8] = 0xFF;
  }
  VideoRefreshScreen();
  std::vector<uint32_t> refreshed = VideoGetScreenPicture();
  VideoRedrawScreen();
  EXPECT_EQ(refreshed, VideoGetScreenPicture());
}

void ShowText80() { Switch(0xC00D); }
void ShowMixedLoRes() {
  Switch(0xC050);
  Switch(0xC053);
}

const ScanLineCase kScanLineCases[] = {
    {"ColorHiRes", false, ShowHiRes},          {"ColorDoubleHiRes", false, ShowDoubleHiRes},
    {"ColorText80", false, ShowText80},        {"TelevisionHiRes", true, ShowHiRes},
    {"TelevisionDoubleHiRes", true, ShowDoubleHiRes}, {"TelevisionMixedLoRes", true, ShowMixedLoRes},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScanLines, ::testing::ValuesIn(kScanLineCases),
                         [](const ::testing::TestParamInfo<ScanLineCase>& info) { return std::string(info.param.name); });

}  // namespace
