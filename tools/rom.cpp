#include "tools/rom.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "host/host.h"
#include "shell/shell.h"
#include "tools/options.h"

const char kRomSynopsis[] =
    "--machine 2e|2plus --out FILE [--system FILE] [--internal FILE] [--slot N FILE] INPUT...";
const char kRomDescription[] =
    "      Builds the machine's ROM file (\"APPLE2E.ROM\" or \"APPLE2.ROM\") from your own dumps:\n"
    "      each INPUT is a file, a folder (its files, not its subfolders) or a zip archive, and\n"
    "      the chip pieces (or whole dumps, //e $C000-$FFFF and ][+ $D000-$FFFF) are recognised\n"
    "      by size and CRC-32, whatever their names; --system (12,288 bytes, $D000-$FFFF),\n"
    "      --internal (//e, 4,096 bytes $C000-$CFFF or 3,840 $C100-$CFFF) and --slot N (256\n"
    "      bytes, $Cn00-$CnFF) place a file that is not a known piece. Exits 2 naming what is\n"
    "      still missing, and writes nothing then.\n";

namespace {

constexpr int kExitWritten = 0;
// Used only when the finished image can't be written; bad options, unreadable inputs and missing
// pieces all end in kExitBadInput.
constexpr int kExitWriteFailed = 1;
constexpr int kExitBadInput = 2;

constexpr size_t kRomFileSize = 0x5000;
constexpr size_t kSlotRomSize = 0x100;
constexpr uint32_t kSlotsOffset = 0x0000;      // $Cn00 at n * $100
constexpr uint32_t kInternalOffset = 0x1000;   // the //e's $C000-$CFFF
constexpr uint32_t kSystemOffset = 0x2000;     // $D000-$FFFF
constexpr size_t kSystemSize = 0x3000;
constexpr size_t kInternalSize = 0x1000;
constexpr size_t kLargestPiece = 0x10000;     // a file or an archive entry above this is no chip dump
constexpr size_t kLargestArchive = 0x1000000;  // an archive above this is no set of ROM dumps
constexpr int kMostParts = 6;
// The temporary file the ROM is written to, beside it: short, whatever the target's name.
constexpr const char* kTemporaryStem = ".vintra-rom";

// A run of a piece's bytes copied into the ROM file.
struct Placement {
  uint32_t from;    // offset in the piece
  uint32_t to;      // offset in the ROM file
  // An empty {} in the table below is zero-initialised, so its length is 0 and the copying loops
  // pass over it.
  uint32_t length;  // 0: unused
};

// The values index the halves array in ChooseFamily, so a new family needs a larger array there.
enum Family { FAMILY_NONE, FAMILY_ENHANCED, FAMILY_ORIGINAL };

struct KnownPiece {
  const char* id;  // the name a test table gives it
  const char* description;
  uint32_t machines;  // bit per machine type
  Family family;
  uint32_t size;
  uint32_t crc;
  Placement placements[2];
  // A whole dump, as ROM collections carry it: these chips' pieces joined in this order; its
  // CRC-32 follows from theirs.
  const char* parts[kMostParts] = {};
};

// Built the same way as machineBit in RomCommand, so a single & tells whether an entry applies to
// the chosen machine.
constexpr uint32_t kPlus = 1u << MACHINE_APPLE2PLUS;
constexpr uint32_t kIIe = 1u << MACHINE_APPLE2E;

// The //e's $C000-$DFFF piece: its $C100-$CFFF is the internal ROM, its $D000-$DFFF the start of
// the system ROM; $C000-$C0FF is the I/O page and is not kept.
constexpr Placement kIIeLowHalf[2] = {{0x0100, kInternalOffset + 0x100, 0x0F00}, {0x1000, kSystemOffset, 0x1000}};
// The whole //e dump $C000-$FFFF: the low half's places, the system ROM running on to $FFFF.
constexpr Placement kIIeWhole[2] = {kIIeLowHalf[0], {0x1000, kSystemOffset, kSystemSize}};

KnownPiece pieces[] = {
    {"2e-enhanced-c000", "//e (enhanced) $C000-$DFFF", kIIe, FAMILY_ENHANCED, 0x2000, 0x443aa7c4, {kIIeLowHalf[0], kIIeLowHalf[1]}},
    {"2e-enhanced-e000", "//e (enhanced) $E000-$FFFF", kIIe, FAMILY_ENHANCED, 0x2000, 0x95e10034, {{0, 0x3000, 0x2000}, {}}},
    {"2e-original-c000", "//e (original) $C000-$DFFF", kIIe, FAMILY_ORIGINAL, 0x2000, 0xe248835e, {kIIeLowHalf[0], kIIeLowHalf[1]}},
    {"2e-original-e000", "//e (original) $E000-$FFFF", kIIe, FAMILY_ORIGINAL, 0x2000, 0xfc3d59d8, {{0, 0x3000, 0x2000}, {}}},
    {"2plus-d000", "][+ $D000-$D7FF", kPlus, FAMILY_NONE, 0x800, 0x6f05f949, {{0, 0x2000, 0x800}, {}}},
    {"2plus-d800", "][+ $D800-$DFFF", kPlus, FAMILY_NONE, 0x800, 0x1f08087c, {{0, 0x2800, 0x800}, {}}},
    {"2plus-e000", "][+ $E000-$E7FF", kPlus, FAMILY_NONE, 0x800, 0x2b8d9a89, {{0, 0x3000, 0x800}, {}}},
    {"2plus-e800", "][+ $E800-$EFFF", kPlus, FAMILY_NONE, 0x800, 0x5719871a, {{0, 0x3800, 0x800}, {}}},
    {"2plus-f000", "][+ $F000-$F7FF", kPlus, FAMILY_NONE, 0x800, 0x9a04eecf, {{0, 0x4000, 0x800}, {}}},
    {"2plus-f800", "][+ $F800-$FFFF", kPlus, FAMILY_NONE, 0x800, 0x079589c4, {{0, 0x4800, 0x800}, {}}},
    {"disk2-boot", "Disk II 16-sector boot ROM", kPlus | kIIe, FAMILY_NONE, 0x100, 0xce7144f6, {{0, 0x0600, 0x100}, {}}},
    {"2e-enhanced-c000-ffff", "//e (enhanced) $C000-$FFFF", kIIe, FAMILY_ENHANCED, 0x4000, 0, {kIIeWhole[0], kIIeWhole[1]},
     {"2e-enhanced-c000", "2e-enhanced-e000"}},
    {"2e-original-c000-ffff", "//e (original) $C000-$FFFF", kIIe, FAMILY_ORIGINAL, 0x4000, 0, {kIIeWhole[0], kIIeWhole[1]},
     {"2e-original-c000", "2e-original-e000"}},
    {"2plus-d000-ffff", "][+ $D000-$FFFF", kPlus, FAMILY_NONE, 0x3000, 0, {{0, 0x2000, 0x3000}, {}},
     {"2plus-d000", "2plus-d800", "2plus-e000", "2plus-e800", "2plus-f000", "2plus-f800"}},
};

// What the finished file must hold, by machine; a range is missing unless every byte was placed.
struct Region {
  const char* description;
  uint32_t machines;
  uint32_t offset;
  uint32_t length;
  const char* option;  // the explicit option that fills it
};

// System ranges are cut where the known pieces end, so that each missing line can name the piece
// that fills it. Slots other than 6 and the $C000-$C0FF page aren't listed; they may stay zero
// without stopping the build.
const Region kRegions[] = {
    {"the //e's internal ROM $C100-$CFFF", kIIe, 0x1100, 0x0F00, "--internal FILE"},
    {"system ROM $D000-$DFFF", kIIe, 0x2000, 0x1000, "--system FILE"},
    {"system ROM $E000-$FFFF", kIIe, 0x3000, 0x2000, "--system FILE"},
    {"system ROM $D000-$D7FF", kPlus, 0x2000, 0x800, "--system FILE"},
    {"system ROM $D800-$DFFF", kPlus, 0x2800, 0x800, "--system FILE"},
    {"system ROM $E000-$E7FF", kPlus, 0x3000, 0x800, "--system FILE"},
    {"system ROM $E800-$EFFF", kPlus, 0x3800, 0x800, "--system FILE"},
    {"system ROM $F000-$F7FF", kPlus, 0x4000, 0x800, "--system FILE"},
    {"system ROM $F800-$FFFF", kPlus, 0x4800, 0x800, "--system FILE"},
    {"the Disk II boot ROM in slot 6 ($C600-$C6FF)", kPlus | kIIe, 0x0600, 0x100, "--slot 6 FILE"},
};

// Besides the program's own files, what it writes in its folder: the command will not write over
// any of them (other than the ROM it builds).
const char* const kWrittenFiles[] = {"Trace.txt", "Profile.txt", "Output.bin", "user.ini"};

// A known piece found among the inputs, for this machine, the first of its kind.
struct Found {
  const KnownPiece* piece;
  std::string name;  // printable; "dumps.zip:rom/342-0135.bin" for an archive's entry
  std::vector<uint8_t> bytes;
};

// An explicit --system, --internal or --slot placement.
struct Explicit {
  std::string option;
  std::string path;
  // Offset in the ROM file, set by AddExplicit once the size has been checked, so that the bytes
  // fit there.
  uint32_t to;
  std::vector<uint8_t> bytes;
};

struct Job {
  uint32_t machine = 0;
  uint32_t machineBit = 0;
  std::string out;
  std::string table;
  std::vector<std::string> inputs;
  std::vector<Explicit> explicits;
};

std::string HexCrc(uint32_t crc) {
  char text[12];
  std::snprintf(text, sizeof text, "%08x", unsigned(crc));
  return text;
}

// Both ends are inclusive, so length must not be 0: offset 0x3000 with length 0x2000 gives
// "$3000-$4FFF". The numbers are file offsets, although they look like machine addresses.
std::string Range(uint32_t offset, uint32_t length) { return Hex4(offset) + "-" + Hex4(offset + length - 1); }

// The inner call with a null buffer returns zlib's starting value for a CRC.
uint32_t Crc(const std::vector<uint8_t>& bytes) {
  return uint32_t(crc32(crc32(0, nullptr, 0), bytes.data(), uInt(bytes.size())));
}

// A name as printed: control characters (of a file's or an archive entry's name) as \xHH.
std::string Printable(const std::string& name) {
  std::string text;
  for (char c : name) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      text += c;
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", unsigned(byte));
    text += escaped;
  }
  return text;
}

