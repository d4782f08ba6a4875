// Disk image files: recognises a file's format from a table of eight rows (sector images in
// DOS and ProDOS order and of 13 sectors a track, nibble images of two track sizes, ".iie"
// images, and two kinds of program files that load straight into memory), and reads and writes
// it a track at a time.
#pragma once

#include <cstdint>

constexpr int kDiskTracks = 35;
constexpr int kTrackBufferSize = 6656;  // the longest track of any format
constexpr int kWorkBufferSize = 8192;

struct DiskImage;  // one open image file, owned by the drive that opened it

// The shared work buffer, from start to exit; the end also forgets the last ".iie" image's
// sector order.
// A disk image is at most 232,960 bytes and a program file 64 KB, each with a header: a file
// larger than this is no image, and is not read into memory.
constexpr long long kDiskImageLargestFile = 16 * 1024 * 1024;

void DiskImageInitialize();
void DiskImageDestroy();

// Opens `path` and recognises its format. `writeProtected` is in/out: the caller's request on
// entry, the state the file was opened in on return. False when the file cannot be opened or
// no format accepts it.
bool DiskImageOpen(const char* path, DiskImage** image, bool* writeProtected);
// Closes the file and frees the record.
void DiskImageClose(DiskImage* image);
// Fills `buffer` (kTrackBufferSize bytes) with the nibbles of `track`; `nibbleCount` receives
// their number, 0 when the format reads no tracks or the read failed.
void DiskImageReadTrack(DiskImage* image, int track, int halfTrack, uint8_t* buffer, int* nibbleCount);
// Writes a track back, unless the image is write-protected or its format writes nothing.
void DiskImageWriteTrack(DiskImage* image, int track, int halfTrack, const uint8_t* buffer, int nibbleCount);
// Loads a program file into memory and sets pc to it; true on success (the image is then
// write-protected). False for disk formats.
bool DiskImageBoot(DiskImage* image);

// ---- For the codec -----------------------------------------------------------------------

extern uint8_t* DiskWorkBuffer;  // kWorkBufferSize bytes while the disks exist
