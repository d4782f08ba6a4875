// Disk image files: recognises a file's format from a table of eight rows (sector images in
// DOS and ProDOS order and of 13 sectors a track, nibble images of two track sizes, ".iie"
// images, and two kinds of program files that load straight into memory), and reads and writes
// it a track at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk/bits.h"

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

// ---- Images of bits (WOZ) ----------------------------------------------------------------
// A WOZ image (recognised by its header, beside the table) is held in memory whole: the
// bit-level drive reads and writes its tracks, and the file is replaced whole (a copy beside it,
// then a rename) by DiskImageSaveBits. Its tracks are not read as nibbles.

bool DiskImageHoldsBits(const DiskImage* image);
// True when the file at `path` opens as a WOZ file does (its header only: it may still be damaged).
bool DiskImageIsWoz(const char* path);
// WozParse's message for the WOZ file at `path`; empty when it is no WOZ file or a sound one.
std::string DiskImageWozError(const char* path);
// The track (an index into the image's tracks) that `quarterTrack` shows; -1 for none.
int DiskImageBitTrackOf(const DiskImage* image, int quarterTrack);
// The image's bit cell, in units of 125 ns.
uint32_t DiskImageBitTiming(const DiskImage* image);
// The bits of track `index` (a flux track's timings made into bits); empty when none.
DiskBitTrack DiskImageReadBits(const DiskImage* image, int index);
// Track `index` holds `bits` now, in memory (a flux track becomes a track of bits); nothing for
// a write-protected image.
void DiskImageWriteBits(DiskImage* image, int index, const DiskBitTrack& bits);
// Replaces the file with the image when a track changed since; false when that failed (the
// file is then as it was and the change stays in memory).
bool DiskImageSaveBits(DiskImage* image);
// The image as its file holds it again, the tracks written since dropped; false (the image as it
// was) when the file can no longer be read.
bool DiskImageDropBits(DiskImage* image);
// META's value for `key` ("title", "publisher"); empty when none.
std::string DiskImageMeta(const DiskImage* image, const char* key);

// ---- For the codec -----------------------------------------------------------------------

extern uint8_t* DiskWorkBuffer;  // kWorkBufferSize bytes while the disks exist
