// Feeds arbitrary files to the WOZ reader: a refusal must say why; an image it takes must write
// out as a file that reads back to the same image, and that file must write out unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "disk/woz.h"

namespace {

bool Same(const WozImage& a, const WozImage& b) {
  if (a.tmap != b.tmap || a.flux != b.flux || a.meta != b.meta || a.tracks.size() != b.tracks.size()) return false;
  for (size_t i = 0; i < a.tracks.size(); ++i)
    if (a.tracks[i].bitCount != b.tracks[i].bitCount || a.tracks[i].flux != b.tracks[i].flux) return false;
  return a.info.writeProtected == b.info.writeProtected && a.info.optimalBitTiming == b.info.optimalBitTiming;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view file(reinterpret_cast<const char*>(data), size);
  WozImage image;
  std::string message;
  if (!WozParse(file, image, message)) {
    if (message.empty()) std::abort();
    return 0;
  }
  std::string written = WozWrite(image);
  WozImage again;
  if (!WozParse(written, again, message) || !Same(image, again)) std::abort();
  if (WozWrite(again) != written) std::abort();
  return 0;
}
