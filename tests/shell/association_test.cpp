// The file association: the program entry and the image types written under the user's data
// folder, the command's quoting, and the desktop's database tools.
#include "shell/association.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/headless/headless.h"
#include "host/png.h"
#include "tests/support/test_support.h"

namespace {

// Relative to the test's folder; the leading share/ is the folder SetUp puts in XDG_DATA_HOME, so
// the two must agree.
constexpr const char* kEntry = "share/applications/vintra.desktop";
constexpr const char* kTypes = "share/mime/packages/vintra.xml";
constexpr const char* kToolLog = "tools.log";

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The line of `text` that starts with `key`, without its end; empty when none does.
std::string Line(const std::string& text, const std::string& key) {
  // The newline in front ties the key to the start of a line, so a key on the very first line is
  // not found. The search runs from the end, so the last of several matches wins. In
  // "A\nExec=x\n", `at` is 1 and `end` is 8, which gives the 6 characters "Exec=x".
  size_t at = text.rfind("\n" + key, std::string::npos);
  if (at == std::string::npos) return "";
  size_t end = text.find('\n', at + 1);
  return text.substr(at + 1, end - at - 1);
}

// A data folder of the test's own, and a PATH whose only tool is a mock of the MIME database's
// that notes its argument.
class Association : public testing::Test {
 protected:
  void SetUp() override {
    savedData = Saved("XDG_DATA_HOME");
    savedPath = Saved("PATH");
    savedHome = Saved("HOME");
    savedConfig = Saved("XDG_CONFIG_HOME");
    savedOwnConfig = Saved("VINTRA_CONFIG_DIR");
    setenv("XDG_DATA_HOME", (folder.Path() + "share").c_str(), 1);
    mkdir((folder.Path() + "bin").c_str(), 0700);
    std::string script = "#!/bin/sh\necho \"$1\" >> '" + folder.Path() + kToolLog + "'\n";
    std::string tool = folder.Write("bin/update-mime-database", std::vector<uint8_t>(script.begin(), script.end()));
    chmod(tool.c_str(), 0755);
    setenv("PATH", (folder.Path() + "bin").c_str(), 1);
  }
  void TearDown() override {
    Restore("XDG_DATA_HOME", savedData);
    Restore("PATH", savedPath);
    Restore("HOME", savedHome);
    Restore("XDG_CONFIG_HOME", savedConfig);
    Restore("VINTRA_CONFIG_DIR", savedOwnConfig);
  }
  static std::pair<bool, std::string> Saved(const char* name) {
    const char* value = std::getenv(name);
    return {value != nullptr, value ? value : ""};
  }
  static void Restore(const char* name, const std::pair<bool, std::string>& saved) {
    if (saved.first) setenv(name, saved.second.c_str(), 1);
    else unsetenv(name);
  }
  std::string Read(const char* name) const {
    return HostFileExists((folder.Path() + name).c_str()) ? Text(folder.Read(name)) : "";
  }