enum ReadOutcome { READ_WHOLE, READ_NOT_REGULAR, READ_TOO_LARGE, READ_FAILED };

struct FileRead {
  ReadOutcome outcome;
  uint64_t size;  // the file's size, unless it failed
  int error;      // errno when it failed
};

// Reads a regular file of at most `limit` bytes, once; a FIFO or a device is not even waited on.
FileRead ReadFile(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes) {
  int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return {READ_FAILED, 0, errno};
  struct stat info;
  FileRead read = {READ_WHOLE, 0, 0};
  if (fstat(descriptor, &info) != 0)
    read = {READ_FAILED, 0, errno};
  else if (!S_ISREG(info.st_mode))
    read.outcome = READ_NOT_REGULAR;
  else if (read.size = uint64_t(info.st_size); read.size > limit)
    read.outcome = READ_TOO_LARGE;
  else {
    bytes.resize(size_t(read.size));
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::read(descriptor, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) read = {READ_FAILED, 0, errno};
      if (n <= 0) break;
      done += size_t(n);
    }
    bytes.resize(done);
  }
  close(descriptor);
  return read;
}

bool IsLink(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool IsDirectory(const std::string& path) {
  // With an error_code the call doesn't throw; a path that can't be examined simply counts as no
  // directory.
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

// ---- zip archives: the central directory, stored and deflated entries ----

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
// The record sizes here cover the fixed part only; names, extra fields and comments of variable
// length follow it.
constexpr size_t kEndSize = 22;
// The end record stores its comment's length in 16 bits, which bounds how far back ReadZip has to
// search.
constexpr size_t kLongestComment = 0xFFFF;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr uint16_t kFlagEncrypted = 1;

// Little-endian: the bytes 0x50 0x4B give 0x4B50. Neither reader checks bounds, so the caller must
// first make sure that 2 or 4 bytes exist at the offset.
uint32_t Get16(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at] | b[at + 1] << 8); }
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }

