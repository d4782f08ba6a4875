// Writes the tests' timer tune with all six voices of the sound card's two chips playing, as a
// program file of the address/length kind that vintra-cli's --disk1 boots, for
// bench/measure_sound_card.sh.
//
//   sound_card_program FILE
#include <cstdio>
#include <vector>

#include "tests/cards/sound_program.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sound_card_program FILE\n");
    return 2;
  }
  constexpr uint16_t kOrigin = 0x1000;
  std::vector<uint8_t> file = sound_program::TuneFile(sound_program::TimerTune(kOrigin, true));
  FILE* out = std::fopen(argv[1], "wb");
  bool written = out && std::fwrite(file.data(), 1, file.size(), out) == file.size();
  if (out) written = std::fclose(out) == 0 && written;
  if (!written) std::fprintf(stderr, "sound_card_program: cannot write '%s'\n", argv[1]);
  return written ? 0 : 1;
}
