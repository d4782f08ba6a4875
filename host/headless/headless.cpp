// The headless host: clock, files and memory through host/posix, message boxes on standard error.
#include "host/headless/headless.h"

#include <deque>

#include "host/headless/headless_parts.h"
#include "host/posix/posix.h"

namespace {

// Answers each host call either from what a test has set up or by handing it on to the Posix
// function that does the real work. The Headless setters write the variables below, and the Host
// functions consult them first: the virtual clock replaces the real one, a failure switch returns
// before the file system is touched, and dialogs take their answers from queues. Message boxes and
// file dialogs also leave a record to read back. The state is global and lives from one test to
// the next until HeadlessReset clears it. Nothing here locks, so setters and host calls belong on
// one thread.
bool virtualClock = false;
uint32_t virtualTick = 0;
uint32_t virtualStepPerRead = 0;
uint32_t busyWaitCost = 0;       // nanoseconds per unit
uint64_t busyWaitNanoseconds = 0;  // below one millisecond, carried
bool fixedLocalTime = false;
HostLocalTime localTime = {};

bool failRead = false;
bool failWrite = false;
// Negative means no limit, 0 makes each allocation fail, and a positive count is what may still
// succeed.
int allocationsLeft = -1;

std::deque<int> scriptedAnswers;
std::vector<HeadlessMessageBox> messageBoxes;

int FirstButton(unsigned style) {
  if (style & MB_YESNO) return IDYES;
  return IDOK;
}

}  // namespace

void HeadlessUseVirtualClock(bool enable, uint32_t startTick, uint32_t stepPerRead) {
  virtualClock = enable;
  virtualTick = startTick;
  virtualStepPerRead = stepPerRead;
}

void HeadlessAdvanceClock(uint32_t milliseconds) { virtualTick += milliseconds; }

void HeadlessSetBusyWaitCost(uint32_t nanoseconds) {
  busyWaitCost = nanoseconds;
  busyWaitNanoseconds = 0;
}

// The time is copied, so the caller's object need not outlive the call. A null pointer only drops
// the override.
void HeadlessSetLocalTime(const HostLocalTime* time) {
  fixedLocalTime = time != nullptr;
  if (time) localTime = *time;
}

HostLocalTime HostGetLocalTime() { return fixedLocalTime ? localTime : PosixGetLocalTime(); }

void HostBusyWait(uint32_t units) {
  if (!virtualClock) return PosixBusyWait(units);
  // Widened to 64 bits before multiplying, so a long wait cannot overflow. At 300000 ns a unit, 5
  // units make 1500000 ns: the tick moves by 1 and 500000 ns are carried. The next 5 units then
  // reach 2000000 ns and move it by 2. Without the carry, waits shorter than a millisecond would
  // never add up.
  busyWaitNanoseconds += uint64_t(units) * busyWaitCost;
  virtualTick += uint32_t(busyWaitNanoseconds / 1000000);
  busyWaitNanoseconds %= 1000000;
}

uint32_t HostGetTickCount() {
  if (!virtualClock) return PosixGetTickCount();
  // The caller gets the tick from before the step: starting at 100 with a step of 5, reads give
  // 100, 105, 110. A nonzero step lets loops that only poll the clock come to an end.
  uint32_t tick = virtualTick;
  virtualTick += virtualStepPerRead;
  return tick;
}

void HostSleep(uint32_t milliseconds) {
  if (virtualClock) {
    virtualTick += milliseconds;
    return;
  }
  PosixSleep(milliseconds);
}

// On the virtual clock the tick reads that follow move the clock on, as they always did.
void HostSleepUntilTick(uint32_t tick) {
  if (!virtualClock) PosixSleepUntilTick(tick);
}

void HostEndProgram() {}  // the headless host keeps nothing the program's end must undo

void HeadlessFailFileOpen(HostFileAccess access, bool fail) {
  (access == HOST_FILE_READ ? failRead : failWrite) = fail;
}

int HostFileOpen(const char* path, HostFileAccess access) {
  // Any access other than HOST_FILE_READ is governed by failWrite.
  if (access == HOST_FILE_READ ? failRead : failWrite) return -1;
  return PosixFileOpen(path, access);
}

int HostFileCreate(const char* path) {
  if (failWrite) return -1;
  return PosixFileCreate(path);
}

