/*
 * Turns the bytes of a WOZ file into a WozImage and back. WozParse checks the header and its CRC,
 * splits the rest into chunks that are views into the caller's bytes, and copies INFO, the tracks,
 * the maps and META out of them, stopping at the first fault with its message. The tracks are read
 * before the maps, since each map entry is checked against them. WozWrite goes the other way and
 * sets the CRC last. The remaining functions look up or replace a track in the parsed image, where
 * tracks are named by index and reached through the flux map first and TMAP second.
 */
#include "disk/woz.h"

#include <algorithm>

#include "machine/crc32.h"

namespace {

constexpr size_t kHeaderSize = 12;
constexpr size_t kCrcAt = 8;
constexpr size_t kChunkHeaderSize = 8;
constexpr char kMagic1[] = "WOZ1";
constexpr char kMagic2[] = "WOZ2";
constexpr char kHighBitAndLineEnds[] = "\xFF\x0A\x0D\x0A";  // catch files sent as text

constexpr size_t kInfoSize = 60;
// The creator ends here: 5 + 32 = 37. A WOZ 1 INFO chunk need be no longer than this, as ReadInfo
// reads nothing past it for version 1.
constexpr size_t kInfo1Fields = 37;  // version to creator
constexpr size_t kCreatorAt = 5;
constexpr size_t kCreatorSize = 32;
constexpr uint8_t kInfoVersionWithFlux = 3;

constexpr size_t kWoz1TrackRecord = 6656;
// Right behind the 6,646 bytes of the bit stream come two 16-bit counts, first the bytes used,
// then the bits used.
constexpr size_t kWoz1BytesUsedAt = 6646;
constexpr size_t kWoz1BitCountAt = 6648;

constexpr size_t kBlockSize = 512;
constexpr size_t kTrackEntrySize = 8;  // WOZ 2: first block, block count, bit count
constexpr size_t kTrackTableSize = kWozQuarterTracks * kTrackEntrySize;
// 12 bytes of header, 8 + 60 of INFO, 8 + 160 of TMAP, 8 of TRKS's own header and the 1,280-byte
// table make 1,536, exactly 3 × 512. Write2 counts on this sum, so a chunk put in before TRKS or
// another INFO size would shift every track off its block.
constexpr uint16_t kFirstDataBlock = 3;  // the blocks before hold the header, INFO, TMAP and the table

// The casts to uint8_t keep a byte of 0x80 or more from being sign-extended into the upper bits
// where char is signed. The caller makes sure that both bytes exist.
uint32_t Get16(std::string_view bytes, size_t at) { return uint8_t(bytes[at]) | uint32_t(uint8_t(bytes[at + 1])) << 8; }
uint32_t Get32(std::string_view bytes, size_t at) { return Get16(bytes, at) | Get16(bytes, at + 2) << 16; }

void Put16(std::string& bytes, uint32_t value) {
  bytes += char(value & 0xFF);
  bytes += char((value >> 8) & 0xFF);
}
void Put32(std::string& bytes, uint32_t value) {
  Put16(bytes, value & 0xFFFF);
  Put16(bytes, value >> 16);
}
// Overwrites four bytes that must already be there, where Put32 appends; WozWrite needs this for
// the CRC.
void Set32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

std::string Damaged(const std::string& why) { return "The WOZ disk image is damaged: " + why; }

// The views point into the bytes given to WozParse, so a Chunk must not outlive them.
struct Chunk {
  std::string_view name;
  size_t at = 0;  // of the data, in the file
  std::string_view data;
};

// The file's chunks; false with the message when one runs past the end.
bool ReadChunks(std::string_view file, std::vector<Chunk>& chunks, std::string& message) {
  for (size_t at = kHeaderSize; at < file.size();) {
    if (file.size() - at < kChunkHeaderSize) {
      message = Damaged("it ends in the middle of a chunk's header.");
      return false;
    }
    Chunk chunk{file.substr(at, 4), at + kChunkHeaderSize, {}};
    uint64_t size = Get32(file, at + 4);
    // Compared by subtraction, so that a huge size cannot wrap round: chunk.at is at most
    // file.size() here, as the eight header bytes were found present. A chunk that ends exactly at
    // the end of the file passes.
    if (size > file.size() - chunk.at) {
      message = Damaged("its chunk \"" + std::string(chunk.name) + "\" is cut short.");
      return false;
    }
    chunk.data = file.substr(chunk.at, size_t(size));
    chunks.push_back(chunk);
    // Moves on by at least the eight bytes of the header, so a chunk of size 0 cannot stall the
    // loop.
    at = chunk.at + size_t(size);
  }
  return true;
}

// With two chunks of one name the first counts. The pointer is into `chunks`, which must not grow
// while it is in use.
const Chunk* Find(const std::vector<Chunk>& chunks, std::string_view name) {
  for (const Chunk& chunk : chunks)
    if (chunk.name == name) return &chunk;
  return nullptr;
}

// A required chunk of at least `size` bytes.
const Chunk* Required(const std::vector<Chunk>& chunks, std::string_view name, size_t size, std::string& message) {
  const Chunk* chunk = Find(chunks, name);
  if (!chunk) message = Damaged("it has no \"" + std::string(name) + "\" chunk.");
  else if (chunk->data.size() < size) message = Damaged("its chunk \"" + std::string(name) + "\" is too short.");
  return chunk && chunk->data.size() >= size ? chunk : nullptr;
}

void ReadInfo(std::string_view data, int fileVersion, WozInfo& info) {
  info.version = uint8_t(data[0]);
  info.diskType = uint8_t(data[1]);
  info.writeProtected = data[2] == 1;
  info.synchronized = data[3] == 1;
  info.cleaned = data[4] == 1;
  std::string_view creator = data.substr(kCreatorAt, kCreatorSize);
  // A creator of spaces alone gives npos, and npos + 1 wraps to 0, which leaves an empty string.
  info.creator = std::string(creator.substr(0, creator.find_last_not_of(' ') + 1));
  // For WOZ 1 the fields from byte 37 on keep WozInfo's defaults; the chunk may end before them.
  if (fileVersion < 2) return;
  info.sides = uint8_t(data[37]);
  info.bootSectorFormat = uint8_t(data[38]);
  info.optimalBitTiming = uint8_t(data[39]);
  info.compatibleHardware = uint16_t(Get16(data, 40));
  info.requiredRam = uint16_t(Get16(data, 42));
}

// Records are stored in file order, so a record's position is the index TMAP uses. An empty chunk
// passes and gives no tracks.
bool ReadTracks1(std::string_view data, WozImage& image, std::string& message) {
  if (data.size() % kWoz1TrackRecord != 0) {
    message = Damaged("its chunk \"TRKS\" does not hold whole track records.");
    return false;
  }
  for (size_t at = 0; at < data.size(); at += kWoz1TrackRecord) {
    uint32_t used = Get16(data, at + kWoz1BytesUsedAt), bits = Get16(data, at + kWoz1BitCountAt);
    // With 100 bytes used, 800 bits pass and 801 are refused. The first test also keeps the copy
    // below inside the record's bit stream.
    if (used > kWoz1TrackBytes || bits > used * 8) {
      message = Damaged("track " + std::to_string(image.tracks.size()) + " counts more bits than it holds.");
      return false;
    }
    WozTrack& track = image.tracks.emplace_back();
    track.data.assign(data.begin() + long(at), data.begin() + long(at + used));
    track.bitCount = bits;
  }
  return true;
}

// The block numbers count from the start of the file, not of TRKS, which is why the whole file is
// passed in along with the table.
bool ReadTracks2(std::string_view file, std::string_view table, WozImage& image, std::string& message) {
  image.tracks.resize(kWozQuarterTracks);
  for (int index = 0; index < kWozQuarterTracks; ++index) {
    size_t at = size_t(index) * kTrackEntrySize;
    uint64_t first = Get16(table, at), blocks = Get16(table, at + 2), bits = Get32(table, at + 4);
    // The entry stays as an empty track, so that later tracks keep the index the maps know them
    // by. Only empty tracks at the end are dropped, after the loop.
    if (blocks == 0) continue;
    uint64_t start = first * kBlockSize, size = blocks * kBlockSize;
    if (first < kFirstDataBlock || start + size > file.size()) {
      message = Damaged("track " + std::to_string(index) + " lies outside the file.");
      return false;
    }
    if (bits > size * 8) {
      message = Damaged("track " + std::to_string(index) + " counts more bits than it holds.");
      return false;
    }
    // Whole blocks are kept, padding included; bitCount tells where the track really ends.
    image.tracks[size_t(index)].data.assign(file.begin() + long(start), file.begin() + long(start + size));
    image.tracks[size_t(index)].bitCount = uint32_t(bits);
  }
  while (!image.tracks.empty() && image.tracks.back().data.empty()) image.tracks.pop_back();
  return true;
}

// A map of quarter tracks to tracks, each entry naming a track the file holds.
bool ReadMap(std::string_view data, const WozImage& image, WozMap& map,
             const char* name, std::string& message) {
  for (int quarter = 0; quarter < kWozQuarterTracks; ++quarter) {
    uint8_t index = uint8_t(data[size_t(quarter)]);
    map[size_t(quarter)] = index;
    if (index == kWozNoTrack) continue;
    // An empty track is refused like an index past the end, so that after parsing each mapped
    // quarter track leads to data.
    if (index >= image.tracks.size() || image.tracks[index].data.empty()) {
      message = Damaged(std::string("its ") + name + " points quarter track " + std::to_string(quarter) +
                        " at track " + std::to_string(index) + ", which \"TRKS\" does not hold.");
      return false;
    }
  }
  return true;
}

// Lines without a tab are skipped, and only the first tab separates, so a value may hold more of
// them. The last line needs no line feed: find gives npos then, and both calls of min cut it back
// to the data's size.
void ReadMeta(std::string_view data, WozImage& image) {
  while (!data.empty()) {
    size_t end = std::min(data.find('\n'), data.size());
    std::string_view line = data.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t tab = line.find('\t');
    if (tab != std::string_view::npos) image.meta.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    data.remove_prefix(std::min(end + 1, data.size()));
  }
}

bool CheckHeader(std::string_view file, int& version, std::string& message) {
  if (file.size() > kWozLargestFile) {
    message = "The file is too large for a WOZ disk image (the largest is 16 MB).";
    return false;
  }
  version = WozMagicVersion(file);
  // Must come before the reads below: substr(4, 4) throws on a file shorter than four bytes, and
  // the CRC needs all twelve.
  if (file.size() < kHeaderSize || version == 0) {
    message = "The file is not a WOZ disk image.";
    return false;
  }
  if (file.substr(4, 4) != std::string_view(kHighBitAndLineEnds, 4)) {
    message = Damaged("its header was changed, as a copy made as text changes it.");
    return false;
  }
  uint32_t crc = Get32(file, kCrcAt);
  // A stored CRC of 0 means that none was set, and the contents go unchecked.
  if (crc != 0 && crc != Crc32(file.substr(kHeaderSize))) {
    message = Damaged("its CRC does not match its contents.");
    return false;
  }
  return true;
}

// ---- Writing -------------------------------------------------------------------------------

void PutChunk(std::string& file, const char* name, const std::string& data) {
  file.append(name, 4);
  Put32(file, uint32_t(data.size()));
  file += data;
}

// `fluxBlock` is 0 for an image without flux; otherwise it also raises the INFO version to 3. WOZ
// 1 gets the fields up to the creator and zeros after them.
std::string InfoData(const WozImage& image, uint32_t largestTrack, uint32_t fluxBlock, uint32_t largestFlux) {
  const WozInfo& info = image.info;
  std::string data(kInfoSize, '\0');
  data[0] = char(image.version == 1 ? 1 : fluxBlock ? kInfoVersionWithFlux : std::max<uint8_t>(info.version, 2));
  data[1] = char(info.diskType);
  data[2] = char(info.writeProtected);
  data[3] = char(info.synchronized);
  data[4] = char(info.cleaned);
  // Cut or padded with spaces to exactly 32 bytes, so that the replace below leaves the chunk at
  // 60.
  std::string creator = info.creator.substr(0, kCreatorSize);
  creator.resize(kCreatorSize, ' ');
  data.replace(kCreatorAt, kCreatorSize, creator);
  if (image.version == 1) return data;
  data[37] = char(info.sides);
  data[38] = char(info.bootSectorFormat);
  data[39] = char(info.optimalBitTiming);
  std::string numbers;
  // Five 16-bit values fill bytes 40 to 49, the first two where ReadInfo looks for them. The track
  // sizes are counted in blocks.
  for (uint32_t value : {uint32_t(info.compatibleHardware), uint32_t(info.requiredRam), largestTrack, fluxBlock, largestFlux})
    Put16(numbers, value);
  data.replace(40, numbers.size(), numbers);
  return data;
}

// ReadMeta gets the same pairs back only if no key holds a tab or line feed and no value a line
// feed.
std::string MetaData(const WozImage& image) {
  std::string data;
  for (const auto& [key, value] : image.meta) data += key + "\t" + value + "\n";
  return data;
}

std::string Tracks1Data(const WozImage& image) {
  std::string data;
  for (const WozTrack& track : image.tracks) {
    std::string record(kWoz1TrackRecord, '\0');
    // Data past 6,646 bytes is dropped and the bit count lowered to match. The largest count,
    // 6,646 × 8 = 53,168, still fits its 16 bits.
    uint32_t used = uint32_t(std::min<size_t>(track.data.size(), kWoz1TrackBytes));
    std::copy(track.data.begin(), track.data.begin() + used, record.begin());
    std::string fields;
    Put16(fields, used);
    Put16(fields, std::min(track.bitCount, used * 8));
    record.replace(kWoz1BytesUsedAt, fields.size(), fields);
    data += record;
  }
  return data;
}

// Rounds up: 6,400 bytes take (6,400 + 511) / 512 = 13 blocks, and an empty track takes none.
uint32_t BlocksOf(const WozTrack& track) { return uint32_t((track.data.size() + kBlockSize - 1) / kBlockSize); }

// `file` must hold just the 12-byte header, or the block numbers put in the table will not match
// where the tracks land.
std::string Write2(const WozImage& image, std::string file) {
  uint32_t largestTrack = 0, largestFlux = 0;
  for (const WozTrack& track : image.tracks) {
    uint32_t& largest = track.flux ? largestFlux : largestTrack;
    largest = std::max(largest, BlocksOf(track));
  }
  bool hasFlux = std::any_of(image.flux.begin(), image.flux.end(), [](uint8_t index) { return index != kWozNoTrack; });
  std::string table, bits;
  uint32_t block = kFirstDataBlock;
  for (size_t index = 0; index < kWozQuarterTracks; ++index) {
    const WozTrack* track = index < image.tracks.size() ? &image.tracks[index] : nullptr;
    uint32_t blocks = track ? BlocksOf(*track) : 0;
    // A track without data gets an entry of zeros, which ReadTracks2 skips. All 160 entries are
    // written, so the table keeps its fixed size.
    Put16(table, blocks ? block : 0);
    Put16(table, blocks);
    Put32(table, blocks ? track->bitCount : 0);
    if (!blocks) continue;
    bits.append(track->data.begin(), track->data.end());
    // Pads the track to its last block's end. A first track of 13 blocks starts at block 3 and
    // fills `bits` to 13 × 512 = 6,656 bytes; the next one starts at block 16.
    bits.resize(size_t(block + blocks - kFirstDataBlock) * kBlockSize, '\0');
    block += blocks;
  }
  // The first block after the last track, where the FLUX chunk's header will stand.
  uint32_t fluxBlock = hasFlux ? block : 0;
  PutChunk(file, "INFO", InfoData(image, largestTrack, fluxBlock, largestFlux));
  PutChunk(file, "TMAP", std::string(image.tmap.begin(), image.tmap.end()));
  PutChunk(file, "TRKS", table + bits);
  if (hasFlux) {  // the FLUX chunk starts on a block of its own
    file.resize(size_t(fluxBlock) * kBlockSize, '\0');
    PutChunk(file, "FLUX", std::string(image.flux.begin(), image.flux.end()));
  }
  if (!image.meta.empty()) PutChunk(file, "META", MetaData(image));
  return file;
}

}  // namespace