  TestFolder folder;
  std::pair<bool, std::string> savedData, savedPath, savedHome, savedConfig, savedOwnConfig;
};

TEST_F(Association, AStartWritesTheEntryForThisProgramAndATypeForEachImageFormat) {
  ShellRegisterFileTypes();
  std::string entry = Read(kEntry);
  EXPECT_EQ(Line(entry, "Exec="), "Exec=\"" + HostGetProgramPath() + "\" %f");
  EXPECT_EQ(Line(entry, "TryExec="), "TryExec=" + HostGetProgramPath());
  EXPECT_EQ(Line(entry, "Icon="), "Icon=vintra");
  EXPECT_EQ(Line(entry, "Name="), "Name=Vintra");
  EXPECT_EQ(Line(entry, "Type="), "Type=Application");
  EXPECT_EQ(Line(entry, "MimeType="),
            "MimeType=application/x-apple2-disk-image;application/x-apple2-dos-order-disk-image;"
            "application/x-apple2-prodos-order-disk-image;application/x-apple2-nibble-disk-image;"
            "application/x-apple2-woz-disk-image;application/x-apple2-13-sector-disk-image;");
  std::string types = Read(kTypes);
  // Each format's type, with the extensions that are its alone at the usual weight and the
  // shared ones at a low weight, and the rules of its contents unless it is known by its
  // extension alone.
  struct Format {
    const char* name;
    std::vector<const char*> globs;
    bool magic = true;
  };
  const Format formats[] = {
      {"dos-order", {"<glob pattern=\"*.dsk\"/>", "<glob pattern=\"*.do\"/>", "<glob pattern=\"*.bin\" weight=\"10\"/>"}},
      {"prodos-order", {"<glob pattern=\"*.po\" weight=\"10\"/>"}},
      {"nibble", {"<glob pattern=\"*.nib\"/>"}},
      {"woz", {"<glob pattern=\"*.woz\"/>"}},
      {"13-sector", {"<glob pattern=\"*.d13\"/>"}, false},
  };
  for (const auto& [format, globs, magic] : formats) {
    std::string name = std::string("application/x-apple2-") + format + "-disk-image";
    size_t start = types.find("<mime-type type=\"" + name + "\">");
    ASSERT_NE(start, std::string::npos) << name;
    std::string type = types.substr(start, types.find("</mime-type>", start) - start);
    EXPECT_NE(type.find("<sub-class-of type=\"application/x-apple2-disk-image\"/>"), std::string::npos) << name;
    EXPECT_NE(type.find("<icon name=\"vintra\"/>"), std::string::npos) << name;
    EXPECT_EQ(type.find("<magic") != std::string::npos, magic) << name;
    for (const char* glob : globs) EXPECT_NE(type.find(glob), std::string::npos) << name << " " << glob;
  }
  for (const char* other : {"apl", "iie"}) {
    EXPECT_EQ(types.find(other), std::string::npos) << other;
    EXPECT_EQ(entry.find(other), std::string::npos) << other;
  }
}

// The icon in every size of the theme's application folders, as PNG files with transparency.
TEST_F(Association, TheIconIsInstalledInTheThemesSizes) {
  constexpr size_t kColorTypeAt = 25;  // in the header chunk
  constexpr uint8_t kRgba = 6;
  ShellWriteFileTypes("/opt/vintra");
  for (int size : {16, 22, 24, 32, 36, 48, 64, 72, 96, 128, 192, 256, 512}) {
    std::string name = "share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/vintra.png";
    std::string png = Read(name.c_str());
    ASSERT_GT(png.size(), kColorTypeAt) << name;
    EXPECT_EQ(uint8_t(png[kColorTypeAt]), kRgba) << name;
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(HostReadPng((folder.Path() + name).c_str(), &width, &height, pixels)) << name;
    EXPECT_EQ(width, size) << name;
    EXPECT_EQ(height, size) << name;
    EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(), [](uint32_t pixel) { return pixel != 0; })) << name << ": drawn";
  }
}

// The reader undoes the value's escapes first (\\ to \), then the command's quoting (\" to ").
TEST_F(Association, TheProgramPathIsQuotedAsTheCommandLineOfAnEntryNeedsIt) {
  struct Case {
    const char* path;
    const char* exec;
  };
  const Case cases[] = {
      {"/opt/my programs/vintra", R"(Exec="/opt/my programs/vintra" %f)"},
      {R"(/home/a "b"/vintra)", R"(Exec="/home/a \\"b\\"/vintra" %f)"},
      {"/home/$HOME/`x`/vintra", R"(Exec="/home/\\$HOME/\\`x\\`/vintra" %f)"},
      {R"(/home/back\slash/vintra)", R"(Exec="/home/back\\\\slash/vintra" %f)"},
      {"/home/100%/vintra", R"(Exec=env "/home/100%%/vintra" %f)"},
      {"/home/line\nbreak/vintra", R"(Exec="/home/line\nbreak/vintra" %f)"},
  };
  for (const Case& c : cases) {
    ShellWriteFileTypes(c.path);
    EXPECT_EQ(Line(Read(kEntry), "Exec="), c.exec) << c.path;
  }
}

TEST_F(Association, AStartFromAnotherFolderRewritesTheCommandAndUpdatesOnlyWhatChanged) {
  ShellWriteFileTypes("/first/vintra");
  // The log is read straight after the call, so the tool must have finished by the time the call
  // returns.
  EXPECT_EQ(Read(kToolLog), folder.Path() + "share/mime\n") << "run with the folder, once";
  ShellWriteFileTypes("/first/vintra");
  // Only the entry holds the program path; the types stay the same, so the log must still have its
  // single line.
  ShellWriteFileTypes("/second/vintra");
  EXPECT_EQ(Line(Read(kEntry), "Exec="), "Exec=\"/second/vintra\" %f");
  EXPECT_EQ(Read(kToolLog), folder.Path() + "share/mime\n") << "the types did not change again";
}

