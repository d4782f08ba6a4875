// The installed program: `cmake --install` into a staging folder lays out the programs, their
// data, the desktop's files and the manual pages; the desktop entry, the AppStream file and the
// types pass their tools' checks; the installed vintra-cli runs the demo from its shared data and
// prefers the user's own ROM file; the Debian package holds the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

const std::string kBuildDir = VINTRA_BUILD_DIR;
constexpr const char* kPrefix = "usr";
constexpr const char* kDesktopEntry = "usr/share/applications/vintra.desktop";
constexpr const char* kMetainfo = "usr/share/metainfo/org.vintra.Vintra.metainfo.xml";
constexpr const char* kSharedRom = "usr/share/vintra/APPLE2E.ROM";
constexpr const char* kFreeBanner = "VINTRA FREE FIRMWARE";
constexpr const char* kMarkedBanner = "VINTRA USER FIRMWARE";
constexpr const char* kDemoTitle = "VINTRA DEMONSTRATION DISK";
constexpr const char* kDemoPrompt = "PRESS A KEY:";
constexpr int kIconSizes[] = {16, 22, 24, 32, 36, 48, 64, 72, 96, 128, 192, 256, 512};

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The files (not the folders) the install must lay out, relative to the staging folder.
std::set<std::string> ExpectedFiles() {
  std::set<std::string> files = {
      "usr/bin/vintra",
      "usr/bin/vintra-cli",
      "usr/share/vintra/APPLE2E.ROM",
      "usr/share/vintra/APPLE2.ROM",
      "usr/share/vintra/DISK13.ROM",
      "usr/share/vintra/MASTER.DSK",
      "usr/share/vintra/VINTRA.BMP",
      "usr/share/vintra/VINTRA.html",
      kDesktopEntry,
      "usr/share/mime/packages/vintra.xml",
      kMetainfo,
      "usr/share/man/man1/vintra.1.gz",
      "usr/share/man/man1/vintra-cli.1.gz",
  };
  for (int size : kIconSizes)
    files.insert("usr/share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/vintra.png");
  return files;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& contents) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

// The text in the machine's screen codes, as the firmware stores its messages (the high bit set).
std::string ScreenCodes(const std::string& text) {
  std::string codes;
  for (char c : text) codes += char(c | 0x80);
  return codes;
}

bool OnPath(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

class Package : public ::testing::Test {
 protected:
  // Installs the build under the prefix /usr into the staging folder "root/".
  void SetUp() override {
    TestProgramResult install =
        Run("DESTDIR=" + Quoted(Root()), "cmake", "--install " + Quoted(kBuildDir) + " --prefix /" + kPrefix);
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
  }

  std::string Root() const { return folder.Path() + "root/"; }
  std::string Home() const { return folder.Path() + "home/"; }

  // Runs `command` with `arguments` (quoted) and the environment `settings` set.
  TestProgramResult Run(const std::string& settings, const std::string& command, const std::string& arguments) const {
    return TestRunProgram("/usr/bin/env", settings + " " + command + " " + arguments, folder);
  }

  // The installed vintra-cli of the staging folder's `prefix`, run in a home of its own whose
  // data folder is `dataHome` (a relative one is ignored, as anywhere else).
  TestProgramResult RunInstalledCli(const std::string& prefix, const std::string& dataHome,
                                    const std::string& arguments) const {
    std::string settings = "HOME=" + Quoted(Home()) + " XDG_DATA_HOME=" + Quoted(dataHome);
    return Run(settings, Quoted(Root() + prefix + "/bin/vintra-cli"), "run --seconds 3 --text " + arguments);
  }

  std::set<std::string> InstalledFiles() const {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Root()))
      if (!entry.is_directory()) files.insert(entry.path().string().substr(Root().size()));
    return files;
  }

  TestFolder folder;
};

TEST_F(Package, TheInstallLaysOutTheProgramsTheirDataTheDesktopsFilesAndTheManualPages) {
  EXPECT_EQ(InstalledFiles(), ExpectedFiles());
  EXPECT_EQ(ReadFile(Root() + kSharedRom), ReadFile(kBuildDir + "/bin/APPLE2E.ROM")) << "the build's own firmware";
  for (const char* page : {"vintra", "vintra-cli"}) {
    TestProgramResult text = Run("", "gzip", "-dc " + Quoted(Root() + "usr/share/man/man1/" + page + ".1.gz"));
    EXPECT_EQ(text.exitCode, 0) << page;
    EXPECT_NE(text.out.find(".SH SYNOPSIS"), std::string::npos) << page;
    EXPECT_EQ(text.out.find("@PROJECT_VERSION@"), std::string::npos) << page << ": the version filled in";
  }
}

