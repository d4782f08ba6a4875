/*
 * Checks the settings store from two sides: writes made through the Settings calls are compared
 * byte for byte with the INI files they leave, and hand-written files are read back through the
 * same calls. The per-user hive is user.ini and the per-machine hive machine.ini, both in the
 * folder that VINTRA_CONFIG_DIR names until SettingsSetFolder gives another. Later tests look at
 * the file itself, its mode, owner, links, inode and leftover temporary files. The folder, the
 * enabled flag and the headless host's failure switches outlive a test, so a test that changes one
 * has to put it back.
 */
#include "shell/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "host/host.h"
#include "tests/support/test_support.h"

using namespace std::string_literals;

namespace {

constexpr uint32_t kUntouched = 0xDEADBEEF;  // what a number variable holds before a read
// A read into this buffer succeeds for at most 259 characters, as the terminating zero takes the
// last byte. A longer value makes ReadString below return nothing, the same as a missing one.
constexpr size_t kPathBufferSize = 260;

// Fixture that gives each test a fresh folder as its settings store. googletest builds a new
// fixture object for every test, so no file carries over from one to the next.
class SettingsTest : public ::testing::Test {
 protected:
  // The last argument overwrites a value already set. This is why tests may point the variable at
  // a nested folder and leave it so: the next SetUp sets it again.
  void SetUp() override { setenv("VINTRA_CONFIG_DIR", folder.Path().c_str(), 1); }
  // The failure switches belong to the host and not to the fixture. Left on, they would make the
  // file opens of the following tests fail too.
  void TearDown() override {
    HeadlessFailFileOpen(HOST_FILE_READWRITE, false);
    HeadlessFailFileOpen(HOST_FILE_READ, false);
  }

  // Writes the bytes past the settings code, so a test can set up text the store would not write
  // itself. Copying from begin to end keeps zero bytes inside the text.
  void Put(const std::string& file, const std::string& text) {
    folder.Write(file, std::vector<uint8_t>(text.begin(), text.end()));
  }
  // Gives the file byte for byte, with CR, zero bytes and escapes as they stand, so comparisons
  // see what a parsed read would hide.
  std::string Get(const std::string& file) {
    std::vector<uint8_t> bytes = folder.Read(file);
    return std::string(bytes.begin(), bytes.end());
  }
  // exists() follows links, so a link whose target is missing counts as not there.
  bool Exists(const std::string& file) { return std::filesystem::exists(folder.Path() + file); }

  // The value as SettingsReadString gives it into a path-sized buffer, or nothing.
  static std::optional<std::string> ReadString(const char* section, const char* name, int perUser = SETTINGS_PER_USER) {
    // The text ends at the first zero byte in the buffer, as for any C string.
    char buffer[kPathBufferSize];
    if (!SettingsReadString(section, name, perUser, buffer, sizeof buffer)) return std::nullopt;
    return std::string(buffer);
  }
  // The number as SettingsReadNumber leaves it in a variable that held kUntouched, or nothing.
  static std::optional<uint32_t> ReadNumber(const char* section, const char* name, int perUser = SETTINGS_PER_USER) {
    uint32_t value = kUntouched;
    bool found = SettingsReadNumber(section, name, perUser, &value);
    // Every read through this helper also checks the rule that a failed read leaves the caller's
    // variable alone, so callers can preset a default. EXPECT records the failure and lets the
    // test go on.
    EXPECT_TRUE(found || value == kUntouched) << "a failed read changed the variable";
    if (!found) return std::nullopt;
    return value;
  }

