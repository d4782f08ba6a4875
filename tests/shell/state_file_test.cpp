/*
 * Tests of saved states, from the single fields up to files on disk. Field writers build the data
 * of sections, a StateWriter joins the sections into one string, and StateFile::Parse turns that
 * string back into sections that Find looks up by name. SampleFile gives many of the tests their
 * valid state; the damage cases change bytes of it and renew the checksum with FixCrc where the
 * checksum must not be what is refused. The last tests take the same bytes through StateFileSave
 * and StateFileLoad in a folder of their own.
 */
#include "shell/state_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "tests/support/test_support.h"

using namespace std::string_literals;

namespace {

// Offsets into the file header: 8 bytes of magic, then four 32-bit fields, version at 8, machine
// at 12, section count at 16 and CRC at 20, which end at byte 24.
constexpr size_t kCountAt = 16;
constexpr size_t kVersionAt = 8;
constexpr size_t kMachineAt = 12;
constexpr size_t kCrcAt = 20;
constexpr size_t kHeaderSize = 24;
// A 16-byte name, a 32-bit version and a 32-bit data size; the data follows directly. It equals
// kHeaderSize only by coincidence, so the two are not interchangeable.
constexpr size_t kSectionHeaderSize = 24;

// Overwrites four bytes in place, lowest byte first: 0x0102 becomes 02 01 00 00. The string is not
// grown, so at + 4 must not exceed its size.
void Put32(std::string& file, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) file[at + i] = char(uint8_t(value >> (8 * i)));
}

// The CRC a file needs after a test changed it, computed here with zlib directly.
void FixCrc(std::string& file) {
  // The field has to be zero before the sum is taken, since the format counts it as zero.
  // Otherwise the old CRC would enter the new one. Call this last, after the other changes to the
  // file.
  Put32(file, kCrcAt, 0);
  Put32(file, kCrcAt, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(file.data()), uInt(file.size()))));
}

// A //e state of three sections: fields, a memory-like block and an empty one.
std::string SampleFile() {
  // The fields take 1 + 2 + 8 = 11 bytes. The whole sample is thus 24 + 3 * 24 + 11 + 4096 = 4203
  // bytes, and the numbers in the messages of the bad files below depend on that: changing this
  // state changes them.
  StateFieldWriter cpu;
  cpu.U8(0xA9);
  cpu.U16(0xFA62);
  cpu.U64(0x123456789ABCDEF0ull);
  std::string memory(4096, '\0');
  // Two marks among zeros, one inside and one on the last byte, so that data that comes back
  // shifted or cut short shows.
  memory[0x3F0] = '\x4C';
  memory[4095] = '\xFF';
  StateWriter writer(MACHINE_APPLE2E);
  // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and so do not
  // compile in a function that returns a string.
  EXPECT_TRUE(writer.AddSection("cpu", 1, cpu.Data()));
  EXPECT_TRUE(writer.AddSection("memory", 3, memory));
  // The empty section must stay last: the file then ends with a bare 24-byte section header, which
  // the cases that cut the file from its end count on.
  EXPECT_TRUE(writer.AddSection("empty", 7, ""));
  return writer.Finish();
}

TEST(StateFileTest, AWrittenFileReadsBackSectionBySection) {
  std::string bytes = SampleFile();
  StateFile file;
  std::string message;
  ASSERT_TRUE(file.Parse(bytes, message)) << message;
  EXPECT_EQ(file.MachineType(), uint32_t(MACHINE_APPLE2E));
  EXPECT_EQ(file.FormatVersion(), kStateFormatVersion);
  ASSERT_EQ(file.Sections().size(), 3u);
  EXPECT_EQ(file.Sections()[0].name, "cpu");
  EXPECT_EQ(file.Sections()[1].name, "memory");
  EXPECT_EQ(file.Sections()[2].name, "empty");

  const StateSection* memory = file.Find("memory");
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(memory->version, 3u);
  ASSERT_EQ(memory->data.size(), 4096u);
  EXPECT_EQ(memory->data[0x3F0], '\x4C');
  EXPECT_EQ(memory->data[4095], '\xFF');
  ASSERT_NE(file.Find("empty"), nullptr);
  EXPECT_EQ(file.Find("empty")->version, 7u);
  EXPECT_TRUE(file.Find("empty")->data.empty());

  StateFieldReader cpu(file.Find("cpu")->data);
  uint8_t a = 0;
  uint16_t pc = 0;
  uint64_t cycles = 0;
  // Fields carry no names, so they are read in the order and widths they were written in; && stops
  // at the first that fails.
  EXPECT_TRUE(cpu.U8(a) && cpu.U16(pc) && cpu.U64(cycles));
  EXPECT_EQ(a, 0xA9);
  EXPECT_EQ(pc, 0xFA62);
  EXPECT_EQ(cycles, 0x123456789ABCDEF0ull);
  EXPECT_EQ(cpu.Left(), 0u);

  // A state without sections is valid. Parsing it into the same object also shows that a new file
  // replaces the old sections, so the pointer and reader taken from them above are not used after
  // this.
  StateWriter plus(MACHINE_APPLE2PLUS);
  ASSERT_TRUE(file.Parse(plus.Finish(), message)) << message;
  EXPECT_EQ(file.MachineType(), uint32_t(MACHINE_APPLE2PLUS));
  EXPECT_TRUE(file.Sections().empty());
}

