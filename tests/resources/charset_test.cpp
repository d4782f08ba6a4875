// The character set picture: where each code's glyph lies, how the inverse, repeated and
// alternate codes relate to the normal ones, and the rules every glyph of the set keeps.
#include "video/charset40.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// Draws the character set into a fresh one-byte-per-pixel buffer for each test and checks that
// picture by rules, not against a stored image. A cell number leads through Pixel to a byte of the
// buffer. Drawn gathers those bytes so that whole glyphs can be compared, while Dot samples them
// as a grid of 7 by 8 dots, on which the row, column and counting helpers rest. The dot helpers
// see one pixel in four, so what they report holds for the glyph only as long as the two-by-two
// test passes.
constexpr int kCellSize = 16;
constexpr int kDrawnWidth = 14;  // the cell's left 14 pixel columns; 14 and 15 stay dark
constexpr int kDotColumns = 7;
constexpr int kDotRows = 8;
constexpr int kDotSize = 2;
constexpr int kAlternate = 256;  // cell number of the alternate set's code 0
constexpr int kBaseline = 6;     // the dot row that capitals and digits stand on
constexpr int kDescenderRow = 7;
// Neither 0 nor 1, so a pixel the drawing skips fails the lit-or-dark test instead of passing as
// dark.
constexpr uint8_t kUnwritten = 0xAA;

// The normal glyph of ASCII character `c` ($20-$7F): $A0-$BF, $C0-$DF and $E0-$FF show $20-$7F.
int Normal(int c) { return 0x80 | c; }

class CharsetTest : public ::testing::Test {
 protected:
  void SetUp() override { ResourceDrawCharset40(pixels.data()); }

 public:  // for the shape table's checks

  // Pixel (x, y) of a cell: 0-255 the primary set's codes, 256-511 the alternate set's.
  uint8_t Pixel(int cell, int x, int y) const {
    // Cells run 16 to a row, and the alternate set starts 16 cell rows down. Cell 421 is alternate
    // code 165: cell row 16 + 10 = 26, cell column 5, so its pixel (3, 2) is picture pixel (83,
    // 418). Nothing checks the ranges: an x of 16 would read the neighbouring cell.
    int code = cell % 256;
    int cellRow = (cell / 256) * 16 + code / 16;
    return pixels[size_t(cellRow * kCellSize + y) * kCharsetWidth + (code % 16) * kCellSize + x];
  }
  // Reads only the dot's top left pixel. Any value but 0 counts as lit, an unwritten one too.
  bool Dot(int cell, int column, int row) const { return Pixel(cell, column * kDotSize, row * kDotSize) != 0; }
  // The cell's drawn 14 × 16 pixels.
  std::vector<uint8_t> Drawn(int cell) const {
    // Row by row, 224 bytes. The two right-hand columns are left out because they are dark in
    // inverse cells as well, and would break the comparison of a glyph with its complement.
    std::vector<uint8_t> drawn;
    for (int y = 0; y < kCellSize; y++) {
      for (int x = 0; x < kDrawnWidth; x++) drawn.push_back(Pixel(cell, x, y));
    }
    return drawn;
  }
  // The glyph as dot rows of '#' and '.', for readable failure messages.
  std::string Picture(int cell) const {
    std::string picture;
    for (int row = 0; row < kDotRows; row++) {
      for (int column = 0; column < kDotColumns; column++) picture += Dot(cell, column, row) ? '#' : '.';
      picture += '\n';
    }
    return picture;
  }
  int LitDots(int cell) const {
    int count = 0;
    for (int row = 0; row < kDotRows; row++) {
      for (int column = 0; column < kDotColumns; column++) count += Dot(cell, column, row);
    }
    return count;
  }
  bool RowLit(int cell, int row) const {
    for (int column = 0; column < kDotColumns; column++) {
      if (Dot(cell, column, row)) return true;
    }
    return false;
  }
  bool ColumnLit(int cell, int column) const {
    for (int row = 0; row < kDotRows; row++) {
      if (Dot(cell, column, row)) return true;
    }
    return false;
  }
  // The first row is included: from row 4 this covers rows 4 to 7.
  bool LitFromRow(int cell, int firstRow) const {
    for (int row = firstRow; row < kDotRows; row++) {
      if (RowLit(cell, row)) return true;
    }
    return false;
  }
  int RowsLit(int cell) const {
    int rows = 0;
    for (int row = 0; row < kDotRows; row++) rows += RowLit(cell, row);
    return rows;
  }
  int ColumnsLit(int cell) const {
    int columns = 0;
    for (int column = 0; column < kDotColumns; column++) columns += ColumnLit(cell, column);
    return columns;
  }

