// make_disk: packs the demo program into a DOS-order disk image of 35 tracks.
//
//   make_disk OUTPUT INPUT
//
// INPUT is the linked demo: the boot sector followed by the program's pages. Page k of it goes
// into the k-th physical sector of the disk counted from track 0 sector 0, track after track,
// which is the order in which the boot sector reads them. The rest of the disk is zero.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kTracks = 35;
constexpr int kSectorsPerTrack = 16;
constexpr size_t kSectorSize = 256;
constexpr size_t kTrackSize = kSectorsPerTrack * kSectorSize;
constexpr size_t kImageSize = kTracks * kTrackSize;  // 143,360
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The logical sector of a DOS-order image that holds physical sector s (column).
constexpr int kDosSectorOfPhysical[kSectorsPerTrack] = {
    // 0    1    2    3    4    5    6    7    8    9    A    B    C    D    E    F
    0x0, 0x7, 0xE, 0x6, 0xD, 0x5, 0xC, 0x4, 0xB, 0x3, 0xA, 0x2, 0x9, 0x1, 0x8, 0xF,
};

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out.flush());
}

// Where physical sector `page` (counted over the whole disk) lies in the image.
size_t ImageOffsetOfPage(size_t page) {
  size_t track = page / kSectorsPerTrack;
  int physical = int(page % kSectorsPerTrack);
  return track * kTrackSize + size_t(kDosSectorOfPhysical[physical]) * kSectorSize;
}

std::vector<uint8_t> PackImage(const std::vector<uint8_t>& pages) {
  std::vector<uint8_t> image(kImageSize, 0);
  for (size_t start = 0, page = 0; start < pages.size(); start += kSectorSize, ++page) {
    size_t length = std::min(kSectorSize, pages.size() - start);
    std::copy_n(pages.begin() + std::ptrdiff_t(start), length, image.begin() + std::ptrdiff_t(ImageOffsetOfPage(page)));
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_disk OUTPUT INPUT\n");
    return kExitUsage;
  }
  const std::string output = argv[1], input = argv[2];
  std::vector<uint8_t> pages;
  if (!ReadFile(input, pages)) {
    std::fprintf(stderr, "make_disk: cannot read %s\n", input.c_str());
    return kExitFailure;
  }
  if (pages.empty() || pages.size() > kImageSize) {
    std::fprintf(stderr, "make_disk: %s holds %zu bytes; a disk holds 1 to %zu\n", input.c_str(), pages.size(),
                 kImageSize);
    return kExitFailure;
  }
  if (!WriteFile(output, PackImage(pages))) {
    std::fprintf(stderr, "make_disk: cannot write %s\n", output.c_str());
    return kExitFailure;
  }
  return kExitSuccess;
}