// An archive without entries starts directly with the end record, hence the second signature.
bool LooksLikeZip(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' &&
         (Get32(bytes, 0) == kLocalSignature || Get32(bytes, 0) == kEndSignature);
}

// Inflates one entry in a single call into a buffer of exactly the declared size. Data that would
// expand further can't reach Z_STREAM_END, and data that ends early fails the total_out
// comparison, so both count as damaged.
std::string Inflate(const uint8_t* data, size_t size, size_t expected, std::vector<uint8_t>& out) {
  out.assign(expected, 0);
  z_stream stream{};
  // Negative window bits select raw deflate data, since zip entries carry no zlib header or
  // checksum; ReadZip compares the CRC itself.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return "the decompressor could not start";
  stream.next_in = const_cast<uint8_t*>(data);
  stream.avail_in = uInt(size);
  stream.next_out = out.data();
  stream.avail_out = uInt(expected);
  int result = inflate(&stream, Z_FINISH);
  bool whole = result == Z_STREAM_END && stream.total_out == expected;
  inflateEnd(&stream);
  return whole ? "" : "its compressed data is damaged";
}

// ---- choosing the pieces ----

const KnownPiece* FindPiece(uint64_t size, uint32_t crc) {
  for (const KnownPiece& piece : pieces)
    if (piece.size == size && piece.crc == crc) return &piece;
  return nullptr;
}