 protected:
  // Filled when the fixture is constructed, which is before SetUp draws over it.
  std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kCharsetWidth) * kCharsetHeight, kUnwritten);
};

// ---- The picture as a whole --------------------------------------------------------------

TEST_F(CharsetTest, EveryPixelIsWrittenAsLitOrDark) {
  for (size_t i = 0; i < pixels.size(); i++) {
    ASSERT_LE(pixels[i], 1) << "pixel (" << i % kCharsetWidth << ", " << i / kCharsetWidth << ")";
  }
}

TEST_F(CharsetTest, EveryDotIsATwoByTwoSquare) {
  for (int cell = 0; cell < 2 * 256; cell++) {
    for (int y = 0; y < kCellSize; y++) {
      for (int x = 0; x < kDrawnWidth; x++) {
        // Clearing the lowest bit gives the top left pixel of the same dot: (13, 7) is compared
        // with (12, 6).
        ASSERT_EQ(Pixel(cell, x, y), Pixel(cell, x & ~1, y & ~1))
            << "cell " << cell << " pixel (" << x << ", " << y << ")";
      }
    }
  }
}

TEST_F(CharsetTest, TheRightTwoPixelColumnsOfEveryCellStayDark) {
  for (int cell = 0; cell < 2 * 256; cell++) {
    for (int y = 0; y < kCellSize; y++) {
      ASSERT_EQ(Pixel(cell, 14, y), 0) << "cell " << cell << " row " << y;
      ASSERT_EQ(Pixel(cell, 15, y), 0) << "cell " << cell << " row " << y;
    }
  }
}

// The spaces located by hand: inverse space $20 in cell (0, 2), normal space $A0 in cell
// (0, 10), and the alternate set's inverse space in cell (0, 18).
TEST_F(CharsetTest, SpacesLieInTheirCells) {
  // The offsets go straight into the buffer and not through Pixel, so a mistake in Pixel's
  // arithmetic can't hide itself here. The top is the cell row times 16: 2, 10 and 18 give 32, 160
  // and 288. All three codes end in hex digit 0, so x starts at 0.
  struct Space {
    int top;
    uint8_t drawn;
  };
  for (Space space : {Space{32, 1}, Space{160, 0}, Space{288, 1}}) {
    for (int y = space.top; y < space.top + kCellSize; y++) {
      for (int x = 0; x < kCellSize; x++) {
        uint8_t expected = x < kDrawnWidth ? space.drawn : 0;
        ASSERT_EQ(pixels[size_t(y) * kCharsetWidth + x], expected) << "pixel (" << x << ", " << y << ")";
      }
    }
  }
}

// ---- How the codes relate ----------------------------------------------------------------

TEST_F(CharsetTest, InverseCodesAreTheExactComplementOfTheNormalOnes) {
  struct Range {
    int inverse, normal, count;
  };
  // Each entry pairs code inverse + i with normal + i. The third compares the alternate set's
  // inverse codes with the primary set's normal ones, so cell 257 is checked against cell 0x81.
  const Range kRanges[] = {
      {0x00, 0x80, 0x40},                            // inverse upper case and symbols
      {0x40, 0x80, 0x40},                            // the same, where other sets flash
      {kAlternate + 0x00, 0x80, 0x40},               // the alternate set's inverse upper case
      {kAlternate + 0x60, kAlternate + 0xE0, 0x20},  // the alternate set's inverse lower case
  };
  for (const Range& range : kRanges) {
    for (int i = 0; i < range.count; i++) {
      std::vector<uint8_t> inverse = Drawn(range.inverse + i);
      std::vector<uint8_t> normal = Drawn(range.normal + i);
      for (size_t p = 0; p < inverse.size(); p++) {
        // The subtraction is done in int, so it is a complement only for 0 and 1. An unwritten
        // 0xAA would give -169, which no pixel equals.
        ASSERT_EQ(inverse[p], 1 - normal[p]) << "cell " << range.inverse + i << " pixel " << p;
      }
    }
  }
}

