// The hard-disk card's images: files of 512-byte blocks in ProDOS order, plain (.po, .hdv) or
// behind a 64-byte 2IMG header (.2mg), of at most 65,535 blocks (32 MB). An open image is read
// and written in place a block at a time; nothing else of the file is touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t kHardDiskBlockSize = 512;
constexpr uint32_t kHardDiskMaxBlocks = 65535;
constexpr size_t kHardDisk2mgHeaderSize = 64;

// Where an image's blocks lie in its file.
struct HardDiskLayout {
  uint64_t dataOffset = 0;
  uint32_t blockCount = 0;
  bool locked = false;  // the 2IMG header's write protection
};

// An open image: the host's file (-1: none) and its layout.
struct HardDiskImage {
  int file = -1;
  HardDiskLayout layout;
  bool writeProtected = false;  // locked, or the file could be opened for reading only
  std::string path;
};

// The layout of a 2IMG file of `fileSize` bytes whose header is `header` (64 bytes); false with
// the reason in `message` when the header is not one or disagrees with the file.
bool HardDiskParse2mg(const uint8_t* header, uint64_t fileSize, HardDiskLayout& layout, std::string& message);
// Opens `path` (a 2IMG file when it starts with a 2IMG header or is named .2mg, else plain
// blocks) into `image`; false with the reason in `message`, and `image` untouched.
bool HardDiskImageOpen(const std::string& path, HardDiskImage& image, std::string& message);
void HardDiskImageClose(HardDiskImage& image);
// Whether `path` names a hard disk's image rather than a floppy's: a .hdv or .2mg file, or a .po
// file larger than the largest floppy image.
bool HardDiskIsImageName(const std::string& path);
// Block `block` of the image from or into `data` (512 bytes); false when the file failed.
bool HardDiskImageRead(const HardDiskImage& image, uint32_t block, uint8_t* data);
bool HardDiskImageWrite(const HardDiskImage& image, uint32_t block, const uint8_t* data);
