// vintra-cli rom: synthetic chip pieces, made known to the command through a table of their own
// CRC-32s, land at their offsets of the 20,480-byte file from loose files, a folder and a zip;
// bad input exits 2 and leaves no file behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// $5000 bytes: $1000 of peripheral space, $1000 of internal ROM and $3000 of system ROM.
constexpr size_t kRomSize = 20480;

struct PieceShape {
  const char* id;
  size_t size;
};
// The position in this list is the index SetUp gives to PieceBytes, so pieces of equal size still
// differ in content and in CRC-32. The ids are the names written to the table the command reads.
const PieceShape kShapes[] = {
    {"2e-enhanced-c000", 8192}, {"2e-enhanced-e000", 8192}, {"2e-original-c000", 8192}, {"2e-original-e000", 8192},
    {"2plus-d000", 2048},       {"2plus-d800", 2048},       {"2plus-e000", 2048},       {"2plus-e800", 2048},
    {"2plus-f000", 2048},       {"2plus-f800", 2048},       {"disk2-boot", 256},
};

// The inner call with a null buffer returns zlib's starting value. The same sum serves the piece
// table and the zip headers, both taken over the uncompressed bytes.
uint32_t Crc(const std::vector<uint8_t>& bytes) {
  return uint32_t(crc32(crc32(0, nullptr, 0), bytes.data(), uInt(bytes.size())));
}

// Bytes that tell the piece and the position in it apart, never zero.
std::vector<uint8_t> PieceBytes(size_t index, size_t size) {
  std::vector<uint8_t> bytes(size);
  // The remainder is 0 to 254, so adding 1 gives 1 to 255, and a zero in the output can only be a
  // place no piece filled. k / 251 breaks the repeat that k * 7 alone would have every 255 bytes.
  // The index shifts the start: byte 0 is 1 for index 0 and 38 for index 1. Tests use indexes from
  // 50 up for contents the table does not list.
  for (size_t k = 0; k < size; ++k) bytes[k] = uint8_t(1 + (k * 7 + k / 251 + index * 37) % 255);
  return bytes;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes) {
  z_stream stream{};
  // Negative window bits give raw deflate data without zlib's header and trailer, which is the
  // form a zip entry holds.
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound is the largest size the result can take, so a single deflate call with Z_FINISH
  // must reach the end of the stream. The buffer is cut to the real length afterwards.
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

// `bytes` is the content before compression; MakeZip compresses it when `deflated` is set.
struct ZipEntry {
  std::string name;
  std::vector<uint8_t> bytes;
  bool deflated;
};

// Zip fields are little-endian. Put32 builds on this, low half first, so 0x04034b50 goes out as 50
// 4B 03 04.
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
  // Both grow in the same loop: `zip` takes each local header with its data, while `directory`
  // collects the matching records to follow the last entry.
  std::vector<uint8_t> zip, directory;
  for (const ZipEntry& entry : entries) {
    std::vector<uint8_t> data = entry.deflated ? Deflate(entry.bytes) : entry.bytes;
    // The offset is taken before anything of this entry is written, so it points at the local
    // header's signature, where the directory record has to lead.
    uint32_t method = entry.deflated ? 8 : 0, crc = Crc(entry.bytes), offset = uint32_t(zip.size());
    // The 26 bytes both kinds of header share: version, flags, method, time, date, CRC-32, the two
    // sizes, and the lengths of name and extra field. A local header is thus 4 + 26 = 30 bytes
    // before its name.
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
    // These 14 bytes bring the record to 4 + 2 + 26 + 14 = 46 before its name. The last field is
    // the way back to the local header.
    Put16(directory, 0), Put16(directory, 0), Put16(directory, 0), Put32(directory, 0), Put32(directory, offset);
    directory.insert(directory.end(), entry.name.begin(), entry.name.end());
  }
  // Must be read before the directory is appended, or the end record would point past it.
  uint32_t directoryOffset = uint32_t(zip.size());
  zip.insert(zip.end(), directory.begin(), directory.end());
  // The end record is 22 bytes, closing with a comment length of zero.
  // BadInputExits2WithAClearMessageAndNoFile counts back from the end of the archive by these
  // sizes.
  Put32(zip, 0x06054b50), Put16(zip, 0), Put16(zip, 0);
  Put16(zip, uint32_t(entries.size())), Put16(zip, uint32_t(entries.size()));
  Put32(zip, uint32_t(directory.size())), Put32(zip, directoryOffset), Put16(zip, 0);
  return zip;
}

