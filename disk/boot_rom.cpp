/*
 * Fetches a ROM page through a local string, copying it out only once its size is checked, and
 * words the failure message.
 */
#include "disk/boot_rom.h"

#include <cstring>

#include "host/host.h"
#include "machine/setup.h"

bool DiskLoadBootRom13(uint8_t* page) {
  std::string contents;
  if (!page || !HostFileReadAll(DataFilePath(kDiskBootRom13Name).c_str(), contents, kDiskBootRomSize)) return false;
  // A shorter file, say 255 bytes, must stop here, or memcpy would read past the string's
  // contents.
  if (contents.size() != kDiskBootRomSize) return false;
  std::memcpy(page, contents.data(), kDiskBootRomSize);
  return true;
}

std::string DiskBootRom13ErrorText() {
  return DataFilePath(kDiskBootRom13Name) + "\nUnable to use the 13-sector Disk II ROM because the file is missing or is not " +
         std::to_string(kDiskBootRomSize) + " bytes long.";
}