// A start shorter than four bytes matches neither name and gives 0.
int WozMagicVersion(std::string_view start) {
  std::string_view magic = start.substr(0, 4);
  return magic == kMagic1 ? 1 : magic == kMagic2 ? 2 : 0;
}

bool WozParse(std::string_view file, WozImage& image, std::string& message) {
  // Clears what an earlier parse left, since the readers below append to the tracks and to META.
  image = WozImage{};
  std::vector<Chunk> chunks;
  if (!CheckHeader(file, image.version, message) || !ReadChunks(file, chunks, message)) return false;
  const Chunk* info = Required(chunks, "INFO", image.version == 1 ? kInfo1Fields : kInfoSize, message);
  // Each lookup runs only if the one before succeeded, so `message` keeps the first chunk at
  // fault.
  const Chunk* tmap = info ? Required(chunks, "TMAP", kWozQuarterTracks, message) : nullptr;
  const Chunk* trks = tmap ? Required(chunks, "TRKS", image.version == 1 ? 0 : kTrackTableSize, message) : nullptr;
  if (!trks) return false;
  ReadInfo(info->data, image.version, image.info);
  bool tracksRead = image.version == 1 ? ReadTracks1(trks->data, image, message)
                                        : ReadTracks2(file, trks->data.substr(0, kTrackTableSize), image, message);
  if (!tracksRead || !ReadMap(tmap->data, image, image.tmap, "TMAP", message)) return false;
  // A FLUX chunk in a WOZ 1 file is ignored.
  if (const Chunk* flux = image.version == 2 ? Find(chunks, "FLUX") : nullptr) {
    if (flux->data.size() < kWozQuarterTracks) {
      message = Damaged("its chunk \"FLUX\" is too short.");
      return false;
    }
    if (!ReadMap(flux->data, image, image.flux, "FLUX", message)) return false;
    // ReadMap has checked these indexes, so each one names a track that exists.
    for (uint8_t index : image.flux)
      if (index != kWozNoTrack) image.tracks[index].flux = true;
  }
  if (const Chunk* meta = Find(chunks, "META")) ReadMeta(meta->data, image);
  return true;
}

