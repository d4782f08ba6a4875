/*
 * Turns a file on the host into an open hard-disk image whose blocks can be read and written by
 * number. HardDiskImageOpen opens the file, looks at its first bytes and its name, and has the
 * size checked either by HardDiskParse2mg or, for plain blocks, by CountBlocks directly. Both ways
 * end in CountBlocks, so one set of size rules holds for both kinds. The layout that comes out is
 * what HardDiskImageRead and HardDiskImageWrite use to turn a block number into a byte position.
 */
#include "cards/harddisk/harddisk_image.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "host/host.h"

namespace {

constexpr char kMagic[] = "2IMG";
constexpr uint32_t kProDosOrder = 1;
constexpr uint32_t kLastVersion = 1;
constexpr uint32_t kLockedFlag = 0x80000000u;
constexpr uint64_t kMaxDataSize = uint64_t(kHardDiskMaxBlocks + 1) * kHardDiskBlockSize;  // 32 MB

// The header's fields, little-endian.
enum HeaderOffset : size_t {
  kHeaderSizeAt = 8,
  kVersionAt = 10,
  kFormatAt = 12,
  kFlagsAt = 16,
  kBlocksAt = 20,
  kDataOffsetAt = 24,
  kDataLengthAt = 28,
};

// Starts at the last byte and shifts, so the first byte ends up lowest: the bytes 40 00 (hex) give
// 64. `count` may be 4 at most, which is what the result holds.
uint32_t Little(const uint8_t* bytes, size_t count) {
  uint32_t value = 0;
  for (size_t i = count; i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

std::string Number(uint64_t value) { return std::to_string(value); }

// Called only for a format other than kProDosOrder, which is why 1 has no case.
const char* FormatName(uint32_t format) {
  switch (format) {
    case 0: return "DOS 3.3 sector order";
    case 2: return "nibbles";
    default: return "an unknown format";
  }
}

// The blocks of `dataSize` bytes: false with the reason when they cannot be a hard disk.
bool CountBlocks(uint64_t dataSize, uint32_t& blocks, std::string& message) {
  // Zero needs a test of its own, since 0 is a multiple of 512.
  if (dataSize == 0 || dataSize % kHardDiskBlockSize != 0) {
    message = "its blocks are not whole: " + Number(dataSize) + " bytes are no multiple of 512";
    return false;
  }
  if (dataSize > kMaxDataSize) {
    message = "it is larger than the 32 MB a hard disk can have";
    return false;
  }
  // A file of exactly 32 MB passes the test above with 65,536 blocks, one more than the greatest
  // count, so it is opened with 65,535 and its last block is left out.
  blocks = uint32_t(std::min<uint64_t>(dataSize / kHardDiskBlockSize, kHardDiskMaxBlocks));
  return true;
}

constexpr long long kLargestFloppy = 143488;  // the largest sector image the Disk II takes

// Whether `path` ends in `extension` (lower case), in either case.
bool EndsWith(const std::string& path, const std::string& extension) {
  if (path.size() < extension.size()) return false;
  // Only the path's characters are lowered, so `extension` must come in lower case: "GAME.2MG"
  // matches ".2mg". The cast is there because std::tolower is undefined for a negative char.
  return std::equal(extension.begin(), extension.end(), path.end() - long(extension.size()),
                    [](char e, char p) { return e == std::tolower(static_cast<unsigned char>(p)); });
}

bool Named2mg(const std::string& path) { return EndsWith(path, ".2mg"); }

}  // namespace

bool HardDiskParse2mg(const uint8_t* header, uint64_t fileSize, HardDiskLayout& layout, std::string& message) {
  if (fileSize < kHardDisk2mgHeaderSize || std::memcmp(header, kMagic, 4) != 0) {
    message = "it has no 2IMG header";
    return false;
  }
  uint32_t headerSize = Little(header + kHeaderSizeAt, 2);
  uint32_t version = Little(header + kVersionAt, 2);
  uint32_t format = Little(header + kFormatAt, 4);
  uint32_t blocks = Little(header + kBlocksAt, 4);
  uint64_t offset = Little(header + kDataOffsetAt, 4);
  uint64_t length = Little(header + kDataLengthAt, 4);
  if (headerSize < kHardDisk2mgHeaderSize || version > kLastVersion) {
    message = "its 2IMG header (version " + Number(version) + ", " + Number(headerSize) + " bytes) is not one this version reads";
    return false;
  }
  if (format != kProDosOrder) {
    message = std::string("its 2IMG header says it holds ") + FormatName(format) +
              "; a hard disk takes ProDOS-order blocks only";
    return false;
  }
  // Both values are 32-bit fields held in 64 bits, so their sum cannot wrap around and slip under
  // the file's size.
  if (offset < headerSize || offset + length > fileSize) {
    message = "its 2IMG header places the blocks at bytes " + Number(offset) + "-" + Number(offset + length) +
              ", but the file has " + Number(fileSize) + " bytes";
    return false;
  }
  if (length != uint64_t(blocks) * kHardDiskBlockSize) {
    message = "its 2IMG header gives " + Number(blocks) + " blocks but " + Number(length) + " bytes of data";
    return false;
  }
  // The last check that can fail, and it sets the count only when it succeeds, so a refused header
  // leaves `layout` as it was.
  if (!CountBlocks(length, layout.blockCount, message)) return false;
  layout.dataOffset = offset;
  layout.locked = (Little(header + kFlagsAt, 4) & kLockedFlag) != 0;
  return true;
}

bool HardDiskImageOpen(const std::string& path, HardDiskImage& image, std::string& message) {
  bool writeProtected = false;
  // Writing is tried first; a file that opens only for reading is still accepted, but marked as
  // write-protected.
  int file = HostFileOpen(path.c_str(), HOST_FILE_READWRITE);
  if (file < 0) {
    file = HostFileOpen(path.c_str(), HOST_FILE_READ);
    writeProtected = true;
  }
  if (file < 0) {
    message = "it cannot be opened";
    return false;
  }
  long long size = HostFileGetSize(file);
  uint8_t header[kHardDisk2mgHeaderSize] = {};
  // The casts to long keep the comparisons signed, so a negative size or read result fails them
  // instead of turning into a huge number.
  bool has2mg = size >= long(kHardDisk2mgHeaderSize) &&
                HostFileRead(file, 0, header, sizeof header) == long(sizeof header) &&
                std::memcmp(header, kMagic, 4) == 0;
  has2mg = has2mg || Named2mg(path);  // which then must have the header
  HardDiskLayout layout;
  bool ok = size >= 0 && (has2mg ? HardDiskParse2mg(header, uint64_t(size), layout, message)
                                 : CountBlocks(uint64_t(size), layout.blockCount, message));
  if (!ok) {
    HostFileClose(file);
    return false;
  }
  // The old image is closed only now that the new file has passed every check, which keeps it
  // usable after a failed open.
  HardDiskImageClose(image);
  image = {file, layout, writeProtected || layout.locked, path};
  return true;
}

bool HardDiskIsImageName(const std::string& path) {
  if (EndsWith(path, ".hdv") || Named2mg(path)) return true;
  // The name alone does not settle a .po file, so its size does: 143,488 bytes is still a floppy,
  // one byte more is a hard disk. A file that cannot be opened counts as no hard disk.
  if (!EndsWith(path, ".po")) return false;
  int file = HostFileOpen(path.c_str(), HOST_FILE_READ);
  if (file < 0) return false;
  long long size = HostFileGetSize(file);
  HostFileClose(file);
  return size > kLargestFloppy;
}

void HardDiskImageClose(HardDiskImage& image) {
  if (image.file >= 0) HostFileClose(image.file);
  // Puts `file` back to -1, so closing the same image again does nothing.
  image = {};
}

bool HardDiskImageRead(const HardDiskImage& image, uint32_t block, uint8_t* data) {
  // With a data offset of 64, block 2 starts at byte 64 + 2 × 512 = 1088. A read of fewer than 512
  // bytes counts as a failure.
  uint64_t at = image.layout.dataOffset + uint64_t(block) * kHardDiskBlockSize;
  return HostFileRead(image.file, at, data, kHardDiskBlockSize) == long(kHardDiskBlockSize);
}

// Places the block as HardDiskImageRead does. image.writeProtected is not consulted here; it is
// for the caller to act on.
bool HardDiskImageWrite(const HardDiskImage& image, uint32_t block, const uint8_t* data) {
  uint64_t at = image.layout.dataOffset + uint64_t(block) * kHardDiskBlockSize;
  return HostFileWrite(image.file, at, data, kHardDiskBlockSize) == long(kHardDiskBlockSize);
}
