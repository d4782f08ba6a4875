// A save state of a running //e with a copy of the demo disk in each drive: the time to save one
// (the machine's sections, then the file written as the program writes it) and to load one (the
// file read and checked, then the machine set from it, the drives' files compared with it), and
// the file's size.
//
//   build/bench/state_bench        (bench/measure_state.sh BUILD prints the figures alone)
//
// The //e first runs two emulated seconds of the demo's menu (BM_*/Menu), or its disk test
// (key 0), which writes a sector on track 34 of drive 1 (BM_*/AfterASectorWrite). The disks and
// the state are in a temporary folder under TMPDIR, so the file system there is measured too.
// Each prints
//   Time         milliseconds a save or a load,
//   file_bytes   the state file's size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "devices/keyboard.h"
#include "devices/speaker.h"
#include "disk/disk.h"
#include "machine/machine.h"
#include "machine/machine_state.h"
#include "machine/state_file.h"
#include "shell/pacing.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/state_file.h"
#include "video/video.h"

namespace {

constexpr uint32_t kClockGranularity = 10;  // the fixed timing of vintra-cli run
constexpr uint32_t kCycleGranularity = 10'000;
constexpr const char* kDrive1 = "drive1.dsk";
constexpr const char* kDrive2 = "drive2.dsk";
constexpr const char* kState = "state.vst";

// What the demo is asked for at its menu (nothing, or its disk test), how long it runs, and what
// its screen then shows.
struct Scene {
  const char* name;
  const char* typed;
  uint64_t cycles;
  const char* shown;
};
constexpr Scene kScenes[] = {{"Menu", "", 2'000'000, "VINTRA DEMONSTRATION DISK"},
                             {"AfterASectorWrite", "0", 3'000'000, "DISK TEST PASSED."}};

// A temporary folder with a copy of the demo disk for each drive, and the state's path.
class Folder {
 public:
  Folder() {
    std::string name = (std::filesystem::temp_directory_path() / "vintra-state-bench-XXXXXX").string();
    if (!mkdtemp(name.data())) return;
    path_ = name + "/";
    for (const char* disk : {kDrive1, kDrive2}) {
      std::error_code error;
      std::filesystem::copy_file(std::string(VINTRA_BIN_DIR) + "/MASTER.DSK", path_ + disk, error);
      ok_ = ok_ && !error;
    }
  }
  ~Folder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  bool Ok() const { return ok_ && !path_.empty(); }
  std::string Path(const char* name) const { return path_ + name; }

 private:
  std::string path_;
  bool ok_ = true;
};

// The //e as vintra-cli run starts it, in a machine of its own, Run pressed, `scene`'s keys typed
// and its cycles run; it stops with the object.
class Running {
 public:
  Running(const Folder& folder, const Scene& scene) {
    MachineSelect(machine_.get());
    SettingsSetEnabled(false);
    ProgramDirectory = std::string(VINTRA_BIN_DIR) + "/";
    ShellStartProcess();
    started_ = folder.Ok() && DiskInsert(0, folder.Path(kDrive1).c_str(), false) &&
               DiskInsert(1, folder.Path(kDrive2).c_str(), false);
    ShellBeginPass();
    MachineType = MACHINE_APPLE2E;
    EmulationSpeed = kPacingFullSpeed;
    SoundType = SOUND_DISABLED;
    ShellStartSubsystems();
    ClockGranularity = kClockGranularity;
    CycleGranularity = kCycleGranularity;
    DiskBoot();
    AppMode = MODE_RUNNING;
    KeyboardQueuePaste(scene.typed);
    while (started_ && Clock().totalCycles < scene.cycles) ShellRunSlice();
    screen_ = VideoGetScreenText();
  }
  ~Running() {
    ShellStopSubsystems();
    ShellStopProcess();
    MachineSelect(&ProcessMachine());
  }
  bool Started() const { return started_; }
  bool Shows(const char* text) const { return screen_.find(text) != std::string::npos; }

 private:
  std::unique_ptr<Machine> machine_ = std::make_unique<Machine>();
  bool started_ = false;
  std::string screen_;
};

double FileBytes(const std::string& path) {
  std::error_code error;
  uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : double(size);
}

constexpr const char* kNoDisks = "the demo disk's copies could not be made or inserted";
constexpr const char* kNotShown = "the demo's screen is not the scene's";

// Skips the benchmark, with the reason, unless the machine runs the scene.
bool Ready(const Running& running, const Scene& scene, benchmark::State& state) {
  if (!running.Started()) state.SkipWithError(kNoDisks);
  else if (!running.Shows(scene.shown)) state.SkipWithError(kNotShown);
  return running.Started() && running.Shows(scene.shown);
}

bool Save(const std::string& path, benchmark::State& state) {
  std::string message;
  if (StateFileSave(path.c_str(), MachineSaveState().Finish(), message)) return true;
  state.SkipWithError(message.c_str());
  return false;
}

void BM_SaveState(benchmark::State& state, const Scene* scene) {
  Folder folder;
  Running running(folder, *scene);
  if (!Ready(running, *scene, state)) return;
  std::string path = folder.Path(kState);
  for (auto _ : state)
    if (!Save(path, state)) break;
  state.counters["file_bytes"] = FileBytes(path);
}

void BM_LoadState(benchmark::State& state, const Scene* scene) {
  Folder folder;
  Running running(folder, *scene);
  if (!Ready(running, *scene, state)) return;
  std::string path = folder.Path(kState);
  if (Save(path, state)) {
    for (auto _ : state) {
      StateFile file;
      std::string message;
      if (!StateFileLoad(path.c_str(), file, message) || !MachineLoadState(file, message)) {
        state.SkipWithError(message.c_str());
        break;
      }
    }
  }
  state.counters["file_bytes"] = FileBytes(path);
}

}  // namespace

int main(int argc, char** argv) {
  for (const Scene& scene : kScenes) {
    benchmark::RegisterBenchmark((std::string("BM_SaveState/") + scene.name).c_str(), BM_SaveState, &scene)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("BM_LoadState/") + scene.name).c_str(), BM_LoadState, &scene)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