std::string WozWrite(const WozImage& image) {
  std::string file(image.version == 1 ? kMagic1 : kMagic2);
  file.append(kHighBitAndLineEnds, 4);
  file.append(4, '\0');  // the CRC, set last
  if (image.version == 1) {
    PutChunk(file, "INFO", InfoData(image, 0, 0, 0));
    PutChunk(file, "TMAP", std::string(image.tmap.begin(), image.tmap.end()));
    PutChunk(file, "TRKS", Tracks1Data(image));
    if (!image.meta.empty()) PutChunk(file, "META", MetaData(image));
  } else {
    file = Write2(image, file);
  }
  // Last of all, because the CRC covers everything after the header; a later change to `file`
  // would make CheckHeader refuse it.
  Set32(file, kCrcAt, Crc32(std::string_view(file).substr(kHeaderSize)));
  return file;
}

const WozTrack* WozTrackAt(const WozImage& image, int quarterTrack) {
  if (quarterTrack < 0 || quarterTrack >= kWozQuarterTracks) return nullptr;
  uint8_t index = image.flux[size_t(quarterTrack)];
  if (index == kWozNoTrack) index = image.tmap[size_t(quarterTrack)];
  return index < image.tracks.size() && !image.tracks[index].data.empty() ? &image.tracks[index] : nullptr;
}