bool HostFileReplace(const char* path, const std::string& contents) {
  // Fails before the Posix call, so an existing file keeps its contents.
  if (failWrite) return false;
  return PosixFileReplace(path, contents);
}

void HeadlessFailAllocationsAfter(int count) { allocationsLeft = count; }

void* HostMemoryAllocate(size_t size) {
  // With a count of 2, two calls pass and bring it to 0, and the third and later ones get null. It
  // stays at 0 until set again; a negative count is never decremented.
  if (allocationsLeft == 0) return nullptr;
  if (allocationsLeft > 0) --allocationsLeft;
  return PosixMemoryAllocate(size);
}

void HeadlessScriptMessageBoxAnswer(int answer) { scriptedAnswers.push_back(answer); }

const std::vector<HeadlessMessageBox>& HeadlessGetMessageBoxes() { return messageBoxes; }

// Answers still waiting are dropped too, so they cannot reach a later box.
void HeadlessClearMessageBoxes() {
  messageBoxes.clear();
  scriptedAnswers.clear();
}

int HostMessageBox(const char* text, const char* caption, unsigned style, HostWindow owner) {
  PosixPrintMessageBox(caption, text);
  // Recorded before an answer is picked, so unscripted boxes are in the list as well.
  messageBoxes.push_back({text, caption, style, owner});
  if (scriptedAnswers.empty()) return FirstButton(style);
  int answer = scriptedAnswers.front();
  scriptedAnswers.pop_front();
  return answer;
}

// ---- The file-open dialog ----------------------------------------------------------------

namespace {

struct FileAnswer {
  bool chosen;
  std::string path;
  bool readOnly;
};
std::deque<FileAnswer> fileAnswers;
std::string fileDialogTitle;
std::string fileDialogDirectory;
std::vector<std::string> fileDialogFilters;

}  // namespace

void HeadlessScriptFileDialogAnswer(bool chosen, const std::string& path, bool readOnly) {
  fileAnswers.push_back({chosen, path, readOnly});
}

const std::string& HeadlessGetFileDialogTitle() { return fileDialogTitle; }

const std::string& HeadlessGetFileDialogDirectory() { return fileDialogDirectory; }

const std::vector<std::string>& HeadlessGetFileDialogFilters() { return fileDialogFilters; }

bool HostOpenFileDialog(const char* title, const char* initialDirectory, const HostFileFilter* filters,
                        int filterCount, std::string& path, bool& readOnly) {
  // Title, folder and filters are recorded before the answer is looked at, so a cancelled dialog
  // can be inspected too. Each call overwrites the record of the one before.
  fileDialogTitle = title;
  fileDialogDirectory = initialDirectory ? initialDirectory : "";
  fileDialogFilters.clear();
  for (int i = 0; i < filterCount; ++i) fileDialogFilters.push_back(std::string(filters[i].name) + "|" + filters[i].patterns);
  if (fileAnswers.empty()) return false;  // an unscripted dialog is cancelled
  // Copied out because pop_front destroys the queued element.
  FileAnswer answer = fileAnswers.front();
  fileAnswers.pop_front();
  // On cancel, path and readOnly keep the values the caller passed in.
  if (!answer.chosen) return false;
  path = answer.path;
  readOnly = answer.readOnly;
  return true;
}

bool HostSaveFileDialog(const char* title, const char* initialDirectory, const HostFileFilter* filters,
                        int filterCount, std::string& path) {
  bool readOnly = false;  // the save dialog has no such box
  return HostOpenFileDialog(title, initialDirectory, filters, filterCount, path, readOnly);
}

// ---- For tests ---------------------------------------------------------------------------

void HeadlessReset() {
  // The default arguments also put the virtual tick and step back to 0.
  HeadlessUseVirtualClock(false);
  HeadlessSetBusyWaitCost(0);
  HeadlessSetLocalTime(nullptr);
  failRead = failWrite = false;
  allocationsLeft = -1;
  HeadlessClearMessageBoxes();
  fileAnswers.clear();
  fileDialogTitle.clear();
  fileDialogDirectory.clear();
  fileDialogFilters.clear();
  HeadlessResetAudio();
  HeadlessResetDrawing();
  HeadlessResetJoystick();
  HeadlessResetKeys();
  HeadlessResetWindow();
  HeadlessResetText();
}