// The known piece of this size and CRC-32 when it is still wanted; a line says why not. Only a
// wanted piece's bytes are read from an archive and kept, so that nothing is inflated twice.
const KnownPiece* Wanted(const Job& job, const std::vector<Found>& found, const std::string& name, uint64_t size,
                         uint32_t crc) {
  const KnownPiece* piece = FindPiece(size, crc);
  auto again = [piece](const Found& f) { return f.piece == piece; };
  if (!piece)
    std::printf("skipped %s: not a known piece (%llu bytes, CRC-32 %s)\n", name.c_str(), (unsigned long long)size,
                HexCrc(crc).c_str());
  else if (!(piece->machines & job.machineBit))
    std::printf("skipped %s: %s, not for this machine\n", name.c_str(), piece->description);
  else if (std::any_of(found.begin(), found.end(), again))
    std::printf("skipped %s: %s again\n", name.c_str(), piece->description);
  else
    return piece;
  return nullptr;
}

// Reads the archive's wanted entries; returns an error message, empty when it could read them.
std::string ReadZip(const Job& job, const std::string& name, const std::vector<uint8_t>& zip,
                    std::vector<Found>& found) {
  if (zip.size() < kEndSize) return "too short to be a zip archive";
  size_t end = std::string::npos;
  size_t lowest = zip.size() > kEndSize + kLongestComment ? zip.size() - kEndSize - kLongestComment : 0;
  for (size_t at = zip.size() - kEndSize + 1; at-- > lowest;)
    if (Get32(zip, at) == kEndSignature) {
      end = at;
      break;
    }
  if (end == std::string::npos) return "no zip central directory (not a zip archive, or cut short)";
  uint32_t count = Get16(zip, end + 10);
  uint32_t directorySize = Get32(zip, end + 12);
  uint32_t directory = Get32(zip, end + 16);
  if (count == 0xFFFF || directory == 0xFFFFFFFF) return "a zip64 archive, which is not supported";
  if (uint64_t(directory) + directorySize > end) return "its central directory lies outside the file";
  size_t at = directory;
  for (uint32_t i = 0; i < count; ++i) {
    if (at + kCentralSize > end || Get32(zip, at) != kCentralSignature) return "its central directory is damaged";
    uint32_t flags = Get16(zip, at + 8), method = Get16(zip, at + 10), crc = Get32(zip, at + 16);
    uint32_t packed = Get32(zip, at + 20), size = Get32(zip, at + 24);
    uint32_t nameLength = Get16(zip, at + 28), extraLength = Get16(zip, at + 30), commentLength = Get16(zip, at + 32);
    uint32_t local = Get32(zip, at + 42);
    if (at + kCentralSize + nameLength > end) return "its central directory is damaged";
    std::string entry = Printable(
        std::string(zip.begin() + long(at + kCentralSize), zip.begin() + long(at + kCentralSize + nameLength)));
    at += kCentralSize + nameLength + extraLength + commentLength;
    std::string full = name + ":" + entry;
    if (!entry.empty() && entry.back() == '/') continue;  // a folder
    if (size > kLargestPiece) {
      std::printf("skipped %s: %u bytes, too large to be a ROM piece\n", full.c_str(), unsigned(size));
      continue;
    }
    const KnownPiece* piece = Wanted(job, found, full, size, crc);
    if (!piece) continue;
    if (flags & kFlagEncrypted) return "entry '" + entry + "' is encrypted, which is not supported";
    if (method != kMethodStored && method != kMethodDeflated)
      return "entry '" + entry + "' uses compression method " + std::to_string(method) +
             " (only stored and deflated entries can be read)";
    if (uint64_t(local) + kLocalSize > zip.size() || Get32(zip, local) != kLocalSignature)
      return "entry '" + entry + "' has no local header";
    size_t data = local + kLocalSize + Get16(zip, local + 26) + Get16(zip, local + 28);
    if (uint64_t(data) + packed > zip.size()) return "entry '" + entry + "' is cut short";
    Found kept{piece, full, {}};
    if (method == kMethodStored) {
      if (packed != size) return "entry '" + entry + "' is damaged (stored sizes differ)";
      kept.bytes.assign(zip.begin() + long(data), zip.begin() + long(data + size));
    } else {
      std::string error = Inflate(zip.data() + data, packed, size, kept.bytes);
      if (!error.empty()) return "entry '" + entry + "': " + error;
    }
    if (Crc(kept.bytes) != crc) return "entry '" + entry + "' is damaged (its CRC-32 does not match)";
    found.push_back(std::move(kept));
  }
  return "";
}