  // File names are appended to Path() directly, so it has to end in '/'.
  TestFolder folder;
};

// ---- Hives and sections ------------------------------------------------------------------

TEST_F(SettingsTest, EachHiveIsAFileOfItsOwn) {
  // The first group of a new file gets no blank line before its header, unlike a group appended to
  // existing text.
  SettingsWriteNumber("Configuration", "Computer Emulation", SETTINGS_PER_USER, 1);
  EXPECT_EQ(Get("user.ini"), "[Configuration]\nComputer Emulation=1\n");
  EXPECT_FALSE(Exists("machine.ini"));
  EXPECT_EQ(ReadNumber("Configuration", "Computer Emulation", SETTINGS_PER_MACHINE), std::nullopt);

  // The same name gets 0 here and 1 in the other hive, so a read that went to the wrong file would
  // show in the value.
  SettingsWriteNumber("Configuration", "Computer Emulation", SETTINGS_PER_MACHINE, 0);
  EXPECT_EQ(Get("machine.ini"), "[Configuration]\nComputer Emulation=0\n");
  EXPECT_EQ(ReadNumber("Configuration", "Computer Emulation", SETTINGS_PER_USER), 1u);
  EXPECT_EQ(ReadNumber("Configuration", "Computer Emulation", SETTINGS_PER_MACHINE), 0u);
}

TEST_F(SettingsTest, TheEmptySectionIsTheGroupBeforeTheFirstHeader) {
  Put("machine.ini", "[Calibration]\nClock Granularity=10\n");
  // Both lines have to land above the existing header. Placed at the end of the file, they would
  // read as part of [Calibration].
  SettingsWriteString("", "CurrentVersion", SETTINGS_PER_MACHINE, "0.1.0");
  SettingsWriteNumber("", "RunningOnOS", SETTINGS_PER_MACHINE, 5);
  EXPECT_EQ(Get("machine.ini"), "CurrentVersion=0.1.0\nRunningOnOS=5\n[Calibration]\nClock Granularity=10\n");

  EXPECT_EQ(ReadString("", "CurrentVersion", SETTINGS_PER_MACHINE), "0.1.0");
  // Neither group may answer for the other: the unnamed section's value is not found under
  // Calibration, nor Calibration's value in the unnamed section.
  EXPECT_EQ(ReadString("Calibration", "CurrentVersion", SETTINGS_PER_MACHINE), std::nullopt);
  EXPECT_EQ(ReadNumber("", "Clock Granularity", SETTINGS_PER_MACHINE), std::nullopt);
  EXPECT_EQ(ReadNumber("Calibration", "Clock Granularity", SETTINGS_PER_MACHINE), 10u);
}

TEST_F(SettingsTest, AWriteCreatesTheSettingsFolder) {
  // Neither config nor vintra exists yet, so the write has to create the parent as well as the
  // last folder.
  std::string nested = folder.Path() + "config/vintra";  // no trailing '/': the host adds it
  setenv("VINTRA_CONFIG_DIR", nested.c_str(), 1);
  SettingsWriteString("Preferences", "Starting Directory", SETTINGS_PER_USER, "/disks");
  EXPECT_EQ(Get("config/vintra/user.ini"), "[Preferences]\nStarting Directory=/disks\n");
}

TEST_F(SettingsTest, ReadsOfWhatIsMissingReturnFalseAndCreateNothing) {
  EXPECT_EQ(ReadString("Preferences", "Starting Directory"), std::nullopt);
  EXPECT_EQ(ReadNumber("Calibration", "Clock Granularity", SETTINGS_PER_MACHINE), std::nullopt);
  EXPECT_FALSE(Exists("user.ini"));
  EXPECT_FALSE(Exists("machine.ini"));

  // With the folder itself missing, a read must not create it on the way to finding nothing.
  std::string nested = folder.Path() + "absent/";
  setenv("VINTRA_CONFIG_DIR", nested.c_str(), 1);
  EXPECT_EQ(ReadNumber("Configuration", "Sound Emulation"), std::nullopt);
  EXPECT_FALSE(Exists("absent"));

  // Back to the existing folder, now with a file, to tell a missing section and a missing value
  // from a missing file.
  setenv("VINTRA_CONFIG_DIR", folder.Path().c_str(), 1);
  const std::string text = "[Configuration]\nComputer Emulation=1\n";
  Put("user.ini", text);
  EXPECT_EQ(ReadNumber("Calibration", "Computer Emulation"), std::nullopt);  // missing section
  EXPECT_EQ(ReadNumber("Configuration", "Sound Emulation"), std::nullopt);   // missing value
  EXPECT_EQ(Get("user.ini"), text);
}

// ---- Values ------------------------------------------------------------------------------

TEST_F(SettingsTest, StringsComeBackExactlyAndAreStoredEscaped) {
  struct Case {
    std::string text;
    std::string stored;  // as it stands in the file
  };
  const Case cases[] = {
      {"", ""},
      {" two  spaces ", " two  spaces "},
      {"C:\\disks\\", "C:\\\\disks\\\\"},
      {"one\ntwo\r\nthree", "one\\ntwo\\r\\nthree"},
      {"\\n is no line break", "\\\\n is no line break"},
      {"\n", "\\n"},
      {"a=b [c] ;d", "a=b [c] ;d"},
      {"\xC3\xA4\x01\x7F\t", "\xC3\xA4\x01\x7F\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("stored as \"" + c.stored + "\"");
    // Each case after the first writes over the previous one's value, so the comparison also shows
    // that nothing of a longer old value stays behind.
    SettingsWriteString("Preferences", "Starting Directory", SETTINGS_PER_USER, c.text.c_str());
    EXPECT_EQ(Get("user.ini"), "[Preferences]\nStarting Directory=" + c.stored + "\n");
    EXPECT_EQ(ReadString("Preferences", "Starting Directory"), c.text);
  }
}

TEST_F(SettingsTest, NumbersAreStoredAsUnsignedDecimalText) {
  struct Case {
    uint32_t value;
    std::string stored;
  };
  // The last value is 2^32 - 1, which a signed conversion would store as -1.
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {1000000000, "1000000000"},
      {4294967295u, "4294967295"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    SettingsWriteNumber("Configuration", "Monochrome Color", SETTINGS_PER_USER, c.value);
    EXPECT_EQ(Get("user.ini"), "[Configuration]\nMonochrome Color=" + c.stored + "\n");
    EXPECT_EQ(ReadNumber("Configuration", "Monochrome Color"), c.value);
  }
}

// The conversion skips leading white space, takes at most one sign and then digits up to the first
// other character. Text without digits in that place counts as 0 and still as found, unlike a
// missing value. A minus sign negates modulo 2^32, so -4294967295 becomes 4294967296 - 4294967295
// = 1.
TEST_F(SettingsTest, NumberTextIsConvertedModulo2To32) {
  struct Case {
    std::string stored;  // as it stands in the file
    uint32_t expected;
  };
  const Case cases[] = {
      // stored text        expected
      {"42",                42},
      {"  42",              42},
      {"\t\v\f 42",         42},
      {"\\n\\r42",          42},  // escaped line breaks are white space too
      {"007",               7},
      {"+7",                7},
      {"-1",                4294967295u},
      {"-0",                0},
      {"-4294967295",       1},
      {"12abc",             12},
      {"5 6",               5},
      {"1.9",               1},
      {"abc",               0},
      {"",                  0},
      {"--5",               0},
      {"+-5",               0},
      {"- 5",               0},
      {"0x1F",              0},
      {"4294967296",        0},
      {"4294967297",        1},
      {"99999999999",       1215752191},  // 99,999,999,999 - 23 * 2^32
      {"12\0 34"s,          12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("stored as \"" + c.stored + "\"");
    // The text goes in raw because SettingsWriteNumber writes plain decimal digits and could not
    // produce signs, spaces or trailing letters. The s suffix on the last case keeps its zero
    // byte, which then ends the number.
    Put("user.ini", "[Configuration]\nEmulation Speed=" + c.stored + "\n");
    EXPECT_EQ(ReadNumber("Configuration", "Emulation Speed"), c.expected);
  }
}

// Length decides here and not size: the zeros in front leave the number at 42, yet one character
// more makes the read fail instead of giving a shortened number.
TEST_F(SettingsTest, ANumberLongerThan31CharactersIsNotRead) {
  std::string escapedBreaks;
  for (int i = 0; i < 10; ++i) escapedBreaks += "\\n";
  struct Case {
    std::string stored;
    std::optional<uint32_t> expected;
  };
  // The limit counts characters after unescaping. Ten escaped breaks take 20 bytes but make 10
  // characters, so 10 + 19 + 2 = 31 is read although 41 bytes stand in the file; with one more
  // zero it is 32 and fails.
  const Case cases[] = {
      {std::string(29, '0') + "42", 42},                          // 31 characters
      {std::string(30, '0') + "42", std::nullopt},                // 32 characters
      {escapedBreaks + std::string(19, '0') + "42", 42},          // 31 characters once unescaped
      {escapedBreaks + std::string(20, '0') + "42", std::nullopt},
      {std::string(1000000, '7'), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stored.size()) + " bytes stored");
    // The second value follows the long one, so the next read shows that an overlong line does not
    // upset the parsing of the lines after it.
    Put("user.ini", "[Configuration]\nEmulation Speed=" + c.stored + "\nSound Emulation=2\n");
    EXPECT_EQ(ReadNumber("Configuration", "Emulation Speed"), c.expected);
    EXPECT_EQ(ReadNumber("Configuration", "Sound Emulation"), 2u);
  }
}

TEST_F(SettingsTest, AStringMustFitTheBufferWithItsTerminatingZero) {
  struct Case {
    std::string stored;
    size_t size;
    std::optional<std::string> expected;
  };
  // The size counts the terminating zero: "abcd" needs 5. The length that matters is the unescaped
  // one, so the four stored bytes a\nb need 3 + 1 = 4. An empty string still needs one byte, which
  // is why size 0 fails.
  const Case cases[] = {
      // stored                   size  expected
      {"abcd",                    5,    "abcd"},
      {"abcd",                    4,    std::nullopt},
      {"a\\nb",                   4,    "a\nb"},  // three characters once unescaped
      {"a\\nb",                   3,    std::nullopt},
      {"",                        1,    ""},
      {"",                        0,    std::nullopt},
      {std::string(100000, 'x'),  260,  std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.stored.substr(0, 8) + "\" into " + std::to_string(c.size) + " bytes");
    Put("user.ini", "[Preferences]\nStarting Directory=" + c.stored + "\n");
    // Allocating one byte more than the size passed on makes an overrun visible as a changed '#',
    // and gives size 0 a real byte to point at.
    std::vector<char> buffer(c.size + 1, '#');  // one guard byte past the size given
    bool found = SettingsReadString("Preferences", "Starting Directory", SETTINGS_PER_USER, buffer.data(), c.size);
    EXPECT_EQ(buffer[c.size], '#') << "written past the buffer";
    // This has to be ASSERT: if found were true with no expected value, the comparison below would
    // dereference an empty optional.
    ASSERT_EQ(found, c.expected.has_value());
    if (found) {
      EXPECT_EQ(std::string(buffer.data()), *c.expected);
    }
  }
}

// Case is the only thing forgiven: a trailing or a missing space makes another name. Folding has
// to be limited to letters, since '@' (0x40) and '`' (0x60) are as far apart as 'A' (0x41) and 'a'
// (0x61).
TEST_F(SettingsTest, NamesCompareWithoutRegardToAsciiCase) {
  Put("user.ini", "[configuration]\nCOMPUTER EMULATION=0\nPort@=5\n");
  EXPECT_EQ(ReadNumber("Configuration", "Computer Emulation"), 0u);
  EXPECT_EQ(ReadNumber("CONFIGURATION", "computer emulation"), 0u);
  EXPECT_EQ(ReadNumber("Configuration", "Computer Emulation "), std::nullopt);
  EXPECT_EQ(ReadNumber("Configuration", "ComputerEmulation"), std::nullopt);
  EXPECT_EQ(ReadNumber("Configuration", "Port`"), std::nullopt);  // '@' and '`' differ in case bit only

  // The write must find the existing group and line despite their spelling. Otherwise it would
  // append a second section and leave the old value as the first match.
  SettingsWriteNumber("Configuration", "Computer Emulation", SETTINGS_PER_USER, 1);
  EXPECT_EQ(Get("user.ini"), "[configuration]\nCOMPUTER EMULATION=1\nPort@=5\n");
}

// ---- Rewriting the file ------------------------------------------------------------------

TEST_F(SettingsTest, AWriteChangesOneLineAndKeepsTheRest) {
  struct Case {
    const char* what;
    std::string before;
    const char* section;
    const char* name;
    std::string after;  // with the value "9" written
  };
  // For example, writing z to section A of "x=1, blank, [B]" puts z=9 between x=1 and the blank
  // line, so the gap before the next header stays. Writing y, which stands in the second [A]
  // group, changes it there instead of adding a line to the first.
  const Case cases[] = {
      {"replaces the first occurrence only",
       "[A]\nx=1\nx=2\n", "A", "x",
       "[A]\nx=9\nx=2\n"},
      {"replaces in the section asked for",
       "[A]\nx=1\n[B]\nx=2\n", "B", "x",
       "[A]\nx=1\n[B]\nx=9\n"},
      {"inserts after the group's last line, before blank lines",
       "[A]\nx=1\n\n[B]\ny=2\n", "A", "z",
       "[A]\nx=1\nz=9\n\n[B]\ny=2\n"},
      {"inserts into the first of two groups of a section",
       "[A]\nx=1\n[B]\n[A]\ny=2\n", "A", "z",
       "[A]\nx=1\nz=9\n[B]\n[A]\ny=2\n"},
      {"replaces in a later group of the section",
       "[A]\nx=1\n[B]\n[A]\ny=2\n", "A", "y",
       "[A]\nx=1\n[B]\n[A]\ny=9\n"},
      {"inserts after a header that ends the file",
       "[A]\nx=1\n[B]", "B", "y",
       "[A]\nx=1\n[B]\ny=9\n"},
      {"appends a new group",
       "[A]\nx=1\n", "B", "y",
       "[A]\nx=1\n\n[B]\ny=9\n"},
      {"appends a new group after an unterminated line",
       "[A]\nx=1", "B", "y",
       "[A]\nx=1\n\n[B]\ny=9\n"},
      {"puts the empty section before the first header",
       "[A]\nx=1\n", "", "v",
       "v=9\n[A]\nx=1\n"},
      {"puts the empty section after its last line",
       "; top\nv=1\n\n[A]\n", "", "w",
       "; top\nv=1\nw=9\n\n[A]\n"},
      {"starts an empty file",
       "", "", "v",
       "v=9\n"},
      {"keeps lines it cannot parse",
       "stray\n[A]\n; comment\nno equals sign\n[unclosed\nx=1\n\x01\xFE\n", "A", "x",
       "stray\n[A]\n; comment\nno equals sign\n[unclosed\nx=9\n\x01\xFE\n"},
      {"keeps CR LF line ends",
       "[A]\r\nx=100\r\ny=2\r\n", "A", "x",
       "[A]\r\nx=9\r\ny=2\r\n"},
      {"keeps the name as the file spells it",
       "[a]\nX=1\n", "A", "x",
       "[a]\nX=9\n"},
      {"replaces a value with '=' in it",
       "[A]\nx=1=2\n", "A", "x",
       "[A]\nx=9\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("user.ini", c.before);
    SettingsWriteString(c.section, c.name, SETTINGS_PER_USER, "9");
    EXPECT_EQ(Get("user.ini"), c.after);
    // Reads and writes must agree on which line counts. With x=1 and x=2 in one group, a write to
    // the second would leave the read at the old value. For CR LF lines this also shows that the
    // CR is not part of the value.
    EXPECT_EQ(ReadString(c.section, c.name), "9");
  }
}

TEST_F(SettingsTest, ADamagedFileIsReadAsFarAsItCanBe) {
  // The s suffix gives the literal its full length; without it the string would end at the first
  // zero byte. The lines mix stray bytes, an empty name and CR LF with plain line ends.
  const std::string head =
      "\xFF\xFE\0\x01 stray text\n"
      "[Configuration]\r\n"
      "Computer Emulation=1\r\n"
      "\0\0\0=\0\n"
      "Joystick Emulation=2\0 trailing\n"
      "=\n"
      "\x80\x81\x82\n"s;
  // The last line has no line end, so the rewrite of Clock Granularity below can show that none is
  // added.
  const std::string tail =
      "[Preferences]\r\n"
      "Starting Directory=/disks\r\n"
      "[Calibration]\n"
      "Clock Granularity=10"s;  // no line end
  Put("user.ini", head + tail);

  EXPECT_EQ(ReadNumber("Configuration", "Computer Emulation"), 1u);
  // The line goes on after the 2 with a zero byte and more text, which the number conversion
  // leaves out.
  EXPECT_EQ(ReadNumber("Configuration", "Joystick Emulation"), 2u);
  EXPECT_EQ(ReadString("Preferences", "Starting Directory"), "/disks");
  EXPECT_EQ(ReadNumber("Calibration", "Clock Granularity"), 10u);
  EXPECT_EQ(ReadNumber("Calibration", "Precision Timing"), std::nullopt);

  SettingsWriteNumber("Configuration", "Sound Emulation", SETTINGS_PER_USER, 3);
  // The new line goes between head and tail, because the unreadable bytes at the end of head still
  // count as the Configuration group's last line.
  EXPECT_EQ(Get("user.ini"), head + "Sound Emulation=3\n" + tail);
  SettingsWriteNumber("Calibration", "Clock Granularity", SETTINGS_PER_USER, 20);
  // Cutting two characters from tail removes the "10", and "20" takes its place; every other byte,
  // damaged ones included, is expected unchanged.
  EXPECT_EQ(Get("user.ini"), head + "Sound Emulation=3\n" + tail.substr(0, tail.size() - 2) + "20");
  EXPECT_EQ(ReadNumber("Configuration", "Sound Emulation"), 3u);
}

TEST_F(SettingsTest, AWriteThatCannotBeMadeLeavesTheOldFile) {
  const std::string text = "[Configuration]\nComputer Emulation=0\n";
  Put("user.ini", text);
  HeadlessFailFileOpen(HOST_FILE_READWRITE, true);
  // Three kinds of write fail in turn: replacing a value, adding a section, and creating a hive
  // that has no file yet.
  SettingsWriteNumber("Configuration", "Computer Emulation", SETTINGS_PER_USER, 1);
  SettingsWriteString("Preferences", "Starting Directory", SETTINGS_PER_USER, "/disks");
  SettingsWriteNumber("Calibration", "Clock Granularity", SETTINGS_PER_MACHINE, 10);

  EXPECT_EQ(Get("user.ini"), text);
  EXPECT_EQ(ReadNumber("Configuration", "Computer Emulation"), 0u);
  // One entry means user.ini alone: no temporary file and no machine.ini.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1) << "files were left behind";

  // The same write succeeds once files open again, so a failed one leaves nothing behind that
  // blocks later writes.
  HeadlessFailFileOpen(HOST_FILE_READWRITE, false);
  SettingsWriteNumber("Configuration", "Computer Emulation", SETTINGS_PER_USER, 1);
  EXPECT_EQ(ReadNumber("Configuration", "Computer Emulation"), 1u);
}

// A file that exists but cannot be read must not be taken for an empty one. A write would then
// replace it with just the new line, and the other settings would be lost.
TEST_F(SettingsTest, AFileThatCannotBeReadIsNeverReplaced) {
  const std::string text = "[Configuration]\nComputer Emulation=0\nSound Emulation=2\n";
  Put("user.ini", text);
  HeadlessFailFileOpen(HOST_FILE_READ, true);
  SettingsWriteNumber("Configuration", "Joystick Emulation", SETTINGS_PER_USER, 4);
  EXPECT_EQ(ReadNumber("Configuration", "Sound Emulation"), std::nullopt);
  HeadlessFailFileOpen(HOST_FILE_READ, false);
  EXPECT_EQ(Get("user.ini"), text);
  // A hive that does not exist yet is still created.
  SettingsWriteNumber("Calibration", "Precision Timing", SETTINGS_PER_MACHINE, 7);
  EXPECT_EQ(ReadNumber("Calibration", "Precision Timing", SETTINGS_PER_MACHINE), 7u);
}

// These names have no line of their own in the file; the program never uses them.
TEST_F(SettingsTest, NamesTheFileCannotHoldAreNeitherWrittenNorRead) {
  struct Case {
    const char* section;
    const char* name;
  };
  // Each name would break the line format: ']' ends a header early, a line break splits the line,
  // '=' ends the name, and a name starting with '[' would look like a header.
  const Case cases[] = {
      {"A]B", "x"}, {"A\nB", "x"}, {"A\rB", "x"}, {"A", "x=y"}, {"A", "x\ny"}, {"A", "x\ry"}, {"A", "[x"},
  };
  const std::string text = "[A]B]\nx=1\n[A]\nx=2\n";
  Put("user.ini", text);
  for (const Case& c : cases) {
    SCOPED_TRACE("[" + std::string(c.section) + "] " + c.name);
    SettingsWriteString(c.section, c.name, SETTINGS_PER_USER, "9");
    // The machine hive has no file, so this write also shows that a refused name does not create
    // one.
    SettingsWriteString(c.section, c.name, SETTINGS_PER_MACHINE, "9");
    EXPECT_EQ(Get("user.ini"), text);
    EXPECT_FALSE(Exists("machine.ini"));
  }
  EXPECT_EQ(ReadNumber("A]B", "x"), std::nullopt);  // even with such a header in the file
  // If the header [A]B] were cut at its first ']', the x=1 below it would be section A's first
  // match and this would give 1.
  EXPECT_EQ(ReadNumber("A", "x"), 2u);
}


// ---- The file on disk --------------------------------------------------------------------

namespace fs = std::filesystem;

// Uses lstat, so a link is described itself and not its target. EXPECT is needed because ASSERT
// returns without a value; on failure the caller gets the zeroed struct.
struct stat StatOf(const std::string& path) {
  struct stat info{};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

// The mask drops the file type and keeps the permission bits along with set-user-ID, set-group-ID
// and sticky.
mode_t ModeOf(const std::string& path) { return StatOf(path).st_mode & 07777; }

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  // The iterator's order is unspecified, hence the sort before lists are compared. Links are
  // listed by their own names.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Read-only is no write permission for the owner: tests run as root, who could write anyway.
TEST_F(SettingsTest, ARewriteKeepsTheModeAndAReadOnlyFileIsLeftAlone) {
  struct Case {
    mode_t mode;
    bool written;
  };
  // The owner's write bit (0200) decides alone: 0466 lets group and others write and is still left
  // alone, while 0200 without any read bit is written.
  const Case cases[] = {
      {0640, true}, {0600, true}, {0664, true}, {0755, true}, {0200, true},
      {0444, false}, {0400, false}, {0466, false}, {0000, false},
  };
  const std::string before = "[Configuration]\nComputer Emulation=0\n";
  for (const Case& c : cases) {
    // Prints the mode in octal, one digit per three bits: 0640 gives 6, 4 and 0.
    SCOPED_TRACE("mode " + std::to_string(c.mode >> 6) + std::to_string((c.mode >> 3) & 7) + std::to_string(c.mode & 7));
    fs::remove(folder.Path() + "user.ini");
    Put("user.ini", before);
    // chmod sets exactly these bits, whereas a mode given at creation would be reduced by the
    // umask.
    ASSERT_EQ(chmod((folder.Path() + "user.ini").c_str(), c.mode), 0);

    SettingsWriteNumber("Configuration", "Computer Emulation", SETTINGS_PER_USER, 1);
    EXPECT_EQ(ModeOf(folder.Path() + "user.ini"), c.mode);
    EXPECT_EQ(ReadNumber("Configuration", "Computer Emulation"), c.written ? 1u : 0u);
    if (!c.written) {
      EXPECT_EQ(Get("user.ini"), before);
    }
    EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"user.ini"}) << "a temporary file was left";
  }
}

// A rewrite puts a new file in the old one's place, and a new file belongs to whoever writes it,
// so owner, group and mode have to be carried over.
TEST_F(SettingsTest, ARewriteKeepsTheOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
  constexpr uid_t kOwner = 4321;
  constexpr gid_t kGroup = 8765;
  Put("user.ini", "[Configuration]\nComputer Emulation=0\n");
  ASSERT_EQ(chown((folder.Path() + "user.ini").c_str(), kOwner, kGroup), 0);
  ASSERT_EQ(chmod((folder.Path() + "user.ini").c_str(), 0640), 0);  // the chown cleared nothing to keep
  SettingsWriteNumber("Configuration", "Computer Emulation", SETTINGS_PER_USER, 1);
  struct stat info = StatOf(folder.Path() + "user.ini");
  EXPECT_EQ(info.st_uid, kOwner);
  EXPECT_EQ(info.st_gid, kGroup);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadNumber("Configuration", "Computer Emulation"), 1u);
}