TEST_F(CharsetTest, PrimaryCodes40To7FRepeat00To3F) {
  for (int code = 0x40; code < 0x80; code++) {
    EXPECT_EQ(Drawn(code), Drawn(code - 0x40)) << "code " << code;
  }
}

// Normal leads capitals to $C0-$DF, so this is what carries the glyph checks below over to
// $80-$9F: $C1 must equal $81.
TEST_F(CharsetTest, NormalUpperCaseAppearsTwice) {
  for (int code = 0xC0; code < 0xE0; code++) {
    EXPECT_EQ(Drawn(code), Drawn(code - 0x40)) << "code " << code;
  }
}

TEST_F(CharsetTest, AlternateSetEqualsThePrimaryOutside40To7F) {
  for (int code = 0; code < 256; code++) {
    // These codes are left to the next test, which demands that they differ.
    if (code >= 0x40 && code < 0x80) continue;
    EXPECT_EQ(Drawn(kAlternate + code), Drawn(code)) << "code " << code;
  }
}

TEST_F(CharsetTest, AlternateSetHasItsOwnGlyphsAt40To7F) {
  for (int code = 0x40; code < 0x80; code++) {
    // Compares the same code in both sets. At $61 the primary set repeats $21, the inverse of '!',
    // while the alternate set has the inverse of 'a'.
    EXPECT_NE(Drawn(kAlternate + code), Drawn(code)) << "code " << code << "\n" << Picture(kAlternate + code);
  }
}

TEST_F(CharsetTest, MouseTextGlyphsAreDistinct) {
  std::set<std::vector<uint8_t>> seen;
  for (int code = 0x40; code < 0x60; code++) {
    // The insertion reports false when an equal glyph is already in the set, so the message names
    // the later code of the two. Likeness to glyphs outside these 32 codes is not looked for.
    EXPECT_TRUE(seen.insert(Drawn(kAlternate + code)).second) << "code " << code << " repeats an earlier one\n"
                                                              << Picture(kAlternate + code);
  }
}

// ---- The glyphs --------------------------------------------------------------------------

TEST_F(CharsetTest, EveryCharacterHasAGlyphOfItsOwn) {
  for (int a = 0x20; a < 0x80; a++) {
    // Starting after a takes each pair once and never compares a glyph with itself.
    for (int b = a + 1; b < 0x80; b++) {
      EXPECT_NE(Drawn(Normal(a)), Drawn(Normal(b))) << "'" << char(a) << "' and '" << char(b) << "' look alike\n"
                                                    << Picture(Normal(a));
    }
  }
}

TEST_F(CharsetTest, SpaceIsBlank) { EXPECT_EQ(LitDots(Normal(' ')), 0); }

TEST_F(CharsetTest, PrintableCharactersKeepTheSideColumnsDark) {
  // Space has its own test, and $7F is left out because a checkerboard lights dots in both side
  // columns. With dot columns 0 and 6 dark, neighbouring characters stay at least 6 pixels apart:
  // 2 + 2 from the dots and 2 from the cell's dark edge.
  for (int c = 0x21; c < 0x7F; c++) {
    EXPECT_FALSE(ColumnLit(Normal(c), 0) || ColumnLit(Normal(c), kDotColumns - 1))
        << "'" << char(c) << "' would touch its neighbour\n"
        << Picture(Normal(c));
  }
}

// Capitals and digits are 7 dots high: from the top row to the baseline.
TEST_F(CharsetTest, CapitalsAndDigitsFillTheTopSevenRows) {
  std::string characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (char c : characters) {
    int cell = Normal(c);
    // Only the two end rows and the row below are tested, so gaps in between would pass. Q is in
    // the list, so its tail has to end on the baseline.
    EXPECT_TRUE(RowLit(cell, 0) && RowLit(cell, kBaseline) && !RowLit(cell, kDescenderRow)) << "'" << c << "'\n"
                                                                                            << Picture(cell);
  }
}

