// The CPU front end: chunking, single steps, resets, and the external module slots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "cpu/cpu.h"
#include "host/host.h"
#include "machine/machine.h"
#include "memory/memory.h"
#include "shell/shell.h"
#include "tests/cpu/test_module.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint16_t kProgram = 0x0800;
constexpr uint8_t kNop = 0xEA;
// The work area starts right behind the image's first 64 KB and spans offsets $10000 to $2FFFF, so
// the image has to be at least $30000 bytes long for the two helpers that use it.
constexpr size_t kWorkAreaOffset = 65536;
constexpr size_t kWorkAreaSize = 2 * 65536;

// An unset VINTRA_TEST_MODULE_DIR means the current directory. The path is not checked here; a
// missing file surfaces as an exception from copy_file.
std::string ModuleFile(const char* variant) {
  const char* folder = std::getenv("VINTRA_TEST_MODULE_DIR");
  return std::string(folder ? folder : ".") + "/" + variant + ".so";
}

class CpuFrontEnd : public ::testing::Test {
 protected:
  // The process machine is selected first because MemoryDestroy acts on the selected machine. One
  // test has already unloaded its modules and destroyed its memory by now, so both calls must
  // tolerate a second run. The folder member is destroyed after this, once the libraries in it are
  // closed.
  void TearDown() override {
    MachineSelect(&ProcessMachine());
    CpuUnloadModules();
    MemoryDestroy();
  }

  // Copies a module variant beside the machine under `name` (each copy loads as its own library).
  void Install(const char* name, const char* variant = "test_cpu_module") {
    // copy_file throws when the target exists, so a name can be installed once per folder.
    std::filesystem::copy_file(ModuleFile(variant), folder.Path() + name);
  }

  // The log of the module installed as `name`; loading it again gives the instance already loaded.
  TestModuleLog* Log(const char* name) {
    void* library = HostLoadLibrary((folder.Path() + name).c_str());
    if (!library) return nullptr;
    auto getLog = reinterpret_cast<TestModuleGetLogFn>(HostGetProcAddress(library, "TestModuleGetLog"));
    TestModuleLog* log = getLog ? getLog() : nullptr;
    HostFreeLibrary(library);
    return log;
  }

  // Modules have to be installed before this call, since starting the machine loads them. The 4096
  // NOPs from $0800 to $17FF last 8192 cycles, far more than the interpreter runs in these tests.
  void Start(uint32_t machine) {
    TestStartMachine(folder, machine);
    std::memset(Memory().image + kProgram, kNop, 0x1000);
    Cpu().registers.pc = kProgram;
  }

  // The filler has to be nonzero, because WorkAreaCleared looks for zeros.
  void FillWorkArea() { std::memset(Memory().image + kWorkAreaOffset, 0x5A, kWorkAreaSize); }
  bool WorkAreaCleared() {
    for (size_t i = 0; i < kWorkAreaSize; ++i)
      if (Memory().image[kWorkAreaOffset + i] != 0) return false;
    return true;
  }

  TestFolder folder;
};

TEST_F(CpuFrontEnd, WithoutModulesEveryRunUsesTheInterpreter) {
  Start(MACHINE_APPLE2E);
  EXPECT_FALSE(CpuHasPagingModule());
  EXPECT_EQ(CpuExecuteCycles(0), 2u);  // one NOP
  EXPECT_EQ(Cpu().registers.pc, kProgram + 1);
  FillWorkArea();
  // At two cycles a NOP, 100 cycles are 50 instructions and pc moves from $0801 to $0833; executed
  // / 2 is the instruction count.
  uint32_t executed = CpuExecuteCycles(100);
  EXPECT_GE(executed, 100u);
  EXPECT_LE(executed, 101u);  // at most one instruction's overrun
  EXPECT_EQ(Cpu().registers.pc, kProgram + 1 + executed / 2);
  EXPECT_FALSE(WorkAreaCleared());
}