TEST_F(Association, AFolderThatCannotBeWrittenIsIgnored) {
  struct Case {
    const char* what;
    bool failWrites;
    const char* dataFolder;  // relative to the test's folder
  };
  // The first case has a usable folder but failing opens; in the second, a plain file stands where
  // the folder should be, so nothing can be created below it.
  const Case cases[] = {
      {"writes failing", true, "share"},
      {"the data folder a file", false, "plain-file"},
  };
  folder.Write("plain-file", {'x'});
  for (const Case& c : cases) {
    setenv("XDG_DATA_HOME", (folder.Path() + c.dataFolder).c_str(), 1);
    HeadlessFailFileOpen(HOST_FILE_READWRITE, c.failWrites);
    ShellRegisterFileTypes();
    // Cleared before the checks, so that the forced failure reaches neither them nor a later test.
    HeadlessFailFileOpen(HOST_FILE_READWRITE, false);
    EXPECT_FALSE(HostFileExists((folder.Path() + kEntry).c_str())) << c.what;
    EXPECT_FALSE(HostFileExists((folder.Path() + kTypes).c_str())) << c.what;
    EXPECT_EQ(Read(kToolLog), "") << c.what << ": no database updated";
    EXPECT_EQ(Text(folder.Read("plain-file")), "x") << c.what;
    // Failing to register must stay silent: no message box may come up.
    EXPECT_TRUE(HeadlessGetMessageBoxes().empty()) << c.what;
  }
}

// A folder of the freedesktop kind given as a relative path is not to be used: the one in the
// home folder is.
TEST_F(Association, RelativeDataAndSettingsFoldersAreIgnored) {
  setenv("HOME", (folder.Path() + "home").c_str(), 1);
  unsetenv("VINTRA_CONFIG_DIR");
  struct Case {
    const char* value;
    const char* data;    // within the test's folder
    const char* config;
  };
  const Case cases[] = {
      {"relative/folder", "home/.local/share/", "home/.config/vintra/"},
      {"./here", "home/.local/share/", "home/.config/vintra/"},
      {"", "home/.local/share/", "home/.config/vintra/"},
  };
  for (const Case& c : cases) {
    setenv("XDG_DATA_HOME", c.value, 1);
    setenv("XDG_CONFIG_HOME", c.value, 1);
    EXPECT_EQ(HostGetDataDirectory(), folder.Path() + c.data) << c.value;
    EXPECT_EQ(HostGetSettingsDirectory(), folder.Path() + c.config) << c.value;
  }
  setenv("XDG_DATA_HOME", (folder.Path() + "absolute").c_str(), 1);
  EXPECT_EQ(HostGetDataDirectory(), folder.Path() + "absolute/");
  setenv("XDG_DATA_HOME", "share", 1);
  ShellWriteFileTypes("/opt/vintra");
  EXPECT_NE(Read("home/.local/share/applications/vintra.desktop"), "");
}

// ---- The desktop's own lookups ----------------------------------------------------------

constexpr int kTrackSize = 4096;
constexpr size_t kSectorImageSize = 35 * kTrackSize;
constexpr size_t kNibbleImageSize = 35 * 6656;

// A sector image with a catalog on track 17, its sectors linked from 15 down to 1.
std::string CatalogImage() {
  std::string image(kSectorImageSize, '\0');
  for (int sector = 1; sector <= 15; ++sector) {
    size_t at = 17 * kTrackSize + size_t(sector) * 256;
    image[at + 1] = sector > 1 ? 17 : 0;
    image[at + 2] = char(sector - 1);
  }
  return image;
}

// A sector image with a volume directory: blocks 2-5 linked, the header's storage type and
// name, its entry length and entries per block; `offsets` are the blocks' places in the file.
std::string DirectoryImage(const size_t (&offsets)[4]) {
  std::string image(kSectorImageSize, '\0');
  for (int block = 0; block < 4; ++block) {
    image[offsets[block]] = char(block == 0 ? 0 : block + 1);
    image[offsets[block] + 2] = char(block == 3 ? 0 : block + 3);
  }
  image.replace(offsets[0] + 4, 6, "\xF5" "DISKS");
  image[offsets[0] + 0x23] = 0x27;
  image[offsets[0] + 0x24] = 0x0D;
  return image;
}

std::string NibbleImage() {
  std::string image(kNibbleImageSize, '\xFF');
  image.replace(100, 3, "\xD5\xAA\x96");
  return image;
}

// A WOZ file's start: its name and version, the bytes that catch a text transfer, a CRC and
// an INFO chunk.
std::string WozImage(char version) {
  std::string image = std::string("WOZ") + version + "\xFF\x0A\x0D\x0A" + "\x12\x34\x56\x78" + "INFO";
  image += std::string(4, '\0') + "\x3C" + std::string(59, '\x01');
  return image + std::string(1024, '\0');
}

// Nothing in a 13-sector image marks it as one.
std::string Image13() { return std::string(35 * 13 * 256, '\xA5'); }

std::string Translation() {
  return "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\nmsgid \"Disk\"\nmsgstr \"Disque\"\n";
}

std::string FirmwareDump() {
  std::string dump(12288, '\0');
  uint32_t seed = 1;
  for (char& byte : dump) byte = char((seed = seed * 1103515245u + 12345u) >> 24);
  return dump;
}

std::string Output(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  pclose(pipe);
  while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
  return output;
}