TEST_F(Package, TheDesktopEntryTheAppStreamFileAndTheTypesPassTheirTools) {
  struct Check {
    const char* tool;
    std::string arguments;
  };
  const Check checks[] = {
      {"desktop-file-validate", Quoted(Root() + kDesktopEntry)},
      {"appstreamcli", "validate --no-net " + Quoted(Root() + kMetainfo)},
      {"update-mime-database", Quoted(Root() + "usr/share/mime")},
  };
  for (const Check& check : checks) {
    if (!OnPath(check.tool)) {
      ADD_FAILURE() << check.tool << " is not installed (scripts/debian-packages.txt lists its package)";
      continue;
    }
    TestProgramResult result = Run("", check.tool, check.arguments);
    EXPECT_EQ(result.exitCode, 0) << check.tool << "\n" << result.out << result.err;
  }
  std::string globs = ReadFile(Root() + "usr/share/mime/globs2");
  for (const char* glob : {"application/x-apple2-dos-order-disk-image:*.dsk", "application/x-apple2-woz-disk-image:*.woz",
                           "application/x-apple2-13-sector-disk-image:*.d13"})
    EXPECT_NE(globs.find(glob), std::string::npos) << glob << "\n" << globs;
  std::string magic = ReadFile(Root() + "usr/share/mime/magic");
  EXPECT_NE(magic.find("WOZ2\xFF\x0A\x0D\x0A"), std::string::npos) << "the WOZ type's rule of its contents";
  std::string entry = ReadFile(Root() + kDesktopEntry);
  EXPECT_NE(entry.find("\nExec=vintra %f\n"), std::string::npos)
      << "found on PATH, wherever it is installed: " << entry;
}

// Run from the staging folder as installed, and moved elsewhere: the data is found from the
// program's own folder.
TEST_F(Package, TheInstalledCliRunsTheDemoFromItsSharedData) {
  for (const char* prefix : {"usr", "opt/vintra"}) {
    if (std::string(prefix) != kPrefix) {
      std::filesystem::create_directories(Root() + prefix);
      std::filesystem::rename(Root() + kPrefix, Root() + prefix);
    }
    TestProgramResult run = RunInstalledCli(prefix, Home() + "data", "");
    EXPECT_EQ(run.exitCode, 0) << prefix << "\n" << run.err;
    EXPECT_NE(run.out.find(kDemoTitle), std::string::npos) << prefix << "\n" << run.out;
    EXPECT_NE(run.out.find(kDemoPrompt), std::string::npos) << prefix << "\n" << run.out;
    EXPECT_TRUE(std::filesystem::is_directory(Home() + "data/vintra")) << prefix << ": made for the user's ROM files";
  }
}

// The user's data folder ($XDG_DATA_HOME/vintra, else ~/.local/share/vintra) comes before the
// shared one: a copy of our firmware whose banner is changed shows the change.
TEST_F(Package, ARomFileInTheUsersDataFolderIsPreferredOverTheSharedOne) {
  std::string rom = ReadFile(Root() + kSharedRom);
  size_t banner = rom.find(ScreenCodes(kFreeBanner));
  ASSERT_NE(banner, std::string::npos);
  rom.replace(banner, std::string(kMarkedBanner).size(), ScreenCodes(kMarkedBanner));
  TestProgramResult shared = RunInstalledCli(kPrefix, Home() + "data", "--no-disk");
  EXPECT_NE(shared.out.find(kFreeBanner), std::string::npos) << shared.out << shared.err;
  struct Case {
    std::string dataHome;    // $XDG_DATA_HOME
    const char* userFolder;  // where the user's ROM file then goes, within the home
  };
  const Case cases[] = {
      {Home() + "data", "data/vintra/"},
      {"relative/data", ".local/share/vintra/"},
  };
  for (const Case& c : cases) {
    const std::string& dataHome = c.dataHome;
    WriteFile(Home() + c.userFolder + "APPLE2E.ROM", rom);
    TestProgramResult user = RunInstalledCli(kPrefix, dataHome, "--no-disk");
    EXPECT_NE(user.out.find(kMarkedBanner), std::string::npos) << c.dataHome << "\n" << user.out << user.err;
    std::filesystem::remove(Home() + c.userFolder + "APPLE2E.ROM");
  }
}

// The package's contents are what the install lays out, and it names the libraries it needs.
TEST_F(Package, TheDebianPackageHoldsTheSameFiles) {
  std::string packages = folder.Path() + "packages";
  TestProgramResult build =
      Run("", "cpack", "-G DEB --config " + Quoted(kBuildDir + "/CPackConfig.cmake") + " -B " + Quoted(packages));
  ASSERT_EQ(build.exitCode, 0) << build.out << build.err;
  std::string deb;
  for (const auto& entry : std::filesystem::directory_iterator(packages))
    if (entry.path().extension() == ".deb") deb = entry.path().string();
  ASSERT_FALSE(deb.empty()) << build.out;
  TestProgramResult list = Run("", "dpkg-deb", "-c " + Quoted(deb));
  ASSERT_EQ(list.exitCode, 0) << list.err;
  std::set<std::string> files;
  std::istringstream lines(list.out);
  for (std::string line; std::getline(lines, line);) {
    std::string name = line.substr(line.rfind(' ') + 1);
    if (line[0] != 'd' && name.rfind("./", 0) == 0) files.insert(name.substr(2));
  }
  EXPECT_EQ(files, ExpectedFiles());
  TestProgramResult depends = Run("", "dpkg-deb", "-f " + Quoted(deb) + " Depends");
  EXPECT_NE(depends.out.find("libqt6widgets6"), std::string::npos) << depends.out;
}

}  // namespace