// A file, a zip archive or a folder's files (not its subfolders). Within a folder, what is no
// regular file, or a link that leads nowhere, is skipped.
std::string ReadInput(const Job& job, const std::string& path, bool inFolder, std::vector<Found>& found) {
  std::string name = Printable(path);
  if (IsDirectory(path)) {
    if (inFolder) return "";
    std::error_code error;
    std::filesystem::directory_iterator folder(path, error);
    if (error) return "cannot open folder " + name + ": " + error.message();
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& item : folder) {
      std::string file = item.path().filename().string();
      if (file[0] != '.') names.push_back(file);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& item : names) {
      std::string error = ReadInput(job, path + (path.back() == '/' ? "" : "/") + item, true, found);
      if (!error.empty()) return error;
    }
    return "";
  }
  // A big file is read only when it is named as an archive.
  bool zipName = path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".zip") == 0;
  std::vector<uint8_t> bytes;
  FileRead read = ReadFile(path, zipName ? kLargestArchive : kLargestPiece, bytes);
  if (read.outcome == READ_FAILED && inFolder && IsLink(path)) {
    std::printf("skipped %s: a link that cannot be followed (%s)\n", name.c_str(), std::strerror(read.error));
    return "";
  }
  if (read.outcome == READ_FAILED) return "cannot read " + name + ": " + std::strerror(read.error);
  if (read.outcome == READ_NOT_REGULAR) {
    std::printf("skipped %s: not a regular file\n", name.c_str());
    return "";
  }
  if (read.outcome == READ_TOO_LARGE) {
    std::printf("skipped %s: %llu bytes, too large to be %s\n", name.c_str(), (unsigned long long)read.size,
                zipName ? "an archive of ROM dumps" : "a ROM piece");
    return "";
  }
  if (LooksLikeZip(bytes) || zipName) {
    std::string error = ReadZip(job, name, bytes, found);
    return error.empty() ? "" : "cannot read archive " + name + ": " + error;
  }
  if (const KnownPiece* piece = Wanted(job, found, name, bytes.size(), Crc(bytes)))
    found.push_back({piece, name, std::move(bytes)});
  return "";
}

// ---- the command line and the table ----

