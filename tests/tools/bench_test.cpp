// vintra-cli bench: the benchmarks without a window, and their four figures.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/support/test_support.h"

namespace {

TEST(BenchCommand, PrintsTheFourFiguresWithTheCpuSuffixOnThePlus) {
  struct Case {
    const char* machine;
    const char* cpuLine;  // the CPU line's pattern
  };
  // The newline right after the decimal makes the suffix count both ways: "CPU MHz: 1.0 (6502)"
  // matches the 2plus pattern and fails the 2e one.
  const Case cases[] = {{"2e", R"(CPU MHz: \d+\.\d\n)"}, {"2plus", R"(CPU MHz: \d+\.\d \(6502\)\n)"}};
  TestFolder folder;
  for (const Case& c : cases) {
    TestProgramResult r = TestRunProgram(VINTRA_CLI, std::string("bench --machine ") + c.machine, folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // [1-9]\d* turns down a figure of 0, so a benchmark that drew no frame fails here; the order
    // of the four lines is checked too.
    std::string pattern = std::string(R"(^Hi-res FPS: [1-9]\d*\nText FPS: [1-9]\d*\n)") + c.cpuLine + R"(Game FPS: [1-9]\d*\n$)";
    EXPECT_TRUE(std::regex_search(r.out, std::regex(pattern))) << c.machine << ":\n" << r.out;
    EXPECT_EQ(r.err.find("problem while running the CPU benchmark"), std::string::npos) << "a correct CPU asks nothing";
  }
}

TEST(BenchCommand, BadArgumentsExit2) {
  TestFolder folder;
  // One case each for a machine value that is not accepted, a stray operand and an unknown option.
  for (const char* arguments : {"bench --machine 3", "bench extra", "bench --frob"})
    EXPECT_EQ(TestRunProgram(VINTRA_CLI, arguments, folder).exitCode, 2) << arguments;
}

}  // namespace
