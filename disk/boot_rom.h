// The Disk II's boot ROM for disks of 13 sectors a track: our own page for slot 6 ($C600), built
// from firmware/disk13 as "DISK13.ROM" and found among the program's data files. A slot card
// that offers it lays the page over its slot ROM:
//
//   uint8_t page[kDiskBootRomSize];
//   if (DiskLoadBootRom13(page)) ...  // else the message DiskBootRom13ErrorText() gives
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr const char* kDiskBootRom13Name = "DISK13.ROM";
constexpr size_t kDiskBootRomSize = 256;

// Reads the page into `page` (kDiskBootRomSize bytes); false, and `page` untouched, when the
// file is missing, unreadable or not one page long.
bool DiskLoadBootRom13(uint8_t* page);
// What the program tells the user when DiskLoadBootRom13 fails.
std::string DiskBootRom13ErrorText();
