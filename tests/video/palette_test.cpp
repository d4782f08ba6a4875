// The colour table on true-colour and palette displays, the monochrome colour and its dialog,
// and the custom colours.
#include "video/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "memory/memory.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"
#include "video/display.h"
#include "video/logo.h"
#include "video/television.h"
#include "video/video.h"

namespace {


// Checks how VideoBuildPalette fills the display's colour table, with and without a hardware
// palette, and what VideoRealizePalette then hands to the host. A test first sets the inputs,
// which are the headless display's kind, the monochrome colour, a loaded logo or the television
// setting, then builds, and then reads the table and the realized entries. The later tests drive
// the colour dialog with scripted answers and check the setting, its saved value and the redraw.
// Much of this is global state, so PaletteTest prepares it before a test and releases the palette,
// logo and display afterwards.
struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb&) const = default;
};

void PrintTo(const Rgb& c, std::ostream* out) { *out << "(" << c.red << ", " << c.green << ", " << c.blue << ")"; }

// Reads the live table, so the result is what the latest VideoBuildPalette or colour change left
// there.
Rgb TableColor(int index) {
  const HostRgbQuad& q = VideoGetDisplay().colorTable[index];
  return {q.red, q.green, q.blue};
}

// Drops the flags, which differ between the system's palette and the realized one; tests that care
// about them check them separately.
Rgb EntryColor(const HostPaletteEntry& e) { return {e.red, e.green, e.blue}; }

// Colour n of the cube, straight from its rule: red fastest, then green, then blue.
Rgb CubeColor(int n) {
  // The digits of n in base 6 choose the levels: n = 42 has digits 0, 1, 1 and gives (32, 64, 64).
  // The last % 6 makes the cube start over at n = 216.
  static constexpr int kLevels[6] = {32, 64, 96, 160, 192, 224};
  return {kLevels[n % 6], kLevels[n / 6 % 6], kLevels[n / 36 % 6]};
}

// Pairs a table position with its expected colour, so the lists below can skip positions.
struct IndexedColor {
  int index;
  Rgb color;
};

// The machine's own colours, entries 10..15 (16 is the monochrome colour).
const IndexedColor kMachineColors[] = {
    {10, {208, 0, 48}},   {11, {96, 160, 255}},  {12, {128, 80, 0}},
    {13, {255, 128, 0}},  {14, {255, 144, 128}}, {15, {64, 255, 144}},
};

// The system's reserved colours as the table holds them without a palette.
const IndexedColor kReservedColors[] = {
    {0, {0, 0, 0}},         {1, {128, 0, 0}},       {2, {0, 128, 0}},       {3, {128, 128, 0}},
    {4, {0, 0, 128}},       {5, {128, 0, 128}},     {6, {0, 128, 128}},     {7, {192, 192, 192}},
    {8, {192, 220, 192}},   {9, {166, 202, 240}},   {246, {255, 251, 240}}, {247, {160, 160, 164}},
    {248, {128, 128, 128}}, {249, {255, 0, 0}},     {250, {0, 255, 0}},     {251, {255, 255, 0}},
    {252, {0, 0, 255}},     {253, {255, 0, 255}},   {254, {0, 255, 255}},   {255, {255, 255, 255}},
};

// A system palette that tells its entries apart, with flags the logical palette must drop.
std::vector<HostPaletteEntry> SystemPalette(int size) {
  std::vector<HostPaletteEntry> palette(static_cast<size_t>(size));
  // Red alone identifies an entry for sizes up to 256: entry 5 is (5, 250, 95). The flag 0x01 is
  // there to show up if it were copied into the logical palette.
  for (int i = 0; i < size; ++i) palette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i ^ 0x5A), 0x01};
  return palette;
}