TEST_F(CpuFrontEnd, LongRunsAreSplitIntoBudgetsOfAtMost65535) {
  Install("65C02C.so");
  Start(MACHINE_APPLE2E);
  TestModuleLog* log = Log("65C02C.so");
  ASSERT_NE(log, nullptr);
  // 100000 splits into 65535 and the remaining 34465, and the caller gets the sum of both calls.
  EXPECT_EQ(CpuExecuteCycles(100000), 100000u);
  ASSERT_EQ(log->executeCalls, 2);
  EXPECT_EQ(log->budgets[0], 65535u);
  EXPECT_EQ(log->budgets[1], 34465u);
  // Restarting the count isolates the next run, which sits exactly on the limit and must not be
  // split.
  log->executeCalls = 0;
  EXPECT_EQ(CpuExecuteCycles(65535), 65535u);
  EXPECT_EQ(log->executeCalls, 1);
}

TEST_F(CpuFrontEnd, ResetLoadsModulesAndHandsThemTheTables) {
  Install("65C02C.so");
  Install("65C02P.so");
  Start(MACHINE_APPLE2E);
  EXPECT_TRUE(CpuHasPagingModule());
  for (const char* name : {"65C02C.so", "65C02P.so"}) {
    TestModuleLog* log = Log(name);
    ASSERT_NE(log, nullptr) << name;
    EXPECT_GE(log->initializeCalls, 1) << name;
    // Addresses are compared, not contents: a module works directly on the selected machine's
    // image, registers and page flags.
    EXPECT_EQ(log->image, Memory().image) << name;
    EXPECT_EQ(log->registers, &Cpu().registers) << name;
    EXPECT_EQ(log->pageFlags, Memory().pageFlags) << name;
  }
  // The registers are reset whatever modules there are.
  EXPECT_EQ(Cpu().registers.a, 0);
  EXPECT_EQ(Cpu().registers.sp, 0x01FF);
}

TEST_F(CpuFrontEnd, SingleStepsGoToTheStepSlotAndRunsToTheRunSlot) {
  Install("65C02C.so");
  Install("65C02.so");
  Start(MACHINE_APPLE2E);
  TestModuleLog* run = Log("65C02C.so");
  TestModuleLog* step = Log("65C02.so");
  ASSERT_TRUE(run && step);
  // A budget of 0 means one step, and the cycles returned are the ones the step module reports.
  EXPECT_EQ(CpuExecuteCycles(0), kTestModuleStepCycles);
  EXPECT_EQ(step->executeCalls, 1);
  EXPECT_EQ(step->budgets[0], 0u);
  EXPECT_EQ(run->executeCalls, 0);
  CpuExecuteCycles(500);
  EXPECT_EQ(run->executeCalls, 1);
  EXPECT_EQ(step->executeCalls, 1);
}

TEST_F(CpuFrontEnd, WithoutItsOwnLibraryTheRunSlotTakesTheStepSlots) {
  Install("65C02.so");
  Start(MACHINE_APPLE2E);
  TestModuleLog* step = Log("65C02.so");
  ASSERT_NE(step, nullptr);
  CpuExecuteCycles(1000);
  EXPECT_EQ(step->executeCalls, 1);
  // 1000 fits one chunk, so the borrowed library sees the budget unchanged.
  EXPECT_EQ(step->budgets[0], 1000u);
}

TEST_F(CpuFrontEnd, TheApple2PlusFallsBackToThe65C02StepModule) {
  Install("65C02.so");
  Start(MACHINE_APPLE2PLUS);
  TestModuleLog* step = Log("65C02.so");
  ASSERT_NE(step, nullptr);
  CpuExecuteCycles(0);
  EXPECT_EQ(step->executeCalls, 1);
}

TEST_F(CpuFrontEnd, AModuleWithoutCpuExecuteFallsBackToTheInterpreter) {
  Install("65C02C.so", "test_cpu_module_no_execute");
  Start(MACHINE_APPLE2E);
  // The library is loaded and initialized even though it cannot execute, so the fallback is
  // decided by the missing export and not by a failed load.
  EXPECT_GE(Log("65C02C.so")->initializeCalls, 1);
  uint32_t executed = CpuExecuteCycles(10);
  EXPECT_EQ(executed, 10u);  // five NOPs of the interpreter
  EXPECT_EQ(Cpu().registers.pc, kProgram + 5);
}

