// The CRC-32 of zip, PNG and disk image files (the reflected polynomial $EDB88320), which the
// machine's files carry; the machine's floor has no compression library to ask.
#pragma once

#include <cstdint>
#include <string_view>

// The CRC of `bytes`, going on from `crc` (the CRC of what came before them, 0 at the start).
uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);