TEST(StateFileTest, TheLayoutIsLittleEndianWithFixedFields) {
  StateWriter writer(MACHINE_APPLE2E);
  // The version 0x0102 has two different bytes, so a wrong byte order cannot pass: it must be
  // stored as 02 01 00 00.
  ASSERT_TRUE(writer.AddSection("cpu", 0x0102, "\x11\x22"s));
  std::string bytes = writer.Finish();
  ASSERT_EQ(bytes.size(), kHeaderSize + kSectionHeaderSize + 2);
  EXPECT_EQ(bytes.substr(0, 8), "VINTRAST");
  // The s suffix keeps the zero bytes. As a plain literal the expected value would end at the
  // first of them and be one byte long.
  EXPECT_EQ(bytes.substr(kVersionAt, 4), "\x01\0\0\0"s);
  EXPECT_EQ(bytes.substr(kMachineAt, 4), "\x01\0\0\0"s);
  EXPECT_EQ(bytes.substr(kCountAt, 4), "\x01\0\0\0"s);
  EXPECT_EQ(bytes.substr(kHeaderSize, 16), "cpu"s + std::string(13, '\0'));
  EXPECT_EQ(bytes.substr(kHeaderSize + 16, 8), "\x02\x01\0\0\x02\0\0\0"s);
  EXPECT_EQ(bytes.substr(kHeaderSize + 24), "\x11\x22");
  std::string check = bytes;
  // FixCrc changes nothing but the CRC field, so the file stays equal only if the writer had put
  // the same sum there.
  FixCrc(check);
  EXPECT_EQ(check, bytes) << "the CRC is zlib's CRC-32 of the file with its CRC field as zero";
}