TEST_F(CpuFrontEnd, AStepFollowedByARunClearsTheWorkAreaOnlyWithTheRunModule) {
  struct Case {
    const char* installed;
    bool cleared;
  };
  for (Case c : {Case{"65C02C.so", true}, Case{"65C02.so", false}}) {
    SCOPED_TRACE(c.installed);
    // Each case needs a folder holding a single module, so the fixture's own folder stays unused
    // here.
    TestFolder caseFolder;
    std::filesystem::copy_file(ModuleFile("test_cpu_module"), caseFolder.Path() + c.installed);
    TestStartMachine(caseFolder, MACHINE_APPLE2E);
    FillWorkArea();
    CpuExecuteCycles(100);
    EXPECT_FALSE(WorkAreaCleared()) << "a run without a step before it clears nothing";
    CpuExecuteCycles(0);
    EXPECT_FALSE(WorkAreaCleared()) << "the step itself clears nothing";
    CpuExecuteCycles(100);
    EXPECT_EQ(WorkAreaCleared(), c.cleared);
    // The libraries are closed before caseFolder goes out of scope and before the next case starts
    // its machine.
    CpuUnloadModules();
    MemoryDestroy();
  }
}

TEST_F(CpuFrontEnd, OnTheApple2PlusAStepModuleMarksPages40ToBFAsWritten) {
  Install("6502.so");
  Start(MACHINE_APPLE2PLUS);
  // Clearing the flags first makes the run the source of any mark found below.
  std::memset(Memory().pageFlags, 0, 256);
  CpuExecuteCycles(100);
  for (int page = 0; page < 256; ++page)
    EXPECT_EQ(Memory().pageFlags[page], page >= 0x40 && page <= 0xBF ? 0xFF : 0x00) << "page " << page;
}

TEST_F(CpuFrontEnd, ModuleCodeComesFromTheRunSlotOnly) {
  // Neither starting value is a valid answer, so the call has to overwrite both even when there is
  // no module.
  uint8_t* code = reinterpret_cast<uint8_t*>(1);
  uint32_t length = 99;
  Start(MACHINE_APPLE2E);
  CpuGetModuleCode(0x0800, &code, &length);
  EXPECT_EQ(code, nullptr);
  EXPECT_EQ(length, 0u);
  CpuUnloadModules();
  MemoryDestroy();

  Install("65C02C.so");
  Start(MACHINE_APPLE2E);
  CpuGetModuleCode(0x1234, &code, &length);
  EXPECT_NE(code, nullptr);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(Log("65C02C.so")->codeAddress, 0x1234);
}

TEST_F(CpuFrontEnd, NotifyingHandsTheCurrentImageToTheRunningSlot) {
  Install("65C02P.so");
  Start(MACHINE_APPLE2E);
  TestModuleLog* paging = Log("65C02P.so");
  ASSERT_NE(paging, nullptr);
  // Starting the machine has already initialized the module, so the switch of slots is judged by
  // the increase.
  int before = paging->initializeCalls;
  MemorySetMultiImage(true);
  EXPECT_EQ(Cpu().moduleSlot, 2u);
  EXPECT_GT(paging->initializeCalls, before);
  MemoryIoSoftSwitch(0, 0xC003, 1, 0);  // RAMRD: a new image for the new mode
  EXPECT_EQ(paging->imageCurrent, 1u);
  EXPECT_EQ(paging->imageLast, 1u);
  EXPECT_EQ(paging->image, Memory().image);
  MemorySetMultiImage(false);
  EXPECT_EQ(Cpu().moduleSlot, 0u);
}

TEST_F(CpuFrontEnd, TheModulesFollowTheSelectedMachine) {
  Install("65C02C.so");
  Install("65C02.so");
  Install("65C02P.so");
  Start(MACHINE_APPLE2E);
  const char* const names[] = {"65C02C.so", "65C02.so", "65C02P.so"};
  Machine other;
  // The local machine must be deselected before it goes out of scope.
  MachineSelect(&other);
  MemoryInitializeFlat();  // a machine of its own, without reloading the modules
  CpuModulesFollowMachine();
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Log(name)->image, other.memory.image);
    EXPECT_EQ(Log(name)->pageFlags, other.memory.pageFlags);
    EXPECT_EQ(Log(name)->registers, &other.cpu.registers);
  }
  // This has to come before the process machine is selected again, or it would free that machine's
  // memory instead of the local one's.
  MemoryDestroy();
  MachineSelect(&ProcessMachine());
  CpuModulesFollowMachine();
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Log(name)->image, Memory().image);
    EXPECT_EQ(Log(name)->registers, &Cpu().registers);
  }
}

}  // namespace
