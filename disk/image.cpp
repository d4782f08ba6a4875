/*
 * Recognises a disk or program file by its contents, size and extension, and moves its tracks
 * between the file and the drive's buffer. DiskImageOpen tells bit images by their first four
 * bytes; for other files ChooseFormat picks a row of kFormats, whose functions serve the later
 * track reads, writes and boots. Sector formats pass each track through the shared DiskWorkBuffer,
 * so DiskImageInitialize must run before an image is opened. A bit image lives in memory instead:
 * DiskImageWriteBits changes the copy and DiskImageSaveBits replaces the file, which must happen
 * before DiskImageClose if the changes are to last.
 */
#include "disk/image.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "cpu/cpu.h"
#include "disk/nibble.h"
#include "disk/woz.h"
#include "host/host.h"
#include "machine/machine.h"
#include "machine/setup.h"
#include "memory/memory.h"

// Shared by the images in both drives. Its contents hold only within one track read or write, so
// nothing may be kept in it between calls.
uint8_t* DiskWorkBuffer = nullptr;

struct DiskImage {
  // A row number of kFormats, or kWozFormat, which lies one past the table's end. Code that
  // indexes the table must turn WOZ images away first.
  int format;
  // Stays open until DiskImageClose; -1 for a WOZ image, whose file is closed as soon as it has
  // been recognised.
  int file;
  // Where the image proper begins: 128 after a MacBinary header, otherwise 0. At() adds it to each
  // offset.
  uint64_t dataOffset;
  bool writeProtected;
  uint8_t* header;  // the ".iie" header, read on the first track read
  // A WOZ image: held whole in memory, the file replaced whole when the drive lets go of it.
  std::unique_ptr<WozImage> woz = nullptr;
  // Set for WOZ images only, since saving and reloading them open the file again by name.
  std::string path = {};
  std::vector<int> wozWritten = {};  // the tracks written since the file last took them, in that order
};

