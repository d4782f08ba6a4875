// The test programs' main: every test starts from the process state the program starts with,
// whichever tests ran before it in the same process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/test_host.h"
#include "tests/support/test_reset.h"

namespace {

class ResetBeforeEachTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { TestResetAll(); }
};

// A settings folder of the process's own, so that no test reads or writes the user's settings
// (a test that wants another sets VINTRA_CONFIG_DIR itself).
std::string MakeSettingsFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vintra-settings-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return "";
  setenv("VINTRA_CONFIG_DIR", (pattern + "/").c_str(), 1);
  return pattern;
}

// A desktop of the process's own: the file association and the instance socket of a program
// run by a test go there, not to the user's desktop or to another test program's instance.
std::string MakeDesktopFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vintra-desktop-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return "";
  std::filesystem::create_directory(pattern + "/runtime");
  std::filesystem::permissions(pattern + "/runtime", std::filesystem::perms::owner_all);
  setenv("XDG_DATA_HOME", (pattern + "/data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (pattern + "/runtime").c_str(), 1);
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  TestStartHost(&argc, argv);
  std::string settings = std::getenv("VINTRA_CONFIG_DIR") ? "" : MakeSettingsFolder();
  std::string desktop = MakeDesktopFolder();
  ::testing::UnitTest::GetInstance()->listeners().Append(new ResetBeforeEachTest);
  int result = RUN_ALL_TESTS();
  TestStopHost();
  std::error_code ignored;
  if (!settings.empty()) std::filesystem::remove_all(settings, ignored);
  if (!desktop.empty()) std::filesystem::remove_all(desktop, ignored);
  return result;
}
