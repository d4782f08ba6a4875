// Execution pacing: one slice of emulation per call, in coarse or fine steps, then a wait until
// the host clock reaches the slice's target time.
#include "machine/machine.h"
#include "shell/pacing.h"

#include <cmath>

#include "cpu/cpu.h"
#include "devices/joystick.h"
#include "devices/keyboard.h"
#include "devices/paste.h"
#include "devices/serial.h"
#include "devices/speaker.h"
#include "disk/disk.h"
#include "host/host.h"
#include "host/keys.h"
#include "host/window.h"
#include "machine/input.h"
#include "memory/memory.h"
#include "shell/shell.h"
#include "video/scanner.h"
#include "video/video.h"

bool PacingResync = false;
uint32_t Calibrating = 0;
uint32_t ClockGranularity = 0;
uint32_t CycleGranularity = 0;
uint32_t PrecisionTiming = 1;
uint32_t EmulationSpeed = 10;

namespace {

constexpr uint32_t kTwoPassCycles = 20000;       // from here a slice makes two passes
constexpr uint32_t kQuietForCoarse = 1500000;    // cycles without a timed access before coarse steps
constexpr uint32_t kCoarseStep = 2000;
constexpr uint32_t kFineStep = 100;
constexpr uint32_t kWaveStep = 33;               // three of them while wave output is pending
constexpr uint32_t kCoarseLastStep = 2000;       // the video's last-step window, coarse and fine
constexpr uint32_t kFineLastStep = 1000;
constexpr uint32_t kSpeakerSilent = 50000;
constexpr uint32_t kFrequentSwitches = 10;       // paging updates per call that call for the image cache
constexpr uint32_t kImageCacheIdle = 500000;
constexpr uint32_t kScreenCheckCycles = 50000;   // full speed's step between screen checks
constexpr uint32_t kCalibrationCheckCycles = 100000;
constexpr uint32_t kRefreshHoldPeriods = 3;
constexpr uint32_t kTextPollingLimitMs = 25;     // full-speed refresh limits
constexpr uint32_t kGraphicsLimitMs = 100;
constexpr uint32_t kLateLimitMs = 1000;
constexpr uint32_t kBehindMs = 100;
constexpr uint32_t kCatchUpLimitMs = 250;
constexpr uint32_t kCatchUpStepMs = 100;
constexpr uint32_t kAheadWindowMs = 500;
constexpr uint32_t kAheadEnoughMs = 200;
constexpr uint32_t kNoWaitLimitMs = 200;

uint32_t targetTick = 0;
uint32_t fraction = 0;  // microseconds below one millisecond, carried
uint32_t aheadSum = 0;
uint32_t aheadSince = 0;
uint32_t earlyNow = 0;
uint32_t earlyPrevious = 1;
uint32_t lastGoodPrecision = 1;
uint64_t lastCalibrationCheck = 0;
uint64_t lastScreenCheck = 0;
uint32_t lastRefreshTick = 0;
uint32_t refreshHold = 0;
bool flipHistory[3] = {};  // [0] the newest 50,000-cycle period
uint64_t frequentSwitchCycles = 0;
uint64_t multiImageSince = 0;
uint64_t lastFrame = 0;       // the machine's frames passed: its cycle / kScannerCyclesPerFrame
uint64_t lastShownPeriod = 0; // the display's period in which a frame was last shown
double displayPeriodCycles = 0;  // the machine's cycles a picture of the display lasts, at this speed
bool frameShown = false;      // a frame was shown in this call

// What one call noted along the way.
struct SliceNotes {
  bool speakerQuiet = false;
  bool busyWaited = false;
};

void CheckPaging() {
  if (Memory().pagingSwitchCount < kFrequentSwitches || !CpuHasPagingModule()) return;
  frequentSwitchCycles = Clock().totalCycles;
  if (Cpu().moduleSlot == 0) {
    multiImageSince = Clock().totalCycles;
    MemorySetMultiImage(true);
  }
}

bool FlippedLately() { return flipHistory[0] || flipHistory[1] || flipHistory[2]; }

// Below full speed the screen is shown as the machine makes it, frame by frame; at full speed
// the 50,000-cycle check with its time limits keeps refresh from eating the emulation.
bool ShowsEveryFrame() { return !FullSpeed && !Calibrating; }

// The machine's cycles one picture of the display lasts at the chosen speed: above the machine's
// own speed frames come faster than the display shows them.
double DisplayPeriodCycles() {
  double speedFactor = std::pow(2.0, (double(EmulationSpeed) - kPacingMachineSpeed) * 0.1);
  return MachineCyclesPerSecond() * speedFactor / HostGetDisplayRate();
}

// After every step: at the end of a frame, its picture goes to the window when the screen
// changed (a page flip showed its own) and the display has not yet shown one in its period.
void CheckFrame() {
  uint64_t frame = (Clock().totalCycles + Clock().sliceCycles) / kScannerCyclesPerFrame;
  if (frame == lastFrame) return;
  lastFrame = frame;
  if (!ShowsEveryFrame() || AppMode == MODE_LOGO) return;
  uint64_t period = uint64_t(double(frame * kScannerCyclesPerFrame) / displayPeriodCycles);
  if (period == lastShownPeriod || FlippedLately() || !VideoIsDirty()) return;
  lastShownPeriod = period;
  VideoCheckPageFlip(true);
  VideoRefreshScreen();
  frameShown = true;
}

void UpdateDevices(uint32_t cycles, bool lastStep) {
  DiskUpdate(cycles);
  JoystickUpdate(cycles);
  VideoUpdateVbl(cycles, lastStep);
  CheckFrame();
}

// Input due by now takes effect first, and the processor stops at the next event's cycle;
// `cut` tells whether it stopped there, short of `cycles`.
uint32_t Execute(uint32_t cycles, bool& cut) {
  InputApplyDue();
  uint32_t allowed = InputCyclesBeforeNext(cycles);
  cut = allowed < cycles;
  return CpuExecuteCycles(allowed);
}

void RunCoarse(uint32_t length) {
  while (Clock().sliceCycles < length) {
    bool cut = false;
    uint32_t c = Execute(kCoarseStep, cut);
    Clock().sliceCycles += c;
    CheckPaging();
    UpdateDevices(c, length - Clock().sliceCycles <= kCoarseLastStep);
  }
}

// Runs the CPU until Clock().sliceCycles reaches `schedule`.
void RunUpTo(uint32_t schedule) {
  for (bool cut = true; cut && Clock().sliceCycles < schedule;)
    Clock().sliceCycles += Execute(schedule - Clock().sliceCycles, cut);
}

void RunFine(uint32_t length, SliceNotes& notes) {
  for (uint32_t s = 0; s < length;) {
    uint32_t start = Clock().sliceCycles;
    if (SpeakerIsWaveBusy()) {
      for (int i = 0; i < 3; ++i) RunUpTo(s += kWaveStep);
    } else {
      RunUpTo(s += kFineStep);
    }
    CheckPaging();
    UpdateDevices(Clock().sliceCycles - start, length - s < kFineLastStep);
    if (!(Clock().fineSteps && Clock().previousFineSteps)) continue;
    if (!Calibrating && SpeakerGetQuietCycles() > kSpeakerSilent) {
      notes.speakerQuiet = true;
    } else {
      notes.busyWaited = true;
      HostBusyWait(PrecisionTiming);  // spreads the steps evenly over host time
    }
  }
}

void RunPass(uint32_t length, SliceNotes& notes) {
  Clock().sliceCycles = 0;
  Clock().inPass = true;
  if (Clock().totalCycles - Clock().lastTimedAccessCycles > kQuietForCoarse && !Clock().fineSteps)
    RunCoarse(length);
  else
    RunFine(length, notes);
  Clock().totalCycles += Clock().sliceCycles;
  Clock().inPass = false;
  SpeakerUpdate(Clock().sliceCycles);
  SlotsUpdate(Clock().sliceCycles);
}

void KeepImageCache() {
  if (Cpu().moduleSlot != 2) return;
  if (Memory().pagingSwitchCount == 0 && Clock().totalCycles - frequentSwitchCycles > kImageCacheIdle) {
    MemorySetMultiImage(false);
  } else if (Clock().totalCycles - multiImageSince > kImageCacheIdle) {
    MemoryTrimImages();
    multiImageSince = Clock().totalCycles;
  }
}

void Refresh(bool polling) {
  uint32_t now = HostGetTickCount();
  if (FullSpeed) {
    uint32_t limit = (!VideoIsGraphicsMode() && polling) ? kTextPollingLimitMs : kGraphicsLimitMs;
    if (now - lastRefreshTick < limit) return;
  }
  VideoRefreshScreen();
  lastRefreshTick = now;
}

// Returns whether a refresh happened (a page flip, a frame shown or one made here).
bool CheckScreen(bool flipped, bool polling) {
  flipHistory[0] |= flipped;
  flipped |= frameShown;
  if (Clock().totalCycles - lastScreenCheck < kScreenCheckCycles) return flipped;
  lastScreenCheck = Clock().totalCycles;
  if (!ShowsEveryFrame() && !FlippedLately() && VideoIsDirty()) {
    VideoCheckPageFlip(true);
    Refresh(polling);
    flipped = true;
  }
  flipHistory[2] = flipHistory[1];
  flipHistory[1] = flipHistory[0];
  flipHistory[0] = false;
  if (refreshHold) --refreshHold;
  return flipped;
}

// The search for PrecisionTiming: raise it while slices still end early.
void CalibrationStep() {
  if (!Calibrating || Clock().totalCycles - lastCalibrationCheck < kCalibrationCheckCycles) return;
  lastCalibrationCheck = Clock().totalCycles;
  if (Clock().fineSteps && Clock().previousFineSteps) {
    uint32_t threshold = ClockGranularity <= 25 ? 1 : 0;
    if (earlyPrevious + earlyNow > threshold) {
      static constexpr uint32_t kStageSteps[4] = {0, 100, 10, 1};
      lastGoodPrecision = PrecisionTiming;
      PrecisionTiming += kStageSteps[Calibrating];
    } else if (Calibrating == 3) {
      Calibrating = 0;
    } else {
      PrecisionTiming = lastGoodPrecision;
      ++Calibrating;
      PacingResync = true;
      earlyNow = 1;
    }
  }
  earlyPrevious = earlyNow;
  earlyNow = 0;
}

bool NextFineTiming(bool polling, bool spinning, bool flipped) {
  if (Calibrating) return true;
  return !polling && !spinning && !FullSpeed && refreshHold == 0 && !flipped && SpeakerNeedsExactTiming() &&
         !VideoIsDirty();
}

// A slice's cycles were counted at the round 1 MHz, ClockGranularity milliseconds of them; at
// the machine's own clock ("Exact") they take that much less time.
void AdvanceTarget() {
  if ((EmulationSpeed == kPacingMachineSpeed && !MachineIsExact()) || Calibrating) {
    targetTick += ClockGranularity;
    return;
  }
  double exponent = double(EmulationSpeed) * 0.1;
  double clockRatio = double(kSpecifiedCyclesPerSecond) / MachineCyclesPerSecond();
  uint32_t micros = uint32_t(ClockGranularity * 2000.0 * clockRatio / std::pow(2.0, exponent));
  targetTick += micros / 1000;
  fraction += micros % 1000;
  if (fraction >= 1000) {
    fraction -= 1000;
    ++targetTick;
  }
}

void AdjustLag(uint32_t now) {
  if (now > targetTick + kLateLimitMs) {
    PacingBehind = false;
    targetTick = now;
  } else if (now >= targetTick + kBehindMs && !Calibrating) {
    PacingBehind = true;
  } else if (targetTick > now) {
    aheadSum += targetTick - now;
    if (now - aheadSince > kAheadWindowMs) {
      if (aheadSum >= kAheadEnoughMs) PacingBehind = false;
      aheadSum = 0;
      aheadSince = now;
    }
  }
}

bool TargetReached(uint32_t now) {
  uint32_t d = targetTick - now;
  return d == 0 || d >= kNoWaitLimitMs;
}

void WaitForRealTime(bool spinning, bool polling, const SliceNotes& notes) {
  uint32_t now = HostGetTickCount();
  if (FullSpeed || (EnhanceDiskSpeed && spinning) || PacingResync) {
    PacingBehind = FullSpeed;
    targetTick = now;
    PacingResync = false;
    return;
  }
  AdvanceTarget();
  AdjustLag(now);
  if (TargetReached(now)) {
    if (now - targetTick > kCatchUpLimitMs) targetTick += kCatchUpStepMs;
    return;
  }
  ++earlyNow;
  if ((notes.speakerQuiet || !Clock().fineSteps) && !PacingBehind) HostSleep(1);
  do {
    if (polling && !PacingBehind) HostSleep(1);
    HostSleepUntilTick(targetTick);  // asleep rather than reading the tick until it moves
    now = HostGetTickCount();
  } while (!TargetReached(now));
}

}  // namespace

