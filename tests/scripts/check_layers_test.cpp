// scripts/check-layers.sh, which the build runs before it compiles the machine: a machine file
// that includes a header of the program, of a host's own folder, of a toolkit or of the
// platform is named and the status is 1; the source tree itself passes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

const std::string kSourceDir = VINTRA_SOURCE_DIR;
const std::string kScript = kSourceDir + "/scripts/check-layers.sh";

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TestProgramResult Check(const std::string& root, const TestFolder& folder) {
  return TestRunProgram("/bin/sh", "'" + kScript + "' '" + root + "'", folder);
}

// A machine tree of one file: the includes any machine file may have, then `extra`.
class CheckLayers : public ::testing::Test {
 protected:
  std::string Tree(const std::string& folderName, const std::string& extra) {
    std::string root = folder.Path() + "tree";
    std::filesystem::create_directories(root + "/" + folderName);
    std::string text = "#include \"devices/keyboard.h\"\n\n#include <cstdint>\n\n#include \"host/host.h\"\n"
                       "#include \"machine/machine.h\"\n" + extra + "\nint x;\n";
    folder.Write("tree/" + folderName + "/file.cpp", Bytes(text));
    return root;
  }
  TestFolder folder;
};

TEST_F(CheckLayers, TheSourceTreePasses) {
  TestProgramResult result = Check(kSourceDir, folder);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
}

TEST_F(CheckLayers, TheMachinesOwnHostInterfaceAndStandardHeadersPass) {
  TestProgramResult result = Check(Tree("video", "#include \"host/draw.h\"\n#include <vector>"), folder);
  EXPECT_EQ(result.exitCode, 0) << result.err;
}

struct Upward {
  const char* folder;
  const char* include;
};

TEST_F(CheckLayers, AnIncludeFromOutsideTheMachinesFloorFailsNamingTheLine) {
  const Upward cases[] = {
      {"cpu", "#include \"shell/shell.h\""},       {"memory", "#include \"frame/frame.h\""},
      {"video", "#include \"resources/icon.h\""},  {"devices", "#include \"debugger/debugger.h\""},
      {"disk", "#include \"host/qt/qt_host.h\""},  {"machine", "#include <QWidget>"},
      {"cpu", "#include <SDL2/SDL.h>"},            {"disk", "  #  include <unistd.h>"},
  };
  for (const Upward& c : cases) {
    SCOPED_TRACE(c.include);
    std::filesystem::remove_all(folder.Path() + "tree");
    TestProgramResult result = Check(Tree(c.folder, c.include), folder);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(std::string(c.folder) + "/file.cpp:7:" + c.include), std::string::npos) << result.err;
  }
}

}  // namespace