// Each kind of bad file: its message, and a file that afterwards holds nothing.
TEST(StateFileTest, BadFilesGiveTheirMessageAndNoSections) {
  const std::string good = SampleFile();
  // 24 + 16 + 4 = 44. The first section's data starts at 48, which leaves 4203 - 48 = 4155 bytes,
  // the number in the message of "size past the end".
  const size_t firstSize = kHeaderSize + 16 + 4;  // the first section's size field
  // The file is made by a function, so it is built only when its case runs. The lambdas hold
  // `good` by reference and must not outlive this test.
  struct Case {
    const char* what;
    std::function<std::string()> make;
    const char* message;
  };
  // The cut files keep the CRC of the whole one and still expect a message about truncation, so
  // the parser has to check the structure before the checksum. For example, "cut in a section"
  // leaves 4203 - 24 - 5 = 4174 bytes; the memory data starts at 83, so 4091 of its bytes are
  // left.
  const Case cases[] = {
      {"empty", [] { return ""s; }, "The file is not a Vintra save state."},
      {"foreign", [] { return "PK\x03\x04 an archive, not a state"s; }, "The file is not a Vintra save state."},
      {"bad magic", [&] { std::string f = good; f[3] = 'X'; FixCrc(f); return f; },
       "The file is not a Vintra save state."},
      {"magic only", [&] { return good.substr(0, 8); }, "The save state is truncated: it ends inside its header."},
      {"cut in the header", [&] { return good.substr(0, 21); },
       "The save state is truncated: it ends inside its header."},
      {"newer version", [&] { std::string f = good; Put32(f, kVersionAt, 2); FixCrc(f); return f; },
       "The save state was made by a newer Vintra (format 2; this version reads format 1 and older)."},
      {"version zero", [&] { std::string f = good; Put32(f, kVersionAt, 0); FixCrc(f); return f; },
       "The file is not a Vintra save state: its format version is 0."},
      {"bad CRC", [&] { std::string f = good; f[f.size() - 100] ^= 1; return f; },
       "The save state is damaged: its checksum does not match its contents."},
      {"cut in a section header", [&] { return good.substr(0, good.size() - 10); },
       "The save state is truncated: it ends inside the header of section 3 of 3."},
      {"cut after the header", [&] { return good.substr(0, kHeaderSize + 10); },
       "The save state is damaged or truncated: it claims 3 sections, more than its 34 bytes can hold."},
      {"cut in a section", [&] { return good.substr(0, good.size() - kSectionHeaderSize - 5); },
       "The save state is truncated: section \"memory\" claims 4096 bytes, and only 4091 are left."},
      {"size past the end", [&] { std::string f = good; Put32(f, firstSize, 0xFFFFFFF0u); FixCrc(f); return f; },
       "The save state is truncated: section \"cpu\" claims 4294967280 bytes, and only 4155 are left."},
      {"huge count", [&] { std::string f = good; Put32(f, kCountAt, 0xFFFFFFFFu); FixCrc(f); return f; },
       "The save state is damaged or truncated: it claims 4294967295 sections, more than its 4203 bytes can hold."},
      {"bytes after the last section", [&] { std::string f = good + "extra"; FixCrc(f); return f; },
       "The save state is damaged: 5 bytes follow its last section."},
      {"name not printable", [&] { std::string f = good; f[kHeaderSize + 1] = '\x01'; FixCrc(f); return f; },
       "The save state is damaged: section 1 has no valid name."},
      {"name not ended", [&] { std::string f = good; f[kHeaderSize + 15] = 'x'; FixCrc(f); return f; },
       "The save state is damaged: section 1 has no valid name."},
      {"a section twice",
       [&] {
         std::string f = good;
         // Five bytes replace five, "cpu" and two zeros of its padding, so no offset moves and the
         // name still ends in a zero.
         f.replace(kHeaderSize, 5, "empty");  // the first section, "cpu", takes the last one's name
         FixCrc(f);
         return f;
       },
       "The save state is damaged: it holds section \"empty\" twice."},
      {"unknown machine", [&] { std::string f = good; Put32(f, kMachineAt, 7); FixCrc(f); return f; },
       "The save state is for an unknown machine (7)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StateFile file;
    std::string message;
    // The object first holds a good state, so the checks below prove that a failed Parse clears
    // it, not merely that it never filled it.
    ASSERT_TRUE(file.Parse(good, message));
    EXPECT_FALSE(file.Parse(c.make(), message));
    EXPECT_EQ(message, c.message);
    EXPECT_TRUE(file.Sections().empty());
    EXPECT_EQ(file.Find("cpu"), nullptr);
    // 0 can stand for "nothing loaded" because a file that gives 0 as its version is refused.
    EXPECT_EQ(file.FormatVersion(), 0u);
  }
}

TEST(StateFileTest, UnknownSectionsAreSkippedAndAMissingOneIsReportedMissing) {
  StateWriter writer(MACHINE_APPLE2PLUS);
  ASSERT_TRUE(writer.AddSection("cpu", 1, "registers"));
  // It lies between the two sections looked up below, so "memory" is found only if the reader
  // steps over exactly these 300 bytes.
  ASSERT_TRUE(writer.AddSection("a later card", 9, std::string(300, '\x5A')));
  ASSERT_TRUE(writer.AddSection("memory", 1, "pages"));
  StateFile file;
  std::string message;
  ASSERT_TRUE(file.Parse(writer.Finish(), message)) << message;
  ASSERT_NE(file.Find("cpu"), nullptr);
  EXPECT_EQ(file.Find("cpu")->data, "registers");
  ASSERT_NE(file.Find("memory"), nullptr);
  EXPECT_EQ(file.Find("memory")->data, "pages");
  EXPECT_EQ(file.Find("speaker"), nullptr);
  // Names are compared with their case.
  EXPECT_EQ(file.Find("CPU"), nullptr);
}

TEST(StateFileTest, TheWriterRefusesNamesTheReaderCouldNotTellApart) {
  StateWriter writer(MACHINE_APPLE2E);
  EXPECT_FALSE(writer.AddSection("", 1, "x"));
  // A name that fills its whole field leaves no room for the ending zero; the longest allowed is
  // one character shorter, as accepted below.
  EXPECT_FALSE(writer.AddSection(std::string(kStateNameSize, 'n'), 1, "x"));
  EXPECT_FALSE(writer.AddSection("tab\there", 1, "x"));
  // With the s suffix the zero and what follows it reach the writer. A plain literal would pass
  // just "nul", a valid name.
  EXPECT_FALSE(writer.AddSection("nul\0in"s, 1, "x"));
  EXPECT_TRUE(writer.AddSection(std::string(kStateNameSize - 1, 'n'), 1, "kept"));
  // The name alone decides what is a duplicate; another version does not make it a different
  // section.
  EXPECT_FALSE(writer.AddSection(std::string(kStateNameSize - 1, 'n'), 2, "again"));
  StateFile file;
  std::string message;
  ASSERT_TRUE(file.Parse(writer.Finish(), message)) << message;
  ASSERT_EQ(file.Sections().size(), 1u);
  EXPECT_EQ(file.Sections()[0].data, "kept");
}

TEST(StateFileTest, TheWriterMakesNoFileTooLargeToRead) {
  StateWriter writer(MACHINE_APPLE2E);
  // The most data a single section can hold: the limit less the file header and the section's own
  // header. One byte more is refused, and that refusal must leave the writer usable for the next
  // call.
  const size_t room = kStateFileMaxSize - kHeaderSize - kSectionHeaderSize;
  EXPECT_FALSE(writer.AddSection("huge", 1, std::string(room + 1, 'h')));
  ASSERT_TRUE(writer.AddSection("largest", 1, std::string(room, 'l')));
  EXPECT_FALSE(writer.AddSection("empty", 1, "")) << "not even a header fits any more";
  std::string bytes = writer.Finish();
  EXPECT_EQ(bytes.size(), kStateFileMaxSize);
  StateFile file;
  std::string message;
  EXPECT_TRUE(file.Parse(bytes, message)) << message;
}

// ---- Fields ------------------------------------------------------------------------------

TEST(StateFieldsTest, FieldsComeBackInTheirOrder) {
  StateFieldWriter writer;
  writer.U8(0x12);
  writer.U16(0xBEEF);
  writer.U32(0xDEADBEEF);
  writer.U64(0xFFFFFFFF00000001ull);
  writer.Bool(true);
  writer.Bytes("\x01\x02\x03", 3);
  writer.Text("/disks/MASTER.DSK");
  // 1 + 2 + 4 bytes, each value lowest byte first and with no padding between them.
  EXPECT_EQ(writer.Data().substr(0, 7), "\x12\xEF\xBE\xEF\xBE\xAD\xDE");

  StateFieldReader reader(writer.Data());
  uint8_t u8 = 0;
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  uint64_t u64 = 0;
  bool flag = false;
  char bytes[3] = {};
  std::string text;
  EXPECT_TRUE(reader.U8(u8));
  EXPECT_TRUE(reader.U16(u16));
  EXPECT_TRUE(reader.U32(u32));
  EXPECT_TRUE(reader.U64(u64));
  EXPECT_TRUE(reader.Bool(flag));
  EXPECT_TRUE(reader.Bytes(bytes, sizeof bytes));
  EXPECT_TRUE(reader.Text(text, 260));
  EXPECT_TRUE(reader.Ok());
  EXPECT_EQ(reader.Left(), 0u);
  EXPECT_EQ(u8, 0x12);
  EXPECT_EQ(u16, 0xBEEF);
  EXPECT_EQ(u32, 0xDEADBEEFu);
  EXPECT_EQ(u64, 0xFFFFFFFF00000001ull);
  EXPECT_TRUE(flag);
  EXPECT_EQ(std::string(bytes, 3), "\x01\x02\x03");
  EXPECT_EQ(text, "/disks/MASTER.DSK");
}

TEST(StateFieldsTest, AReadPastTheSectionFailsLeavesItsVariableAndStopsTheRest) {
  const std::string three = "\x01\x02\x03";
  StateFieldReader reader(three);
  // Four bytes are wanted and three are there. The starting value would show a partial read, which
  // must not happen.
  uint32_t wide = 0xCAFE;
  EXPECT_FALSE(reader.U32(wide));
  EXPECT_EQ(wide, 0xCAFEu);
  EXPECT_FALSE(reader.Ok());
  uint8_t small = 0x77;
  EXPECT_FALSE(reader.U8(small)) << "a read after a failed one fails, though a byte is left";
  EXPECT_EQ(small, 0x77);

  StateFieldWriter longText;
  // The text is complete in the data, so only the caller's limit of 260 can refuse its 300
  // characters.
  longText.Text(std::string(300, 'a'));
  StateFieldReader bounded(longText.Data());
  std::string text = "kept";
  EXPECT_FALSE(bounded.Text(text, 260));
  EXPECT_EQ(text, "kept");
  EXPECT_FALSE(bounded.Ok());

  // The literal is split because a hex escape takes as many hex digits as follow: unsplit, \x7F
  // would swallow "abc". Read lowest byte first, the length is 0x7FFFFFFF, with three bytes behind
  // it.
  const std::string pastTheEnd = "\xFF\xFF\xFF\x7F" "abc";  // a length far past the data
  StateFieldReader claims(pastTheEnd);
  // SIZE_MAX takes the caller's limit out of play, so the refusal has to come from comparing the
  // length with the bytes left.
  EXPECT_FALSE(claims.Text(text, SIZE_MAX));
  EXPECT_EQ(text, "kept");
}

// ---- Files -------------------------------------------------------------------------------

TEST(StateFileTest, AStateIsSavedAndLoadedThroughItsFile) {
  TestFolder folder;
  // The test does not create "states" itself; the save is expected to.
  std::string path = folder.Path() + "states/slot1.state";
  std::string message;
  ASSERT_TRUE(StateFileSave(path.c_str(), SampleFile(), message)) << message;
  StateFile file;
  ASSERT_TRUE(StateFileLoad(path.c_str(), file, message)) << message;
  ASSERT_NE(file.Find("memory"), nullptr);
  EXPECT_EQ(file.Find("memory")->data.size(), 4096u);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path() + "states"))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"slot1.state"}) << "no temporary file is left beside it";
}