void ShellRunSlice() {
  SliceNotes notes;
  frameShown = false;
  displayPeriodCycles = DisplayPeriodCycles();
  bool twoPasses = CycleGranularity >= kTwoPassCycles;
  uint32_t length = twoPasses ? CycleGranularity >> 1 : CycleGranularity;
  for (int pass = 0; pass < (twoPasses ? 2 : 1); ++pass) RunPass(length, notes);

  ElapsedMilliseconds += ClockGranularity;
  KeepImageCache();
  Memory().pagingSwitchCount = 0;
  VideoCheckPageFlip(false);

  bool spinning = DiskIsSpinning();
  bool flipped = VideoHasRefreshed();
  bool polling = KeyboardGetPollCount() > 4 * ClockGranularity && !Calibrating && !notes.busyWaited;
  FullSpeed = (EmulationSpeed == kPacingFullSpeed || HostIsKeyDown(VK_SCROLL)) && !Calibrating;
  if (flipped) refreshHold = kRefreshHoldPeriods;
  if (AppMode != MODE_LOGO) flipped = CheckScreen(flipped, polling);
  CalibrationStep();

  Clock().previousFineSteps = Clock().fineSteps;
  Clock().fineSteps = NextFineTiming(polling, spinning, flipped);
  WaitForRealTime(spinning, polling, notes);
  JoystickPollHost();
  KeyboardUpdatePaste();  // the next pasted character, once the program read the last
}

// ---- For tests ---------------------------------------------------------------------------

void PacingResetState() {
  Clock().totalCycles = 0;
  Clock().sliceCycles = 0;
  Clock().lastTimedAccessCycles = 0;
  ElapsedMilliseconds = 0;
  FullSpeed = false;
  PacingBehind = false;
  PacingResync = false;
  Calibrating = 0;
  ClockGranularity = 0;
  CycleGranularity = 0;
  PrecisionTiming = 1;
  EmulationSpeed = kPacingMachineSpeed;
  EnhanceDiskSpeed = true;
  Clock().fineSteps = true;
  Clock().previousFineSteps = true;
  targetTick = 0;
  fraction = 0;
  aheadSum = 0;
  aheadSince = 0;
  earlyNow = 0;
  earlyPrevious = 1;
  lastGoodPrecision = 1;
  lastCalibrationCheck = 0;
  lastScreenCheck = 0;
  lastRefreshTick = 0;
  refreshHold = 0;
  for (bool& flip : flipHistory) flip = false;
  frequentSwitchCycles = 0;
  multiImageSince = 0;
  lastFrame = 0;
  lastShownPeriod = 0;
  displayPeriodCycles = 0;
  frameShown = false;
}
