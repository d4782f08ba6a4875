// Feeds arbitrary files to the disk image layer: opened under one of a few names and sizes,
// every track read and written back (which must leave the file as it was), a track of the
// input's own bytes written, a program file booted, and the input decoded as a track.
//
// Input: byte 0 picks the name (bits 0-3), the size (bits 4-6) and the write-protect request
// (bit 7); byte 1 the speed-up (bit 0), the sector order (bits 1-2) and the track the input is
// written to (bits 3-7, spread over -8 to 54); the rest is the file, repeated to fill the chosen size.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "disk/image.h"
#include "disk/nibble.h"
#include "host/host.h"
#include "memory/memory.h"
#include "shell/pacing.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

const char* const kNames[] = {"image",     "image.dsk", "image.do",  "image.po",  "image.nib", "image.iie",
                              "image.prg", "image.bin", "image.DsK", "image.",    "image.d",   "image.apl"};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];

// 0: the input as it is; the others are sizes that the formats look for.
const size_t kSizes[] = {0, 143360, 143403, 143488, 232960, 223440, 143105, 20};
constexpr size_t kSizeCount = sizeof kSizes / sizeof kSizes[0];

constexpr size_t kControlBytes = 2;
constexpr int kOrders = 3;

// The run's folder; the machine's memory and the work buffer are made with it.
const std::string& Folder() {
  static const std::string made = [] {
    MemoryInitializeFlat();
    DiskImageInitialize();
    if (!DiskWorkBuffer) std::abort();
    return fuzz::Folder();
  }();
  return made;
}

std::vector<uint8_t> Shape(const uint8_t* data, size_t size, size_t wanted) {
  if (wanted == 0) return std::vector<uint8_t>(data, data + size);
  std::vector<uint8_t> file(wanted, 0);
  for (size_t at = 0; size && at < wanted; at += size) std::memcpy(file.data() + at, data, std::min(size, wanted - at));
  return file;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) std::abort();
  std::fclose(out);
}

// Reading a track and writing it back unchanged never changes what the file held.
void ReadAndWriteBackEveryTrack(DiskImage* image, const std::string& path, const std::vector<uint8_t>& original) {
  std::vector<uint8_t> track(kTrackBufferSize);
  for (int t = 0; t < kDiskTracks; ++t) {
    int count = -1;
    DiskImageReadTrack(image, t, t * 2, track.data(), &count);
    if (count < 0 || count > kTrackBufferSize) std::abort();
    DiskImageWriteTrack(image, t, t * 2, track.data(), count);
  }
  std::string now;
  if (!HostFileReadAll(path.c_str(), now) || now.size() < original.size() ||
      (!original.empty() && std::memcmp(original.data(), now.data(), original.size()) != 0))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& where = Folder();
  if (size < kControlBytes) return 0;
  uint8_t pick = data[0], mode = data[1];
  const uint8_t* payload = data + kControlBytes;
  size_t payloadSize = size - kControlBytes;

  std::string path = where + kNames[(pick & 0x0F) % kNameCount];
  std::vector<uint8_t> file = Shape(payload, payloadSize, kSizes[(pick >> 4 & 0x07) % kSizeCount]);
  WriteFile(path, file);
  EnhanceDiskSpeed = mode & 1;

  DiskImage* image = nullptr;
  bool writeProtected = pick & 0x80;
  if (DiskImageOpen(path.c_str(), &image, &writeProtected)) {
    ReadAndWriteBackEveryTrack(image, path, file);
    std::vector<uint8_t> track(payload, payload + std::min(payloadSize, size_t(kTrackBufferSize)));
    track.resize(kTrackBufferSize, 0);
    int writtenTrack = (mode >> 3) * 2 - 8;  // -8 to 54: outside 0-34 nothing is written
    DiskImageWriteTrack(image, writtenTrack, writtenTrack * 2, track.data(),
                        int(std::min(payloadSize, size_t(kTrackBufferSize))));
    DiskImageBoot(image);
    DiskImageClose(image);
  } else if (image) {
    std::abort();
  }

  DiskDenibblizeTrack(payload, (mode >> 1 & 3) % kOrders, int(std::min(payloadSize, size_t(kTrackBufferSize))));
  return 0;
}
