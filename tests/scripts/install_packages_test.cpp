// scripts/install-packages.sh: its exit code tells make whether the packages are there. The
// tests put their own `id` (root or not) and `apt-get` (which logs its arguments and succeeds or
// fails) ahead of the system's on PATH; dpkg-query is the system's own, asked about "dpkg"
// (always installed) and a name no package has.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

const std::string kScript = std::string(VINTRA_SOURCE_DIR) + "/scripts/install-packages.sh";
const std::string kNoSuchPackage = "vintra-test-no-such-package";
const std::string kInstallLine = "  sudo apt-get install " + kNoSuchPackage + "\n";

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

class InstallPackages : public ::testing::Test {
 protected:
  // A fake `id -u` answering `uid` and a fake apt-get that exits with `aptExit`, in bin/.
  void FakeCommands(int uid, int aptExit) {
    std::filesystem::create_directory(folder.Path() + "bin");
    WriteCommand("bin/id", "echo " + std::to_string(uid) + "\n");
    WriteCommand("bin/apt-get", "echo \"$*\" >>'" + folder.Path() + "apt.log'\nexit " + std::to_string(aptExit) + "\n");
  }

  // Runs `script` with `arguments` (quoted) and the fakes first on PATH.
  TestProgramResult Run(const std::string& script, const std::string& arguments) {
    std::string path = "PATH=" + Quoted(folder.Path() + "bin:/usr/bin:/bin");
    return TestRunProgram("/usr/bin/env", path + " sh " + Quoted(script) + " " + arguments, folder);
  }

  std::string AptLog() const {
    std::vector<uint8_t> log = folder.Read("apt.log");
    return std::string(log.begin(), log.end());
  }

  TestFolder folder;

 private:
  void WriteCommand(const std::string& name, const std::string& body) {
    std::string file = folder.Write(name, Bytes("#!/bin/sh\n" + body));
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }
};

struct Case {
  const char* name;
  std::string list;  // the package list's text
  int uid;
  int aptExit;
  int exitCode;
  std::string err;     // what it prints on its error output
  std::string aptLog;  // the apt-get calls, one a line
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const std::string kMissingList = "# a comment line\ndpkg  # and one after a name\n\n" + kNoSuchPackage + "\n";
const std::string kAptCalls = "update -q\ninstall -y -q --no-install-recommends " + kNoSuchPackage + "\n";

const Case kCases[] = {
    {"NothingMissing", "dpkg\n", 1000, 0, 0, "", ""},
    {"NothingMissingAsRoot", "dpkg\n", 0, 0, 0, "", ""},
    {"MissingNotRoot", kMissingList, 1000, 0, 1, "Missing Debian packages. Install them with:\n" + kInstallLine, ""},
    {"MissingInstalled", kMissingList, 0, 0, 0, "", kAptCalls},
    {"MissingAptFails", kMissingList, 0, 100, 1,
     "Could not install the missing Debian packages. Install them with:\n" + kInstallLine, "update -q\n"},
};

class InstallPackagesCases : public InstallPackages, public ::testing::WithParamInterface<Case> {};

TEST_P(InstallPackagesCases, ExitsNonZeroWhilePackagesAreMissing) {
  const Case& c = GetParam();
  FakeCommands(c.uid, c.aptExit);
  std::string list = folder.Write("packages.txt", Bytes(c.list));
  TestProgramResult result = Run(kScript, Quoted(list));
  EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(AptLog(), c.aptLog);
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallPackagesCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// As the Makefile calls it: no argument, the list beside the script.
TEST_F(InstallPackages, WithoutAnArgumentReadsTheListBesideIt) {
  FakeCommands(1000, 0);
  std::filesystem::copy_file(kScript, folder.Path() + "install-packages.sh");
  folder.Write("debian-packages.txt", Bytes(kMissingList));
  TestProgramResult result = Run(folder.Path() + "install-packages.sh", "");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find(kInstallLine), std::string::npos) << result.err;
}

TEST_F(InstallPackages, AListThatCannotBeReadIsNamed) {
  FakeCommands(0, 0);
  std::string list = folder.Path() + "no-such-list.txt";
  TestProgramResult result = Run(kScript, Quoted(list));
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, "install-packages.sh: cannot read the package list " + list + "\n");
  EXPECT_EQ(AptLog(), "");
}

}  // namespace
