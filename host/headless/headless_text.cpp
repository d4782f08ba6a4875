// The headless host's fonts, text and fills: glyphs rasterised with FreeType from the Liberation
// faces into the window image, every text recorded, and what the screen shows kept as text.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "host/draw.h"
#include "host/headless/headless.h"
#include "host/headless/headless_parts.h"
#include "host/headless/headless_window.h"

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
  int columnWidth;  // the width of "0": one column of the text screen
  HostCharset charset;
  std::map<char32_t, Glyph> glyphs;  // rendered once per character
};

// A character of the text screen, keyed by the x of its centre.
struct ScreenCharacter {
  int column;
  char32_t code;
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

std::vector<HeadlessText> drawnText;
std::map<int, ScreenCharacter> textScreen[kHeadlessTextLines];

FT_Library Library() {
  if (!library && !libraryFailed) libraryFailed = FT_Init_FreeType(&library) != 0;
  return library;
}

bool SameFace(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

const Substitute& FindSubstitute(const char* face) {
  for (const Substitute& substitute : kSubstitutes)
    if (face && SameFace(face, substitute.face)) return substitute;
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

std::string Utf8(char32_t code) {
  std::string out;
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
  return out;
}

Font* FindFont(HostFont handle) {
  if (handle < 1 || size_t(handle) > fonts.size() || !fonts[size_t(handle) - 1].used) return nullptr;
  return &fonts[size_t(handle) - 1];
}

Font& CurrentFont() {
  if (Font* font = FindFont(selectedFont)) return *font;
  if (!FindFont(defaultFont))
    defaultFont = HostCreateFont(kDefaultSubstitute.face, kDefaultFontHeight, kHostFontNormal, HOST_CHARSET_ANSI);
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

uint32_t Pixel(HostColor color) {
  return (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF);
}

uint32_t Blend(uint32_t under, uint32_t over, unsigned coverage) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    unsigned a = under >> shift & 0xFF, b = over >> shift & 0xFF;
    out |= ((a * (255 - coverage) + b * coverage + 127) / 255) << shift;
  }
  return out;
}

// `rect` (drawing coordinates) moved into the window and cut to it.
HostRect WindowRect(const HostRect& rect) {
  int originX = 0, originY = 0;
  HeadlessGetViewportOrigin(&originX, &originY);
  HostRect out = {rect.left + originX, rect.top + originY, rect.right + originX, rect.bottom + originY};
  if (out.left < 0) out.left = 0;
  if (out.top < 0) out.top = 0;
  if (out.right > HeadlessGetWindowImageWidth()) out.right = HeadlessGetWindowImageWidth();
  if (out.bottom > HeadlessGetWindowImageHeight()) out.bottom = HeadlessGetWindowImageHeight();
  return out;
}

void Fill(const HostRect& rect, HostColor color) {
  HostRect area = WindowRect(rect);
  uint32_t* pixels = HeadlessWindowPixels();
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) pixels[y * HeadlessGetWindowImageWidth() + x] = Pixel(color);
}

// Paints `glyph` with its pen position at (x, baseline), inside `clip`.
void PaintGlyph(const Glyph& glyph, int x, int baseline, const HostRect& clip) {
  HostRect area = WindowRect(clip);
  int originX = 0, originY = 0;
  HeadlessGetViewportOrigin(&originX, &originY);
  int left = x + glyph.left + originX;
  int top = baseline - glyph.top + originY;
  uint32_t* pixels = HeadlessWindowPixels();
  uint32_t color = Pixel(textColor);
  for (int row = 0; row < glyph.rows; ++row) {
    int y = top + row;
    if (y < area.top || y >= area.bottom) continue;
    const uint8_t* coverage = glyph.coverage.data() + size_t(row) * size_t(glyph.width);
    for (int column = 0; column < glyph.width; ++column) {
      int px = left + column;
      if (px < area.left || px >= area.right || coverage[column] == 0) continue;
      uint32_t& pixel = pixels[y * HeadlessGetWindowImageWidth() + px];
      pixel = Blend(pixel, color, coverage[column]);
    }
  }
}

// Puts a drawn character into the text screen when its centre lies inside `clip`.
void RecordCharacter(const Font& font, int x, int width, int y, char32_t code, const HostRect& clip) {
  int centreX = x + width / 2, centreY = y + font.height / 2;
  if (centreX < clip.left || centreX >= clip.right || centreY < clip.top || centreY >= clip.bottom) return;
  if (centreX < 0 || centreY < 0 || centreX >= kHeadlessTextWidth) return;
  int line = centreY / kHeadlessTextLineHeight;
  if (line >= kHeadlessTextLines) return;
  int column = font.columnWidth > 0 ? centreX / font.columnWidth : 0;
  textScreen[line][centreX] = {column, code};
}

}  // namespace