TEST(StateFileTest, ASaveRemovesWhatAnEarlierSaveCutShortLeft) {
  TestFolder folder;
  std::string path = folder.Path() + "slot3.state";
  std::string stale = folder.Write("slot3.state.tmp-Ab3dE9", {'c', 'u', 't'});
  std::string other = folder.Write("slot4.state.tmp-Ab3dE9", {'c', 'u', 't'});
  // Both leftovers get the same age, so it is the name in front of ".tmp-" and not the time that
  // spares the other one.
  const auto anHourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::filesystem::last_write_time(stale, anHourAgo);
  std::filesystem::last_write_time(other, anHourAgo);
  std::string message;
  ASSERT_TRUE(StateFileSave(path.c_str(), SampleFile(), message)) << message;
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(other)) << "another file's leftovers are its own saves' to remove";
}

TEST(StateFileTest, AFileThatCannotBeLoadedGivesItsMessage) {
  TestFolder folder;
  StateFile file;
  std::string message;
  std::string missing = folder.Path() + "none.state";
  EXPECT_FALSE(StateFileLoad(missing.c_str(), file, message));
  EXPECT_EQ(message, "The save state \"" + missing + "\" does not exist.");

  std::string huge = folder.Path() + "huge.state";
  // The file starts as a valid state, so its size is what gets it refused and not its first bytes.
  // truncate then extends it to one byte over the limit.
  std::string head = SampleFile();
  folder.Write("huge.state", std::vector<uint8_t>(head.begin(), head.end()));
  ASSERT_EQ(truncate(huge.c_str(), off_t(kStateFileMaxSize) + 1), 0);  // sparse: nothing is written
  EXPECT_FALSE(StateFileLoad(huge.c_str(), file, message));
  EXPECT_EQ(message, "The file \"" + huge + "\" is not a Vintra save state: it is larger than 64 MiB.");
  EXPECT_TRUE(file.Sections().empty());

  std::string text = folder.Write("notes.state", {'h', 'e', 'l', 'l', 'o'});
  EXPECT_FALSE(StateFileLoad(text.c_str(), file, message));
  EXPECT_EQ(message, "The file is not a Vintra save state.");
}

TEST(StateFileTest, ASaveThatCannotBeMadeKeepsTheOldFile) {
  TestFolder folder;
  std::string old = folder.Write("slot2.state", {'o', 'l', 'd'});
  // Only the file is read-only; its folder stays writable. Under POSIX a rename over such a file
  // needs just the folder's permission, so the save must heed the file's own mode to fail here.
  ASSERT_EQ(chmod(old.c_str(), 0444), 0);
  std::string message;
  EXPECT_FALSE(StateFileSave(old.c_str(), SampleFile(), message));
  EXPECT_EQ(message, "The save state could not be written to \"" + old + "\".");
  EXPECT_EQ(folder.Read("slot2.state"), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

}  // namespace
