// The hard-disk card: two units of up to 32 MB each (cards/harddisk/harddisk_image.h) as a block
// device for ProDOS-style systems. Its page (firmware/harddisk, our own) identifies it, boots
// from unit 1 and holds the block entry and the SmartPort entry, which hand each call to the
// card through its registers:
//
//   $C0n0 write: a call begins (0 a block call, 1 a SmartPort call); read: its error, 0 for none
//   $C0n1 write: the call's bytes, one after the other (a block call's six of $42-$47; a
//         SmartPort call's command, then nine bytes of its parameter list)
//   $C0n2 write: the call is complete: the card checks it and names the buffer
//   $C0n3 write: the bytes to the card (a block to write) have come: the card does the call
//   $C0n4/$C0n5 read: the buffer's address   $C0n6 read: not 0 while the transfer has bytes left
//   $C0n7/$C0n9 read: X and Y to return      $C0n8 read or write: the transfer's next byte
//
// The images are the host's files (Machine::hardDiskFiles), read and written a block at a time;
// a save state holds the card's registers and its block buffer, never the images.
#pragma once

#include <cstdint>
#include <string>

#include "cards/card.h"
#include "cards/harddisk/harddisk_image.h"

extern const CardType kHardDiskCard;

constexpr int kHardDiskUnitCount = 2;

// The images in a machine's two units. They are the host's, belong to the machine (never saved
// nor copied with it), and destroying it closes them.
struct HardDiskFiles {
  HardDiskImage units[kHardDiskUnitCount];
  HardDiskFiles() = default;
  HardDiskFiles(const HardDiskFiles&) = delete;
  HardDiskFiles& operator=(const HardDiskFiles&) = delete;
  ~HardDiskFiles();
};

// Puts the image at `path` in unit 0 or 1 of the current machine (in place of what it held);
// false with the words the program shows the user in `message`, and the unit unchanged. A file
// the other unit holds (under any name or link) is refused.
bool HardDiskInsert(int unit, const std::string& path, std::string& message);
void HardDiskEject(int unit);
// Why the image at `path` cannot go into `unit`, in HardDiskInsert's words; empty when it can.
std::string HardDiskRefusal(int unit, const std::string& path);
// The path of the image in `unit`, empty for none.
const std::string& HardDiskPath(int unit);

// ---- For siblings ------------------------------------------------------------------------

// The page, the same in every slot (generated from firmware/harddisk at build time).
extern const uint8_t kHardDiskFirmware[kCardPageSize];
