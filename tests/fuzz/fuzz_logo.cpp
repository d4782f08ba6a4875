// Feeds arbitrary bytes to the logo loader as "VINTRA.BMP": whatever it accepts must be a
// picture whose every pixel can be read and whose colour count fits the table.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/draw.h"
#include "host/host.h"
#include "shell/shell.h"
#include "tests/fuzz/fuzz_folder.h"
#include "video/logo.h"

namespace {

constexpr int kMaxSide = 4096;
constexpr int kMaxColors = 256;

// The logo file, in the run's folder as ProgramDirectory.
const std::string& LogoFile() {
  static const std::string file = [] {
    ProgramDirectory = fuzz::Folder();
    return ProgramDirectory + "VINTRA.BMP";
  }();
  return file;
}

// Written through the host, as the program's own files are.
void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  if (!HostFileReplace(path.c_str(), std::string(reinterpret_cast<const char*>(data), size))) std::abort();
}

// Reads every pixel through the colour table, so that the sanitizers see any bad access.
void TouchEveryPixel(const HostIndexedBitmap& logo) {
  if (logo.width < 1 || logo.width > kMaxSide || logo.height < 1 || logo.height > kMaxSide) std::abort();
  unsigned sum = 0;
  for (int y = 0; y < logo.height; ++y)
    for (int x = 0; x < logo.width; ++x) sum += logo.colors[logo.topRow[y * logo.pitch + x]].red;
  if (sum == ~0u) std::abort();  // keeps the reads from being optimised away
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteFile(LogoFile(), data, size);
  VideoLoadLogo();
  const HostIndexedBitmap* logo = VideoGetLogo();
  HostRgbQuad colors[kMaxColors];
  int count = VideoGetLogoColors(colors);
  if (logo) TouchEveryPixel(*logo);
  if (count < 0 || count > kMaxColors || (!logo && count != 0)) std::abort();
  VideoDestroyLogo();
  if (VideoGetLogo() || VideoGetLogoColors(colors) != 0) std::abort();
  return 0;
}