// A test table: lines "ID CRC-32" that give a known piece another CRC-32.
std::string LoadTable(const std::string& path) {
  std::ifstream file(path);
  if (!file) return "cannot read the table " + path;
  std::string id, crc;
  // Reads pairs of words separated by any white space; line ends have no meaning of their own.
  while (file >> id >> crc) {
    KnownPiece* piece = nullptr;
    for (KnownPiece& p : pieces)
      if (id == p.id) piece = &p;
    char* stop = nullptr;
    unsigned long value = std::strtoul(crc.c_str(), &stop, 16);
    // A character left at stop means that the word wasn't hexadecimal to its end.
    if (!piece || *stop || crc.empty()) return "bad table line '" + id + " " + crc + "'";
    piece->crc = uint32_t(value);
  }
  return "";
}

const KnownPiece& PieceNamed(const char* id) {
  for (const KnownPiece& piece : pieces)
    if (std::strcmp(piece.id, id) == 0) return piece;
  std::abort();  // the table names only its own rows
}

// A whole dump's CRC-32 from its chips' (which a test table may have given).
void JoinPieces() {
  for (KnownPiece& whole : pieces) {
    if (!whole.parts[0]) continue;
    uLong crc = crc32(0, nullptr, 0);
    for (const char* id : whole.parts)
      if (id) crc = crc32_combine(crc, PieceNamed(id).crc, PieceNamed(id).size);
    whole.crc = uint32_t(crc);
  }
}

std::string AddExplicit(Job& job, const std::string& option, const std::string& slot, const std::string& path) {
  Explicit placement{option, path, 0, {}};
  FileRead read = ReadFile(path, kLargestPiece, placement.bytes);
  if (read.outcome == READ_FAILED || read.outcome == READ_NOT_REGULAR) return "cannot read " + path;
  uint64_t size = read.size;
  auto wrongSize = [&](const std::string& wanted) {
    return path + " is " + std::to_string(size) + " bytes; " + option + " takes " + wanted;
  };
  if (option == "--system") {
    if (size != kSystemSize) return wrongSize("12,288 ($D000-$FFFF)");
    placement.to = kSystemOffset;
  } else if (option == "--internal") {
    if (job.machine != MACHINE_APPLE2E) return "--internal is for the //e only";
    if (size != kInternalSize && size != kInternalSize - kSlotRomSize)
      return wrongSize("4,096 ($C000-$CFFF) or 3,840 ($C100-$CFFF)");
    // $C000-$C0FF is the I/O page, never read from the ROM.
    if (size == kInternalSize) placement.bytes.erase(placement.bytes.begin(), placement.bytes.begin() + kSlotRomSize);
    placement.to = kInternalOffset + kSlotRomSize;
  } else {
    if (slot.size() != 1 || slot[0] < '1' || slot[0] > '7') return "--slot takes a slot number 1 to 7, not '" + slot + "'";
    if (size != kSlotRomSize) return wrongSize("256 ($Cn00-$CnFF)");
    placement.to = kSlotsOffset + uint32_t(slot[0] - '0') * kSlotRomSize;
  }
  job.explicits.push_back(std::move(placement));
  return "";
}

std::string ParseJob(const std::vector<std::string>& arguments, Job& job) {
  // --slot takes two values, so its number is split off before the common parser sees it.
  std::vector<std::string> rest;
  std::vector<std::pair<std::string, std::string>> slots;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] != "--slot") {
      rest.push_back(arguments[i]);
      continue;
    }
    if (i + 2 >= arguments.size()) return "--slot needs a slot number and a file";
    slots.push_back({arguments[i + 1], arguments[i + 2]});
    i += 2;
  }
  std::vector<ParsedOption> options;
  std::string error = SplitOptions(rest, {}, {"--machine", "--out", "--system", "--internal", "--table"}, options);
  if (!error.empty()) return error;
  std::optional<uint32_t> machine;
  std::vector<ParsedOption> placed;
  for (const ParsedOption& option : options) {
    if (option.name.empty())
      job.inputs.push_back(option.value);
    else if (option.name == "--machine") {
      machine = ParseMachine(option.value);
      if (!machine) return "unknown machine '" + option.value + "' (2e or 2plus)";
    } else if (option.name == "--out")
      job.out = option.value;
    else if (option.name == "--table")
      job.table = option.value;
    else
      placed.push_back(option);
  }
  if (!machine) return "--machine 2e|2plus is needed";
  if (job.out.empty()) return "--out FILE is needed";
  job.machine = *machine;
  job.machineBit = 1u << job.machine;
  if (!job.table.empty()) {
    error = LoadTable(job.table);
    if (!error.empty()) return error;
  }
  JoinPieces();
  for (const ParsedOption& option : placed) {
    error = AddExplicit(job, option.name, "", option.value);
    if (!error.empty()) return error;
  }
  for (const auto& [slot, path] : slots) {
    error = AddExplicit(job, "--slot", slot, path);
    if (!error.empty()) return error;
  }
  if (job.inputs.empty() && job.explicits.empty()) return "no INPUT given";
  return "";
}

