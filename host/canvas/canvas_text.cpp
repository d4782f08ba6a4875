// The canvas's fonts and text: glyphs rasterised with FreeType from the Liberation faces that
// stand in for the faces the machine asks for, blended into the image.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <strings.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "host/canvas/canvas.h"
#include "host/canvas/canvas_parts.h"

namespace {

constexpr const char* kSystemFontDirectory = "/usr/share/fonts/truetype/liberation/";
constexpr int kBoldFrom = 551;  // weights above the medium 500 are drawn bold
constexpr int kDefaultFontHeight = 16;
// Liberation Mono's advance (1229 units) over its cell (2320 units): the width a font without
// its file measures with, so that its text still lands where it would.
constexpr int kFallbackAdvance = 1229;
constexpr int kFallbackCell = 2320;
constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kUpArrow = 0x2191;
constexpr char32_t kDownArrow = 0x2193;
constexpr char32_t kLeftArrow = 0x2190;
constexpr char32_t kRightArrow = 0x2192;

// The substitutes of the faces the machine asks for, regular and bold.
struct Substitute {
  const char* face;
  const char* regular;
  const char* bold;
};
const Substitute kSubstitutes[] = {
    // face            regular file                     bold file
    {"Courier New", "LiberationMono-Regular.ttf", "LiberationMono-Bold.ttf"},
    {"Arial", "LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"},
    {"Small Fonts", "LiberationSansNarrow-Regular.ttf", "LiberationSansNarrow-Bold.ttf"},
};
const Substitute& kDefaultSubstitute = kSubstitutes[1];

// A rendered glyph: its coverage bitmap, placed against the pen at the baseline.
struct Glyph {
  int advance;
  int left, top;  // of the bitmap, from the pen position and up from the baseline
  int width, rows;
  std::vector<uint8_t> coverage;
};

struct Font {
  bool used;
  FT_Face face;  // null when the face's file could not be loaded
  int height;
  int ascent;
  int columnWidth;  // the width of "0"
  HostCharset charset;
  std::map<char32_t, Glyph> glyphs;  // rendered once per character
};

FT_Library library = nullptr;
bool libraryFailed = false;
std::string fontDirectory;
std::vector<Font> fonts;  // handle n is fonts[n - 1]
HostFont defaultFont = kNoFont;

HostFont selectedFont = kNoFont;
HostColor textColor = HostRgb(0, 0, 0);
HostColor backgroundColor = HostRgb(0xFF, 0xFF, 0xFF);
bool transparentText = false;

FT_Library Library() {
  if (!library && !libraryFailed) libraryFailed = FT_Init_FreeType(&library) != 0;
  return library;
}

const Substitute& FindSubstitute(const char* face) {
  for (const Substitute& substitute : kSubstitutes)
    if (face && strcasecmp(face, substitute.face) == 0) return substitute;
  return kDefaultSubstitute;
}

// The code point a byte of text stands for in `charset`.
char32_t CodePoint(uint8_t byte, HostCharset charset) {
  if (byte >= 0x20 && byte <= 0x7E) return byte;
  if (charset == HOST_CHARSET_OEM) {
    switch (byte) {
      case 0x18: return kUpArrow;
      case 0x19: return kDownArrow;
      case 0x1A: return kRightArrow;
      case 0x1B: return kLeftArrow;
      default: return kReplacement;
    }
  }
  return byte >= 0xA0 ? char32_t(byte) : kReplacement;
}

Font* FindFont(HostFont handle) {
  if (handle < 1 || size_t(handle) > fonts.size() || !fonts[size_t(handle) - 1].used) return nullptr;
  return &fonts[size_t(handle) - 1];
}

Font& CurrentFont() {
  if (Font* font = FindFont(selectedFont)) return *font;
  if (!FindFont(defaultFont))
    defaultFont = CanvasCreateFont(kDefaultSubstitute.face, kDefaultFontHeight, kHostFontNormal, HOST_CHARSET_ANSI);
  return *FindFont(defaultFont);
}

int RoundPixels(FT_Pos position) { return int((position + 32) >> 6); }

// Renders `code` in `font` (nothing but the fallback advance without the face's file).
Glyph Render(const Font& font, char32_t code) {
  Glyph glyph = {0, 0, 0, 0, 0, {}};
  if (!font.face) {
    glyph.advance = (font.height * kFallbackAdvance + kFallbackCell / 2) / kFallbackCell;
    return glyph;
  }
  if (FT_Load_Char(font.face, code, FT_LOAD_RENDER) != 0) return glyph;
  const FT_GlyphSlot slot = font.face->glyph;
  glyph.advance = RoundPixels(slot->advance.x);
  if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return glyph;
  glyph.left = slot->bitmap_left;
  glyph.top = slot->bitmap_top;
  glyph.width = int(slot->bitmap.width);
  glyph.rows = int(slot->bitmap.rows);
  for (int row = 0; row < glyph.rows; ++row) {
    const unsigned char* line = slot->bitmap.buffer + long(row) * slot->bitmap.pitch;
    glyph.coverage.insert(glyph.coverage.end(), line, line + glyph.width);
  }
  return glyph;
}

const Glyph& GetGlyph(Font& font, char32_t code) {
  auto known = font.glyphs.find(code);
  if (known == font.glyphs.end()) known = font.glyphs.emplace(code, Render(font, code)).first;
  return known->second;
}

void SetUpMetrics(Font& font) {
  font.ascent = font.height;
  if (font.face) {
    FT_Size_RequestRec request = {FT_SIZE_REQUEST_TYPE_REAL_DIM, 0, FT_Long(font.height) << 6, 0, 0};
    if (FT_Request_Size(font.face, &request) == 0) {
      font.ascent = RoundPixels(font.face->size->metrics.ascender);
    } else {
      FT_Done_Face(font.face);
      font.face = nullptr;
    }
  }
  font.columnWidth = GetGlyph(font, '0').advance;
}

uint32_t Blend(uint32_t under, uint32_t over, unsigned coverage) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    unsigned a = under >> shift & 0xFF, b = over >> shift & 0xFF;
    out |= ((a * (255 - coverage) + b * coverage + 127) / 255) << shift;
  }
  return out;
}

