// "Exact": a display switch written in the middle of a frame takes effect from the line the beam
// draws next. Each shown line is compared with the same line of a frame drawn in one mode
// throughout; a program of the test's own splits the screen every frame by counting cycles.
//   VINTRA_WRITE_GOLDEN=1 build/tests/test_video --gtest_filter='Beam*'
// writes its picture into tests/fixtures/video instead of comparing.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "tests/support/test_program.h"
#include "tests/video/screen_memory.h"
#include "tests/video/video_fixture.h"
#include "video/scanner.h"

namespace {

constexpr uint32_t kLine = kScannerCyclesPerLine;
constexpr uint32_t kFrame = kScannerCyclesPerFrame;
constexpr uint32_t kFirstFetch = kScannerFirstVisibleCycle;  // of a line: its first visible column
constexpr uint32_t kShownCycles = kScannerVisibleLines * kLine;
constexpr int kLines = int(kScannerVisibleLines);
constexpr uint32_t kSecondHiResPage = 0x4000;
constexpr uint32_t kVideoMemoryEnd = 0x6000;

// The modes the cases switch between, each from the reset's 40-column text, page 1; hi-res is
// chosen under text, so that turning graphics on shows hi-res.
enum Mode { kText40, kText40Alternate, kText80, kHiResMode, kHiResPage2, kMixed, kHiRes80, kDoubleHiRes };

const std::map<Mode, std::vector<uint16_t>> kModeSwitches = {
    {kText40, {0xC057}},
    {kText40Alternate, {0xC057, 0xC00F}},
    {kText80, {0xC057, 0xC00D}},
    {kHiResMode, {0xC057, 0xC050}},
    {kHiResPage2, {0xC057, 0xC050, 0xC055}},
    {kMixed, {0xC057, 0xC050, 0xC053}},
    {kHiRes80, {0xC057, 0xC050, 0xC00D}},
    {kDoubleHiRes, {0xC057, 0xC050, 0xC00D, 0xC05E}},
};

// Text of every character code on both pages and in both banks, hi-res bands on page 1 and
// stripes on page 2, double hi-res's auxiliary half of its own; the banks hold them too, for
// 80STORE's change of bank.
void FillScreens() {
  FillCharacterCodes(Memory().image, 0);
  FillCharacterCodes(Memory().image + 0x400, 100);
  FillCharacterCodes(Memory().auxBank, 50);
  FillWords();
  FillHiResBands();
  for (uint32_t a = kSecondHiResPage; a < kVideoMemoryEnd; ++a) Memory().image[a] = uint8_t(0x33 + (a & 0x40));
  for (uint32_t a = kHiRes; a < kSecondHiResPage; ++a) Memory().auxBank[a] = uint8_t(a * 7);
  std::memcpy(Memory().mainBank + kText, Memory().image + kText, kVideoMemoryEnd - kText);
}

// A picture's line y: its two pixel rows.
std::vector<uint32_t> Line(const std::vector<uint32_t>& picture, int y) {
  auto first = picture.begin() + ptrdiff_t(2 * y) * kScreenWidth;
  return std::vector<uint32_t>(first, first + 2 * kScreenWidth);
}

struct Timed {
  uint32_t cycle;  // of the frame
  uint16_t address;
};

// From `line` on (to the next band's line), the screen shows `mode`.
struct Band {
  int line;
  Mode mode;
};

// A refresh at `cycle` after the frame's start, and what it shows.
struct Shown {
  uint32_t cycle;
  std::vector<Band> bands;
};

struct SplitCase {
  const char* name;
  uint32_t machine;
  Mode before;  // through the frame before and at the frame's start
  std::vector<Timed> switches;
  std::vector<Shown> refreshes;  // each after the switches before its cycle
  bool television = false;       // "Color (TV)"
  bool scanLines = false;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

constexpr uint32_t At(uint32_t line, uint32_t cycle = 0) { return line * kLine + cycle; }
constexpr uint32_t kBeforeLine100 = At(100, kFirstFetch - 1);
constexpr uint32_t kE = MACHINE_APPLE2E;
constexpr uint32_t kPlus = MACHINE_APPLE2PLUS;

// Mixed mode's text is the bottom 32 lines: turned on higher, it shows from line 160.
const SplitCase kSplitCases[] = {
    {"TextToHiResAtLine100", kE, kText40, {{kBeforeLine100, 0xC050}}, {{kShownCycles, {{0, kText40}, {100, kHiResMode}}}}},
    {"AWriteInALinesFirstFetchShowsFromTheNextLine", kE, kText40, {{At(100, kFirstFetch), 0xC050}},
     {{kShownCycles, {{0, kText40}, {101, kHiResMode}}}}},
    {"TheIIPlusSplitsToo", kPlus, kText40, {{kBeforeLine100, 0xC050}}, {{kShownCycles, {{0, kText40}, {100, kHiResMode}}}}},
    {"HiResToTextAndBack", kE, kHiResMode, {{At(50), 0xC051}, {At(150), 0xC050}},
     {{kShownCycles, {{0, kHiResMode}, {50, kText40}, {150, kHiResMode}}}}},
    {"MixedOnAtLine100ShowsTextFromLine160", kE, kHiResMode, {{kBeforeLine100, 0xC053}},
     {{kShownCycles, {{0, kHiResMode}, {160, kMixed}}}}},
    {"MixedOnInsideATextRow", kE, kHiResMode, {{At(170), 0xC053}}, {{kShownCycles, {{0, kHiResMode}, {170, kMixed}}}}},
    {"MixedOffInsideATextRow", kE, kMixed, {{At(176), 0xC052}}, {{kShownCycles, {{0, kMixed}, {176, kHiResMode}}}}},
    {"Page2AtLine96", kE, kHiResMode, {{At(96), 0xC055}}, {{kShownCycles, {{0, kHiResMode}, {96, kHiResPage2}}}}},
    {"EightyStoreShowsPage1", kE, kHiResPage2, {{At(96), 0xC001}}, {{kShownCycles, {{0, kHiResPage2}, {96, kHiResMode}}}}},
    {"EightyColumnsAtLine64", kE, kText40, {{At(64), 0xC00D}}, {{kShownCycles, {{0, kText40}, {64, kText80}}}}},
    {"DoubleHiResAtLine120", kE, kHiRes80, {{At(120), 0xC05E}}, {{kShownCycles, {{0, kHiRes80}, {120, kDoubleHiRes}}}}},
    {"AlternateCharactersAtLine44", kE, kText40, {{At(44), 0xC00F}}, {{kShownCycles, {{0, kText40}, {44, kText40Alternate}}}}},
    {"EightyColumnsChangeNothingOnTheIIPlus", kPlus, kText40, {{At(64), 0xC00D}}, {{kShownCycles, {{0, kText40}}}}},
    // A switch in the blanking: the next frame's lines show it as the beam reaches them, the
    // lines below the beam are still those of the frame before.
    {"ASwitchInTheBlankingShowsFromTheNextFrame", kE, kText40, {{At(200), 0xC050}},
     {{kFrame + At(100), {{0, kHiResMode}, {100, kText40}}}}},
    // Refreshes while the beam passes, with no switch between them: each shows the lines the
    // beam drew since the one before in the mode it drew them.
    {"RefreshesAsTheBeamPasses", kE, kText40, {{kBeforeLine100, 0xC050}},
     {{At(150), {{0, kText40}, {100, kHiResMode}, {150, kText40}}},
      {kFrame + At(50), {{0, kHiResMode}, {50, kText40}, {100, kHiResMode}}},
      {2 * kFrame, {{0, kHiResMode}}}}},
    {"InColorTelevision", kE, kText40, {{At(60), 0xC050}, {At(172), 0xC053}},
     {{kShownCycles, {{0, kText40}, {60, kHiResMode}, {172, kMixed}}}}, true},
    {"WithScanLines", kE, kMixed, {{At(100), 0xC051}, {At(130), 0xC050}},
     {{kShownCycles, {{0, kMixed}, {100, kText40}, {130, kMixed}}}}, false, true},
};

class BeamTest : public VideoTest {
 protected:
  uint32_t Machine() const override { return machine_; }
  uint32_t Timing() const override { return CPU_TIMING_EXACT; }

