#include "video/logo.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/host.h"
#include "machine/setup.h"
#include "video/display.h"
#include "video/video.h"

namespace {

constexpr const char* kLogoFileName = "VINTRA.BMP";

// The file header: "BM", the file size, two reserved words, the offset of the pixels.
constexpr uint64_t kFileHeaderSize = 14;
constexpr uint64_t kPixelOffsetAt = 10;

// The info header follows it; later versions of the header only add fields at its end.
constexpr uint64_t kInfoHeaderAt = kFileHeaderSize;
constexpr uint64_t kMinInfoHeaderSize = 40;
constexpr uint64_t kWidthAt = 4;
constexpr uint64_t kHeightAt = 8;
constexpr uint64_t kPlanesAt = 12;
constexpr uint64_t kBitsAt = 14;
constexpr uint64_t kCompressionAt = 16;
constexpr uint64_t kColorsUsedAt = 32;

constexpr uint32_t kUncompressed = 0;
constexpr int64_t kMaxSide = 4096;
constexpr int kMaxColors = 256;
constexpr uint64_t kColorEntrySize = 4;  // blue, green, red, reserved
constexpr uint64_t kRowAlignment = 4;
constexpr int kBitsPerByte = 8;
constexpr int kTrueColorBits = 24;  // blue, green, red per pixel, no colour table
constexpr int kTrueColorBytes = 3;
// A true-colour picture of more than 256 colours is shown in a uniform cube of 6 × 7 × 6 of them.
constexpr int kCubeReds = 6, kCubeGreens = 7, kCubeBlues = 6;

// The logo screen: 560 × 384 pixels, the version text's right end near its lower right corner.
constexpr HostColor kLogoBackground = HostRgb(112, 48, 224);
constexpr const char* kVersionText = "Version " VINTRA_VERSION;
constexpr const char* kVersionFace = "Arial";
constexpr int kVersionHeight = 20;
constexpr int kFewColorBits = 4;  // 16 colours: no room for the engraved shades

// The version text is drawn three times, the last on top.
struct TextLayer {
  // x of the text's right end; VideoDrawLogo subtracts the measured width to get the left end.
  int right, top;
  HostColor color;
};
// The top layer has the background's own colour, so on the plain fill only the one-pixel edges of
// the two layers below it show.
constexpr TextLayer kEngraved[] = {
    {541, 359, HostRgb(48, 48, 112)},    // shadow, lower right
    {539, 357, HostRgb(192, 112, 224)},  // light, upper left
    {540, 358, kLogoBackground},
};
// Must have as many entries as kEngraved: VideoDrawLogo picks between the two arrays with ?:,
// which yields an array to loop over only if both have the same type.
constexpr TextLayer kFewColors[] = {
    {542, 360, HostRgb(0, 0, 0)},
    {541, 359, HostRgb(0, 0, 0)},
    {540, 358, HostRgb(255, 0, 255)},
};

struct Layout {
  int width;
  int height;
  bool topDown;
  int bits;  // 1, 4, 8 or 24
  int colorCount;
  uint64_t colorsAt;
  uint64_t pixelsAt;
  uint64_t rowSize;  // bytes per row in the file, padded to a multiple of 4
};

VideoLogo& Logo() { return VideoGetDisplay().logo; }

// The cast keeps bytes from $80 up from turning negative where char is signed. The caller must
// have checked the range.
uint8_t Byte(const std::string& file, uint64_t at) { return uint8_t(file[at]); }

uint32_t Read16(const std::string& file, uint64_t at) { return Byte(file, at) | uint32_t(Byte(file, at + 1)) << 8; }

uint32_t Read32(const std::string& file, uint64_t at) { return Read16(file, at) | Read16(file, at + 2) << 16; }

bool IsSupportedDepth(uint32_t bits) { return bits == 1 || bits == 4 || bits == 8 || bits == kTrueColorBits; }

// Subtracts only after `at` is known to be within the file, so a huge offset or size cannot wrap
// around and pass, as it could with at + size.
bool Fits(const std::string& file, uint64_t at, uint64_t size) { return at <= file.size() && size <= file.size() - at; }

// Checks the headers and that everything they point at lies inside the file.
bool ReadLayout(const std::string& file, Layout& layout) {
  if (!Fits(file, 0, kFileHeaderSize + kMinInfoHeaderSize)) return false;
  if (file[0] != 'B' || file[1] != 'M') return false;
  uint64_t infoSize = Read32(file, kInfoHeaderAt);
  if (infoSize < kMinInfoHeaderSize || !Fits(file, kInfoHeaderAt, infoSize)) return false;

  int64_t width = int32_t(Read32(file, kInfoHeaderAt + kWidthAt));
  int64_t height = int32_t(Read32(file, kInfoHeaderAt + kHeightAt));
  uint32_t bits = Read16(file, kInfoHeaderAt + kBitsAt);
  if (width < 1 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide) return false;
  if (Read16(file, kInfoHeaderAt + kPlanesAt) != 1 || !IsSupportedDepth(bits)) return false;
  if (Read32(file, kInfoHeaderAt + kCompressionAt) != kUncompressed) return false;

  // A true-colour picture's colour table, if any, is only a hint for palette displays: unused.
  uint32_t colorsUsed = Read32(file, kInfoHeaderAt + kColorsUsedAt);
  if (colorsUsed > uint32_t(kMaxColors)) return false;
  layout.colorCount = bits == kTrueColorBits ? 0 : colorsUsed ? int(colorsUsed) : 1 << bits;
  layout.colorsAt = kInfoHeaderAt + infoSize;
  if (!Fits(file, layout.colorsAt, uint64_t(layout.colorCount) * kColorEntrySize)) return false;

  layout.width = int(width);
  layout.height = int(height < 0 ? -height : height);
  layout.topDown = height < 0;
  layout.bits = int(bits);
  uint64_t rowBits = uint64_t(width) * bits;
  layout.rowSize = (rowBits + kBitsPerByte * kRowAlignment - 1) / (kBitsPerByte * kRowAlignment) * kRowAlignment;
  layout.pixelsAt = Read32(file, kPixelOffsetAt);
  return Fits(file, layout.pixelsAt, layout.rowSize * uint64_t(layout.height));
}

void ReadColors(const std::string& file, const Layout& layout) {
  std::fill(Logo().colors, Logo().colors + kMaxColors, HostRgbQuad{0, 0, 0, 0});
  for (int i = 0; i < layout.colorCount; ++i) {
    uint64_t at = layout.colorsAt + uint64_t(i) * kColorEntrySize;
    Logo().colors[i] = {Byte(file, at), Byte(file, at + 1), Byte(file, at + 2), 0};
  }
  Logo().colorCount = layout.colorCount;
}

uint64_t RowAt(const Layout& layout, int y) {
  int fileRow = layout.topDown ? y : layout.height - 1 - y;
  return layout.pixelsAt + uint64_t(fileRow) * layout.rowSize;
}

uint32_t PixelColor(const std::string& file, uint64_t at) {
  return uint32_t(Byte(file, at)) | uint32_t(Byte(file, at + 1)) << 8 | uint32_t(Byte(file, at + 2)) << 16;
}

HostRgbQuad Quad(uint32_t bgr) { return {uint8_t(bgr), uint8_t(bgr >> 8), uint8_t(bgr >> 16), 0}; }

// A component's nearest level of `levels` evenly spread from 0 to 255.
int Level(int component, int levels) { return (component * (levels - 1) + 127) / 255; }
uint8_t LevelValue(int level, int levels) { return uint8_t(level * 255 / (levels - 1)); }

void FillCube() {
  int i = 0;
  for (int r = 0; r < kCubeReds; ++r)
    for (int g = 0; g < kCubeGreens; ++g)
      for (int b = 0; b < kCubeBlues; ++b)
        Logo().colors[i++] = {LevelValue(b, kCubeBlues), LevelValue(g, kCubeGreens), LevelValue(r, kCubeReds), 0};
  Logo().colorCount = i;
}

uint8_t CubeIndex(uint32_t bgr) {
  int b = Level(int(bgr & 0xFF), kCubeBlues), g = Level(int(bgr >> 8 & 0xFF), kCubeGreens);
  int r = Level(int(bgr >> 16), kCubeReds);
  return uint8_t((r * kCubeGreens + g) * kCubeBlues + b);
}

// A true-colour picture becomes indexed: its own colours when there are 256 or fewer, in the
// order they first appear, else the nearest of a uniform cube.
void ReadTrueColorPixels(const std::string& file, const Layout& layout) {
  std::fill(Logo().colors, Logo().colors + kMaxColors, HostRgbQuad{0, 0, 0, 0});
  Logo().pixels.assign(size_t(layout.width) * size_t(layout.height), 0);
  std::unordered_map<uint32_t, uint8_t> indices;
  bool fewColors = true;
  for (int y = 0; y < layout.height && fewColors; ++y)
    for (int x = 0; x < layout.width && fewColors; ++x) {
      uint32_t color = PixelColor(file, RowAt(layout, y) + uint64_t(x) * kTrueColorBytes);
      auto [entry, added] = indices.try_emplace(color, uint8_t(indices.size()));
      if (added && indices.size() > size_t(kMaxColors)) fewColors = false;
      if (added && fewColors) Logo().colors[entry->second] = Quad(color);
      Logo().pixels[size_t(y) * size_t(layout.width) + size_t(x)] = entry->second;
    }
  if (fewColors) {
    Logo().colorCount = int(indices.size());
    return;
  }
  FillCube();
  for (int y = 0; y < layout.height; ++y)
    for (int x = 0; x < layout.width; ++x)
      Logo().pixels[size_t(y) * size_t(layout.width) + size_t(x)] =
          CubeIndex(PixelColor(file, RowAt(layout, y) + uint64_t(x) * kTrueColorBytes));
}

// Unpacks every row to one byte per pixel; the leftmost pixel is in a byte's high bits.
void ReadPixels(const std::string& file, const Layout& layout) {
  Logo().pixels.assign(size_t(layout.width) * size_t(layout.height), 0);
  const int perByte = kBitsPerByte / layout.bits;
  const uint8_t mask = uint8_t((1 << layout.bits) - 1);
  for (int y = 0; y < layout.height; ++y) {
    uint64_t rowAt = RowAt(layout, y);
    uint8_t* to = Logo().pixels.data() + size_t(y) * size_t(layout.width);
    for (int x = 0; x < layout.width; ++x) {
      uint8_t packed = Byte(file, rowAt + uint64_t(x / perByte));
      int shift = kBitsPerByte - layout.bits * (x % perByte + 1);
      to[x] = uint8_t(packed >> shift & mask);
    }
  }
}

}  // namespace