// A 1 × 1 8-bit picture whose colour table holds `colors` (red, green, blue).
std::vector<uint8_t> LogoFile(const std::vector<Rgb>& colors) {
  // Writes the low byte first. The vector must already be large enough, as the index is not
  // checked.
  auto put32 = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
  };
  constexpr size_t kHeaders = 14 + 40;
  size_t pixelsAt = kHeaders + 4 * colors.size();
  // One row of one pixel, padded to 4 bytes. It stays zero, so the pixel has index 0.
  std::vector<uint8_t> bytes(pixelsAt + 4, 0);
  bytes[0] = 'B', bytes[1] = 'M';
  put32(bytes, 2, uint32_t(bytes.size()));
  put32(bytes, 10, uint32_t(pixelsAt));
  put32(bytes, 14, 40);
  put32(bytes, 18, 1);  // width
  put32(bytes, 22, 1);  // height
  bytes[26] = 1;        // planes
  bytes[28] = 8;        // bits per pixel
  // States the real number of colours. A 0 here would mean 256 for an 8-bit picture, and the file
  // holds fewer.
  put32(bytes, 46, uint32_t(colors.size()));
  for (size_t i = 0; i < colors.size(); ++i) {
    // Blue comes first in the file; the fourth byte of each entry stays 0.
    bytes[kHeaders + 4 * i] = uint8_t(colors[i].blue);
    bytes[kHeaders + 4 * i + 1] = uint8_t(colors[i].green);
    bytes[kHeaders + 4 * i + 2] = uint8_t(colors[i].red);
  }
  return bytes;
}

class PaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sends the settings files to the test's folder, where tests write user.ini and look for it.
    setenv("VINTRA_CONFIG_DIR", folder.Path().c_str(), 1);
    ProgramDirectory = folder.Path();
    // White is the starting value that the table and dialog tests expect.
    monochromeColor = 0xFFFFFF;
    // The table starts zeroed, and the host's record of the last realized palette empty.
    std::fill(std::begin(VideoGetDisplay().colorTable), std::end(VideoGetDisplay().colorTable), HostRgbQuad{});
    HostPaletteEntry none = {};
    // Realizing zero entries empties the host's record. Without this, a test expecting no palette
    // could see the one an earlier test realized.
    HostRealizePalette(HostGetWindowDC(), &none, 0);
  }
  // Switches the headless display back to true colour, the kind that tests without a call to
  // UsePaletteDisplay rely on.
  void TearDown() override {
    VideoDestroyPalette();
    VideoDestroyLogo();
    HeadlessSetPaletteDisplay(false);
  }

  // Must run before VideoBuildPalette, which works from the display's kind at that moment. The
  // entries live in a member, so the pointer stays valid after the return and tests can compare
  // against them.
  void UsePaletteDisplay(int size, int reserved) {
    system = SystemPalette(size);
    HeadlessSetPaletteDisplay(true, size, reserved, system.data());
  }

  // The palette VideoRealizePalette hands to the display; empty when it hands none.
  static std::vector<HostPaletteEntry> Realized() {
    // Realizes first and reads the host's record afterwards. If no palette is handed over, the
    // record keeps what it held, which is nothing after SetUp.
    VideoRealizePalette(HostGetWindowDC());
    int count = 0;
    const HostPaletteEntry* entries = HeadlessGetRealizedPalette(&count);
    return std::vector<HostPaletteEntry>(entries, entries + count);
  }

  TestFolder folder;
  std::vector<HostPaletteEntry> system;
};

// ---- Displays without a palette ----------------------------------------------------------

TEST_F(PaletteTest, TrueColorDisplayHoldsReservedAndMachineColorsAndBlackElsewhere) {
  // The table was zeroed in SetUp, so the colours found below must have been put there by this
  // call.
  VideoBuildPalette();
  for (const IndexedColor& c : kReservedColors) EXPECT_EQ(TableColor(c.index), c.color) << "entry " << c.index;
  for (const IndexedColor& c : kMachineColors) EXPECT_EQ(TableColor(c.index), c.color) << "entry " << c.index;
  EXPECT_EQ(TableColor(COLOR_MONOCHROME), (Rgb{255, 255, 255}));
  // The range 17 to 245 lies between the monochrome entry and the system's upper ten colours.
  for (int i = 17; i <= 245; ++i) EXPECT_EQ(TableColor(i), (Rgb{0, 0, 0})) << "entry " << i;
  EXPECT_TRUE(Realized().empty()) << "no palette is realized on a true-colour display";
}