  // Switches from the reset's text to `mode` and draws a frame in it.
  std::vector<uint32_t> Picture(Mode mode) {
    ResetSwitches();
    for (uint16_t address : kModeSwitches.at(mode)) Switch(address);
    NextFrame();
    VideoRedrawScreen();
    return VideoGetScreenPicture();
  }
  void ResetSwitches() {
    for (uint16_t address : {0xC051, 0xC052, 0xC054, 0xC056, 0xC000, 0xC00C, 0xC00E, 0xC05F}) Switch(address);
  }
  // The clock at the first cycle of the next frame but one: a whole frame has passed.
  void NextFrame() { Clock().totalCycles += 2 * kFrame - Clock().totalCycles % kFrame; }

  uint32_t machine_ = kE;
};

class BeamSplits : public BeamTest, public ::testing::WithParamInterface<SplitCase> {
 protected:
  void SetUp() override {
    machine_ = GetParam().machine;
    BeamTest::SetUp();
  }
  void TearDown() override {
    televisionColor = scanLines = false;
    BeamTest::TearDown();
  }
};

TEST_P(BeamSplits, EachLineShowsTheModeTheBeamDrewItIn) {
  const SplitCase& c = GetParam();
  televisionColor = c.television;
  scanLines = c.scanLines;
  VideoReinitialize();
  FillScreens();
  std::map<Mode, std::vector<uint32_t>> pictures;
  for (const Shown& shown : c.refreshes)
    for (const Band& band : shown.bands) pictures[band.mode] = Picture(band.mode);
  pictures[c.before] = Picture(c.before);
  uint64_t frameStart = Clock().totalCycles;
  size_t next = 0;
  for (const Shown& shown : c.refreshes) {
    for (; next < c.switches.size() && c.switches[next].cycle < shown.cycle; ++next) {
      Clock().totalCycles = frameStart + c.switches[next].cycle;
      Switch(c.switches[next].address);
    }
    Clock().totalCycles = frameStart + shown.cycle;
    VideoRefreshScreen();
    std::vector<uint32_t> picture = VideoGetScreenPicture();
    for (size_t b = 0; b < shown.bands.size(); ++b) {
      int end = b + 1 < shown.bands.size() ? shown.bands[b + 1].line : kLines;
      const std::vector<uint32_t>& expected = pictures[shown.bands[b].mode];
      const std::vector<uint32_t>& above = pictures[b > 0 ? shown.bands[b - 1].mode : c.before];
      int differFromAbove = 0;
      for (int y = shown.bands[b].line; y < end; ++y) {
        EXPECT_TRUE(Line(picture, y) == Line(expected, y)) << "refresh at " << shown.cycle << ", line " << y;
        differFromAbove += Line(expected, y) != Line(above, y);
      }
      if (b > 0) {
        EXPECT_GT(differFromAbove, 0) << "band " << b << " looks as the band above it: it shows nothing";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Beam, BeamSplits, ::testing::ValuesIn(kSplitCases),
                         [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// The display redraws only what changed: after a frame split once, the next frame's refresh
// redraws the rows the beam drew in the other mode though no byte changed, and the display
// counts as changed until then.
TEST_F(BeamTest, TheFrameAfterASplitRedrawsTheLinesDrawnInTheOtherMode) {
  FillScreens();
  std::vector<uint32_t> hiRes = Picture(kHiResMode);
  Picture(kText40);
  uint64_t frameStart = Clock().totalCycles;
  Clock().totalCycles = frameStart + kBeforeLine100;
  Switch(0xC050);
  Clock().totalCycles = frameStart + kFrame + At(1);
  VideoRefreshScreen();
  ASSERT_FALSE(VideoGetScreenPicture() == hiRes) << "lines 1-99 were drawn in text";
  EXPECT_TRUE(VideoIsDirty());
  Clock().totalCycles = frameStart + 2 * kFrame + At(1);
  VideoRefreshScreen();
  EXPECT_TRUE(VideoGetScreenPicture() == hiRes);
  EXPECT_FALSE(VideoIsDirty()) << "a frame in one mode, nothing written";
}

// While every frame splits, what the program writes shows above and below the split.
TEST_F(BeamTest, WritesShowOnBothSidesOfASplitThatRepeats) {
  FillScreens();
  Switch(0xC057);
  uint64_t frameStart = Clock().totalCycles + kFrame - Clock().totalCycles % kFrame;
  auto splitFrame = [&](uint64_t start) {
    Clock().totalCycles = start + kBeforeLine100;
    Switch(0xC050);
    Clock().totalCycles = start + At(200);
    Switch(0xC051);
    Clock().totalCycles = start + kFrame;
    VideoRefreshScreen();
    return VideoGetScreenPicture();
  };
  splitFrame(frameStart);
  std::vector<uint32_t> first = splitFrame(frameStart + kFrame);
  Memory().image[kText + TextAddress(3, 2)] = 0xC1;  // text row 2 (lines 16-23) shows an "A"
  Memory().image[HiResAddress(150, 20)] = 0x7F;
  std::vector<uint32_t> second = splitFrame(frameStart + 2 * kFrame);
  int changedInRow2 = 0;
  for (int y = 0; y < kLines; ++y) {
    bool changed = Line(second, y) != Line(first, y);
    if (y >= 16 && y < 24)
      changedInRow2 += changed;
    else
      EXPECT_EQ(changed, y == 150) << "line " << y;
  }
  EXPECT_GT(changedInRow2, 0) << "the text above the split";
}

// A program locked to the frame by counting cycles from the machine's cycle 0, a frame's first:
// every frame it turns text on in the blanking and graphics on just before line 100's first
// fetch. The top of the picture is text, the rest hi-res.
TEST_F(BeamTest, AProgramThatSplitsEveryFrameShowsBothHalves) {
  FillCharacterCodes(Memory().image, 0);
  FillWords();
  FillHiResBands();
  constexpr uint32_t kAbsoluteCycles = 4;  // LDA absolute, which reads in its last cycle
  constexpr uint32_t kJumpCycles = 3;
  constexpr uint32_t kLoopStart = At(192, 10);
  constexpr uint32_t kGraphicsStart = kFrame + kBeforeLine100 - (kAbsoluteCycles - 1);  // in the loop's next frame
  TestProgram p;
  for (uint16_t address : {0xC057, 0xC054, 0xC052}) p.Absolute(0xAD, address);  // LDA: hi-res, page 1, full
  p.Delay(kLoopStart - 3 * kAbsoluteCycles);
  uint16_t loop = p.Here();
  p.Absolute(0xAD, 0xC051);  // LDA $C051: text
  p.Delay(kGraphicsStart - (kLoopStart + kAbsoluteCycles));
  p.Absolute(0xAD, 0xC050);  // LDA $C050: graphics
  p.Delay(kLoopStart + kFrame - (kGraphicsStart + kAbsoluteCycles) - kJumpCycles);
  p.Absolute(0x4C, loop);
  TestPoke(kTestProgramOrigin, p.bytes);
  Cpu().registers.pc = kTestProgramOrigin;
  Clock().totalCycles = 0;
  while (Clock().totalCycles < 3 * kFrame + At(40)) Clock().totalCycles += CpuExecuteCycles(1000);
  ASSERT_GE(Cpu().registers.pc, loop) << "the program runs its loop";
  ASSERT_LT(Cpu().registers.pc, p.Here());
  ExpectGolden("exact_text_over_hires");
}

}  // namespace