// The data folder with the types written and the real database tool run on them; the system's
// own types stay in view.
class AssociationLookups : public Association {
 protected:
  void SetUp() override {
    Association::SetUp();
    setenv("PATH", savedPath.second.c_str(), 1);
    savedDirs = Saved("XDG_DATA_DIRS");
    setenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share", 1);
    ShellWriteFileTypes("/opt/vintra");
  }
  void TearDown() override {
    Restore("XDG_DATA_DIRS", savedDirs);
    Association::TearDown();
  }
  std::pair<bool, std::string> savedDirs;
};

TEST_F(AssociationLookups, ImagesTranslationsAndFirmwareDumpsAreTellApartByEveryLookup) {
  constexpr const char* kDos = "application/x-apple2-dos-order-disk-image";
  constexpr const char* kProdos = "application/x-apple2-prodos-order-disk-image";
  constexpr const char* kNibble = "application/x-apple2-nibble-disk-image";
  constexpr const char* kWoz = "application/x-apple2-woz-disk-image";
  constexpr const char* k13Sector = "application/x-apple2-13-sector-disk-image";
  const size_t inProdosOrder[4] = {1024, 1536, 2048, 2560};
  const size_t inDosOrder[4] = {2816, 2304, 1792, 1280};
  struct Case {
    const char* name;
    std::string contents;
    const char* type;
    bool pastFirstBlocks = false;  // what tells it lies beyond what gio and the toolkit read of a file
  };
  const Case cases[] = {
      {"prodos.po", DirectoryImage(inProdosOrder), kProdos},
      {"fr.po", Translation(), "text/x-gettext-translation"},
      {"catalog.dsk", CatalogImage(), kDos},
      {"catalog.bin", CatalogImage(), kDos, true},
      {"prodos.bin", DirectoryImage(inDosOrder), kDos},
      {"firmware.bin", FirmwareDump(), "application/octet-stream"},
      {"disk.nib", NibbleImage(), kNibble},
      {"nibbles", NibbleImage(), kNibble},
      {"disk.woz", WozImage('2'), kWoz},
      {"first.woz", WozImage('1'), kWoz},
      {"bits", WozImage('2'), kWoz},
      {"bits1", WozImage('1'), kWoz},
      {"dos32.d13", Image13(), k13Sector},
      {"woz-notes", "WOZ2\nnotes on the format\n", "text/plain"},
  };
  struct Lookup {
    const char* name;
    std::string command;
    bool readsFirstBlocksOnly;
  };
  const Lookup lookups[] = {
      {"gio", "gio info -a standard::content-type '%s' | sed -n 's/^ *standard::content-type: //p'", true},
      {"xdg-mime on a GNOME desktop", "XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype '%s'", true},
      {"xdg-mime elsewhere", "env -u XDG_CURRENT_DESKTOP -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID xdg-mime query filetype '%s'", false},
      {"the toolkit", std::string(VINTRA_MIME_LOOKUP) + " '%s' | cut -f1", true},
  };
  for (const Case& c : cases) {
    std::string path = folder.Write(c.name, std::vector<uint8_t>(c.contents.begin(), c.contents.end()));
    for (const Lookup& lookup : lookups) {
      std::string line = lookup.command;
      line.replace(line.find("%s"), 2, path);
      const char* type = c.pastFirstBlocks && lookup.readsFirstBlocksOnly ? "application/octet-stream" : c.type;
      EXPECT_EQ(Output(line), type) << c.name << " by " << lookup.name;
    }
  }
  // What the toolkit says of the files that are not ours is what it says without our types.
  for (const char* name : {"fr.po", "firmware.bin"}) {
    std::string lookup = std::string(VINTRA_MIME_LOOKUP) + " '" + folder.Path() + name + "'";
    std::string without = Output("XDG_DATA_HOME='" + folder.Path() + "none' " + lookup);
    EXPECT_EQ(Output(lookup), without) << name;
  }
}

// The entry started by the desktop's launcher with a file, for a program whose folder has a
// percent sign and a space in its name: the program receives the file.
TEST_F(AssociationLookups, AProgramWhosePathHasAPercentSignIsLaunched) {
  mkdir((folder.Path() + "100% sure").c_str(), 0700);
  std::string script = "#!/bin/sh\necho \"$1\" > '" + folder.Path() + "launched'\n";
  std::string program = folder.Write("100% sure/vintra", std::vector<uint8_t>(script.begin(), script.end()));
  chmod(program.c_str(), 0755);
  ShellWriteFileTypes(program);
  std::string image = folder.Write("a.dsk", {0});
  Output("gio launch '" + folder.Path() + kEntry + "' '" + image + "' 2>&1");
  auto start = std::chrono::steady_clock::now();
  while (Read("launched").empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Read("launched"), image + "\n");
}

}  // namespace