TEST_F(SettingsTest, ALinkIsFollowedAndStaysALink) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name in the folder, where it points
    std::string target;                                       // the file the value ends up in
    bool targetExists;
  };
  // "{}" stands for the test folder's path.
  const Case cases[] = {
      {"a relative link into another folder", {{"user.ini", "kept/settings.ini"}}, "kept/settings.ini", true},
      {"an absolute link", {{"user.ini", "{}kept/settings.ini"}}, "kept/settings.ini", true},
      {"a link to a link", {{"user.ini", "step.ini"}, {"step.ini", "kept/settings.ini"}}, "kept/settings.ini", true},
      {"a link relative to a linked folder", {{"user.ini", "linked/settings.ini"}, {"linked", "kept"}},
       "kept/settings.ini", true},
      {"a link to a file not there yet", {{"user.ini", "kept/new.ini"}}, "kept/new.ini", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the test folder as well as its contents; create_directories then makes it again
    // together with kept.
    fs::remove_all(folder.Path());
    fs::create_directories(folder.Path() + "kept");
    if (c.targetExists) {
      Put(c.target, "[Configuration]\nComputer Emulation=0\n");
      ASSERT_EQ(chmod((folder.Path() + c.target).c_str(), 0640), 0);
    }
    // Takes its argument by value so it can change it: "{}kept/settings.ini" becomes the test
    // folder's path followed by kept/settings.ini, and other targets stay relative to the folder
    // that holds the link.
    auto placed = [&](std::string to) {
      if (to.starts_with("{}")) to = folder.Path() + to.substr(2);
      return to;
    };
    // A link may be made before its target exists, so user.ini can point to step.ini one round
    // before step.ini is created.
    for (const auto& [name, to] : c.links) fs::create_symlink(placed(to), folder.Path() + name);

    SettingsWriteNumber("Configuration", "Computer Emulation", SETTINGS_PER_USER, 1);
    for (const auto& [name, to] : c.links) {
      ASSERT_TRUE(fs::is_symlink(folder.Path() + name)) << name << " was replaced";
      // The link must keep its text too: a relative one may not come back as a resolved absolute
      // path.
      EXPECT_EQ(fs::read_symlink(folder.Path() + name), placed(to));
    }
    EXPECT_EQ(Get(c.target), "[Configuration]\nComputer Emulation=1\n");
    if (c.targetExists) {
      EXPECT_EQ(ModeOf(folder.Path() + c.target), 0640u);
    }
    EXPECT_EQ(NamesIn(folder.Path() + "kept"), std::vector<std::string>{fs::path(c.target).filename()})
        << "a temporary file was left";
  }
}

