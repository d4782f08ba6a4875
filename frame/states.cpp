#include "frame/states.h"

#include <string>

#include "host/host.h"
#include "machine/machine.h"
#include "machine/machine_state.h"
#include "shell/pacing.h"
#include "shell/rewind.h"
#include "shell/shell.h"
#include "shell/state_file.h"
#include "video/video.h"

namespace {

constexpr const char* kStatesFolder = "vintra/states/";
constexpr const char* kCaption = "Save State";
constexpr unsigned kMessageStyle = MB_ICONWARNING | MB_OK | MB_SETFOREGROUND;
constexpr unsigned kQuestionStyle = MB_ICONQUESTION | MB_YESNO | MB_SETFOREGROUND;
constexpr HostFileFilter kStateFilters[] = {{"Save States", "*.vstate"}, {"All Files", "*"}};
constexpr int kStateFilterCount = 2;

int slot = 1;
RewindRing ring(kExactCyclesPerSecond);  // the machine's own second
bool rewinding = false;
uint32_t lastStepTick = 0;
bool pushed = false;  // a snapshot was pushed since the history began, at pushedCycle
uint64_t pushedCycle = 0;

void Tell(const std::string& message) {
  HostMessageBox(message.c_str(), kCaption, kMessageStyle, HostGetFrameWindow());
}

// A load whose disk was changed by something else, or is gone, goes on when the user says so.
bool AskUser(const std::string& question) {
  return HostMessageBox(question.c_str(), kCaption, kQuestionStyle, HostGetFrameWindow()) == IDYES;
}

// The machine shows what it now holds; the pacing starts again from here.
void ShowLoaded() {
  if (AppMode == MODE_LOGO) AppMode = MODE_RUNNING;
  if (AppMode != MODE_DEBUG) VideoRedrawScreen();
  PacingResync = true;
}

// Loads `bytes` (a whole save state) into the machine; false with the message, nothing changed.
bool LoadBytes(const std::string& bytes, std::string& message) {
  StateFile file;
  return file.Parse(bytes, message) && MachineLoadState(file, message, AskUser);
}

std::string StatesFolder() { return HostGetDataDirectory() + kStatesFolder; }

void PushNow() {
  ring.Push(Clock().totalCycles, MachineSaveState().Finish());
  pushed = true;
  pushedCycle = Clock().totalCycles;
}

void ClearHistory() {
  ring.Clear();
  pushed = false;
}

// The history ends at the state shown now: what came before it cannot be loaded any more.
void RestartHistory() {
  ClearHistory();
  PushNow();
}

void StepBack() {
  RewindSnapshot back;
  if (!ring.StepBack(back)) return;
  std::string message;
  if (!LoadBytes(back.bytes, message)) {
    RestartHistory();  // a disk changed by something else, and the user said no: rewind stops here
    return;
  }
  ShowLoaded();
}

}  // namespace

int StatesSlot() { return slot; }

void StatesSetSlot(int chosen) {
  if (chosen >= 1 && chosen <= kStateSlotCount) slot = chosen;
}

std::string StatesSlotPath(int chosen) { return StatesFolder() + "slot-" + std::to_string(chosen) + ".vstate"; }

bool StatesSaveTo(const std::string& path) {
  std::string message;
  if (StateFileSave(path.c_str(), MachineSaveState().Finish(), message)) return true;
  Tell(message);
  return false;
}

bool StatesLoadFile(const std::string& path) {
  StateFile file;
  std::string message;
  if (!StateFileLoad(path.c_str(), file, message) || !MachineLoadState(file, message, AskUser)) {
    if (!message.empty()) Tell(message);  // empty when the user said no to a question
    return false;
  }
  ClearHistory();  // a loaded state starts a new history
  ShowLoaded();
  return true;
}

bool StatesSaveSlot() { return StatesSaveTo(StatesSlotPath(slot)); }

bool StatesLoadSlot() { return StatesLoadFile(StatesSlotPath(slot)); }

bool StatesSaveAs() {
  std::string path;
  if (!HostSaveFileDialog("Save State As", StatesFolder().c_str(), kStateFilters, kStateFilterCount, path)) return false;
  return StatesSaveTo(path);
}

bool StatesLoadFrom() {
  std::string path;
  bool readOnly = false;  // a state is only read
  if (!HostOpenFileDialog("Load State From", StatesFolder().c_str(), kStateFilters, kStateFilterCount, path, readOnly))
    return false;
  return StatesLoadFile(path);
}

void StatesAfterSlice() {
  if (rewinding || AppMode != MODE_RUNNING) return;
  if (pushed && Clock().totalCycles < pushedCycle + ring.MinimumSpacing()) return;
  PushNow();
}

void StatesRewind(bool held) {
  if (held == rewinding) return;
  if (held && AppMode != MODE_RUNNING && AppMode != MODE_PAUSED) return;
  rewinding = held;
  if (!held) {
    ring.Resume();
    pushedCycle = Clock().totalCycles;  // the snapshot shown is the newest now
    PacingResync = true;
    return;
  }
  StepBack();
  lastStepTick = HostGetTickCount();
}

bool StatesRewinding() { return rewinding; }

void StatesRewindTick() {
  if (!rewinding) return;
  uint32_t now = HostGetTickCount();
  if (now - lastStepTick < kRewindStepMs) {
    HostSleep(1);  // the loop waits here for the next step or for the key's release
    return;
  }
  lastStepTick = now;
  StepBack();
}

RewindRing& StatesRewindRing() { return ring; }

void StatesResetState() {
  slot = 1;
  ClearHistory();
  rewinding = false;
  lastStepTick = 0;
}