namespace {


constexpr int kNoFormat = -1;

// A yes ends the search at once; a maybe counts only when no later row says yes.
enum ProbeResult { PROBE_NO = 0, PROBE_MAYBE = 1, PROBE_YES = 2 };

// ---- Reading little-endian fields --------------------------------------------------------

uint32_t Word(const uint8_t* data, uint64_t at) { return data[at] | uint32_t(data[at + 1]) << 8; }

// ---- MacBinary II ------------------------------------------------------------------------

constexpr uint64_t kMacBinaryHeaderSize = 128;
constexpr uint64_t kMacBinaryNameLengthAt = 1;
constexpr uint8_t kMacBinaryNameLimit = 120;
constexpr uint64_t kMacBinaryVersionAt = 122;  // and the minimum version beside it
constexpr uint8_t kMacBinaryVersion2 = 0x81;

bool HasMacBinaryHeader(const uint8_t* data, uint64_t size) {
  // The size test comes first so that the reads below, up to byte 123, stay inside the data.
  if (size <= kMacBinaryHeaderSize || data[0] != 0) return false;
  uint8_t nameLength = data[kMacBinaryNameLengthAt];
  // The name length is checked before it serves as an index: at most 119, it puts the byte tested
  // here at 121 or lower.
  return nameLength < kMacBinaryNameLimit && data[2 + nameLength] == 0 &&
         data[kMacBinaryVersionAt] == kMacBinaryVersion2 && data[kMacBinaryVersionAt + 1] == kMacBinaryVersion2;
}

// ---- Probes ------------------------------------------------------------------------------

constexpr uint64_t kSectorImageMin = 143105;
constexpr uint64_t kSectorImageMax = 143364;
constexpr uint64_t kSectorImageWithTrailer = 143403;  // DOS order only
constexpr uint64_t kSectorImageWrapped = 143488;
constexpr uint64_t kNibbleImage6656Size = 232960;
constexpr uint64_t kNibbleImage6384Size = 223440;
constexpr uint64_t kSectorImage13Size = uint64_t(kDiskTracks) * kTrackDataSize13;  // 116,480

constexpr uint64_t kTrackSize = uint64_t(kTrackDataSize);
constexpr int kCatalogTrack = 17;
constexpr uint64_t kSectorLinkAt = 2;  // a catalog sector's pointer to the next sector

uint8_t CatalogLink(const uint8_t* data, int sector) {
  return data[kCatalogTrack * kTrackSize + uint64_t(sector) * kSectorSize + kSectorLinkAt];
}

// The volume directory's blocks 2-5, each with previous and next block pointers, at the file
// offsets where one or the other sector order puts them.
struct DirectoryChain {
  // File offsets in pairs, a block's previous pointer and then its next pointer.
  uint64_t at[8];
  uint32_t word[8];
};
// The blocks appear backwards here: offset 1280 holds block 5 (previous 4, next 0) and offset 2816
// holds block 2 (previous 0, next 3).
constexpr DirectoryChain kDirectoryInDosOrder = {{1280, 1282, 1792, 1794, 2304, 2306, 2816, 2818},
                                                 {4, 0, 3, 5, 2, 4, 0, 3}};
constexpr DirectoryChain kDirectoryInProdosOrder = {{1024, 1026, 1536, 1538, 2048, 2050, 2560, 2562},
                                                    {0, 3, 2, 4, 3, 5, 4, 0}};

// All eight pointers must match. The callers have checked the file's size before, which keeps the
// offsets inside the data.
bool HasDirectory(const uint8_t* data, const DirectoryChain& chain) {
  for (int i = 0; i < 8; ++i)
    if (Word(data, chain.at[i]) != chain.word[i]) return false;
  return true;
}

// A full image is 35 tracks of 16 sectors of 256 bytes, 143360 in all. The range takes files up to
// 255 bytes short, whose missing end reads as zeros, or up to 4 bytes long.
bool IsSectorImageSize(uint64_t size) { return size >= kSectorImageMin && size <= kSectorImageMax; }

// The catalog runs from sector 15 down to sector 1 of track 17.
bool HasDosCatalog(const uint8_t* data) {
  for (int i = 0; i <= 14; ++i)
    if (CatalogLink(data, i + 1) != i) return false;
  return true;
}

// The same catalog seen through the ProDOS order: sectors 5-13 link 9 down to 1.
bool HasDosCatalogInProdosOrder(const uint8_t* data) {
  constexpr int kFirst = 5, kLast = 13, kFirstLink = 9;
  for (int sector = kFirst; sector <= kLast; ++sector)
    if (CatalogLink(data, sector) != kFirstLink - (sector - kFirst)) return false;
  return true;
}

int ProbeProgramHeadered(const uint8_t* data, uint64_t size) {
  constexpr uint8_t kMagic[4] = {0x0A, 0x47, 0x4C, 0x21};
  return size >= sizeof kMagic && std::memcmp(data, kMagic, sizeof kMagic) == 0 ? PROBE_YES : PROBE_NO;
}

int ProbeDosOrder(const uint8_t* data, uint64_t size) {
  if (!IsSectorImageSize(size) && size != kSectorImageWithTrailer && size != kSectorImageWrapped) return PROBE_NO;
  // Either a DOS catalog or a ProDOS directory proves the sector order, since the order of the
  // file and the file system on the disk are independent. Without either the size alone fits both
  // orders, hence the maybe.
  if (HasDosCatalog(data) || HasDirectory(data, kDirectoryInDosOrder)) return PROBE_YES;
  return PROBE_MAYBE;
}

int ProbeProdosOrder(const uint8_t* data, uint64_t size) {
  if (!IsSectorImageSize(size) && size != kSectorImageWrapped) return PROBE_NO;
  if (HasDosCatalogInProdosOrder(data) || HasDirectory(data, kDirectoryInProdosOrder)) return PROBE_YES;
  return PROBE_MAYBE;
}

constexpr uint64_t kPlainAddressAt = 0;
constexpr uint64_t kPlainLengthAt = 2;
constexpr uint64_t kPlainDataAt = 4;
constexpr uint64_t kPage = 256;

// The file is the header and the program, perhaps padded to whole pages.
int ProbeProgramPlain(const uint8_t* data, uint64_t size) {
  if (size < kPlainDataAt) return PROBE_NO;
  // A stored length of 1000 accepts a file of 1004 bytes or, rounded up to whole pages, of 1024.
  // Two bytes agreeing with the size are weak evidence, so the answer is never a yes.
  uint64_t exact = Word(data, kPlainLengthAt) + kPlainDataAt;
  uint64_t padded = (exact + kPage - 1) / kPage * kPage;
  return size == exact || size == padded ? PROBE_MAYBE : PROBE_NO;
}

int ProbeNibbles6656(const uint8_t*, uint64_t size) { return size == kNibbleImage6656Size ? PROBE_YES : PROBE_NO; }

int ProbeNibbles6384(const uint8_t*, uint64_t size) { return size == kNibbleImage6384Size ? PROBE_YES : PROBE_NO; }

int ProbeSectors13(const uint8_t*, uint64_t size) { return size == kSectorImage13Size ? PROBE_YES : PROBE_NO; }

constexpr std::string_view kIieSignature = "SIMSYSTEM_IIE";
constexpr uint64_t kIieVersionAt = 13;
constexpr uint8_t kIieLastSectorVersion = 2;
constexpr uint8_t kIieNibbleVersion = 3;

int ProbeIie(const uint8_t* data, uint64_t size) {
  // A size above 13 covers both the 13 signature bytes and the version byte after them.
  if (size <= kIieVersionAt || std::memcmp(data, kIieSignature.data(), kIieSignature.size()) != 0) return PROBE_NO;
  return data[kIieVersionAt] <= kIieNibbleVersion ? PROBE_YES : PROBE_NO;
}

// ---- Track operations --------------------------------------------------------------------

bool ValidTrack(int track) { return track >= 0 && track < kDiskTracks; }

uint64_t At(const DiskImage* image, uint64_t offset) { return image->dataOffset + offset; }

// Turns the track so that the head does not meet sector 0 at the same moment on every track.
constexpr int kTrackSkew = 768;

// `size` bytes of sectors from `offset` of the file into the work buffer; zeros when they
// cannot be read.
void ReadSectors(DiskImage* image, uint64_t offset, size_t size) {
  // Cleared before the read so that a file ending inside the track gives zeros for the rest, not
  // sectors of the track handled before.
  std::memset(DiskWorkBuffer, 0, kTrackDataSize);
  if (HostFileRead(image->file, At(image, offset), DiskWorkBuffer, size) < 0) std::memset(DiskWorkBuffer, 0, kTrackDataSize);
}

void TurnTrack(uint8_t* buffer, int track, int nibbleCount) {
  // The rotation is taken modulo the track's length to stay inside it: with 6384 nibbles, track 9
  // turns by 6912 - 6384 = 528. An empty track is left alone, as the remainder would divide by
  // zero.
  if (!EnhanceDiskSpeed && nibbleCount > 0) std::rotate(buffer, buffer + (track * kTrackSkew) % nibbleCount, buffer + nibbleCount);
}

// Only the sectors found on the track (`decoded`, bit i for the work buffer's slot i) are
// written: the others keep what the file holds.
void WriteSectors(DiskImage* image, uint64_t trackOffset, uint16_t decoded, int sectors) {
  for (int slot = 0; slot < sectors; ++slot) {
    // With `decoded` 0x0005 only slots 0 and 2 reach the file. Writing an undecoded slot would
    // replace good sectors with whatever the work buffer holds there.
    if (!(decoded & 1u << slot)) continue;
    uint64_t offset = trackOffset + uint64_t(slot) * kSectorSize;
    HostFileWrite(image->file, At(image, offset), DiskWorkBuffer + slot * kSectorSize, kSectorSize);
  }
}

void ReadSectorTrack(DiskImage* image, int order, int track, uint8_t* buffer, int* nibbleCount) {
  // The order matters: the sectors must be in the work buffer before they are turned into nibbles,
  // and the track's length must be known before it is rotated.
  ReadSectors(image, track * kTrackSize, kTrackDataSize);
  *nibbleCount = DiskNibblizeTrack(buffer, order, track);
  TurnTrack(buffer, track, *nibbleCount);
}

void WriteSectorTrack(DiskImage* image, int order, int track, const uint8_t* buffer, int nibbleCount) {
  // The decoding runs first, as an argument: it fills the work buffer and returns the mask of
  // sectors that WriteSectors then takes from there.
  WriteSectors(image, track * kTrackSize, DiskDenibblizeTrack(buffer, order, nibbleCount), kSectorsPerTrack);
}

// 13 sectors a track, in the order of their sector numbers.
constexpr uint64_t kTrackSize13 = uint64_t(kTrackDataSize13);

// The unnamed parameter is the table's layout, unused because this format has one sector order.
void ReadSectorTrack13(DiskImage* image, int, int track, uint8_t* buffer, int* nibbleCount) {
  ReadSectors(image, track * kTrackSize13, kTrackDataSize13);
  *nibbleCount = DiskNibblizeTrack13(buffer, track);
  TurnTrack(buffer, track, *nibbleCount);
}

void WriteSectorTrack13(DiskImage* image, int, int track, const uint8_t* buffer, int nibbleCount) {
  WriteSectors(image, track * kTrackSize13, DiskDenibblizeTrack13(buffer, nibbleCount), kSectorsPerTrack13);
}

void ReadNibbleTrack(DiskImage* image, int trackSize, int track, uint8_t* buffer, int* nibbleCount) {
  // A short read gives a shorter track and a failed one an empty track; the nibble count tells the
  // caller how much of the buffer is valid.
  long read = HostFileRead(image->file, At(image, uint64_t(track) * trackSize), buffer, size_t(trackSize));
  *nibbleCount = int(std::max(read, 0L));
}

void WriteNibbleTrack(DiskImage* image, int trackSize, int track, const uint8_t* buffer, int nibbleCount) {
  // Cut to the file's track size, since a longer track would run over the start of the next one.
  int count = std::min(nibbleCount, trackSize);
  if (count > 0) HostFileWrite(image->file, At(image, uint64_t(track) * trackSize), buffer, size_t(count));
}

// ".iie" images: a header, then tracks of sectors (versions 0-2) or of nibbles (version 3).
constexpr size_t kIieHeaderSize = 88;
constexpr uint64_t kIieSectorMapAt = 14;
constexpr uint64_t kIieSectorTracksAt = 30;
constexpr uint64_t kIieNibbleCountsAt = 14;
constexpr uint64_t kIieNibbleTracksAt = 88;

// Reads the header once and keeps it with the image, which owns it until DiskImageClose. Null when
// memory runs out; ReadIieTrack then leaves the count at 0.
const uint8_t* IieHeader(DiskImage* image) {
  if (!image->header) {
    image->header = static_cast<uint8_t*>(HostMemoryAllocate(kIieHeaderSize));
    if (image->header) HostFileRead(image->file, At(image, 0), image->header, kIieHeaderSize);
  }
  return image->header;
}

// Physical sector s shows the last of the file's sectors that the header places there.
void BuildIieOrder(const uint8_t* header) {
  // This row of the order table is shared by all ".iie" images, so it is built again before each
  // sector track read; the other drive may have left its own order in it.
  uint8_t* order = DiskSectorOrders + ORDER_IIE * kSectorsPerTrack;
  // A physical sector that the header places nowhere keeps 0 and so shows the file's sector 0.
  std::memset(order, 0, kSectorsPerTrack);
  for (int j = 0; j < kSectorsPerTrack; ++j) {
    // The header maps file sector to physical sector and the table needs the inverse: 7 at
    // position 3 gives order[7] = 3. Values of 16 and more would index past the row and are passed
    // over.
    uint8_t physical = header[kIieSectorMapAt + j];
    if (physical < kSectorsPerTrack) order[physical] = uint8_t(j);
  }
}

void ReadIieSectors(DiskImage* image, const uint8_t* header, int track, uint8_t* buffer, int* nibbleCount) {
  BuildIieOrder(header);
  ReadSectors(image, kIieSectorTracksAt + track * kTrackSize, kTrackDataSize);
  *nibbleCount = DiskNibblizeTrack(buffer, ORDER_IIE, track);
}

// A count above the track buffer's size is cut to it; the later tracks' offsets still follow
// the counts as the file gives them.
void ReadIieNibbles(DiskImage* image, const uint8_t* header, int track, uint8_t* buffer, int* nibbleCount) {
  uint64_t offset = kIieNibbleTracksAt;
  // Tracks lie one after another with no gaps, so track 2 begins at 88 plus the counts of tracks 0
  // and 1.
  for (int t = 0; t < track; ++t) offset += Word(header, kIieNibbleCountsAt + 2 * t);
  int count = std::min(int(Word(header, kIieNibbleCountsAt + 2 * track)), kTrackBufferSize);
  // The count comes from the header and not from the read, so nibbles missing from a short file
  // must be zeros.
  std::memset(buffer, 0, size_t(count));
  HostFileRead(image->file, At(image, offset), buffer, size_t(count));
  *nibbleCount = count;
}

void ReadIieTrack(DiskImage* image, int, int track, uint8_t* buffer, int* nibbleCount) {
  const uint8_t* header = IieHeader(image);
  if (!header) return;
  uint8_t version = header[kIieVersionAt];
  if (version <= kIieLastSectorVersion)
    ReadIieSectors(image, header, track, buffer, nibbleCount);
  else if (version == kIieNibbleVersion)
    ReadIieNibbles(image, header, track, buffer, nibbleCount);
}

// Changes to ".iie" images are lost when the track is left.
void WriteIieTrack(DiskImage*, int, int, const uint8_t*, int) {}

// ---- Program files -----------------------------------------------------------------------

struct ProgramHeader {
  uint64_t headerSize;  // as far as the fields go
  uint64_t addressAt;
  uint64_t lengthAt;
  uint32_t lengthUnit;  // bytes per unit of the stored length
  uint64_t dataAt;
};
// The stored length counts pairs of bytes here: 0x0400 means 2048 bytes, taken from offset 128.
constexpr ProgramHeader kHeadered = {9, 5, 7, 2, 128};
constexpr ProgramHeader kPlain = {4, kPlainAddressAt, kPlainLengthAt, 1, kPlainDataAt};
constexpr size_t kLongestProgramHeader = 9;
static_assert(kHeadered.headerSize <= kLongestProgramHeader && kPlain.headerSize <= kLongestProgramHeader);

constexpr uint32_t kIoSpace = 0xC000;
constexpr uint32_t kAddressLimit = 0xFFFF;
constexpr int kRamPages = 0xC0;
constexpr uint8_t kPageWritten = 0xFF;

bool FitsBelowIoSpace(uint32_t address, uint32_t length) {
  // An empty program is refused before the last address is computed, which for address 0 would
  // wrap below zero.
  if (length == 0 || address + length > kAddressLimit || address >= kIoSpace) return false;
  // The last byte must lie below $C000: a program at $0800 may be $B800 bytes long, ending at
  // $BFFF, and not one more.
  return address + length - 1 < kIoSpace;
}

// Copies the program into the machine's memory and points the processor at its first byte. Each
// failure returns before memory, page flags or the program counter change.
bool LoadProgram(DiskImage* image, const ProgramHeader& layout) {
  uint8_t header[kLongestProgramHeader] = {};
  if (!Memory().image || !Memory().pageFlags) return false;
  if (HostFileRead(image->file, At(image, 0), header, layout.headerSize) != long(layout.headerSize)) return false;
  uint32_t address = Word(header, layout.addressAt);
  uint32_t length = Word(header, layout.lengthAt) * layout.lengthUnit;
  if (!FitsBelowIoSpace(address, length)) return false;

  // Read into a buffer of its own first, so that a failed read cannot leave half a program in the
  // machine's memory.
  uint8_t* program = static_cast<uint8_t*>(HostMemoryAllocate(length));
  if (!program) return false;
  long read = HostFileRead(image->file, At(image, layout.dataAt), program, length);
  // Only the bytes that arrived are copied; a program cut short still starts, with memory past its
  // end as it was.
  if (read > 0) std::memcpy(Memory().image + address, program, size_t(read));
  HostMemoryFree(program);
  if (read < 0) return false;

  // Marks all 192 pages below $C000, not just those the program covers.
  std::memset(Memory().pageFlags, kPageWritten, kRamPages);
  Cpu().registers.pc = uint16_t(address);
  return true;
}

bool BootHeadered(DiskImage* image) { return LoadProgram(image, kHeadered); }
bool BootPlain(DiskImage* image) { return LoadProgram(image, kPlain); }

// ---- The format table --------------------------------------------------------------------

using Probe = int (*)(const uint8_t* data, uint64_t size);
using Boot = bool (*)(DiskImage* image);
// `layout` is the row's sector order or nibble track size.
using ReadTrack = void (*)(DiskImage* image, int layout, int track, uint8_t* buffer, int* nibbleCount);
using WriteTrack = void (*)(DiskImage* image, int layout, int track, const uint8_t* buffer, int nibbleCount);

// One way of storing a disk or program. A null function means the format cannot do that: programs
// have no tracks, so their track reads give 0 nibbles and their track writes do nothing.
struct DiskImageFormat {
  const char* excluded;  // extensions for which the row is not tried
  Probe probe;
  Boot boot;
  ReadTrack read;
  WriteTrack write;
  int layout;
};

// Row order decides ties: a 143360-byte ".dsk" without catalog or directory gets a maybe from rows
// 1 and 2 and is taken as DOS order. A row's position is also the number stored in
// DiskImage::format.
constexpr DiskImageFormat kFormats[] = {
//   not tried for              probe                 boot           read              write             layout
    {".do;.dsk;.iie;.nib;.po",  ProbeProgramHeadered, BootHeadered,  nullptr,          nullptr,          0},                 // 0 program, 128-byte header
    {".nib;.iie;.po;.prg",      ProbeDosOrder,        nullptr,       ReadSectorTrack,  WriteSectorTrack, ORDER_DOS},         // 1 sectors, DOS order
    {".do;.iie;.nib;.prg",      ProbeProdosOrder,     nullptr,       ReadSectorTrack,  WriteSectorTrack, ORDER_PRODOS},      // 2 sectors, ProDOS order
    {".do;.dsk;.iie;.nib;.po",  ProbeProgramPlain,    BootPlain,     nullptr,          nullptr,          0},                 // 3 program, address/length
    {".do;.iie;.po;.prg",       ProbeNibbles6656,     nullptr,       ReadNibbleTrack,  WriteNibbleTrack, kTrackBufferSize},  // 4 nibbles, 6656 a track
    {".do;.iie;.po;.prg",       ProbeNibbles6384,     nullptr,       ReadNibbleTrack,  WriteNibbleTrack, kNibblesPerTrack},  // 5 nibbles, 6384 a track
    {".do.;.nib;.po;.prg",      ProbeIie,             nullptr,       ReadIieTrack,     WriteIieTrack,    0},                 // 6 ".iie"
    {".do;.iie;.nib;.po;.prg",  ProbeSectors13,       nullptr,       ReadSectorTrack13,
                                                                          WriteSectorTrack13, 0},                // 7 sectors, 13 a track
};
constexpr int kFormatCount = int(sizeof kFormats / sizeof kFormats[0]);

// ---- Recognising a file ------------------------------------------------------------------

// From the last '.' of the file name; the whole name when it has none.
std::string_view Extension(std::string_view path) {
  std::string_view name = path.substr(path.find_last_of('/') + 1);  // npos + 1 is 0
  size_t dot = name.find_last_of('.');
  return dot == std::string_view::npos ? name : name.substr(dot);
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The extension need only be a prefix of an item.
bool Excluded(std::string_view extension, std::string_view items) {
  // An empty extension is a prefix of every item and would shut out every row.
  if (extension.empty()) return false;
  while (!items.empty()) {
    size_t end = items.find(';');
    std::string_view item = items.substr(0, end);
    // The size test keeps std::equal inside the item. A file ending in ".d" is thus excluded
    // wherever ".do" or ".dsk" is listed, while ".dsk" does not match ".do".
    if (extension.size() <= item.size() &&
        std::equal(extension.begin(), extension.end(), item.begin(), [](char a, char b) { return Lower(a) == Lower(b); }))
      return true;
    if (end == std::string_view::npos) break;
    items.remove_prefix(end + 1);
  }
  return false;
}

// Returns the first row that says yes, else the first that says maybe, else kNoFormat. A later yes
// beats an earlier maybe, so a ProDOS-order image named ".dsk" is found even though row 1 has
// already answered maybe.
int ChooseFormat(const uint8_t* data, uint64_t size, std::string_view extension) {
  int firstMaybe = kNoFormat;
  for (int row = 0; row < kFormatCount; ++row) {
    if (Excluded(extension, kFormats[row].excluded)) continue;
    int answer = kFormats[row].probe(data, size);
    if (answer == PROBE_YES) return row;
    if (answer == PROBE_MAYBE && firstMaybe == kNoFormat) firstMaybe = row;
  }
  return firstMaybe;
}

// Reads the whole file and asks the table; sets the data offset past a MacBinary header.
int RecognizeFile(int file, const char* path, uint64_t* dataOffset) {
  long long size = HostFileGetSize(file);
  if (size <= 0 || size > kDiskImageLargestFile) return kNoFormat;
  uint8_t* contents = static_cast<uint8_t*>(HostMemoryAllocate(size_t(size)));
  if (!contents) return kNoFormat;

  int format = kNoFormat;
  long read = HostFileRead(file, 0, contents, size_t(size));
  if (read > 0) {
    // The probes are given the length actually read, so they judge only bytes that are there.
    uint64_t length = uint64_t(read);
    *dataOffset = HasMacBinaryHeader(contents, length) ? kMacBinaryHeaderSize : 0;
    // Probes see the data as if the MacBinary header were absent: a wrapped file of 143488 bytes
    // is judged as 143360. The header test demands more than 128 bytes, so at least one is left.
    format = ChooseFormat(contents + *dataOffset, length - *dataOffset, Extension(path));
  }
  HostMemoryFree(contents);
  return format;
}

// `writeProtected` goes both ways: true on entry skips the attempt to open for writing, and it
// comes back true when the file could not be opened so. The result is negative when reading fails
// too.
int OpenFile(const char* path, bool* writeProtected) {
  int file = -1;
  if (!*writeProtected) file = HostFileOpen(path, HOST_FILE_READWRITE);
  if (file < 0) {
    *writeProtected = true;
    file = HostFileOpen(path, HOST_FILE_READ);
  }
  return file;
}

// ---- WOZ images ---------------------------------------------------------------------------

constexpr int kWozFormat = kFormatCount;  // beside the table: read and written as bits
// A timing byte of this value does not end the interval; the next byte adds to it.
constexpr uint32_t kFluxCountGoesOn = 255;

bool HasWozHeader(int file) {
  char magic[4] = {};
  return HostFileRead(file, 0, magic, sizeof magic) == long(sizeof magic) &&
         WozMagicVersion(std::string_view(magic, sizeof magic)) != 0;
}

// The WOZ file at `path`, parsed; null with WozParse's message when it is damaged.
std::unique_ptr<WozImage> ReadWoz(const char* path, std::string& message) {
  std::string bytes;
  if (!HostFileReadAll(path, bytes, kWozLargestFile)) {
    message = std::string("Unable to read the file ") + path + ".";
    return nullptr;
  }
  auto woz = std::make_unique<WozImage>();
  if (!WozParse(bytes, *woz, message)) return nullptr;
  return woz;
}

// A flux track's timings made into bit cells of `bitTiming`: each timing a one after the zeros
// of the cells before it.
DiskBitTrack BitsOfFlux(const WozTrack& track, uint32_t bitTiming) {
  DiskBitTrack bits;
  uint32_t ticks = 0;
  for (uint32_t i = 0; i < track.bitCount && i < track.data.size(); ++i) {
    // With a cell of 32 ticks, the bytes 255 and 33 add up to 288, which makes nine cells: eight
    // zeros and a one.
    ticks += track.data[i];
    if (track.data[i] == kFluxCountGoesOn) continue;
    // Rounded to the nearest cell, so 40 ticks make one cell of 32 and 50 make two. At least one
    // cell is added, because two ones cannot share a cell.
    bits.bitCount += std::max<uint32_t>(1, (ticks + bitTiming / 2) / bitTiming);
    // The new bytes come in as zeros, so only the one at the interval's end has to be set. An
    // interval still open when the data ends adds nothing.
    bits.bits.resize((bits.bitCount + 7) / 8);
    DiskSetBitAt(bits, bits.bitCount - 1, true);
    ticks = 0;
  }
  return bits;
}

}  // namespace

void DiskImageInitialize() {
  // A second call keeps the buffer it has. If the allocation fails the pointer stays null and
  // DiskImageOpen refuses every file.
  if (!DiskWorkBuffer) DiskWorkBuffer = static_cast<uint8_t*>(HostMemoryAllocate(kWorkBufferSize));
}

void DiskImageDestroy() {
  HostMemoryFree(DiskWorkBuffer);
  // With the pointer null, the track functions do nothing until DiskImageInitialize runs again.
  DiskWorkBuffer = nullptr;
  std::memset(DiskSectorOrders + ORDER_IIE * kSectorsPerTrack, 0, kSectorsPerTrack);  // no image's order is kept
}

// On success the caller owns `*image` and hands it to DiskImageClose. `*writeProtected` carries
// the request in and the resulting state out, and may have turned true even when the call fails.
bool DiskImageOpen(const char* path, DiskImage** image, bool* writeProtected) {
  if (!path || !image || !writeProtected || !DiskWorkBuffer) return false;
  *image = nullptr;
  int file = OpenFile(path, writeProtected);
  if (file < 0) return false;

  if (HasWozHeader(file)) {
    // Closed here because ReadWoz opens the path itself, and saving later replaces the file as a
    // whole.
    HostFileClose(file);
    std::string message;
    std::unique_ptr<WozImage> woz = ReadWoz(path, message);
    // A damaged WOZ file fails here and is not offered to the format table; DiskImageWozError
    // gives the reason.
    if (!woz) return false;
    *writeProtected = *writeProtected || woz->info.writeProtected;
    *image = new DiskImage{kWozFormat, -1, 0, *writeProtected, nullptr, std::move(woz), path};
    return true;
  }
  uint64_t dataOffset = 0;
  int format = RecognizeFile(file, path, &dataOffset);
  if (format == kNoFormat) {
    HostFileClose(file);
    return false;
  }
  *image = new DiskImage{format, file, dataOffset, *writeProtected, nullptr};
  return true;
}

// Writes nothing back: tracks of a WOZ image still listed in wozWritten are lost unless
// DiskImageSaveBits ran before.
void DiskImageClose(DiskImage* image) {
  if (!image) return;
  if (image->file >= 0) HostFileClose(image->file);
  HostMemoryFree(image->header);
  delete image;
}

void DiskImageReadTrack(DiskImage* image, int track, int, uint8_t* buffer, int* nibbleCount) {
  if (!nibbleCount) return;
  *nibbleCount = 0;
  // WOZ images stop here because their format number lies outside kFormats. The count is already
  // 0, so each refusal looks like an empty track.
  if (!image || !buffer || !DiskWorkBuffer || !ValidTrack(track) || image->woz) return;
  const DiskImageFormat& format = kFormats[image->format];
  if (format.read) format.read(image, format.layout, track, buffer, nibbleCount);
}

void DiskImageWriteTrack(DiskImage* image, int track, int, const uint8_t* buffer, int nibbleCount) {
  if (!image || !buffer || !DiskWorkBuffer || image->writeProtected || !ValidTrack(track) || image->woz) return;
  const DiskImageFormat& format = kFormats[image->format];
  // The count is capped at the buffer's size so that the format's writer never reads past its end.
  if (format.write) format.write(image, format.layout, track, buffer, std::min(nibbleCount, kTrackBufferSize));
}

bool DiskImageBoot(DiskImage* image) {
  if (!image || image->woz) return false;
  const DiskImageFormat& format = kFormats[image->format];
  if (!format.boot || !format.boot(image)) return false;
  // Once its program is in memory, the image refuses further track writes.
  image->writeProtected = true;
  return true;
}

// ---- Images of bits ----------------------------------------------------------------------

bool DiskImageHoldsBits(const DiskImage* image) { return image && image->woz; }

bool DiskImageIsWoz(const char* path) {
  int file = HostFileOpen(path, HOST_FILE_READ);
  if (file < 0) return false;
  bool woz = HasWozHeader(file);
  HostFileClose(file);
  return woz;
}

std::string DiskImageWozError(const char* path) {
  std::string message;
  // Parses the file again just for its message; a file without the WOZ header gives an empty text.
  if (DiskImageIsWoz(path)) ReadWoz(path, message);
  return message;
}

int DiskImageBitTrackOf(const DiskImage* image, int quarterTrack) {
  if (!DiskImageHoldsBits(image)) return -1;
  const WozTrack* track = WozTrackAt(*image->woz, quarterTrack);
  // WozTrackAt points into the image's track list, so the difference is the index. Quarter tracks
  // that share a track get the same index, which lets the caller see that the bits under the head
  // have not changed.
  return track ? int(track - image->woz->tracks.data()) : -1;
}

uint32_t DiskImageBitTiming(const DiskImage* image) {
  // Zero falls back to the standard timing as well, which also keeps BitsOfFlux from dividing by
  // zero.
  if (!DiskImageHoldsBits(image) || image->woz->version < 2 || image->woz->info.optimalBitTiming == 0)
    return kDiskBitTiming;
  return image->woz->info.optimalBitTiming;
}

DiskBitTrack DiskImageReadBits(const DiskImage* image, int index) {
  if (!DiskImageHoldsBits(image) || index < 0 || size_t(index) >= image->woz->tracks.size()) return {};
  const WozTrack& track = image->woz->tracks[size_t(index)];
  if (track.flux) return BitsOfFlux(track, DiskImageBitTiming(image));
  DiskBitTrack bits{track.data, track.bitCount};
  // Fits the bytes to the bit count, padding with zeros or dropping the excess: 51 bits need 7
  // bytes.
  bits.bits.resize((bits.bitCount + 7) / 8);
  return bits;
}

// Changes the image in memory only and notes the track once, however often it is written; the file
// follows in DiskImageSaveBits.
void DiskImageWriteBits(DiskImage* image, int index, const DiskBitTrack& bits) {
  if (!DiskImageHoldsBits(image) || image->writeProtected || index < 0 || size_t(index) >= image->woz->tracks.size())
    return;
  WozSetTrackBits(*image->woz, size_t(index), bits.bits, bits.bitCount);
  std::vector<int>& written = image->wozWritten;
  if (std::find(written.begin(), written.end(), index) == written.end()) written.push_back(index);
}

// Replaces the whole file, however few tracks changed. True also means there was nothing to save.
// On failure the list of written tracks stays, so a later call tries again.
bool DiskImageSaveBits(DiskImage* image) {
  if (!DiskImageHoldsBits(image) || image->wozWritten.empty() || image->writeProtected) return true;
  if (!HostFileReplace(image->path.c_str(), WozWrite(*image->woz))) return false;
  image->wozWritten.clear();
  return true;
}

// Gives up the unsaved changes by reading the file again. The new copy is parsed in full before it
// takes the old one's place, so a failure leaves the image and its list of written tracks as they
// were.
bool DiskImageDropBits(DiskImage* image) {
  if (!DiskImageHoldsBits(image)) return true;
  std::string message;
  std::unique_ptr<WozImage> woz = ReadWoz(image->path.c_str(), message);
  if (!woz) return false;
  image->woz = std::move(woz);
  image->wozWritten.clear();
  return true;
}

std::string DiskImageMeta(const DiskImage* image, const char* key) {
  return DiskImageHoldsBits(image) ? WozMeta(*image->woz, key) : "";
}