TEST_F(SettingsTest, WhatIsNoDataFileIsNeverReplaced) {
  fs::create_directories(folder.Path() + "folder");
  // Opening a named pipe for reading normally blocks until someone writes to it, so a store that
  // opened it like a data file would hang this test.
  ASSERT_EQ(mkfifo((folder.Path() + "pipe").c_str(), 0644), 0);
  struct Case {
    const char* what;
    std::string to;  // where user.ini points
    fs::file_type type;  // what stands there, before and after
  };
  const Case cases[] = {
      {"a link to a folder", "folder", fs::file_type::directory},
      {"a link to a named pipe", "pipe", fs::file_type::fifo},
      {"a link to itself", "user.ini", fs::file_type::symlink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // remove() takes away the link itself, so the folder and the pipe stay for the next cases.
    fs::remove(folder.Path() + "user.ini");
    fs::create_symlink(c.to, folder.Path() + "user.ini");
    SettingsWriteNumber("Configuration", "Computer Emulation", SETTINGS_PER_USER, 1);
    // The replacement itself refuses too, for callers that do not read the file first.
    EXPECT_FALSE(HostFileReplace((folder.Path() + "user.ini").c_str(), "x=1\n"));
    EXPECT_TRUE(fs::is_symlink(folder.Path() + "user.ini"));
    // symlink_status does not follow links; for the link to itself, following would end in an
    // error instead of a type.
    EXPECT_EQ(fs::symlink_status(folder.Path() + c.to).type(), c.type);
    EXPECT_EQ(ReadNumber("Configuration", "Computer Emulation"), std::nullopt);
    EXPECT_EQ(NamesIn(folder.Path()), (std::vector<std::string>{"folder", "pipe", "user.ini"}));
  }
}

TEST_F(SettingsTest, StaleTemporaryFilesOfOursAreRemovedAtTheFirstUse) {
  enum Kind { kFile, kFolder, kLink };
  struct Case {
    const char* name;
    Kind kind;
    bool old;  // last written an hour ago
    bool removed;
  };
  // A file goes when its name is user.ini or machine.ini, then .tmp- and exactly six ASCII letters
  // or digits, in this case, and it is an old plain file. The rest miss one condition each: five
  // or seven characters, '_' or '.', no .tmp-, upper case, another base name, or a folder or link.
  const Case cases[] = {
      {"user.ini.tmp-Ab3dE9", kFile, true, true},
      {"machine.ini.tmp-000000", kFile, true, true},
      {"user.ini.tmp-zzzzzz", kFile, true, true},
      {"user.ini.tmp-Fresh1", kFile, false, false},  // another instance's rewrite under way
      {"user.ini.tmp-Ab3dE", kFile, true, false},
      {"user.ini.tmp-Ab3dE9x", kFile, true, false},
      {"user.ini.tmp-Ab3d_9", kFile, true, false},
      {"user.ini.tmp-Ab3d.9", kFile, true, false},
      {"user.ini.Ab3dE9", kFile, true, false},
      {"USER.INI.tmp-Ab3dE9", kFile, true, false},
      {"other.ini.tmp-Ab3dE9", kFile, true, false},
      {"xuser.ini.tmp-Ab3dE9", kFile, true, false},
      {"user.ini.tmp-Dir123", kFolder, true, false},
      {"user.ini.tmp-Link12", kLink, true, false},
  };
  const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  Put("user.ini", "[Configuration]\nComputer Emulation=0\n");
  Put("linked.ini", "");
  // The link's target is made old as well, so judging the link by its target's age would wrongly
  // pick it for removal.
  fs::last_write_time(folder.Path() + "linked.ini", anHourAgo);
  for (const Case& c : cases) {
    std::string path = folder.Path() + c.name;
    // The temporary files hold 1 and user.ini holds 0, so the reads below show which file the
    // value came from.
    if (c.kind == kFile) Put(c.name, "[Configuration]\nComputer Emulation=1\n");
    if (c.kind == kFolder) fs::create_directory(path);
    if (c.kind == kLink) fs::create_symlink("linked.ini", path);
    // last_write_time follows links, so for the link it would set the time of linked.ini, which
    // was done above.
    if (c.old && c.kind != kLink) fs::last_write_time(path, anHourAgo);
  }

  // This is the first call into the store in this folder, and a read is enough to start the
  // removal. The files therefore have to be in place before it.
  EXPECT_EQ(ReadNumber("Configuration", "Computer Emulation"), 0u);
  for (const Case& c : cases) {
    // symlink_status looks at the entry itself, so a link counts as present whether or not its
    // target exists.
    EXPECT_EQ(!fs::exists(fs::symlink_status(folder.Path() + c.name)), c.removed) << c.name;
  }
  EXPECT_TRUE(fs::exists(folder.Path() + "linked.ini"));
  EXPECT_EQ(ReadNumber("Configuration", "Computer Emulation"), 0u);
}

TEST_F(SettingsTest, TemporaryFilesStayWhileTheStoreIsDisabled) {
  Put("user.ini.tmp-Ab3dE9", "");
  fs::last_write_time(folder.Path() + "user.ini.tmp-Ab3dE9", fs::file_time_type::clock::now() - std::chrono::hours(1));
  // TearDown does not undo this, so the test has to enable the store again before it ends.
  SettingsSetEnabled(false);
  EXPECT_EQ(ReadNumber("Configuration", "Computer Emulation"), std::nullopt);
  SettingsWriteNumber("Configuration", "Computer Emulation", SETTINGS_PER_USER, 1);
  EXPECT_TRUE(Exists("user.ini.tmp-Ab3dE9"));
  SettingsSetEnabled(true);
  // Use while disabled did not count as the first use: the removal happens now, even though there
  // is no user.ini to read.
  EXPECT_EQ(ReadNumber("Configuration", "Computer Emulation"), std::nullopt);
  EXPECT_FALSE(Exists("user.ini.tmp-Ab3dE9"));
}

TEST_F(SettingsTest, AWriteThatChangesNothingRewritesNothing) {
  struct Case {
    const char* what;
    std::string file;
    const char* section;
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"the same number", "[Configuration]\nComputer Emulation=1\n", "Configuration", "Computer Emulation", "1"},
      {"names in another case", "[configuration]\nCOMPUTER EMULATION=1\n", "Configuration", "Computer Emulation", "1"},
      {"an escaped string", "Dir=C:\\\\disks\\\\\r\n", "", "Dir", "C:\\disks\\"},
      {"an empty string", "[Preferences]\nStarting Directory=\n", "Preferences", "Starting Directory", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("user.ini", c.file);
    struct stat before = StatOf(folder.Path() + "user.ini");
    SettingsWriteString(c.section, c.name, SETTINGS_PER_USER, c.text);
    struct stat after = StatOf(folder.Path() + "user.ini");
    // A rewrite puts a new file in place and so changes the inode; writing into the same file
    // would show in the modification time instead.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(Get("user.ini"), c.file);

    // The counter-check: a real change does give a new inode, so the equal inodes above mean that
    // no rewrite took place.
    SettingsWriteString(c.section, c.name, SETTINGS_PER_USER, "changed");
    EXPECT_NE(StatOf(folder.Path() + "user.ini").st_ino, before.st_ino) << "a change was not written";
    EXPECT_EQ(ReadString(c.section, c.name), "changed");
  }
}

// The program's own files stay far below the bound; a file above it is someone else's.
TEST_F(SettingsTest, AFileOverOneMebibyteIsNeitherReadNorRewritten) {
  constexpr size_t kBound = size_t(1) << 20;
  const std::string head = "[Configuration]\nComputer Emulation=0\n;";
  // Fills a comment line so the file has exactly the size asked for. head is 38 bytes, so for
  // 1,048,576 there are 1,048,537 x and one line end.
  auto fileOf = [&](size_t size) { return head + std::string(size - head.size() - 1, 'x') + "\n"; };

  const std::string atBound = fileOf(kBound);
  Put("user.ini", atBound);
  EXPECT_EQ(ReadNumber("Configuration", "Computer Emulation"), 0u);
  // Replacing 0 by 1 keeps the file at the bound, which is still allowed.
  SettingsWriteNumber("Configuration", "Computer Emulation", SETTINGS_PER_USER, 1);  // the same length
  EXPECT_EQ(ReadNumber("Configuration", "Computer Emulation"), 1u);
  const std::string written = Get("user.ini");
  // The bound holds for the result as well: the new line of 18 bytes would make 1,048,594, so the
  // write is dropped whole and the file stays as it was.
  SettingsWriteNumber("Configuration", "Sound Emulation", SETTINGS_PER_USER, 2);  // would grow it past the bound
  EXPECT_EQ(Get("user.ini"), written);
  EXPECT_EQ(ReadNumber("Configuration", "Sound Emulation"), std::nullopt);

  const std::string overBound = fileOf(kBound + 1);
  // One byte over the bound is enough: the value near the top is not read either, and the write
  // leaves the file alone.
  Put("user.ini", overBound);
  EXPECT_EQ(ReadNumber("Configuration", "Computer Emulation"), std::nullopt);
  SettingsWriteNumber("Configuration", "Computer Emulation", SETTINGS_PER_USER, 1);
  EXPECT_EQ(Get("user.ini"), overBound);
  EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"user.ini"});
}

}  // namespace

