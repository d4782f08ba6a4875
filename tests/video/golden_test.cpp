// Whole screens of every mode, rendered from memory patterns and compared exactly with the
// pictures in tests/fixtures/video. To look at them or renew them after a deliberate change:
//   VINTRA_WRITE_GOLDEN=1 build/tests/test_video --gtest_filter='Golden*'
// writes the pictures into tests/fixtures/video instead of comparing.
#include <functional>
#include <string>

#include "machine/machine.h"
#include "tests/video/screen_memory.h"
#include "tests/video/video_fixture.h"
#include "video/scanner.h"

namespace {

struct Golden {
  const char* name;
  std::function<void()> setUp;
};

void PrintTo(const Golden& golden, std::ostream* out) { *out << golden.name; }

class GoldenPictures : public VideoTest, public ::testing::WithParamInterface<Golden> {};

TEST_P(GoldenPictures, MatchTheFixture) {
  GetParam().setUp();
  ExpectGolden(GetParam().name);
}

const Golden kGoldens[] = {
    {"text40_primary",
     [] {
       FillCharacterCodes(Memory().image, 0);
       FillWords();
     }},
    {"text40_alternate",
     [] {
       FillCharacterCodes(Memory().image, 0);
       FillWords();
       Switch(0xC00F);
     }},
    {"text80",
     [] {
       FillCharacterCodes(Memory().auxBank, 0);
       FillCharacterCodes(Memory().image, 128);
       FillWords();
       Switch(0xC00D);
       Switch(0xC00F);
     }},
    {"lores",
     [] {
       for (int row = 0; row < 24; ++row)
         for (int column = 0; column < 40; ++column)
           Memory().image[kText + TextAddress(column, row)] = uint8_t((column * 16 / 40) | (((row + column / 3) & 15) << 4));
       Switch(0xC050);
     }},
    {"hires",
     [] {
       FillHiResBands();
       Switch(0xC050);
       Switch(0xC057);
     }},
    {"double_hires",
     [] {
       // Sixteen vertical bands of the 16 colours, 35 dots each: four dots make a colour.
       for (int y = 0; y < 192; ++y) {
         for (int dot = 0; dot < 560; ++dot) {
           int color = (dot / 35 + y / 48) & 15;
           if (!((color >> (dot & 3)) & 1)) continue;
           int byte = dot / 7, bit = dot % 7;
           uint8_t* bank = (byte & 1) ? Memory().image : Memory().auxBank;
           bank[HiResAddress(y, byte / 2)] |= uint8_t(1 << bit);
         }
       }
       Switch(0xC050);
       Switch(0xC057);
       Switch(0xC05E);
       Switch(0xC00D);
     }},
    {"mixed_hires",
     [] {
       FillHiResBands();
       FillWords();
       Switch(0xC050);
       Switch(0xC057);
       Switch(0xC053);
     }},
    {"monochrome",
     [] {
       monochrome = 1;
       VideoBuildTiles();
       FillHiResBands();
       FillWords();
       Switch(0xC050);
       Switch(0xC057);
       Switch(0xC053);
     }},
};

std::string GoldenName(const ::testing::TestParamInfo<Golden>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Golden, GoldenPictures, ::testing::ValuesIn(kGoldens), GoldenName);

// In "Exact" a frame the beam drew without a switch in it is the same picture.
class GoldenPicturesExact : public GoldenPictures {
 protected:
  uint32_t Timing() const override { return CPU_TIMING_EXACT; }
};

TEST_P(GoldenPicturesExact, MatchTheFixtureAfterAFrameWithoutASwitch) {
  GetParam().setUp();
  Clock().totalCycles += kScannerCyclesPerFrame;
  ExpectGolden(GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenPicturesExact, ::testing::ValuesIn(kGoldens), GoldenName);

}  // namespace
