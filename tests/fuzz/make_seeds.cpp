// make_fuzz_seeds: writes the binary seeds of the fuzz targets, made from our demo disk with our
// own disk codec and from pictures and programs of our own.
//
//   make_fuzz_seeds MASTER.DSK FOLDER
//
// FOLDER/fuzz_disk_image/ gets disk images and program files in every format the image layer
// reads, each behind the two control bytes that fuzz_disk_image.cpp reads first;
// FOLDER/fuzz_logo/ gets logo pictures of the depths and header kinds the logo loader accepts;
// FOLDER/fuzz_state_file/ gets save states of both machines with sections of plain fields and
// of the demo disk's first track; FOLDER/fuzz_machine_state/ the save state of a //e just started
// (on a firmware of zeros); FOLDER/fuzz_woz/ WOZ images of both versions with the demo's first
// tracks.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "disk/image.h"
#include "disk/nibble.h"
#include "disk/woz.h"
#include "machine/machine_state.h"
#include "machine/setup.h"
#include "memory/memory.h"
#include "shell/shell.h"
#include "shell/state_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr size_t kTrackSize = size_t(kTrackDataSize);
constexpr size_t kDiskSize = kDiskTracks * kTrackSize;  // 143,360
constexpr uint8_t kSync = 0xFF;
constexpr uint16_t kAllSlots = 0xFFFF;