TEST_F(PaletteTest, MonochromeEntryTakesRedFromTheLowByte) {
  // The value is laid out as 0xBBGGRR, so 0x99 is red, 0x66 green and 0x33 blue.
  monochromeColor = 0x336699;
  VideoBuildPalette();
  EXPECT_EQ(TableColor(COLOR_MONOCHROME), (Rgb{0x99, 0x66, 0x33}));
}

TEST_F(PaletteTest, PaletteLargerThan256EntriesCountsAsNone) {
  // 512 entries cannot be addressed with 8-bit pixels, so the table must look as it does on a
  // true-colour display.
  HeadlessSetPaletteDisplay(true, 512, 20);
  VideoBuildPalette();
  for (const IndexedColor& c : kReservedColors) EXPECT_EQ(TableColor(c.index), c.color) << "entry " << c.index;
  EXPECT_EQ(TableColor(17), (Rgb{0, 0, 0}));
  EXPECT_TRUE(Realized().empty());
}

// ---- Palette displays --------------------------------------------------------------------

TEST_F(PaletteTest, UsualPaletteDisplayFillsTheMiddleWithTheCube) {
  UsePaletteDisplay(256, 20);
  VideoBuildPalette();

  // With 20 reserved entries the system keeps ten at each end, and the table takes their colours
  // from the display's palette rather than from the fixed list.
  for (int i : {0, 5, 9, 246, 250, 255})
    EXPECT_EQ(TableColor(i), EntryColor(system[size_t(i)])) << "system colour " << i;
  for (const IndexedColor& c : kMachineColors) EXPECT_EQ(TableColor(c.index), c.color) << "entry " << c.index;
  EXPECT_EQ(TableColor(COLOR_MONOCHROME), (Rgb{255, 255, 255}));
  // Hand-worked cube colours: the first, the second, the first change of green, the first
  // change of blue, the wrap past 216, and the last.
  EXPECT_EQ(TableColor(17), (Rgb{32, 32, 32}));
  // Entry 17 is cube colour 0, so entry 18 is colour 1, 23 is 6, 53 is 36, 233 is 216 and 245 is
  // 228.
  EXPECT_EQ(TableColor(18), (Rgb{64, 32, 32}));
  EXPECT_EQ(TableColor(23), (Rgb{32, 64, 32}));
  EXPECT_EQ(TableColor(53), (Rgb{32, 32, 64}));
  EXPECT_EQ(TableColor(233), (Rgb{32, 32, 32}));
  EXPECT_EQ(TableColor(245), (Rgb{32, 96, 32}));
  // The range has 229 entries and the cube 216 colours, so the last 13 repeat its start.
  for (int i = 17; i <= 245; ++i) EXPECT_EQ(TableColor(i), CubeColor(i - 17)) << "entry " << i;
}

TEST_F(PaletteTest, RealizedPaletteFlagsAllButTheSystemColors) {
  UsePaletteDisplay(256, 20);
  VideoBuildPalette();
  std::vector<HostPaletteEntry> realized = Realized();
  ASSERT_EQ(realized.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    // The system's entries must carry no flags at all, not even the 0x01 they have in
    // SystemPalette; the rest must not be merged with existing colours.
    bool systemColor = i < 10 || i >= 246;
    EXPECT_EQ(realized[size_t(i)].flags, systemColor ? 0 : kPaletteNoCollapse) << "entry " << i;
    EXPECT_EQ(EntryColor(realized[size_t(i)]), TableColor(i)) << "entry " << i;
  }
}

// Other palette sizes and reserved counts move the machine's colours and the system's.
struct DisplayShape {
  // The reserved count is split evenly between the two ends of the palette.
  int size, reserved;
};
void PrintTo(const DisplayShape& d, std::ostream* out) { *out << d.size << " entries, " << d.reserved << " reserved"; }
class PaletteShapeTest : public PaletteTest, public ::testing::WithParamInterface<DisplayShape> {};