TEST_F(CharsetTest, LowerCaseLettersShowTheirAscendersAndDescenders) {
  struct Group {
    const char* letters;
    bool top;     // something lit in the top two rows
    bool bottom;  // something lit below the baseline
  };
  // The four groups hold all 26 letters once each. The dots of i and j count as lit top rows.
  const Group kGroups[] = {
      {"acemnorsuvwxz", false, false},
      {"bdfhiklt", true, false},
      {"gpqy", false, true},
      {"j", true, true},
  };
  for (const Group& group : kGroups) {
    for (const char* c = group.letters; *c; c++) {
      int cell = Normal(*c);
      // Either row will do, so a letter one dot shorter than a capital still counts as having an
      // ascender.
      bool top = RowLit(cell, 0) || RowLit(cell, 1);
      EXPECT_EQ(top, group.top) << "'" << *c << "'\n" << Picture(cell);
      EXPECT_EQ(RowLit(cell, kDescenderRow), group.bottom) << "'" << *c << "'\n" << Picture(cell);
      EXPECT_TRUE(RowLit(cell, 2)) << "'" << *c << "' does not reach the x-height\n" << Picture(cell);
    }
  }
}

TEST_F(CharsetTest, MirroredPunctuationIsMirrored) {
  const char* kPairs[] = {"()", "[]", "{}", "<>", "/\\"};
  for (const char* pair : kPairs) {
    for (int row = 0; row < kDotRows; row++) {
      for (int column = 0; column < kDotColumns; column++) {
        // Columns are reflected about the middle one: 0 pairs with 6, 1 with 5, and 3 with itself.
        // Rows stay as they are.
        EXPECT_EQ(Dot(Normal(pair[0]), column, row), Dot(Normal(pair[1]), kDotColumns - 1 - column, row))
            << pair << " at dot (" << column << ", " << row << ")";
      }
    }
  }
}

TEST_F(CharsetTest, PunctuationHasItsShape) {
  struct Shape {
    char c;
    // The fixture is passed in because the lambdas capture nothing. They reach it as a
    // CharsetTest, through which a derived test class may not use protected members, so the
    // helpers they call have to be public.
    std::function<bool(const CharsetTest&, int)> holds;
    const char* what;
  };
  // The counts work together: two lit dots in a single column must lie in different rows, which
  // makes a colon. For the quotes, the column count also rules out a blank glyph, which would pass
  // the upper-half condition alone.
  const Shape kShapes[] = {
      {'.', [](const CharsetTest& t, int g) { return t.LitDots(g) == 1 && t.RowLit(g, kBaseline); },
       "one dot on the baseline"},
      {':', [](const CharsetTest& t, int g) { return t.LitDots(g) == 2 && t.ColumnsLit(g) == 1; },
       "two dots, one above the other"},
      {'-', [](const CharsetTest& t, int g) { return t.RowsLit(g) == 1 && t.LitDots(g) >= 3; },
       "a short line across"},
      {'=', [](const CharsetTest& t, int g) { return t.RowsLit(g) == 2 && t.ColumnsLit(g) >= 3; }, "two lines across"},
      {'_', [](const CharsetTest& t, int g) { return t.RowsLit(g) == 1 && t.RowLit(g, kDescenderRow); },
       "a line along the bottom row"},
      {'|', [](const CharsetTest& t, int g) { return t.ColumnsLit(g) == 1 && t.RowsLit(g) >= 7; },
       "one tall line down"},
      {'\'', [](const CharsetTest& t, int g) { return t.ColumnsLit(g) == 1 && !t.LitFromRow(g, 4); },
       "a stroke in the upper half"},
      {'"', [](const CharsetTest& t, int g) { return t.ColumnsLit(g) == 2 && !t.LitFromRow(g, 4); },
       "two strokes in the upper half"},
  };
  for (const Shape& shape : kShapes) {
    EXPECT_TRUE(shape.holds(*this, Normal(shape.c))) << "'" << shape.c << "' is not " << shape.what << "\n"
                                                     << Picture(Normal(shape.c));
  }
}

// Each dot differs from its right and lower neighbours, whichever dot the pattern starts with.
TEST_F(CharsetTest, Code7FIsACheckerboard) {
  int cell = Normal(0x7F);
  for (int row = 0; row < kDotRows; row++) {
    for (int column = 0; column < kDotColumns; column++) {
      // Without this limit column 6 would be compared with pixel 14, in the cell's dark edge, and
      // fail wherever its own dot is dark. The row limit likewise keeps row 7 from being compared
      // with the cell below.
      if (column + 1 < kDotColumns) {
        EXPECT_NE(Dot(cell, column, row), Dot(cell, column + 1, row)) << column << ", " << row;
      }
      if (row + 1 < kDotRows) {
        EXPECT_NE(Dot(cell, column, row), Dot(cell, column, row + 1)) << column << ", " << row;
      }
    }
  }
}

}  // namespace
