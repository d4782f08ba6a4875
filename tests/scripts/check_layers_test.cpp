// scripts/check-layers.sh, which the build runs before it compiles the machine: a machine file
// that includes a header of the program, of a host's own folder, of a toolkit or of the
// platform, or that calls a message box, a file dialog or the frame window, is named and the
// status is 1; the source tree itself passes.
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
  // The check of a tree whose file has `line` fails and names it.
  void ExpectRefused(const char* folderName, const char* line) {
    SCOPED_TRACE(line);
    std::filesystem::remove_all(folder.Path() + "tree");
    TestProgramResult result = Check(Tree(folderName, line), folder);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(std::string(folderName) + "/file.cpp:7:" + line), std::string::npos) << result.err;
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
  const char* line;
};

TEST_F(CheckLayers, AnIncludeFromOutsideTheMachinesFloorFailsNamingTheLine) {
  const Upward cases[] = {
      {"cpu", "#include \"shell/shell.h\""},       {"memory", "#include \"frame/frame.h\""},
      {"video", "#include \"resources/icon.h\""},  {"devices", "#include \"debugger/debugger.h\""},
      {"disk", "#include \"host/qt/qt_host.h\""},  {"machine", "#include <QWidget>"},
      {"cpu", "#include <SDL2/SDL.h>"},            {"disk", "  #  include <unistd.h>"},
  };
  for (const Upward& c : cases) ExpectRefused(c.folder, c.line);
}

// The machine returns what happened; only the program shows a box, a file dialog or reaches
// the frame window. A comment, a string or a character literal before the call hides nothing.
TEST_F(CheckLayers, ADialogOrFrameWindowCallFromTheMachineFailsNamingTheLine) {
  const Upward cases[] = {
      {"memory", "void Fail() { HostMessageBox(\"No ROM\", \"Vintra\", 0); }"},
      {"disk", "bool Pick(std::string& p, bool& r) { return HostOpenFileDialog(\"\", \"\", nullptr, 0, p, r); }"},
      {"video", "bool Keep(std::string& p, bool& r) { return HostSaveFileDialog(\"\", \"\", nullptr, 0, p, r); }"},
      {"devices", "auto owner = HostGetFrameWindow ();"},
      {"machine", "auto* show = &HostMessageBox;"},
      {"cpu", "int y = 1; /* done */ HostGetFrameWindow();"},
      {"video", "const char* url = \"a//b\"; char q = '\\''; HostGetFrameWindow();"},
      {"disk", "constexpr int kMany = 1'000; int z = HostMessageBox(\"\", \"\", 0);"},
  };
  for (const Upward& c : cases) ExpectRefused(c.folder, c.line);
}

TEST_F(CheckLayers, TheNamesInCommentsStringsAndLongerNamesPass) {
  const char* lines[] = {
      "// the program tells the user with HostMessageBox",
      "/* HostOpenFileDialog is the program's,\n   and so is HostSaveFileDialog */",
      "const char* kWhy = \"HostGetFrameWindow() is not ours\";",
      "HostMessageBoxStyle style = MB_OK;",
      "int MyHostMessageBox();",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    std::filesystem::remove_all(folder.Path() + "tree");
    TestProgramResult result = Check(Tree("devices", line), folder);
    EXPECT_EQ(result.exitCode, 0) << result.err;
  }
}

}  // namespace