// What the glyphs of one text are painted into: the image, the part of it the text's clip
// covers, and the text colour as a pixel.
struct GlyphTarget {
  uint32_t* pixels;
  int width;
  HostRect area;  // image coordinates
  uint32_t color;
};

GlyphTarget TargetOf(const HostRect& clip) {
  return {CanvasGetPixels(), CanvasGetWidth(), CanvasImageRect(clip), CanvasPixel(textColor)};
}

// Paints `glyph` with its pen position at (x, baseline) of the image, inside the target's area.
void PaintGlyph(const Glyph& glyph, int x, int baseline, const GlyphTarget& target) {
  int left = x + glyph.left;
  int top = baseline - glyph.top;
  int firstRow = std::max(0, target.area.top - top), endRow = std::min(glyph.rows, target.area.bottom - top);
  int firstColumn = std::max(0, target.area.left - left), endColumn = std::min(glyph.width, target.area.right - left);
  for (int row = firstRow; row < endRow; ++row) {
    const uint8_t* coverage = glyph.coverage.data() + size_t(row) * size_t(glyph.width);
    uint32_t* line = target.pixels + (top + row) * target.width;
    for (int column = firstColumn; column < endColumn; ++column)
      if (coverage[column] != 0) line[left + column] = Blend(line[left + column], target.color, coverage[column]);
  }
}

}  // namespace

HostFont CanvasCreateFont(const char* face, int height, int weight, HostCharset charset) {
  const Substitute& substitute = FindSubstitute(face);
  std::string path = (fontDirectory.empty() ? std::string(kSystemFontDirectory) : fontDirectory) +
                     (weight >= kBoldFrom ? substitute.bold : substitute.regular);
  Font font = {true, nullptr, height > 0 ? height : kDefaultFontHeight, 0, 0, charset, {}};
  if (FT_Library ft = Library()) {
    if (FT_New_Face(ft, path.c_str(), 0, &font.face) != 0) font.face = nullptr;
  }
  SetUpMetrics(font);
  for (size_t i = 0; i < fonts.size(); ++i) {
    if (fonts[i].used) continue;
    fonts[i] = font;
    return HostFont(i + 1);
  }
  fonts.push_back(font);
  return HostFont(fonts.size());
}

void CanvasDeleteFont(HostFont handle) {
  Font* font = FindFont(handle);
  if (!font) return;
  if (font->face) FT_Done_Face(font->face);
  *font = Font{};
  if (selectedFont == handle) selectedFont = kNoFont;
  if (defaultFont == handle) defaultFont = kNoFont;
}

HostFont CanvasSelectFont(HostFont font) {
  HostFont previous = selectedFont;
  selectedFont = FindFont(font) ? font : kNoFont;
  return previous;
}

void CanvasSetTextColor(HostColor color) { textColor = color; }

void CanvasSetBackgroundColor(HostColor color) { backgroundColor = color; }

void CanvasSetTextTransparent(bool transparent) { transparentText = transparent; }

void CanvasTextOut(int x, int y, const HostRect* cell, const char* text, int length, CanvasTextRun* run) {
  Font& font = CurrentFont();  // makes the default font if need be: the width's look-up then adds none
  HostRect clip = cell ? *cell : HostRect{x, y, x + CanvasGetTextWidth(text, length), y + font.height};
  if (!transparentText) CanvasFillRect(clip, backgroundColor);
  if (run) *run = {clip, !transparentText, font.height, font.columnWidth, textColor, backgroundColor, {}};
  GlyphTarget target = TargetOf(clip);
  if (target.area.right > target.area.left && target.area.bottom > target.area.top) CanvasMarkChanged(target.area);
  int originX = 0, originY = 0;
  CanvasGetViewportOrigin(&originX, &originY);
  int pen = x;
  for (int i = 0; i < length; ++i) {
    char32_t code = CodePoint(uint8_t(text[i]), font.charset);
    const Glyph& glyph = GetGlyph(font, code);
    PaintGlyph(glyph, pen + originX, y + font.ascent + originY, target);
    if (run) run->characters.push_back({pen, glyph.advance, code});
    pen += glyph.advance;
  }
}

int CanvasGetTextWidth(const char* text, int length) {
  Font& font = CurrentFont();
  int width = 0;
  for (int i = 0; i < length; ++i) width += GetGlyph(font, CodePoint(uint8_t(text[i]), font.charset)).advance;
  return width;
}

void CanvasSetFontDirectory(const std::string& folder) { fontDirectory = folder; }

void CanvasResetText() {
  for (Font& font : fonts)
    if (font.face) FT_Done_Face(font.face);
  fonts.clear();
  defaultFont = kNoFont;
  selectedFont = kNoFont;
  if (library) FT_Done_FreeType(library);
  library = nullptr;
  libraryFailed = false;
  fontDirectory.clear();
  textColor = HostRgb(0, 0, 0);
  backgroundColor = HostRgb(0xFF, 0xFF, 0xFF);
  transparentText = false;
}