TEST_P(PaletteShapeTest, SystemColorsAtBothEndsMachineColorsThenCube) {
  auto [size, reserved] = GetParam();
  UsePaletteDisplay(size, reserved);
  VideoBuildPalette();
  std::vector<HostPaletteEntry> realized = Realized();
  ASSERT_EQ(realized.size(), size_t(size));

  const int half = reserved / 2;
  // The six machine colours followed by the monochrome colour, still the white that SetUp gave it.
  const Rgb machine[7] = {{208, 0, 48}, {96, 160, 255},  {128, 80, 0},    {255, 128, 0},
                          {255, 144, 128}, {64, 255, 144}, {255, 255, 255}};
  for (int i = 0; i < size; ++i) {
    // For 64 entries with 20 reserved, half is 10: the system has 0 to 9 and 54 to 63, the machine
    // 10 to 16, and the cube 17 to 53. With none reserved, the machine's colours start at 0 and
    // the cube at 7.
    Rgb expected = i < half || i >= size - half ? EntryColor(system[size_t(i)])
                   : i < half + 7              ? machine[i - half]
                                               : CubeColor(i - half - 7);
    EXPECT_EQ(TableColor(i), expected) << "entry " << i;
    EXPECT_EQ(EntryColor(realized[size_t(i)]), expected) << "entry " << i;
  }
  // Entries the display does not have stay black. For a size of 256 the loop does nothing.
  for (int i = size; i < 256; ++i) EXPECT_EQ(TableColor(i), (Rgb{0, 0, 0})) << "entry " << i << " past the palette";
}

INSTANTIATE_TEST_SUITE_P(Shapes, PaletteShapeTest,
                         ::testing::Values(DisplayShape{64, 20}, DisplayShape{256, 0}, DisplayShape{128, 16}));

TEST_F(PaletteTest, LogoColorsEnterThePaletteUnlessAComponentIsZero) {
  folder.Write("VINTRA.BMP", LogoFile({{255, 0, 0}, {10, 20, 30}, {0, 200, 200}, {1, 1, 1}}));
  // The logo must be loaded before the palette is built, because the build takes the logo's
  // colours into account.
  VideoLoadLogo();
  ASSERT_NE(VideoGetLogo(), nullptr);
  UsePaletteDisplay(256, 20);
  VideoBuildPalette();

  // Logo colour i belongs at entry 17 + i. A colour with a zero component gives way to the next
  // unused cube colour, so the cube moves on only where it is used: colour 0 here, colour 1 at
  // entry 19, colour 2 at entry 21.
  EXPECT_EQ(TableColor(17), CubeColor(0)) << "pure red is replaced";
  EXPECT_EQ(TableColor(18), (Rgb{10, 20, 30}));
  EXPECT_EQ(TableColor(19), CubeColor(1)) << "a colour without red is replaced";
  EXPECT_EQ(TableColor(20), (Rgb{1, 1, 1}));
  EXPECT_EQ(TableColor(21), CubeColor(2)) << "past the logo's colours the cube goes on";
  // Of the 229 entries from 17 to 245 the logo holds two, which leaves 227 for the cube, numbered
  // 0 to 226.
  EXPECT_EQ(TableColor(245), CubeColor(226));
  EXPECT_EQ(Realized()[18].flags, kPaletteNoCollapse);
}

TEST_F(PaletteTest, RebuildOnTrueColorDisplayDropsTheLogicalPalette) {
  UsePaletteDisplay(256, 20);
  VideoBuildPalette();
  HeadlessSetPaletteDisplay(false);
  VideoBuildPalette();
  // Realized is not called before the rebuild, since entries handed over earlier would still be on
  // the host's record and hide the result.
  EXPECT_TRUE(Realized().empty());
  for (const IndexedColor& c : kReservedColors) EXPECT_EQ(TableColor(c.index), c.color) << "entry " << c.index;
}

TEST_F(PaletteTest, DestroyedPaletteIsNotRealized) {
  UsePaletteDisplay(256, 20);
  VideoBuildPalette();
  // TearDown destroys the palette again, so a second call must do no harm.
  VideoDestroyPalette();
  EXPECT_TRUE(Realized().empty());
}

