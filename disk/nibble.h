// The 6-and-2 encoding: a track of 16 sectors of 256 bytes to the nibble stream a Disk II
// reads (address fields, data fields, sync gaps) and back; and the older 5-and-3 encoding of 13
// sectors a track. Both work in the image layer's shared work buffer: bytes 0-4095 the track's
// sectors (slot i at i × 256), 4096-8191 scratch.
#pragma once

#include <cstdint>

constexpr int kSectorsPerTrack = 16;
constexpr int kSectorSize = 256;
constexpr int kTrackDataSize = kSectorsPerTrack * kSectorSize;  // 4096
constexpr int kNibblesPerTrack = 6384;                           // what DiskNibblizeTrack writes
constexpr int kDataFieldSize = 343;                              // 342 six-bit values and a checksum

// Sector orders: which work-buffer slot holds physical sector s.
enum DiskSectorOrder { ORDER_PRODOS = 0, ORDER_DOS = 1, ORDER_IIE = 2 };

// 3 × 16 slots, indexed by order × 16 + physical sector; the ".iie" row is filled by the image
// layer from each image's header before it converts a track.
extern uint8_t DiskSectorOrders[3 * kSectorsPerTrack];

// Encodes the work buffer's 16 sectors into `buffer` as track `track`; returns 6384.
int DiskNibblizeTrack(uint8_t* buffer, int order, int track);
// Finds the sectors in the first `nibbleCount` bytes of `buffer` and decodes them into the
// work buffer, which it clears first. Returns the slots decoded, bit i for slot i.
uint16_t DiskDenibblizeTrack(const uint8_t* buffer, int order, int nibbleCount);
// The 343 disk bytes of the data field of work-buffer slot `slot`, written to `field`.
void DiskEncodeSector(int slot, uint8_t* field);
// Decodes the 343 disk bytes of a data field into 256 bytes at `destination`.
void DiskDecodeSector(const uint8_t* field, uint8_t* destination);

// ---- 13 sectors a track ------------------------------------------------------------------
// Address fields open with D5 AA B5 and hold sectors 0-12, placed around the track in the
// interleave the older DOS formats with (slot s holds sector s); data fields are 410 disk bytes
// of five-bit values, each the previous one XOR the next, and a checksum, between D5 AA AD and
// DE AA EB. Each disk byte has its top bit set and no two zero bits side by side.

constexpr int kSectorsPerTrack13 = 13;
constexpr int kTrackDataSize13 = kSectorsPerTrack13 * kSectorSize;  // 3328
constexpr int kNibblesPerTrack13 = 6080;                             // what DiskNibblizeTrack13 writes
constexpr int kDataFieldSize13 = 411;

// Encodes the work buffer's 13 sectors into `buffer` as track `track`; returns 6080.
int DiskNibblizeTrack13(uint8_t* buffer, int track);
// Finds the sectors in the first `nibbleCount` bytes of `buffer` and decodes them into the
// work buffer, which it clears first. Returns the slots decoded, bit s for sector s.
uint16_t DiskDenibblizeTrack13(const uint8_t* buffer, int nibbleCount);
// The 411 disk bytes of the data field of the 256 bytes at `data`, written to `field`.
void DiskEncodeSector13(const uint8_t* data, uint8_t* field);
// Decodes the 411 disk bytes of a data field into 256 bytes at `destination`.
void DiskDecodeSector13(const uint8_t* field, uint8_t* destination);