// Before each test SetUp makes all the pieces and writes their ids and CRC-32s to table.txt; Run
// then hands that table to the command, and Expected builds from the same pieces the file it
// should produce. The folder is new for each test but shared by the cases within one, so cases
// that write files need names of their own.
class RomCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string table;
    for (size_t i = 0; i < std::size(kShapes); ++i) {
      pieces_[kShapes[i].id] = PieceBytes(i, kShapes[i].size);
      char line[64];
      // Eight digits with leading zeros. The longest id has 16 characters, so a line takes 26 and
      // fits the buffer.
      std::snprintf(line, sizeof line, "%s %08x\n", kShapes[i].id, unsigned(Crc(pieces_[kShapes[i].id])));
      table += line;
    }
    tablePath_ = folder_.Write("table.txt", std::vector<uint8_t>(table.begin(), table.end()));
  }

  // `at` throws on an id that is not in kShapes, where [] would quietly add an empty piece.
  const std::vector<uint8_t>& Piece(const std::string& id) { return pieces_.at(id); }

  // The words reach the shell unquoted, so paths in `arguments`, and the test folder's own path,
  // must hold no spaces or other characters special to the shell.
  TestProgramResult Run(const std::string& arguments) {
    return TestRunProgram(VINTRA_CLI, "rom --table " + tablePath_ + " " + arguments, folder_);
  }

  // The file the pieces make: the peripheral space from offset 0, the //e's internal ROM at
  // $1000 + (address - $C000), the system ROM $D000-$FFFF from $2000.
  std::vector<uint8_t> Expected(const std::string& machine, const std::string& family) {
    // Starting from zeros also checks the gaps: whatever no piece covers, such as $1000-$1FFF for
    // the ][+, must be zero in the command's output too.
    std::vector<uint8_t> rom(kRomSize, 0);
    // Copies `length` bytes of a piece, starting at its offset `from`, to offset `to` of the file.
    auto put = [&](const std::vector<uint8_t>& bytes, size_t from, size_t length, size_t to) {
      std::copy(bytes.begin() + long(from), bytes.begin() + long(from + length), rom.begin() + long(to));
    };
    // A slot's ROM lies at slot * $100, so slot 6 is at $600.
    put(Piece("disk2-boot"), 0, 256, 0x600);
    if (machine == "2e") {
      const std::vector<uint8_t>& low = Piece("2e-" + family + "-c000");
      // The piece begins at $C000, and its first page is left out. $C100-$CFFF goes to $1100, then
      // $D000-$DFFF to $2000, and the other half fills $3000 to the end at $5000.
      put(low, 0x100, 0xF00, 0x1100);
      put(low, 0x1000, 0x1000, 0x2000);
      put(Piece("2e-" + family + "-e000"), 0, 0x2000, 0x3000);
    } else {
      const char* ids[] = {"2plus-d000", "2plus-d800", "2plus-e000", "2plus-e800", "2plus-f000", "2plus-f800"};
      // Six chips of $800 bytes in address order: the first lands at $2000, the last at $4800,
      // ending at $5000.
      for (size_t i = 0; i < 6; ++i) put(Piece(ids[i]), 0, 0x800, 0x2000 + i * 0x800);
    }
    return rom;
  }

  // The folder holds nothing beyond `kept`: no output and no temporary file.
  void ExpectNothingWritten(const std::vector<std::string>& kept, const std::string& why) {
    // Looks only at the top level, so a subfolder counts as one name and its contents are not
    // checked. The four fixed names are the table and what TestRunProgram writes.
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
  // The last row lists its pieces out of address order, so placing them by the order of input
  // would fail.
  const Case cases[] = {
      {"loose files", "2e", "enhanced", {"2e-enhanced-c000", "2e-enhanced-e000", "disk2-boot"}, Case::LOOSE},
      {"a folder", "2plus", "", {"2plus-d000", "2plus-d800", "2plus-e000", "2plus-e800", "2plus-f000", "2plus-f800", "disk2-boot"}, Case::FOLDER},
      {"a zip", "2e", "original", {"2e-original-c000", "2e-original-e000", "disk2-boot"}, Case::ZIP},
      {"a zip of the ][+", "2plus", "", {"2plus-f800", "2plus-d000", "2plus-e800", "2plus-d800", "disk2-boot", "2plus-f000", "2plus-e000"}, Case::ZIP},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Numbers the files of each case, since all cases write into one folder.
    std::string tag = std::to_string(++n);
    std::string inputs;
    std::vector<ZipEntry> entries;
    bool deflated = false;
    for (const std::string& id : c.ids) {
      // Names that say nothing: the pieces are known by their contents.
      std::string name = "chip" + std::to_string(entries.size()) + ".bin";
      if (c.input == Case::LOOSE) inputs += " " + folder_.Write(tag + name, Piece(id));
      if (c.input == Case::FOLDER) {
        std::filesystem::create_directories(folder_.Path() + "set" + tag);
        folder_.Write("set" + tag + "/" + name, Piece(id));
      }
      // Entries are collected for all three kinds of input because the report check below needs
      // their names. The flag flips before use, so the first entry is deflated, the second stored
      // and so on, and an archive mixes both methods.
      entries.push_back({"roms/" + name, Piece(id), deflated = !deflated});
    }
    if (c.input == Case::FOLDER) inputs = " " + folder_.Path() + "set" + tag;
    if (c.input == Case::ZIP) inputs = " " + folder_.Write("set" + tag + ".zip", MakeZip(entries));
    std::string out = folder_.Path() + "out" + tag + ".rom";
    TestProgramResult r = Run(std::string("--machine ") + c.machine + " --out " + out + inputs);
    ASSERT_EQ(r.exitCode, 0) << c.how << ": " << r.err;
    EXPECT_EQ(folder_.Read("out" + tag + ".rom"), Expected(c.machine, c.family)) << c.how;
    // Drops the "roms/" prefix and looks for the bare name with its colon, which also matches a
    // loose file's line, where the name has the case number in front, as in "1chip0.bin: ".
    for (const ZipEntry& entry : entries)
      EXPECT_NE(r.out.find(entry.name.substr(entry.name.find('/') + 1) + ": "), std::string::npos) << c.how << ": each piece is reported\n" << r.out;
  }
}