// With "Color (TV)" the television's colours and the darker ones of the scan lines follow the
// machine's colours, in the table and in the realized palette alike, and the cube goes on after.
TEST_F(PaletteTest, TelevisionAndScanLineColorsFollowTheMachinesOnAPaletteDisplay) {
  constexpr int kDarker = 17 + 16;  // of the atlas's colours and the television's
  // Has to be set before the build, which reserves the extra entries.
  televisionColor = true;
  UsePaletteDisplay(256, 20);
  VideoBuildPalette();
  std::vector<HostPaletteEntry> realized = Realized();
  ASSERT_EQ(realized.size(), 256u);
  EXPECT_EQ(TableColor(COLOR_TELEVISION), (Rgb{0, 0, 0}));
  EXPECT_EQ(TableColor(COLOR_TELEVISION + 15), (Rgb{255, 255, 255}));
  // Runs from the first television colour through the last darker one, comparing the table with
  // the realized palette.
  for (int i = COLOR_TELEVISION; i < COLOR_SCAN_LINE + kDarker; ++i) {
    EXPECT_EQ(EntryColor(realized[size_t(i)]), TableColor(i)) << "entry " << i;
    EXPECT_EQ(realized[size_t(i)].flags, kPaletteNoCollapse) << "entry " << i;
  }
  // The darker form of the system's white, as this display has it.
  Rgb white = TableColor(COLOR_WHITE);
  // scanLineColor maps a colour's index to the index of its darker form. The product is taken
  // before the integer division, so a component of 255 gives 1275 / 8 = 159.
  EXPECT_EQ(TableColor(VideoGetDisplay().scanLineColor[COLOR_WHITE]),
            (Rgb{white.red * 5 / 8, white.green * 5 / 8, white.blue * 5 / 8}));
  // The cube begins with its first colour here, right after the darker colours, instead of at
  // entry 17.
  EXPECT_EQ(TableColor(COLOR_SCAN_LINE + kDarker), CubeColor(0));
}

// ---- The monochrome colour ---------------------------------------------------------------

struct StoredColor {
  // An empty name means that no settings file is written.
  const char* file;
  const char* text;
  uint32_t expected;
};
void PrintTo(const StoredColor& c, std::ostream* out) { *out << (*c.file ? c.file : "no file") << " gives " << c.expected; }
class MonochromeSettingTest : public PaletteTest, public ::testing::WithParamInterface<StoredColor> {};

TEST_P(MonochromeSettingTest, ReadsThePerUserValueOrWhite) {
  const StoredColor& c = GetParam();
  std::string text = c.text;
  if (*c.file) folder.Write(c.file, std::vector<uint8_t>(text.begin(), text.end()));
  // A value that is neither white nor any stored one, so the check fails if the function leaves
  // the variable alone.
  monochromeColor = 0x123456;
  ShellReadMonochromeColor();
  EXPECT_EQ(monochromeColor, c.expected);
}

// 3368601 is 0x336699. A stored 0 is a real choice, black, and must not be taken for a missing
// value; a value in machine.ini is ignored because the setting is per user.
INSTANTIATE_TEST_SUITE_P(
    Stored, MonochromeSettingTest,
    ::testing::Values(StoredColor{"", "", 0xFFFFFF},  // no settings at all
                      StoredColor{"user.ini", "[Configuration]\nMonochrome Color=3368601\n", 0x336699},
                      StoredColor{"user.ini", "[Configuration]\nMonochrome Color=0\n", 0},
                      StoredColor{"user.ini", "[Configuration]\nOther=1\n", 0xFFFFFF},
                      StoredColor{"machine.ini", "[Configuration]\nMonochrome Color=255\n", 0xFFFFFF}));

// Choosing a colour needs the whole video: the tiles are rebuilt and the screen redrawn.
class ChooseColorTest : public PaletteTest {
 protected:
  // The base comes first because the pass starts from its folder and settings directory. Blits
  // made while starting are cleared, so those counted later come from the colour choice.
  void SetUp() override {
    PaletteTest::SetUp();
    TestStartPass(folder, MACHINE_APPLE2E);
    HeadlessClearBlits();
  }
  // Takes down the video and memory that the pass started before the base class releases the
  // palette and logo.
  void TearDown() override {
    VideoDestroy();
    MemoryDestroy();
    PaletteTest::TearDown();
  }
  // Returns nullopt when the setting is absent, which keeps "nothing saved" apart from a saved 0.
  std::optional<uint32_t> Saved() {
    uint32_t value = 0;
    if (!SettingsReadNumber("Configuration", "Monochrome Color", SETTINGS_PER_USER, &value)) return std::nullopt;
    return value;
  }
};