void VideoLoadLogo() {
  VideoDestroyLogo();
  std::string file;
  if (!HostFileReadAll(DataFilePath(kLogoFileName).c_str(), file)) return;
  Layout layout = {};
  if (!ReadLayout(file, layout)) return;
  if (layout.bits == kTrueColorBits) {
    ReadTrueColorPixels(file, layout);
  } else {
    ReadColors(file, layout);
    ReadPixels(file, layout);
  }
  Logo().bitmap = {Logo().pixels.data(), layout.width, layout.width, layout.height, Logo().colors};
  Logo().loaded = true;
}

void VideoDestroyLogo() {
  Logo() = VideoLogo{};  // releases the pixels
}

const HostIndexedBitmap* VideoGetLogo() { return Logo().loaded ? &Logo().bitmap : nullptr; }

int VideoGetLogoColors(HostRgbQuad colors[256]) {
  if (!Logo().loaded) return 0;
  std::copy(Logo().colors, Logo().colors + Logo().colorCount, colors);
  return Logo().colorCount;
}

void VideoDrawLogo() {
  const VideoScreen& screen = VideoGetScreen();
  if (!screen.getDC) return;
  HostDC dc = screen.getDC();
  if (const HostIndexedBitmap* picture = VideoGetLogo())
    HostBlitIndexed(dc, 0, 0, kScreenWidth, kScreenHeight, *picture, 0, 0);
  else
    HostFillRect(dc, {0, 0, kScreenWidth, kScreenHeight}, kLogoBackground);

  HostFont font = HostCreateFont(kVersionFace, kVersionHeight, kHostFontNormal, HOST_CHARSET_ANSI);
  HostFont previous = HostSelectFont(dc, font);
  HostSetTextTransparent(dc, true);
  HostDisplayInfo display = {};
  HostGetDisplayInfo(&display);
  const int length = int(std::char_traits<char>::length(kVersionText));
  const int width = HostGetTextWidth(dc, kVersionText, length);
  for (const TextLayer& layer : display.bitsPerPixel > kFewColorBits ? kEngraved : kFewColors) {
    HostSetTextColor(dc, layer.color);
    HostTextOut(dc, layer.right - width, layer.top, nullptr, kVersionText, length);
  }
  HostSetTextTransparent(dc, false);
  HostSelectFont(dc, previous);
  screen.releaseDC();
  HostDeleteFont(font);
}