// ---- assembling ----

std::string FamilyName(Family family) { return family == FAMILY_ENHANCED ? "enhanced" : "original"; }

// A //e piece holds one half, or both when it is the whole dump.
int Halves(const KnownPiece& piece) {
  if (!piece.parts[0]) return 1;
  return int(std::count_if(std::begin(piece.parts), std::end(piece.parts), [](const char* id) { return id; }));
}

// The //e's halves must come from one ROM: a complete pair wins; halves of two kinds otherwise are
// refused, naming their files, since the two ROMs call into each other at different addresses.
std::string ChooseFamily(const std::vector<Found>& found, Family& chosen) {
  int halves[3] = {0, 0, 0};
  for (const Found& f : found) halves[f.piece->family] += Halves(*f.piece);
  chosen = FAMILY_NONE;
  for (Family family : {FAMILY_ENHANCED, FAMILY_ORIGINAL})
    if (halves[family] >= 2) {
      chosen = family;
      return "";
    }
  if (!halves[FAMILY_ENHANCED] || !halves[FAMILY_ORIGINAL]) return "";
  std::string files;
  for (const Found& f : found)
    if (f.piece->family != FAMILY_NONE) files += (files.empty() ? "" : ", ") + f.name + " is " + f.piece->description;
  return "the //e's halves found are one enhanced and one original (" + files + "); give both halves of one of them";
}

std::string PlacedRanges(const KnownPiece& piece) {
  std::string text;
  for (const Placement& p : piece.placements)
    if (p.length) text += (text.empty() ? "" : " and ") + Range(p.to, p.length);
  return text;
}

// Names the known pieces that would fill a missing region, using the CRCs now in force, including
// those from a table.
std::string Hints(const Region& region, uint32_t machineBit) {
  std::string text;
  for (const KnownPiece& piece : pieces) {
    if (!(piece.machines & machineBit)) continue;
    for (const Placement& p : piece.placements)
      if (p.length && p.to < region.offset + region.length && region.offset < p.to + p.length) {
        text += std::string(text.empty() ? "" : ", or ") + piece.description + " (" + std::to_string(piece.size) +
                " bytes, CRC-32 " + HexCrc(piece.crc) + ")";
        break;
      }
  }
  return text;
}

// The folder part of a path, with its slash; "./" for a bare name.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string CheckTarget(const Job& job) {
  if (IsDirectory(job.out)) return job.out + " is a folder";
  for (const std::string& input : job.inputs)
    if (HostIsSameFile(job.out.c_str(), input.c_str())) return "--out " + job.out + " is one of the inputs";
  for (const Explicit& e : job.explicits)
    if (HostIsSameFile(job.out.c_str(), e.path.c_str())) return "--out " + job.out + " is the file of " + e.option;
  // The owner's write permission is asked for too, since root may write anything.
  struct stat info;
  bool exists = stat(job.out.c_str(), &info) == 0;
  if (exists && (access(job.out.c_str(), W_OK) != 0 || !(info.st_mode & S_IWUSR)))
    return job.out + " is read-only; it is left as it is";
  std::string folder = FolderOf(job.out);
  std::string name = job.out.substr(job.out.rfind('/') + 1);
  if (!IsDirectory(folder)) return "no folder " + folder + " to write " + name + " into";
  ShellFindProgramDirectory();
  bool programFolder = HostIsSameFile(folder.c_str(), ProgramDirectory.c_str());
  const char* romName = job.machine == MACHINE_APPLE2E ? "APPLE2E.ROM" : "APPLE2.ROM";
  auto named = [&name](const auto& list) { return std::find(std::begin(list), std::end(list), name) != std::end(list); };
  bool own = named(kShellProgramFiles) || named(kWrittenFiles);
  if (programFolder && name != romName && own)
    return "will not write over the program's own " + name + " (this builds " + romName + ")";
  return "";
}