struct ModeRedraw {
  uint32_t mode;
  bool redraws;
};
void PrintTo(const ModeRedraw& m, std::ostream* out) { *out << "mode " << m.mode; }
class ChooseColorModeTest : public ChooseColorTest, public ::testing::WithParamInterface<ModeRedraw> {};

TEST_P(ChooseColorModeTest, ChosenColorIsSetSavedAndShownWhereTheScreenIsTheMachines) {
  AppMode = GetParam().mode;
  // The answer must be waiting before the dialog opens, as the call below runs it to its end.
  HeadlessScriptColorAnswer(true, 0x102030);
  ShellChooseMonochromeColor();

  EXPECT_EQ(HeadlessGetColorDialogStart(), 0xFFFFFFu) << "the dialog starts at the current colour";
  EXPECT_EQ(monochromeColor, 0x102030u);
  // The low byte 0x30 is red, so the table entry changes at once, without another
  // VideoBuildPalette in the test.
  EXPECT_EQ(TableColor(COLOR_MONOCHROME), (Rgb{0x30, 0x20, 0x10}));
  // 0x102030 in decimal.
  EXPECT_EQ(Saved(), 1056816u);
  // Blits are the sign of a redraw. In the logo and debug modes the colour is still set and saved,
  // but the screen must be left alone.
  EXPECT_EQ(!HeadlessGetBlits().empty(), GetParam().redraws);
}

INSTANTIATE_TEST_SUITE_P(Modes, ChooseColorModeTest,
                         ::testing::Values(ModeRedraw{MODE_LOGO, false}, ModeRedraw{MODE_DEBUG, false},
                                           ModeRedraw{MODE_PAUSED, true}, ModeRedraw{MODE_RUNNING, true}));

TEST_F(ChooseColorTest, CancelChangesNothing) {
  // A mode in which an accepted colour does redraw, so the absence of blits below means something.
  AppMode = MODE_RUNNING;
  HeadlessScriptColorAnswer(false);
  ShellChooseMonochromeColor();

  EXPECT_EQ(monochromeColor, 0xFFFFFFu);
  EXPECT_EQ(TableColor(COLOR_MONOCHROME), (Rgb{255, 255, 255}));
  EXPECT_EQ(Saved(), std::nullopt);
  // Cancelling must not even create the settings file.
  EXPECT_FALSE(std::filesystem::exists(folder.Path() + "user.ini"));
  EXPECT_TRUE(HeadlessGetBlits().empty());
}

TEST_F(ChooseColorTest, DialogStartsAtTheColorChosenBefore) {
  AppMode = MODE_LOGO;
  HeadlessScriptColorAnswer(true, 0x0000FF);
  ShellChooseMonochromeColor();
  // The second dialog is cancelled; it is opened just to record the colour it starts with.
  HeadlessScriptColorAnswer(false);
  ShellChooseMonochromeColor();
  EXPECT_EQ(HeadlessGetColorDialogStart(), 0x0000FFu);
}

// ---- Custom colours ----------------------------------------------------------------------

TEST_F(PaletteTest, CustomColorsAreTableEntries1To16AsColorValues) {
  monochromeColor = 0x336699;
  // The custom colours are taken from the table, so it has to be built first, and after the
  // monochrome colour is set.
  VideoBuildPalette();
  VideoInitializeCustomColors();
  // Table entries 1..16 as red | green << 8 | blue << 16, worked out by hand.
  const uint32_t expected[16] = {
      0x000080, 0x008000, 0x008080, 0x800000,  //  1  2  3  4
      0x800080, 0x808000, 0xC0C0C0, 0xC0DCC0,  //  5  6  7  8
      0xF0CAA6, 0x3000D0, 0xFFA060, 0x005080,  //  9 10 11 12
      0x0080FF, 0x8090FF, 0x90FF40, 0x336699,  // 13 14 15 16
  };
  // Custom colour k is table entry k + 1: k = 9 is entry 10, (208, 0, 48), which packs to
  // 0x3000D0.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(VideoGetDisplay().customColors[k], expected[k]) << "custom colour " << k;
}

}  // namespace
