// vintra-cli rom: synthetic chip pieces, made known to the command through a table of their own
// CRC-32s, land at their offsets of the 20,480-byte file from loose files, a folder and a zip;
// bad input exits 2 and leaves no file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// 0x5000 bytes in three parts: peripheral space 0x0000-0x0FFF, internal ROM 0x1000-0x1FFF and
// system ROM 0x2000-0x4FFF. Expected() builds its image to this size.
constexpr size_t kRomSize = 20480;

struct PieceShape {
  const char* id;
  size_t size;
};
// The position in this array seeds PieceBytes, so no two pieces share contents even where their
// sizes agree. Reordering changes the bytes and the CRCs, which SetUp works out afresh for each
// test. The ids are also the keys that Piece() looks up.
const PieceShape kShapes[] = {
    {"2e-enhanced-c000", 8192}, {"2e-enhanced-e000", 8192}, {"2e-original-c000", 8192}, {"2e-original-e000", 8192},
    {"2plus-d000", 2048},       {"2plus-d800", 2048},       {"2plus-e000", 2048},       {"2plus-e800", 2048},
    {"2plus-f000", 2048},       {"2plus-f800", 2048},       {"disk2-boot", 256},
};

uint32_t Crc(const std::vector<uint8_t>& bytes) {
  // The inner call with a null buffer returns zlib's starting value, and the outer one runs it
  // over the bytes.
  return uint32_t(crc32(crc32(0, nullptr, 0), bytes.data(), uInt(bytes.size())));
}