TEST_F(RomCommandTest, ExplicitFilesPlaceUnknownPiecesAndWinOverFoundOnes) {
  // Indexes outside the table, so the command cannot know these by CRC-32 and must place them by
  // their options alone.
  std::vector<uint8_t> system = PieceBytes(50, 0x3000), internal = PieceBytes(51, 0x1000), slot = PieceBytes(52, 256);
  std::string out = folder_.Path() + "own.rom";
  // No $C000 half is given: --system and --internal must stand in for it. The known $E000 half
  // would fill $3000-$4FFF, which --system covers as well, so the two compete there.
  TestProgramResult r = Run("--machine 2e --out " + out + " --system " + folder_.Write("sys.bin", system) +
                            " --internal " + folder_.Write("int.bin", internal) + " --slot 6 " +
                            folder_.Write("slot.bin", slot) + " " + folder_.Write("e000.bin", Piece("2e-enhanced-e000")));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<uint8_t> rom = folder_.Read("own.rom");
  ASSERT_EQ(rom.size(), kRomSize);
  EXPECT_TRUE(std::equal(slot.begin(), slot.end(), rom.begin() + 0x600));
  // PieceBytes never yields zero, so zeros here show that the first page of --internal was dropped
  // and not copied.
  EXPECT_TRUE(std::all_of(rom.begin() + 0x1000, rom.begin() + 0x1100, [](uint8_t b) { return b == 0; }))
      << "$C000-$C0FF is the I/O page, not kept";
  EXPECT_TRUE(std::equal(internal.begin() + 0x100, internal.end(), rom.begin() + 0x1100));
  EXPECT_TRUE(std::equal(system.begin(), system.end(), rom.begin() + 0x2000)) << "--system wins over the found half";
}