void Put16(Bytes& out, uint32_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

void Put32(Bytes& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// ---- Disk images, from the demo disk (DOS order) -----------------------------------------

struct Disk {
  Bytes dsk;
  std::vector<Bytes> tracks;  // each track as the drive reads it: kNibblesPerTrack nibbles
};

// The nibbles of every track, encoded as the image layer encodes a DOS-order file.
void Nibblize(Disk& disk) {
  Bytes track(kTrackBufferSize);
  for (int t = 0; t < kDiskTracks; ++t) {
    std::memcpy(DiskWorkBuffer, disk.dsk.data() + size_t(t) * kTrackSize, kTrackSize);
    int count = DiskNibblizeTrack(track.data(), ORDER_DOS, t);
    disk.tracks.emplace_back(track.begin(), track.begin() + count);
  }
}

Bytes Dsk(const Disk& disk) { return disk.dsk; }

Bytes DskFirstTrack(const Disk& disk) { return Bytes(disk.dsk.begin(), disk.dsk.begin() + kTrackSize); }

// The same disk with its sectors in ProDOS order, read back from the nibbles.
Bytes Po(const Disk& disk) {
  Bytes po;
  for (const Bytes& track : disk.tracks) {
    if (DiskDenibblizeTrack(track.data(), ORDER_PRODOS, int(track.size())) != kAllSlots) return {};
    po.insert(po.end(), DiskWorkBuffer, DiskWorkBuffer + kTrackSize);
  }
  return po;
}

// A 128-byte MacBinary II header in front of the image.
Bytes MacBinaryDsk(const Disk& disk) {
  constexpr char kName[] = "MASTER.DSK";
  constexpr size_t kHeaderSize = 128;
  constexpr size_t kVersionAt = 122;
  constexpr uint8_t kVersion2 = 0x81;
  Bytes file(kHeaderSize, 0);
  file[1] = uint8_t(sizeof kName - 1);
  std::memcpy(&file[2], kName, sizeof kName - 1);
  file[kVersionAt] = file[kVersionAt + 1] = kVersion2;
  Append(file, disk.dsk);
  return file;
}

// A nibble track padded with sync bytes to the 6656 bytes of the longer nibble format.
Bytes LongNibbleTrack(const Bytes& track) {
  Bytes padded = track;
  padded.resize(kTrackBufferSize, kSync);
  return padded;
}

Bytes Nib6656(const Disk& disk) {
  Bytes file;
  for (const Bytes& track : disk.tracks) Append(file, LongNibbleTrack(track));
  return file;
}

Bytes NibFirstTrack(const Disk& disk) { return LongNibbleTrack(disk.tracks[0]); }

Bytes Nib6384(const Disk& disk) {
  Bytes file;
  for (const Bytes& track : disk.tracks) Append(file, track);
  return file;
}

// ".iie" images: the signature, a version, then a sector map (versions 0-2) or the nibble
// count of every track (version 3).
constexpr char kIieSignature[] = "SIMSYSTEM_IIE";
constexpr uint8_t kIieSectorVersion = 2;
constexpr uint8_t kIieNibbleVersion = 3;
constexpr size_t kIieNibbleHeaderSize = 88;

Bytes IieHeader(uint8_t version) {
  Bytes header(kIieSignature, kIieSignature + sizeof kIieSignature - 1);
  header.push_back(version);
  return header;
}

// The map gives, for each of the file's sectors, the physical sector it is: here the DOS order.
Bytes IieSectors(const Disk& disk) {
  Bytes file = IieHeader(kIieSectorVersion);
  const uint8_t* dosSlots = DiskSectorOrders + ORDER_DOS * kSectorsPerTrack;
  for (int slot = 0; slot < kSectorsPerTrack; ++slot)
    for (int physical = 0; physical < kSectorsPerTrack; ++physical)
      if (dosSlots[physical] == slot) file.push_back(uint8_t(physical));
  Append(file, disk.dsk);
  return file;
}

Bytes IieNibbles(const Disk& disk) {
  Bytes file = IieHeader(kIieNibbleVersion);
  for (const Bytes& track : disk.tracks) Put16(file, uint32_t(track.size()));
  file.resize(kIieNibbleHeaderSize, 0);
  for (const Bytes& track : disk.tracks) Append(file, track);
  return file;
}

// ---- Program files -----------------------------------------------------------------------

constexpr uint16_t kLoadAddress = 0x0300;
constexpr size_t kPage = 256;

// Writes "VINTRA" on the first line of the text screen, then waits in a loop.
//   0300  A2 00     LDX #$00
//   0302  BD 0E 03  LDA $030E,X
//   0305  F0 FE     BEQ $0305
//   0307  9D 00 04  STA $0400,X
//   030A  E8        INX
//   030B  4C 02 03  JMP $0302
//   030E  the text, bit 7 set, then 00
Bytes GreetingCode() {
  Bytes code = {0xA2, 0x00, 0xBD, 0x0E, 0x03, 0xF0, 0xFE, 0x9D, 0x00, 0x04, 0xE8, 0x4C, 0x02, 0x03};
  for (const char* c = "VINTRA"; *c; ++c) code.push_back(uint8_t(*c | 0x80));
  code.push_back(0x00);
  return code;
}

// Load address and length, then the code.
Bytes ProgramPlain(const Disk&) {
  Bytes code = GreetingCode();
  Bytes file;
  Put16(file, kLoadAddress);
  Put16(file, uint32_t(code.size()));
  Append(file, code);
  return file;
}

// The same, padded to a whole page as some tools save it.
Bytes ProgramPadded(const Disk& disk) {
  Bytes file = ProgramPlain(disk);
  file.resize((file.size() + kPage - 1) / kPage * kPage, 0);
  return file;
}

// A 128-byte header: the magic, the load address at 5, the length in words at 7.
Bytes ProgramHeadered(const Disk&) {
  constexpr uint8_t kMagic[] = {0x0A, 0x47, 0x4C, 0x21};
  constexpr size_t kHeaderSize = 128;
  Bytes code = GreetingCode();
  code.resize((code.size() + 1) / 2 * 2, 0);
  Bytes file(kMagic, kMagic + sizeof kMagic);
  file.push_back(0);
  Put16(file, kLoadAddress);
  Put16(file, uint32_t(code.size() / 2));
  file.resize(kHeaderSize, 0);
  Append(file, code);
  return file;
}

// ---- The disk image target's seeds -------------------------------------------------------

// The control bytes as fuzz_disk_image.cpp reads them: byte 0 the name (bits 0-3), the size
// (bits 4-6) and write-protect (bit 7); byte 1 speed-up (bit 0), the order the input is
// decoded in (bits 1-2) and the track it is written to (bits 3-7, as (track + 8) / 2).
// The names and sizes are rows of the target's tables.
enum FuzzName { NAME_NONE, NAME_DSK, NAME_DO, NAME_PO, NAME_NIB, NAME_IIE, NAME_PRG, NAME_BIN };
enum FuzzSize { SIZE_AS_IS = 0, SIZE_SECTORS = 1, SIZE_NIBBLES_6656 = 4 };
constexpr int kTrackOffset = 8;
constexpr int kOutsideTrack = 54;

struct DiskSeed {
  const char* file;
  FuzzName name;
  FuzzSize size;
  bool writeProtected;
  bool speedUp;
  DiskSectorOrder order;
  int writtenTrack;  // even, -8 to 54
  Bytes (*make)(const Disk& disk);
};

// clang-format off
const DiskSeed kDiskSeeds[] = {
    // file                  name       size               locked fast   order         track          make
    {"dsk",                  NAME_DSK,  SIZE_AS_IS,        false, false, ORDER_DOS,    16,            Dsk},
    {"dsk-protected-fast",   NAME_DSK,  SIZE_AS_IS,        true,  true,  ORDER_DOS,    0,             Dsk},
    {"dsk-no-extension",     NAME_NONE, SIZE_AS_IS,        false, false, ORDER_DOS,    2,             Dsk},
    {"do",                   NAME_DO,   SIZE_AS_IS,        false, true,  ORDER_DOS,    34,            Dsk},
    {"dsk-macbinary",        NAME_DSK,  SIZE_AS_IS,        false, false, ORDER_DOS,    kOutsideTrack, MacBinaryDsk},
    {"dsk-one-track-filled", NAME_DSK,  SIZE_SECTORS,      false, false, ORDER_DOS,    4,             DskFirstTrack},
    {"po",                   NAME_PO,   SIZE_AS_IS,        false, false, ORDER_PRODOS, 16,            Po},
    {"nib",                  NAME_NIB,  SIZE_AS_IS,        false, false, ORDER_DOS,    0,             Nib6656},
    {"nib-6384",             NAME_NIB,  SIZE_AS_IS,        false, true,  ORDER_DOS,    20,            Nib6384},
    {"nib-one-track-filled", NAME_NIB,  SIZE_NIBBLES_6656, false, false, ORDER_DOS,    6,             NibFirstTrack},
    {"iie-sectors",          NAME_IIE,  SIZE_AS_IS,        false, false, ORDER_IIE,    0,             IieSectors},
    {"iie-nibbles",          NAME_IIE,  SIZE_AS_IS,        false, false, ORDER_DOS,    0,             IieNibbles},
    {"prg",                  NAME_PRG,  SIZE_AS_IS,        false, false, ORDER_DOS,    0,             ProgramPlain},
    {"prg-headered",         NAME_PRG,  SIZE_AS_IS,        false, false, ORDER_DOS,    0,             ProgramHeadered},
    {"bin-padded",           NAME_BIN,  SIZE_AS_IS,        false, false, ORDER_DOS,    0,             ProgramPadded},
};
// clang-format on

Bytes ControlBytes(const DiskSeed& seed) {
  uint8_t pick = uint8_t(seed.name | seed.size << 4 | (seed.writeProtected ? 0x80 : 0));
  uint8_t mode = uint8_t((seed.speedUp ? 1 : 0) | seed.order << 1 | (seed.writtenTrack + kTrackOffset) / 2 << 3);
  return {pick, mode};
}

// ---- Logo pictures -----------------------------------------------------------------------

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kLatestInfoHeaderSize = 124;  // the longest header kind: more fields at its end
constexpr uint32_t kPixelsPerMetre = 2835;       // 72 dots an inch

struct LogoSeed {
  const char* file;
  int width;
  int height;  // negative: the top row comes first in the file
  int bits;
  uint32_t colorsUsed;  // 0: all that the depth has
  uint32_t infoSize;
};

const LogoSeed kLogoSeeds[] = {
    {"logo-8bit.bmp", 40, 12, 8, 16, kInfoHeaderSize},
    {"logo-8bit-full-table.bmp", 8, 8, 8, 0, kLatestInfoHeaderSize},
    {"logo-4bit-odd-width.bmp", 13, 7, 4, 0, kInfoHeaderSize},
    {"logo-1bit-top-down.bmp", 21, -5, 1, 2, kInfoHeaderSize},
};

// A "V" of colour bands on the background colour 0.
uint8_t LogoPixel(int x, int y, int width, int height, int colors) {
  int fromCentre = 2 * x - (width - 1);
  int reach = (width - 1) * (height - y) / height;
  bool inside = fromCentre >= -reach - 2 && fromCentre <= -reach + 2;
  inside = inside || (fromCentre >= reach - 2 && fromCentre <= reach + 2);
  return inside ? uint8_t(1 + y % (colors - 1)) : 0;
}

Bytes LogoRow(const LogoSeed& seed, int y, int height, int colors) {
  size_t rowSize = (size_t(seed.width) * size_t(seed.bits) + 31) / 32 * 4;
  Bytes row(rowSize, 0);
  int perByte = 8 / seed.bits;
  for (int x = 0; x < seed.width; ++x) {
    int shift = 8 - seed.bits * (x % perByte + 1);  // the leftmost pixel in the high bits
    row[size_t(x / perByte)] |= uint8_t(LogoPixel(x, y, seed.width, height, colors) << shift);
  }
  return row;
}

Bytes Logo(const LogoSeed& seed) {
  int height = seed.height < 0 ? -seed.height : seed.height;
  int colors = seed.colorsUsed ? int(seed.colorsUsed) : 1 << seed.bits;
  Bytes pixels;
  for (int i = 0; i < height; ++i) Append(pixels, LogoRow(seed, seed.height < 0 ? i : height - 1 - i, height, colors));
  uint32_t pixelsAt = kFileHeaderSize + seed.infoSize + uint32_t(colors) * 4;

  Bytes file = {'B', 'M'};
  Put32(file, pixelsAt + uint32_t(pixels.size()));
  Put32(file, 0);
  Put32(file, pixelsAt);
  Put32(file, seed.infoSize);
  Put32(file, uint32_t(seed.width));
  Put32(file, uint32_t(seed.height));
  Put16(file, 1);  // planes
  Put16(file, uint32_t(seed.bits));
  Put32(file, 0);  // uncompressed
  Put32(file, uint32_t(pixels.size()));
  Put32(file, kPixelsPerMetre);
  Put32(file, kPixelsPerMetre);
  Put32(file, seed.colorsUsed);
  Put32(file, 0);  // every colour matters
  file.resize(kFileHeaderSize + seed.infoSize, 0);
  for (int i = 0; i < colors; ++i) {  // blue, green, red, reserved
    file.push_back(uint8_t(i * 53));
    file.push_back(uint8_t(255 - i * 31));
    file.push_back(uint8_t(i * 97 + 40));
    file.push_back(0);
  }
  Append(file, pixels);
  return file;
}

// ---- Save states -------------------------------------------------------------------------

Bytes StateOfFields(uint32_t machine, const Disk& disk) {
  StateFieldWriter cpu;
  cpu.U8(0xA9);
  cpu.U16(0xFA62);
  cpu.U64(1'020'484);
  cpu.Bool(true);
  StateFieldWriter drive;
  drive.Text("/disks/MASTER.DSK");
  drive.U32(uint32_t(disk.dsk.size()));
  drive.Bytes(disk.tracks[0].data(), disk.tracks[0].size());
  StateWriter writer(machine);
  writer.AddSection("cpu", 1, cpu.Data());
  writer.AddSection("disk", 1, drive.Data());
  writer.AddSection("memory", 2, std::string(512, '\0'));
  std::string file = writer.Finish();
  return Bytes(file.begin(), file.end());
}

Bytes EmptyState() {
  std::string file = StateWriter(MACHINE_APPLE2E).Finish();
  return Bytes(file.begin(), file.end());
}

// ---- Files -------------------------------------------------------------------------------

bool ReadFile(const std::string& path, Bytes& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out.flush());
}

bool MakeFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  return !error;
}