WozTrack* WozTrackAt(WozImage& image, int quarterTrack) {
  // as_const picks the const overload; without it this function would call itself without end.
  // Casting const away is sound because the caller's image is not const.
  return const_cast<WozTrack*>(WozTrackAt(std::as_const(image), quarterTrack));
}

// An index past the tracks changes nothing. `bitCount` is stored as given, so the caller keeps it
// within bits.size() × 8.
void WozSetTrackBits(WozImage& image, size_t index, const std::vector<uint8_t>& bits, uint32_t bitCount) {
  if (index >= image.tracks.size()) return;
  WozTrack& track = image.tracks[index];
  if (track.flux) {
    for (size_t quarterTrack = 0; quarterTrack < kWozQuarterTracks; ++quarterTrack) {
      if (image.flux[quarterTrack] != index) continue;
      // Both maps change together: with the FLUX entry merely cleared, the quarter track would
      // show whatever TMAP held before.
      image.flux[quarterTrack] = kWozNoTrack;
      image.tmap[quarterTrack] = uint8_t(index);
    }
  }
  track.data = bits;
  track.bitCount = bitCount;
  track.flux = false;
}

// With a key given twice, the first value counts. A key with an empty value looks the same as a
// missing one.
std::string WozMeta(const WozImage& image, std::string_view key) {
  for (const auto& [k, value] : image.meta)
    if (k == key) return value;
  return "";
}