TEST_F(RomCommandTest, BadInputExits2WithAClearMessageAndNoFile) {
  std::vector<uint8_t> zip = MakeZip({{"a.bin", Piece("2e-enhanced-c000"), true}, {"b.bin", Piece("disk2-boot"), false}});
  // Takes off the 22-byte end record and the last 8 bytes of the directory, so no end record is
  // left to find.
  std::vector<uint8_t> cut(zip.begin(), zip.end() - 30);
  std::vector<uint8_t> damaged = zip;
  // The first entry's data starts at 30 + 5 = 35, after the local header and the name "a.bin", so
  // byte 60 is 25 bytes into it.
  damaged[60] ^= 0xFF;  // inside the first entry's deflated data
  std::vector<uint8_t> unknownMethod = zip;
  unknownMethod[8] = 12;  // the first local header's method; the central directory says the same below
  // Back over the end record (22 bytes) and two directory records of 46 bytes plus a five-letter
  // name, to the first record; its method is at offset 10, after the signature, two versions and
  // the flags.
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
  const char* plusIds[] = {"2plus-d000", "2plus-d800", "2plus-e000", "2plus-e800", "2plus-f000", "disk2-boot"};
  for (const char* id : plusIds) folder_.Write(std::string("plus/") + id, Piece(id));
  // The only copy of this piece lies one folder deeper, and the case on "plus" expects it to be
  // reported missing: a folder given as input is not searched below its top level.
  folder_.Write("plus/deeper/f800", Piece("2plus-f800"));
  // Every case names this existing file as --out, so a run that touched its target before finding
  // the error would show.
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  folder_.Write("old.rom", old);
  std::string p = folder_.Path();

  // `message` is a part of the error output, searched for anywhere in it, so one run's text can be
  // checked by several rows.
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
      {"mixed halves name their files", "--machine 2e c000e.bin e000o.bin boot.bin",
       p + "c000e.bin is //e (enhanced) $C000-$DFFF, " + p + "e000o.bin is //e (original) $E000-$FFFF"},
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
    // Splits at single spaces and puts the folder in front of file words. A word is a file if it
    // holds a dot or is exactly "plus", so in "--machine 2plus plus" only the last word changes.
    while (start < arguments.size()) {
      size_t space = arguments.find(' ', start);
      // For the last word `space` is npos; the huge count that results is cut at the end of the
      // string.
      std::string word = arguments.substr(start, space - start);
      bool isFile = word.find('.') != std::string::npos || word == "plus";
      withPaths += (withPaths.empty() ? "" : " ") + (isFile ? p + word : word);
      start = space == std::string::npos ? arguments.size() : space + 1;
    }
    TestProgramResult r = Run("--out " + p + "old.rom " + withPaths);
    EXPECT_EQ(r.exitCode, 2) << c.what << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ":\n" << r.err;
    EXPECT_EQ(folder_.Read("old.rom"), old) << c.what << ": the target stays as it was";
  }
  // Checked once after all the cases, so a temporary file left by any of them is found here.
  ExpectNothingWritten({"old.rom", "cut.zip", "damaged.zip", "method.zip", "c000e.bin", "e000e.bin", "e000o.bin",
                        "boot.bin", "short.bin", "plus"},
                       "after the failures");
}

TEST_F(RomCommandTest, WillNotWriteOverTheProgramsOtherDataFiles) {
  std::string programFolder = std::filesystem::path(VINTRA_CLI).parent_path().string() + "/";
  std::string target = programFolder + "MASTER.DSK";
  // The file need not exist: the refusal is expected either way, and the times are compared only
  // when it is there.
  auto before = std::filesystem::exists(target) ? std::filesystem::last_write_time(target) : std::filesystem::file_time_type{};
  // System and boot ROM are both complete and of the right size, which leaves the target as the
  // reason for the refusal.
  TestProgramResult r = Run("--machine 2plus --out " + target + " --system " +
                            folder_.Write("sys", PieceBytes(60, 0x3000)) + " --slot 6 " + folder_.Write("b", Piece("disk2-boot")));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("will not write over the program's own MASTER.DSK"), std::string::npos) << r.err;
  if (std::filesystem::exists(target)) {
    EXPECT_EQ(std::filesystem::last_write_time(target), before);
  }
}