bool WriteDiskSeeds(const Disk& disk, const std::filesystem::path& folder) {
  for (const DiskSeed& seed : kDiskSeeds) {
    Bytes contents = seed.make(disk);
    if (contents.empty()) {
      std::fprintf(stderr, "make_fuzz_seeds: the disk codec could not make the seed %s\n", seed.file);
      return false;
    }
    Bytes file = ControlBytes(seed);
    Append(file, contents);
    if (!WriteFile(folder / seed.file, file)) return false;
  }
  return true;
}

bool WriteLogoSeeds(const std::filesystem::path& folder) {
  for (const LogoSeed& seed : kLogoSeeds)
    if (!WriteFile(folder / seed.file, Logo(seed))) return false;
  return true;
}

// A //e started on a firmware of zeros in a folder of its own beside `folder`, saved whole.
bool WriteMachineStateSeeds(const std::filesystem::path& folder) {
  const std::filesystem::path romFolder = folder.string() + "-rom";
  if (!MakeFolder(romFolder) || !WriteFile(romFolder / "APPLE2E.ROM", Bytes(kMemoryRomSize, 0))) return false;
  ProgramDirectory = romFolder.string() + "/";
  MachineType = MACHINE_APPLE2E;
  MemoryInitialize();
  std::string state = MachineSaveState().Finish();
  MemoryDestroy();
  std::error_code ignored;
  std::filesystem::remove_all(romFolder, ignored);
  return WriteFile(folder / "apple2e.state", Bytes(state.begin(), state.end()));
}