// Writes beside the target and renames, so that the target is whole or untouched. (Not the
// settings' HostFileReplace: a new ROM file is for every user of the machine to read, 0644.) The
// temporary file's name is short, whatever the target's; one a killed run left is removed.
bool WriteAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string stem = FolderOf(path) + kTemporaryStem;
  HostRemoveStaleReplacements(stem.c_str());
  std::string temporary = HostReplacementTemplate(stem);
  int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) return false;
  bool ok = write(descriptor, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && fsync(descriptor) == 0;
  ok = close(descriptor) == 0 && ok;
  ok = ok && chmod(temporary.c_str(), 0644) == 0 && rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

// Returns the exit code so that a caller can report and leave in one statement.
int Fail(const std::string& message) {
  std::fprintf(stderr, "vintra-cli rom: %s\n", message.c_str());
  return kExitBadInput;
}

}  // namespace

int RomCommand(const std::vector<std::string>& arguments) {
  Job job;
  std::string error = ParseJob(arguments, job);
  if (!error.empty()) return Fail(error + " (try vintra-cli --help)");
  error = CheckTarget(job);
  if (!error.empty()) return Fail(error);
  std::vector<Found> found;
  for (const std::string& input : job.inputs) {
    error = ReadInput(job, input, false, found);
    if (!error.empty()) return Fail(error);
  }
  Family family = FAMILY_NONE;
  error = ChooseFamily(found, family);
  if (!error.empty()) return Fail(error);

  std::vector<uint8_t> rom(kRomFileSize, 0);
  std::vector<bool> placed(kRomFileSize, false);
  for (const Found& f : found) {
    const KnownPiece& piece = *f.piece;
    if (piece.family != FAMILY_NONE && family != FAMILY_NONE && piece.family != family) {
      std::printf("skipped %s: %s, the %s pair is used\n", f.name.c_str(), piece.description,
                  FamilyName(family).c_str());
      continue;
    }
    for (const Placement& p : piece.placements)
      for (uint32_t k = 0; k < p.length; ++k) {
        rom[p.to + k] = f.bytes[p.from + k];
        placed[p.to + k] = true;
      }
    std::printf("found %s: %s, placed at %s\n", f.name.c_str(), piece.description, PlacedRanges(piece).c_str());
  }
  // Given explicitly, a file takes its place over a piece found among the inputs.
  for (const Explicit& e : job.explicits) {
    std::copy(e.bytes.begin(), e.bytes.end(), rom.begin() + e.to);
    std::fill(placed.begin() + e.to, placed.begin() + long(e.to + e.bytes.size()), true);
    std::printf("placed %s (%s): %zu bytes at %s\n", e.path.c_str(), e.option.c_str(), e.bytes.size(),
                Range(e.to, uint32_t(e.bytes.size())).c_str());
  }

  bool missing = false;
  for (const Region& region : kRegions) {
    if (!(region.machines & job.machineBit)) continue;
    auto begin = placed.begin() + region.offset;
    if (std::all_of(begin, begin + region.length, [](bool b) { return b; })) continue;
    std::fprintf(stderr, "missing: %s, from %s, or %s\n", region.description, Hints(region, job.machineBit).c_str(),
                 region.option);
    missing = true;
  }
  if (missing) return Fail("not all pieces were found; " + job.out + " was not written");
  if (!WriteAtomically(job.out, rom)) {
    std::fprintf(stderr, "vintra-cli rom: cannot write %s: %s\n", job.out.c_str(), std::strerror(errno));
    return kExitWriteFailed;
  }
  std::printf("wrote %s (%zu bytes)\n", job.out.c_str(), rom.size());
  return kExitWritten;
}