namespace {

// Runs without the fixture, since it switches the store's folder and enabled flag itself. A folder
// set through SettingsSetFolder takes precedence over VINTRA_CONFIG_DIR.
TEST(SettingsStore, AnOwnFolderOrNoStoreAtAll) {
  TestFolder host, own;
  setenv("VINTRA_CONFIG_DIR", host.Path().c_str(), 1);
  SettingsSetFolder(own.Path().c_str());
  // The third argument picks the hive and the fourth is the value: 1 means user.ini, while the 0
  // in the later Precision Timing write means machine.ini.
  SettingsWriteNumber("Configuration", "Computer Emulation", 1, 0);
  EXPECT_TRUE(std::filesystem::exists(own.Path() + "user.ini"));
  EXPECT_FALSE(std::filesystem::exists(host.Path() + "user.ini"));

  SettingsSetEnabled(false);
  uint32_t value = 7;
  EXPECT_FALSE(SettingsReadNumber("Configuration", "Computer Emulation", 1, &value));
  // A disabled store answers like a missing value: false, with the variable unchanged, although
  // user.ini does hold this setting.
  EXPECT_EQ(value, 7u);
  SettingsWriteNumber("Calibration", "Precision Timing", 0, 9);
  EXPECT_FALSE(std::filesystem::exists(own.Path() + "machine.ini")) << "a disabled store touches no file";

  SettingsSetEnabled(true);
  // A null folder returns the store to the one the environment names, as the last write shows.
  // Together with enabling it, this restores the state other tests expect.
  SettingsSetFolder(nullptr);
  SettingsWriteNumber("Configuration", "Computer Emulation", 1, 1);
  EXPECT_TRUE(std::filesystem::exists(host.Path() + "user.ini"));
}

}  // namespace