HostFont HostCreateFont(const char* face, int height, int weight, HostCharset charset) {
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

void HostDeleteFont(HostFont handle) {
  Font* font = FindFont(handle);
  if (!font) return;
  if (font->face) FT_Done_Face(font->face);
  *font = Font{};
  if (selectedFont == handle) selectedFont = kNoFont;
  if (defaultFont == handle) defaultFont = kNoFont;
}

HostFont HostSelectFont(HostDC, HostFont font) {
  HostFont previous = selectedFont;
  selectedFont = FindFont(font) ? font : kNoFont;
  return previous;
}

void HostSetTextColor(HostDC, HostColor color) { textColor = color; }

void HostSetBackgroundColor(HostDC, HostColor color) { backgroundColor = color; }

void HostTextOut(HostDC, int x, int y, const HostRect* cell, const char* text, int length) {
  Font& font = CurrentFont();
  std::string bytes(text, size_t(length > 0 ? length : 0));
  drawnText.push_back({x, y, cell != nullptr, cell ? *cell : HostRect{}, bytes, textColor, backgroundColor});
  std::vector<char32_t> codes;
  int width = 0;
  for (char byte : bytes) {
    codes.push_back(CodePoint(uint8_t(byte), font.charset));
    width += GetGlyph(font, codes.back()).advance;
  }
  HostRect clip = cell ? *cell : HostRect{x, y, x + width, y + font.height};
  if (!transparentText) {
    HeadlessEraseText(clip);
    Fill(clip, backgroundColor);
  }
  int pen = x;
  for (char32_t code : codes) {
    const Glyph& glyph = GetGlyph(font, code);
    PaintGlyph(glyph, pen, y + font.ascent, clip);
    RecordCharacter(font, pen, glyph.advance, y, code, clip);
    pen += glyph.advance;
  }
}

void HostFillRect(HostDC, const HostRect& rect, HostColor color) {
  HeadlessEraseText(rect);
  Fill(rect, color);
}

void HostSetTextTransparent(HostDC, bool transparent) { transparentText = transparent; }

int HostGetTextWidth(HostDC, const char* text, int length) {
  Font& font = CurrentFont();
  int width = 0;
  for (int i = 0; i < length; ++i) width += GetGlyph(font, CodePoint(uint8_t(text[i]), font.charset)).advance;
  return width;
}

// Steps along the major axis and rounds the minor one, leaving out the end point.
void HostDrawLine(HostDC, int x0, int y0, int x1, int y1, HostColor color) {
  int dx = x1 - x0, dy = y1 - y0;
  int steps = std::max(std::abs(dx), std::abs(dy));
  auto along = [steps](int start, int delta, int i) {
    int numerator = 2 * delta * i + steps, denominator = 2 * steps;  // rounds half up
    return start + (numerator >= 0 ? numerator / denominator : -((-numerator + denominator - 1) / denominator));
  };
  for (int i = 0; i < steps; ++i) {
    int x = along(x0, dx, i), y = along(y0, dy, i);
    Fill({x, y, x + 1, y + 1}, color);
  }
}

void HeadlessEraseText(const HostRect& rect) {
  for (int line = 0; line < kHeadlessTextLines; ++line) {
    int centreY = line * kHeadlessTextLineHeight + kHeadlessTextLineHeight / 2;
    if (centreY < rect.top || centreY >= rect.bottom) continue;
    auto& characters = textScreen[line];
    characters.erase(characters.lower_bound(rect.left), characters.lower_bound(rect.right));
  }
}

const std::vector<HeadlessText>& HeadlessGetDrawnText() { return drawnText; }

void HeadlessClearDrawnText() { drawnText.clear(); }

std::vector<std::string> HeadlessGetTextScreen() {
  std::vector<std::string> lines;
  for (const auto& characters : textScreen) {
    std::string line;
    int next = 0;  // the column the next character may take
    for (const auto& [centre, character] : characters) {
      int column = character.column > next ? character.column : next;
      line.append(size_t(column - next), ' ');
      line += Utf8(character.code);
      next = column + 1;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

void HeadlessSetFontDirectory(const std::string& folder) { fontDirectory = folder; }

void HeadlessResetText() {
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
  drawnText.clear();
  for (auto& characters : textScreen) characters.clear();
}