// Bytes that tell the piece and the position in it apart, never zero.
std::vector<uint8_t> PieceBytes(size_t index, size_t size) {
  std::vector<uint8_t> bytes(size);
  // The remainder is 0 to 254, so adding 1 keeps zero free to mean "nothing was placed here". k *
  // 7 alone would repeat every 255 bytes; k / 251 shifts the pattern, so for index 0 byte 0 is 1
  // but byte 255 is 1 + (1785 + 1) % 255 = 2. Index 1 starts at 38.
  for (size_t k = 0; k < size; ++k) bytes[k] = uint8_t(1 + (k * 7 + k / 251 + index * 37) % 255);
  return bytes;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes) {
  z_stream stream{};
  // Negative window bits give a raw deflate stream without the zlib header and checksum, which is
  // the form a zip entry holds.
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound needs the initialised stream. Its upper limit leaves room for the whole result,
  // so the single Z_FINISH call below can reach Z_STREAM_END; the surplus is cut off afterwards by
  // total_out.
  std::vector<uint8_t> out(deflateBound(&stream, uLong(bytes.size())));
  stream.next_in = const_cast<uint8_t*>(bytes.data());
  stream.avail_in = uInt(bytes.size());
  stream.next_out = out.data();
  stream.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// The bytes are the uncompressed contents. MakeZip compresses them itself when deflated is set,
// and otherwise stores them as they are.
struct ZipEntry {
  std::string name;
  std::vector<uint8_t> bytes;
  bool deflated;
};

// Low byte first, as zip fields are laid out; bits above 16 are dropped. Through Put32 the
// signature 0x04034b50 comes out as 50 4B 03 04.
void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// A zip archive of local headers, a central directory and its end record.
std::vector<uint8_t> MakeZip(const std::vector<ZipEntry>& entries) {
  std::vector<uint8_t> zip, directory;
  for (const ZipEntry& entry : entries) {
    std::vector<uint8_t> data = entry.deflated ? Deflate(entry.bytes) : entry.bytes;
    // The CRC covers the uncompressed bytes even for a deflated entry. The offset must be taken
    // before the local header is appended, because the directory points at the start of that
    // header.
    uint32_t method = entry.deflated ? 8 : 0, crc = Crc(entry.bytes), offset = uint32_t(zip.size());
    // The 26 bytes that local header and directory entry have in common, from the version needed
    // to the extra field's length. With the signature they make a 30-byte local header; the
    // directory entry adds 2 bytes before them and 14 after, 46 in all. The bad-input test counts
    // on these sizes.
    auto common = [&](std::vector<uint8_t>& out) {
      Put16(out, 20), Put16(out, 0), Put16(out, method), Put16(out, 0), Put16(out, 0);
      Put32(out, crc), Put32(out, uint32_t(data.size())), Put32(out, uint32_t(entry.bytes.size()));
      Put16(out, uint32_t(entry.name.size())), Put16(out, 0);
    };
    Put32(zip, 0x04034b50);
    common(zip);
    zip.insert(zip.end(), entry.name.begin(), entry.name.end());
    zip.insert(zip.end(), data.begin(), data.end());
    Put32(directory, 0x02014b50);
    Put16(directory, 20);
    common(directory);
    Put16(directory, 0), Put16(directory, 0), Put16(directory, 0), Put32(directory, 0), Put32(directory, offset);
    directory.insert(directory.end(), entry.name.begin(), entry.name.end());
  }
  // Taken before the directory is appended, so it is the length of all local entries together. The
  // end record that follows is 22 bytes, with an empty comment.
  uint32_t directoryOffset = uint32_t(zip.size());
  zip.insert(zip.end(), directory.begin(), directory.end());
  Put32(zip, 0x06054b50), Put16(zip, 0), Put16(zip, 0);
  Put16(zip, uint32_t(entries.size())), Put16(zip, uint32_t(entries.size()));
  Put32(zip, uint32_t(directory.size())), Put32(zip, directoryOffset), Put16(zip, 0);
  return zip;
}

class RomCommandTest : public ::testing::Test {
 protected:
  // Each table line is an id and its CRC as eight hex digits. The pieces and the table come from
  // the same bytes, so they cannot disagree.
  void SetUp() override {
    std::string table;
    for (size_t i = 0; i < std::size(kShapes); ++i) {
      pieces_[kShapes[i].id] = PieceBytes(i, kShapes[i].size);
      char line[64];
      std::snprintf(line, sizeof line, "%s %08x\n", kShapes[i].id, unsigned(Crc(pieces_[kShapes[i].id])));
      table += line;
    }
    tablePath_ = folder_.Write("table.txt", std::vector<uint8_t>(table.begin(), table.end()));
  }

  // at() throws on an unknown id, where operator[] would quietly add an empty piece. The reference
  // points into the map and lasts as long as the fixture.
  const std::vector<uint8_t>& Piece(const std::string& id) { return pieces_.at(id); }

  // Every run gets the synthetic table, and arguments are added after it. Callers pass complete
  // paths for their files.
  TestProgramResult Run(const std::string& arguments) {
    return TestRunProgram(VINTRA_CLI, "rom --table " + tablePath_ + " " + arguments, folder_);
  }

  // The file the pieces make: the peripheral space from offset 0, the //e's internal ROM at
  // $1000 + (address - $C000), the system ROM $D000-$FFFF from $2000.
  std::vector<uint8_t> Expected(const std::string& machine, const std::string& family) {
    // Whatever no put() call fills must be zero in the command's output too, as the whole image is
    // compared. For the ][+ that includes all of 0x1000-0x1FFF.
    std::vector<uint8_t> rom(kRomSize, 0);
    auto put = [&](const std::vector<uint8_t>& bytes, size_t from, size_t length, size_t to) {
      std::copy(bytes.begin() + long(from), bytes.begin() + long(from + length), rom.begin() + long(to));
    };
    // Slot 6 answers at $C600, hence 0x600 from the start of the peripheral space.
    put(Piece("disk2-boot"), 0, 256, 0x600);
    if (machine == "2e") {
      const std::vector<uint8_t>& low = Piece("2e-" + family + "-c000");
      // This piece spans $C000-$DFFF and is split in two. Its first 0x100 bytes, the I/O page, are
      // left out; $C100-$CFFF goes to 0x1100 and $D000-$DFFF to 0x2000.
      put(low, 0x100, 0xF00, 0x1100);
      put(low, 0x1000, 0x1000, 0x2000);
      put(Piece("2e-" + family + "-e000"), 0, 0x2000, 0x3000);
    } else {
      const char* ids[] = {"2plus-d000", "2plus-d800", "2plus-e000", "2plus-e800", "2plus-f000", "2plus-f800"};
      // Six 2 KB chips in address order: the last, i = 5, starts at 0x2000 + 0x2800 = 0x4800 and
      // ends exactly at kRomSize. The family plays no part here.
      for (size_t i = 0; i < 6; ++i) put(Piece(ids[i]), 0, 0x800, 0x2000 + i * 0x800);
    }
    return rom;
  }

  // The folder holds nothing beyond `kept`: no output and no temporary file.
  void ExpectNothingWritten(const std::vector<std::string>& kept, const std::string& why) {
    // The iterator does not go into subfolders, so a subfolder counts as one name and its contents
    // are not looked at.
    for (const auto& item : std::filesystem::directory_iterator(folder_.Path())) {
      std::string name = item.path().filename().string();
      bool expected = name == "table.txt" || name == "out.txt" || name == "err.txt" || name == "status.txt" ||
                      std::find(kept.begin(), kept.end(), name) != kept.end();
      EXPECT_TRUE(expected) << why << ": left " << name;
    }
  }

  TestFolder folder_;
  std::map<std::string, std::vector<uint8_t>> pieces_;
  std::string tablePath_;
};

TEST_F(RomCommandTest, PiecesLandAtTheirOffsetsFromFilesAFolderAndAZip) {
  struct Case {
    const char* how;
    const char* machine;
    const char* family;
    std::vector<std::string> ids;
    enum { LOOSE, FOLDER, ZIP } input;
  };
  // The last case lists its pieces out of address order, so neither the order nor the numbered
  // names can lead to the right image. The family is empty for the ][+ because Expected() ignores
  // it there.
  const Case cases[] = {
      {"loose files", "2e", "enhanced", {"2e-enhanced-c000", "2e-enhanced-e000", "disk2-boot"}, Case::LOOSE},
      {"a folder", "2plus", "", {"2plus-d000", "2plus-d800", "2plus-e000", "2plus-e800", "2plus-f000", "2plus-f800", "disk2-boot"}, Case::FOLDER},
      {"a zip", "2e", "original", {"2e-original-c000", "2e-original-e000", "disk2-boot"}, Case::ZIP},
      {"a zip of the ][+", "2plus", "", {"2plus-f800", "2plus-d000", "2plus-e800", "2plus-d800", "disk2-boot", "2plus-f000", "2plus-e000"}, Case::ZIP},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string tag = std::to_string(++n);
    std::string inputs;
    std::vector<ZipEntry> entries;
    bool deflated = false;
    for (const std::string& id : c.ids) {
      // Names that say nothing: the pieces are known by their contents.
      std::string name = "chip" + std::to_string(entries.size()) + ".bin";
      // The tag keeps the cases apart, since they all share one folder: the first loose file is
      // 1chip0.bin.
      if (c.input == Case::LOOSE) inputs += " " + folder_.Write(tag + name, Piece(id));
      if (c.input == Case::FOLDER) {
        std::filesystem::create_directories(folder_.Path() + "set" + tag);
        folder_.Write("set" + tag + "/" + name, Piece(id));
      }
      // Entries are collected for every kind of input, because their count numbers the names and
      // the report check below walks them. The flag flips with each piece, starting at true, so
      // one archive holds both deflated and stored entries.
      entries.push_back({"roms/" + name, Piece(id), deflated = !deflated});
    }
    if (c.input == Case::FOLDER) inputs = " " + folder_.Path() + "set" + tag;
    if (c.input == Case::ZIP) inputs = " " + folder_.Write("set" + tag + ".zip", MakeZip(entries));
    std::string out = folder_.Path() + "out" + tag + ".rom";
    TestProgramResult r = Run(std::string("--machine ") + c.machine + " --out " + out + inputs);
    ASSERT_EQ(r.exitCode, 0) << c.how << ": " << r.err;
    EXPECT_EQ(folder_.Read("out" + tag + ".rom"), Expected(c.machine, c.family)) << c.how;
    // The archive's "roms/" is cut off, leaving "chip0.bin: " to search for; that also matches a
    // loose file's name with the tag in front.
    for (const ZipEntry& entry : entries)
      EXPECT_NE(r.out.find(entry.name.substr(entry.name.find('/') + 1) + ": "), std::string::npos) << c.how << ": each piece is reported\n" << r.out;
  }
}

TEST_F(RomCommandTest, ExplicitFilesPlaceUnknownPiecesAndWinOverFoundOnes) {
  // Seeds 50 to 52 lie beyond the table's 0 to 10, so these contents belong to no known piece and
  // only the explicit options can place them.
  std::vector<uint8_t> system = PieceBytes(50, 0x3000), internal = PieceBytes(51, 0x1000), slot = PieceBytes(52, 256);
  std::string out = folder_.Path() + "own.rom";
  // The recognised $E000 half would fill 0x3000-0x4FFF, a range --system covers as well, so the
  // two inputs compete for it.
  TestProgramResult r = Run("--machine 2e --out " + out + " --system " + folder_.Write("sys.bin", system) +
                            " --internal " + folder_.Write("int.bin", internal) + " --slot 6 " +
                            folder_.Write("slot.bin", slot) + " " + folder_.Write("e000.bin", Piece("2e-enhanced-e000")));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<uint8_t> rom = folder_.Read("own.rom");
  ASSERT_EQ(rom.size(), kRomSize);
  EXPECT_TRUE(std::equal(slot.begin(), slot.end(), rom.begin() + 0x600));
  // PieceBytes never yields zero, so zeros here show that the first page of the --internal file
  // was dropped and not copied.
  EXPECT_TRUE(std::all_of(rom.begin() + 0x1000, rom.begin() + 0x1100, [](uint8_t b) { return b == 0; }))
      << "$C000-$C0FF is the I/O page, not kept";
  EXPECT_TRUE(std::equal(internal.begin() + 0x100, internal.end(), rom.begin() + 0x1100));
  EXPECT_TRUE(std::equal(system.begin(), system.end(), rom.begin() + 0x2000)) << "--system wins over the found half";
}

TEST_F(RomCommandTest, BadInputExits2WithAClearMessageAndNoFile) {
  std::vector<uint8_t> zip = MakeZip({{"a.bin", Piece("2e-enhanced-c000"), true}, {"b.bin", Piece("disk2-boot"), false}});
  // Takes away the 22-byte end record and the last 8 bytes of the directory.
  std::vector<uint8_t> cut(zip.begin(), zip.end() - 30);
  std::vector<uint8_t> damaged = zip;
  // The data starts at 35, after the 30-byte header and the 5-byte name.
  damaged[60] ^= 0xFF;  // inside the first entry's deflated data
  std::vector<uint8_t> unknownMethod = zip;
  // Offset 8 follows the signature, version and flags, 4 + 2 + 2 bytes.
  unknownMethod[8] = 12;  // the first local header's method; the central directory says the same below
  // Counted from the end: back over the end record and two directory entries of 46 + 5 bytes to
  // the first entry, then 10 in to its method.
  unknownMethod[zip.size() - 22 - (46 + 5) * 2 + 10] = 12;
  folder_.Write("cut.zip", cut);
  folder_.Write("damaged.zip", damaged);
  folder_.Write("method.zip", unknownMethod);
  folder_.Write("c000e.bin", Piece("2e-enhanced-c000"));
  folder_.Write("e000e.bin", Piece("2e-enhanced-e000"));
  folder_.Write("e000o.bin", Piece("2e-original-e000"));
  folder_.Write("boot.bin", Piece("disk2-boot"));
  folder_.Write("short.bin", std::vector<uint8_t>(200, 0x60));
  std::filesystem::create_directories(folder_.Path() + "plus/deeper");
  // $F800 is absent from this list and is written one level deeper, so the "missing" message shows
  // that a folder's subfolders are not searched.
  const char* plusIds[] = {"2plus-d000", "2plus-d800", "2plus-e000", "2plus-e800", "2plus-f000", "disk2-boot"};
  for (const char* id : plusIds) folder_.Write(std::string("plus/") + id, Piece(id));
  folder_.Write("plus/deeper/f800", Piece("2plus-f800"));
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  // Every failing run is given this existing file as its --out target, so a partial or early write
  // would show as changed contents.
  folder_.Write("old.rom", old);
  std::string p = folder_.Path();

  struct Case {
    const char* what;
    std::string arguments;
    std::string message;
  };
  const Case cases[] = {
      {"a missing half", "--machine 2e c000e.bin boot.bin", "missing: system ROM $E000-$FFFF, from //e (enhanced) $E000-$FFFF (8192 bytes, CRC-32 "},
      {"no boot ROM", "--machine 2e c000e.bin e000e.bin", "missing: the Disk II boot ROM in slot 6"},
      {"a piece in a subfolder", "--machine 2plus plus", "missing: system ROM $F800-$FFFF"},
      {"mixed halves", "--machine 2e c000e.bin e000o.bin boot.bin", "one enhanced and one original"},
      {"the other machine's pieces", "--machine 2plus c000e.bin e000e.bin boot.bin", "missing: system ROM $D000-$D7FF"},
      {"a wrong size", "--machine 2e c000e.bin e000e.bin --slot 6 short.bin", "short.bin is 200 bytes; --slot takes 256"},
      {"a wrong system size", "--machine 2plus --system short.bin boot.bin", "short.bin is 200 bytes; --system takes 12,288"},
      {"a bad slot", "--machine 2e --slot 9 boot.bin c000e.bin", "--slot takes a slot number 1 to 7"},
      {"an unreadable file", "--machine 2e nothing.bin", "cannot read " + p + "nothing.bin"},
      {"a cut archive", "--machine 2e cut.zip e000e.bin", "cannot read archive " + p + "cut.zip: no zip central directory"},
      {"a damaged archive", "--machine 2e damaged.zip e000e.bin", "cannot read archive " + p + "damaged.zip: entry 'a.bin'"},
      {"another method", "--machine 2e method.zip e000e.bin", "compression method 12 (only stored and deflated"},
  };
  for (const Case& c : cases) {
    std::string arguments = c.arguments;
    // Inputs are given as paths in the test's folder.
    std::string withPaths;
    size_t start = 0;
    while (start < arguments.size()) {
      size_t space = arguments.find(' ', start);
      std::string word = arguments.substr(start, space - start);
      // A dot marks a file name; the folder "plus" has none and is named outright. The match is on
      // the whole word, so "--machine 2plus plus" gets the path only on its last word.
      bool isFile = word.find('.') != std::string::npos || word == "plus";
      withPaths += (withPaths.empty() ? "" : " ") + (isFile ? p + word : word);
      start = space == std::string::npos ? arguments.size() : space + 1;
    }
    TestProgramResult r = Run("--out " + p + "old.rom " + withPaths);
    EXPECT_EQ(r.exitCode, 2) << c.what << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ":\n" << r.err;
    EXPECT_EQ(folder_.Read("old.rom"), old) << c.what << ": the target stays as it was";
  }
  ExpectNothingWritten({"old.rom", "cut.zip", "damaged.zip", "method.zip", "c000e.bin", "e000e.bin", "e000o.bin",
                        "boot.bin", "short.bin", "plus"},
                       "after the failures");
}

TEST_F(RomCommandTest, WillNotWriteOverTheProgramsOtherDataFiles) {
  std::string programFolder = std::filesystem::path(VINTRA_CLI).parent_path().string() + "/";
  std::string target = programFolder + "MASTER.DSK";
  // With no such file the default time stands in; if the command then created one, its time would
  // differ and the check at the end would fail.
  auto before = std::filesystem::exists(target) ? std::filesystem::last_write_time(target) : std::filesystem::file_time_type{};
  // The 12,288-byte system ROM and the boot ROM make a complete ][+ set, so the target is the only
  // reason left to refuse.
  TestProgramResult r = Run("--machine 2plus --out " + target + " --system " +
                            folder_.Write("sys", PieceBytes(60, 0x3000)) + " --slot 6 " + folder_.Write("b", Piece("disk2-boot")));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("will not write over the program's own MASTER.DSK"), std::string::npos) << r.err;
  if (std::filesystem::exists(target)) {
    EXPECT_EQ(std::filesystem::last_write_time(target), before);
  }
}

}  // namespace