// Whole dumps as ROM collections carry them, the //e's $C000-$FFFF and the ][+'s $D000-$FFFF,
// are known as their chips' pieces joined.
TEST_F(RomCommandTest, WholeDumpsAreKnownAsTheirPiecesJoined) {
  // The ids must be given in address order, since the bytes are simply appended: two halves of
  // 8,192 make $C000-$FFFF, six chips of 2,048 make $D000-$FFFF.
  auto joined = [this](std::vector<std::string> ids) {
    std::vector<uint8_t> bytes;
    for (const std::string& id : ids) bytes.insert(bytes.end(), Piece(id).begin(), Piece(id).end());
    return bytes;
  };
  const std::vector<uint8_t> enhanced = joined({"2e-enhanced-c000", "2e-enhanced-e000"});
  const std::vector<uint8_t> original = joined({"2e-original-c000", "2e-original-e000"});
  const std::vector<uint8_t> plus =
      joined({"2plus-d000", "2plus-d800", "2plus-e000", "2plus-e800", "2plus-f000", "2plus-f800"});
  ASSERT_EQ(enhanced.size(), 16384u);
  ASSERT_EQ(plus.size(), 12288u);
  struct Case {
    const char* how;
    const char* machine;
    const char* family;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    bool zipped;
    const char* line;
  };
  // The last two rows add a half of the original ROM beside a whole enhanced dump. The dump must
  // win, and the report must name the half that was passed over.
  const Case cases[] = {
      {"the enhanced //e", "2e", "enhanced", {{"whole.bin", enhanced}}, false,
       "//e (enhanced) $C000-$FFFF, placed at $1100-$1FFF and $2000-$4FFF"},
      {"the original //e in a zip", "2e", "original", {{"whole.bin", original}}, true, "//e (original) $C000-$FFFF"},
      {"the ][+", "2plus", "", {{"whole.bin", plus}}, false, "][+ $D000-$FFFF, placed at $2000-$4FFF"},
      {"a whole dump wins over another ROM's half", "2e", "enhanced",
       {{"whole.bin", enhanced}, {"half.bin", Piece("2e-original-e000")}}, false,
       "half.bin: //e (original) $E000-$FFFF, the enhanced pair is used"},
      {"a whole dump and its own half", "2e", "enhanced",
       {{"whole.bin", enhanced}, {"low.bin", Piece("2e-enhanced-c000")}, {"half.bin", Piece("2e-original-e000")}}, true,
       "half.bin: //e (original) $E000-$FFFF, the enhanced pair is used"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string tag = "whole" + std::to_string(++n);
    // The boot ROM is not part of a whole dump, so each run gets it as a loose file, also when the
    // rest is zipped.
    std::string inputs = " " + folder_.Write(tag + "boot.bin", Piece("disk2-boot"));
    std::vector<ZipEntry> entries;
    for (const auto& [name, bytes] : c.files) {
      // Names within the archive go without the tag. Loose files carry it in front, so "half.bin:
      // " is still found in their report lines.
      if (c.zipped)
        entries.push_back({name, bytes, true});
      else
        inputs += " " + folder_.Write(tag + name, bytes);
    }
    if (c.zipped) inputs += " " + folder_.Write(tag + ".zip", MakeZip(entries));
    std::string out = folder_.Path() + tag + ".rom";
    TestProgramResult r = Run(std::string("--machine ") + c.machine + " --out " + out + inputs);
    ASSERT_EQ(r.exitCode, 0) << c.how << ": " << r.out << r.err;
    // Expected builds from the separate chips, so a dump has to give the same file as its pieces
    // would.
    EXPECT_EQ(folder_.Read(tag + ".rom"), Expected(c.machine, c.family)) << c.how;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << c.how << ":\n" << r.out;
  }
}

// Runs the command on `arguments` (no shell) with its output dropped; returns its exit status
// and its peak resident memory in KiB.
std::pair<int, long> RunMeasured(const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {VINTRA_CLI, "rom"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `words`, which must not change or go away before the
  // spawn. The null entry ends the list.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard output is dropped; errors still reach the test's own error output.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns an error number and starts no child then, so there is nothing to wait for.
  if (spawned != 0) return {-1, 0};
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child. getrusage for children would give the largest of
  // all those waited for, earlier runs included.
  wait4(child, &status, 0, &usage);
  // -1 also stands for a child ended by a signal, so it cannot be mistaken for an exit status.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

// An archive whose 65,000 directory entries all point at one deflated piece.
std::vector<uint8_t> OnePieceManyTimes(const std::vector<uint8_t>& piece, uint32_t entries) {
  std::vector<uint8_t> data = Deflate(piece), zip;
  const std::string name = "p.bin";
  // The fields match those in MakeZip, with the method fixed at 8; the name length alone varies
  // between calls.
  auto common = [&](std::vector<uint8_t>& out, const std::string& entry) {
    Put16(out, 20), Put16(out, 0), Put16(out, 8), Put16(out, 0), Put16(out, 0);
    Put32(out, Crc(piece)), Put32(out, uint32_t(data.size())), Put32(out, uint32_t(piece.size()));
    Put16(out, uint32_t(entry.size())), Put16(out, 0);
  };
  // The single local header is at offset 0, and the zero that ends each directory record's fixed
  // part leads back to it.
  Put32(zip, 0x04034b50);
  common(zip, name);
  zip.insert(zip.end(), name.begin(), name.end());
  zip.insert(zip.end(), data.begin(), data.end());
  uint32_t directory = uint32_t(zip.size());
  for (uint32_t i = 0; i < entries; ++i) {
    // Counting from 100000 keeps every name at six digits: the first is 100000.bin and, with
    // 65,000 entries, the last is 164999.bin.
    std::string entry = std::to_string(100000 + i) + ".bin";
    Put32(zip, 0x02014b50), Put16(zip, 20);
    common(zip, entry);
    Put16(zip, 0), Put16(zip, 0), Put16(zip, 0), Put32(zip, 0), Put32(zip, 0);
    zip.insert(zip.end(), entry.begin(), entry.end());
  }
  uint32_t directorySize = uint32_t(zip.size()) - directory;
  // The count is a 16-bit field, so `entries` may be at most 65,535.
  Put32(zip, 0x06054b50), Put16(zip, 0), Put16(zip, 0), Put16(zip, entries), Put16(zip, entries);
  Put32(zip, directorySize), Put32(zip, directory), Put16(zip, 0);
  return zip;
}

TEST_F(RomCommandTest, AnArchiveOfOnePieceRepeatedIsInflatedOnce) {
  // 262,144 KiB, about half of the 520,000 KiB that 65,000 copies of 8,192 bytes would need.
  constexpr long kMostKib = 256 * 1024;  // each of its 65,000 entries kept would take 520 MB
  // The order matters below: elements 6, 7 and 8 are the archive, the $E000 half and the boot ROM,
  // used again for the second run.
  std::vector<std::string> arguments = {"--table", tablePath_, "--machine", "2e", "--out", folder_.Path() + "bomb.rom",
      folder_.Write("bomb.zip", OnePieceManyTimes(Piece("2e-enhanced-c000"), 65000)),
      folder_.Write("e000", Piece("2e-enhanced-e000")), folder_.Write("boot", Piece("disk2-boot"))};
  auto [status, peakKib] = RunMeasured(arguments);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(folder_.Read("bomb.rom"), Expected("2e", "enhanced"));
  EXPECT_LT(peakKib, kMostKib);
  // RunMeasured drops the report, so a second run catches it. Finding the last entry's line shows
  // that the repeats are listed to the end though their data is not kept.
  TestProgramResult r = Run("--machine 2e --out " + folder_.Path() + "bomb.rom " + arguments[6] + " " + arguments[7] +
                            " " + arguments[8]);
  EXPECT_NE(r.out.find("bomb.zip:164999.bin: //e (enhanced) $C000-$DFFF again"), std::string::npos);
}

// In a folder: an archive larger than any set of ROM dumps, a FIFO, a dangling link and a link
// loop are skipped with a line each; the pieces beside them are used.
TEST_F(RomCommandTest, WhatAFolderHoldsBesidesPiecesIsSkippedWithALine) {
  std::string set = folder_.Path() + "set/";
  std::filesystem::create_directories(set);
  const char* ids[] = {"2plus-d000", "2plus-d800", "2plus-e000", "2plus-e800", "2plus-f000", "2plus-f800", "disk2-boot"};
  for (const char* id : ids) folder_.Write(std::string("set/") + id, Piece(id));
  constexpr off_t kHugeArchive = 64 << 20;
  // Extends an empty file to 64 * 1,048,576 = 67,108,864 bytes, the number the report must show.
  ASSERT_EQ(truncate(folder_.Write("set/huge.zip", {}).c_str(), kHugeArchive), 0);  // sparse: no disk taken
  // Opening a FIFO to read waits for a writer, and none comes here, so a command that simply
  // opened it would hang the test.
  ASSERT_EQ(mkfifo((set + "pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink(set + "gone", set + "dangling");
  // The two links point at each other. The first can be made before its target exists because
  // creating a link does not look at the target.
  std::filesystem::create_symlink(set + "loop2", set + "loop1");
  std::filesystem::create_symlink(set + "loop1", set + "loop2");
  // The output goes beside the set, not into it, so the scanned folder holds only what the test
  // placed there.
  TestProgramResult r = Run("--machine 2plus --out " + folder_.Path() + "set.rom " + set);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(folder_.Read("set.rom"), Expected("2plus", ""));
  for (std::string line : {"huge.zip: 67108864 bytes, too large to be an archive of ROM dumps",
                           "pipe: not a regular file", "dangling: a link that cannot be followed",
                           "loop1: a link that cannot be followed"})
    EXPECT_NE(r.out.find(set + line), std::string::npos) << line << "\n" << r.out;
}

TEST_F(RomCommandTest, ControlCharactersOfArchiveNamesArePrintedEscaped) {
  // The names hold escape, carriage return, delete and line feed. The second entry's 100 bytes
  // match no known piece, which must be reported without failing the run.
  std::string zip = folder_.Write("names.zip", MakeZip({{"\x1b[2Jc000\r", Piece("2e-enhanced-c000"), true},
                                                         {"odd\x7f\n", std::vector<uint8_t>(100, 1), false}}));
  TestProgramResult r = Run("--machine 2e --out " + folder_.Path() + "names.rom " + zip + " " +
                            folder_.Write("e000", Piece("2e-enhanced-e000")) + " " + folder_.Write("boot", Piece("disk2-boot")));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The doubled backslash stands for one printed backslash: the report shows the character's code
  // as text, two lower-case hexadecimal digits after \x.
  EXPECT_NE(r.out.find("names.zip:\\x1b[2Jc000\\x0d: //e (enhanced)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("names.zip:odd\\x7f\\x0a: not a known piece"), std::string::npos) << r.out;
  // A raw line feed cannot be checked this way, as the report's own lines end with it.
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
}

// --out may not name an input or a read-only file; either stays as it was.
TEST_F(RomCommandTest, OutThatIsAnInputOrReadOnlyIsRefused) {
  std::string boot = folder_.Write("boot", Piece("disk2-boot"));
  std::string system = folder_.Write("system", PieceBytes(70, 0x3000));
  std::string locked = folder_.Write("locked.rom", {'o', 'l', 'd'});
  // Only the file is made read-only. The folder stays writable, and that is what lets TestFolder
  // remove the file at the end.
  ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
  struct Case {
    std::string out;
    std::string message;
  };
  const Case cases[] = {
      {boot, "--out " + boot + " is one of the inputs"},
      {folder_.Path() + "./system", "is the file of --system"},
      {locked, "locked.rom is read-only"},
  };
  for (const Case& c : cases) {
    // The inputs are complete for a ][+, so what fails each run is the choice of --out.
    TestProgramResult r = Run("--machine 2plus --out " + c.out + " --system " + system + " " + boot);
    EXPECT_EQ(r.exitCode, 2) << c.out;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(folder_.Read("boot"), Piece("disk2-boot"));
  EXPECT_EQ(folder_.Read("system"), PieceBytes(70, 0x3000));
  // The parentheses keep the preprocessor from splitting the macro's argument at the commas in the
  // braces.
  EXPECT_EQ(folder_.Read("locked.rom"), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

// The temporary file has a short name of its own, so that the longest legal name can be the
// target; one that a killed run left is removed by the next.
TEST_F(RomCommandTest, TheTemporaryFileFitsAnyNameAndALeftOverOneIsRemoved) {
  std::string stale = folder_.Write(".vintra-rom.tmp-Ab12Cd", {'x'});
  // Sets the time five minutes back, so the file looks like one an earlier run left, not one just
  // written.
  std::filesystem::last_write_time(stale, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
  // 255 bytes is the usual limit for a name on Linux file systems, so a temporary name made by
  // adding to the target's would be too long.
  std::string longest(255, 'r');
  TestProgramResult r = Run("--machine 2plus --out " + folder_.Path() + longest + " --system " +
                            folder_.Write("system", PieceBytes(71, 0x3000)) + " " + folder_.Write("boot", Piece("disk2-boot")));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(folder_.Read(longest).size(), kRomSize);
  EXPECT_FALSE(std::filesystem::exists(stale));
  // Covers both the old leftover and the temporary file of this run, whatever letters end its
  // name.
  for (const auto& item : std::filesystem::directory_iterator(folder_.Path()))
    EXPECT_EQ(item.path().filename().string().find(".tmp-"), std::string::npos) << item.path();
}

}  // namespace