bool WriteStateSeeds(const Disk& disk, const std::filesystem::path& folder) {
  return WriteFile(folder / "apple2e.state", StateOfFields(MACHINE_APPLE2E, disk)) &&
         WriteFile(folder / "apple2plus.state", StateOfFields(MACHINE_APPLE2PLUS, disk)) &&
         WriteFile(folder / "empty.state", EmptyState());
}

}  // namespace

// WOZ images of both versions whose first tracks are the demo disk's, 8 bits a nibble.
WozImage WozOf(const Disk& disk, int version) {
  WozImage image;
  image.version = version;
  image.info.creator = "make_fuzz_seeds";
  image.meta = {{"title", "Vintra Demonstration Disk"}, {"publisher", "Vintra"}};
  for (int track = 0; track < 3; ++track) {
    WozTrack& bits = image.tracks.emplace_back();
    bits.data = disk.tracks[size_t(track)];
    bits.bitCount = uint32_t(bits.data.size() * 8);
    image.tmap[size_t(track * 4)] = image.tmap[size_t(track * 4 + 1)] = uint8_t(track);
  }
  return image;
}

bool WriteWozSeeds(const Disk& disk, const std::filesystem::path& folder) {
  for (int version : {1, 2}) {
    std::string file = WozWrite(WozOf(disk, version));
    if (!WriteFile(folder / ("demo.woz" + std::to_string(version)), Bytes(file.begin(), file.end()))) return false;
  }
  return true;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_fuzz_seeds MASTER.DSK FOLDER\n");
    return kExitUsage;
  }
  const std::string input = argv[1];
  const std::filesystem::path output = argv[2];
  Disk disk;
  if (!ReadFile(input, disk.dsk)) {
    std::fprintf(stderr, "make_fuzz_seeds: cannot read %s\n", input.c_str());
    return kExitFailure;
  }
  if (disk.dsk.size() != kDiskSize) {
    std::fprintf(stderr, "make_fuzz_seeds: %s holds %zu bytes, not the %zu of a DOS-order disk\n", input.c_str(),
                 disk.dsk.size(), kDiskSize);
    return kExitFailure;
  }

  DiskImageInitialize();
  if (!DiskWorkBuffer) {
    std::fprintf(stderr, "make_fuzz_seeds: no memory for the disk codec\n");
    return kExitFailure;
  }
  Nibblize(disk);
  const std::filesystem::path diskFolder = output / "fuzz_disk_image", logoFolder = output / "fuzz_logo";
  const std::filesystem::path stateFolder = output / "fuzz_state_file", machineFolder = output / "fuzz_machine_state";
  const std::filesystem::path wozFolder = output / "fuzz_woz";
  bool written = MakeFolder(diskFolder) && MakeFolder(logoFolder) && MakeFolder(stateFolder) &&
                 MakeFolder(machineFolder) && MakeFolder(wozFolder) && WriteDiskSeeds(disk, diskFolder) &&
                 WriteLogoSeeds(logoFolder) && WriteStateSeeds(disk, stateFolder) &&
                 WriteMachineStateSeeds(machineFolder) && WriteWozSeeds(disk, wozFolder);
  DiskImageDestroy();
  if (!written) {
    std::fprintf(stderr, "make_fuzz_seeds: cannot write the seeds into %s\n", output.c_str());
    return kExitFailure;
  }
  return kExitSuccess;
}
