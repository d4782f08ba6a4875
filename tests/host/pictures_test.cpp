// The user's pictures folder as the desktop tool names it, and what stands in when the tool is
// missing, fails, or prints nonsense, too much or nothing for too long; and making a folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "tests/support/test_support.h"

namespace {

struct PicturesCase {
  const char* name;
  const char* tool;  // the stand-in's shell lines; null: no tool on PATH at all
  const char* expected;  // "HOME/..." within the test's home, else as it is
};

const PicturesCase kPicturesCases[] = {
    {"AnAbsoluteFolder", "echo /srv/shots", "/srv/shots/"},
    {"WithItsSlash", "echo /srv/shots/", "/srv/shots/"},
    {"WithSpaces", "echo '/srv/my shots'", "/srv/my shots/"},
    {"OnlyTheFirstLine", "printf '/srv/a\\n/srv/b\\n'", "/srv/a/"},
    {"ARelativeFolder", "echo Pictures", "HOME/Pictures/"},
    {"NothingPrinted", "true", "HOME/Pictures/"},
    {"AFailure", "echo /srv/shots; exit 1", "HOME/Pictures/"},
    {"EndlessOutput", "exec yes /srv/shots", "HOME/Pictures/"},
    {"NeverEnding", "exec sleep 30", "HOME/Pictures/"},
    {"NeverEndingAfterItsLine", "echo /srv/shots; exec >&-; exec sleep 30", "HOME/Pictures/"},
    {"NoToolOnPath", nullptr, "HOME/Pictures/"},
};

class Pictures : public ::testing::TestWithParam<PicturesCase> {};

TEST_P(Pictures, FolderIsTheToolsOrThePicturesInTheHome) {
  TestFolder folder;
  TestEnvironment environment;
  environment.Set("HOME", folder.Path() + "home");
  if (GetParam().tool)
    TestFakePicturesTool(environment, folder, GetParam().tool);
  else
    environment.Set("PATH", folder.Path() + "empty");
  std::string expected = GetParam().expected;
  if (expected.starts_with("HOME/")) expected = folder.Path() + "home/" + expected.substr(5);
  EXPECT_EQ(HostGetPicturesDirectory(), expected);
}

INSTANTIATE_TEST_SUITE_P(Tools, Pictures, ::testing::ValuesIn(kPicturesCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MakeFolder, MakesEveryMissingFolderAndRefusesAFile) {
  TestFolder folder;
  std::string nested = folder.Path() + "a/b c/d";
  EXPECT_TRUE(HostMakeFolder(nested.c_str()));
  EXPECT_TRUE(HostFileExists((nested + "/").c_str()));
  EXPECT_TRUE(HostMakeFolder((nested + "/").c_str())) << "there already";
  std::string file = folder.Write("file", {1});
  EXPECT_FALSE(HostMakeFolder(file.c_str())) << "a file is no folder";
  EXPECT_FALSE(HostMakeFolder((file + "/under").c_str()));
  EXPECT_FALSE(HostMakeFolder(""));
}

}  // namespace
