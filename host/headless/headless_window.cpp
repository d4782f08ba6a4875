// The headless host's windows: a message queue that tests fill, and a record of what was asked
// of the frame window, the mouse, full screen, tooltips, the help page and dialogs.
#include <algorithm>
#include <deque>
#include <list>
#include <map>
#include <vector>

#include "host/canvas/canvas.h"
#include "host/headless/headless.h"
#include "host/headless/headless_parts.h"
#include "host/posix/posix.h"
#include "host/window.h"

namespace {

// A screen that the headless frame window lies on, large enough for it at its place.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr int kBorderWidth = 4;    // each side
constexpr int kCaptionHeight = 24;
constexpr double kDisplayRate = 60;  // the pictures a second of a common display

// Posted messages, scheduled ones that are due and expired timers all pass through here, and
// HostPeekMessage takes them from the front.
std::deque<HostMessage> queue;
// Messages that arrive later: each after so many more polls find the queue empty.
struct ScheduledMessage {
  uint32_t emptyPolls;
  HostMessage message;
};
std::list<ScheduledMessage> scheduled;
std::map<uint32_t, uint32_t> timers;  // id: the tick at which its MSG_TIMER is due
// Its address also serves as the frame window's handle, see HostGetFrameWindow.
HeadlessWindowState window;
bool failFullScreen = false;
std::vector<std::string> openedDocuments;
// Counts open dialogs, modal and modeless. Its address is the handle given out for modeless ones.
int dialogCount = 0;
std::vector<std::string> dialogNames;

// ---- Messages ----------------------------------------------------------------------------

// An empty poll brings every scheduled message one poll nearer; those due join the queue.
void PollScheduledMessages() {
  for (auto next = scheduled.begin(); next != scheduled.end();) {
    // The test looks at the value before the decrement. With emptyPolls 2, the first two empty
    // polls leave 1 and 0 and the third one delivers; with 0, the first empty poll delivers. The
    // count wraps below zero on delivery, which does no harm because the entry is erased right
    // after.
    if (next->emptyPolls-- > 0) {
      ++next;
      continue;
    }
    queue.push_back(next->message);
    // erase returns the following entry, so the loop must not advance again here.
    next = scheduled.erase(next);
  }
}

// The timers whose time has come post their messages.
void PollTimers() {
  uint32_t now = HostGetTickCount();
  for (auto timer = timers.begin(); timer != timers.end();) {
    // The signed difference keeps the order right when the tick counter wraps. For a timer due at
    // 0x10 with now at 0xFFFFFFF0, the difference is -32, so it is still pending, although now is
    // the larger unsigned number.
    if (int32_t(now - timer->second) < 0) {
      ++timer;
      continue;
    }
    // A timer fires once and is then removed; to repeat, it must be set again. Timers due in the
    // same poll post in order of id, not of due time.
    queue.push_back({MSG_TIMER, timer->first, 0, ""});
    timer = timers.erase(timer);
  }
}

// The milliseconds until the first timer is due.
uint32_t TimeToFirstTimer() {
  uint32_t now = HostGetTickCount();
  int32_t soonest = INT32_MAX;
  for (const auto& timer : timers) soonest = std::min(soonest, int32_t(timer.second - now));
  // An overdue timer gives a negative distance, which becomes 0 so that the unsigned result is not
  // a huge sleep. With no timers the result would be INT32_MAX, so the caller checks for that
  // first.
  return uint32_t(std::max(soonest, 0));
}

}  // namespace

bool HostPeekMessage(HostMessage* message) {
  // Each source is asked only while the queue is still empty: instance requests, then scheduled
  // messages, then timers. As long as messages are waiting, scheduled countdowns stand still and
  // due timers stay unposted.
  if (queue.empty()) PosixTakeInstanceRequests();
  if (queue.empty()) PollScheduledMessages();
  if (queue.empty()) PollTimers();
  if (queue.empty()) return false;
  *message = queue.front();
  queue.pop_front();
  return true;
}

// Without a window system nothing else can arrive: an empty queue reads as the end, unless a
// message is scheduled, which a wait takes at once, or a timer is set, whose time a wait sleeps
// until.
bool HostGetMessage(HostMessage* message) {
  if (queue.empty() && !scheduled.empty()) {
    // Takes the entry that was scheduled first, whatever is left of its countdown. The queue is
    // then no longer empty, so the timer wait below is skipped.
    queue.push_back(scheduled.front().message);
    scheduled.pop_front();
  }
  // Sleeps exactly to the earliest due tick, so the PollTimers call inside HostPeekMessage finds
  // that timer expired.
  if (queue.empty() && !timers.empty()) HostSleep(TimeToFirstTimer());  // on the virtual clock too
  // A posted MSG_QUIT and an exhausted queue look alike to the caller: both return false with
  // MSG_QUIT in the message.
  if (!HostPeekMessage(message)) *message = {MSG_QUIT, 0, 0, ""};
  return message->id != MSG_QUIT;
}

void HostPostMessage(uint32_t id, uintptr_t wParam, intptr_t lParam, const std::string& text) {
  queue.push_back({id, wParam, lParam, text});
}

// The exit code travels in wParam. The quit waits its turn behind messages already queued.
void HostPostQuitMessage(int exitCode) { HostPostMessage(MSG_QUIT, uintptr_t(exitCode)); }

// Setting an id that is already pending replaces its due time. The sum may wrap, which the signed
// comparison in PollTimers allows for.
void HostSetTimer(uint32_t id, uint32_t milliseconds) { timers[id] = HostGetTickCount() + milliseconds; }

// A real socket, so that the tests can hand paths over as a second start does; a poll of the
// queue takes what waits on it.
bool HostStartInstanceServer() { return PosixStartInstanceServer() >= 0; }

void HostStopInstanceServer() { PosixStopInstanceServer(); }

size_t HeadlessGetQueuedMessageCount() { return queue.size(); }

void HeadlessScheduleMessage(uint32_t emptyPolls, const HostMessage& message) {
  scheduled.push_back({emptyPolls, message});
}

// ---- The frame window --------------------------------------------------------------------

bool HostCreateFrameWindow(const char* title, int x, int y, int clientWidth, int clientHeight) {
  int width = 0, height = 0;
  HostGetFrameSize(clientWidth, clientHeight, &width, &height);
  window.open = true;
  window.title = title;
  // The rectangle holds outer edges, so right and bottom are the position plus the full frame
  // size, not the client size.
  window.rect = {x, y, x + width, y + height};
  window.minimized = false;
  return true;
}

// Only the open state, the capture and drop acceptance end here. Title, rectangle and the recorded
// calls stay readable afterwards.
void HostDestroyFrameWindow() {
  window.open = false;
  window.captured = false;
  window.acceptsDrops = false;
}

bool HostIsFrameWindowOpen() { return window.open; }

// Callers can rely on null meaning that no frame window is open. The handle is the same address
// each time a window is created.
HostWindow HostGetFrameWindow() { return window.open ? &window : nullptr; }

void HostSetWindowTitle(const char* title) { window.title = title; }

// The width gets a border on both sides, the height one border and the caption. A client area of
// 560 × 384 gives 568 × 412.
void HostGetFrameSize(int clientWidth, int clientHeight, int* outerWidth, int* outerHeight) {
  *outerWidth = clientWidth + 2 * kBorderWidth;
  *outerHeight = clientHeight + kBorderWidth + kCaptionHeight;
}

void HostGetScreenSize(int* width, int* height) {
  *width = kScreenWidth;
  *height = kScreenHeight;
}

double HostGetDisplayRate() { return kDisplayRate; }

HostWindowRect HostGetWindowRect() { return window.rect; }

void HostMoveWindow(const HostWindowRect& rect) { window.rect = rect; }

bool HostIsWindowMinimized() { return window.minimized; }

void HostSetForegroundWindow() { ++window.foregroundRequests; }

void HostInvalidateWindow(bool erase) {
  ++window.invalidations;
  // Erasing happens at once on the canvas; there is no later paint step that would do it.
  if (erase) CanvasClear();
}

void HostInvalidateRect(const HostRect& rect) { window.erasedRects.push_back(rect); }

void HostSetProgramIcon(const uint32_t*, int size) { window.programIconSizes.push_back(size); }

void HostAcceptDroppedFiles(bool accept) { window.acceptsDrops = accept; }

void HostSetWaitCursor(bool wait) { window.waitCursor = wait; }

// A scale outside 1 to kHostLargestWindowScale is stored as 0, not clamped to the nearest limit.
void HostSetWindowScale(int scale) { window.scale = scale >= 1 && scale <= kHostLargestWindowScale ? scale : 0; }

int HostGetWindowScale() { return window.scale; }

void HostShowScreenMenu(int x, int y, bool pasting, int stateSlot, bool screenshot) {
  window.screenMenus.push_back({x, y});
  window.screenMenuCanStopPaste = pasting;
  window.screenMenuStateSlot = stateSlot;
  window.screenMenuCanScreenshot = screenshot;
}

void HeadlessSetWindowMinimized(bool minimized) { window.minimized = minimized; }

const HeadlessWindowState& HeadlessGetWindowState() { return window; }

// ---- The mouse ---------------------------------------------------------------------------

void HostSetCapture(bool capture) { window.captured = capture; }

void HostShowCursor(bool show) { window.cursorShown = show; }

void HostClipCursor(const HostRect* rect) {
  // After a null, cursorClip still holds the last rectangle, so read it only together with
  // cursorClipped.
  window.cursorClipped = rect != nullptr;
  if (rect) window.cursorClip = *rect;
}

void HostGetCursorPosition(int* x, int* y) {
  *x = window.cursorX;
  *y = window.cursorY;
}

void HeadlessSetCursorPosition(int x, int y) {
  window.cursorX = x;
  window.cursorY = y;
}

// ---- Full screen -------------------------------------------------------------------------

bool HostEnterFullScreen() {
  // Checked before anything changes, so a forced failure leaves window state and canvas size as
  // they were.
  if (failFullScreen) return false;
  window.fullScreen = true;
  CanvasSetSize(kHostFullScreenWidth, kHostFullScreenHeight);
  return true;
}

void HostLeaveFullScreen(const HostWindowRect& rect) {
  window.fullScreen = false;
  // The caller supplies the rectangle to return to; entering full screen does not save one.
  window.rect = rect;
  CanvasSetSize(kHeadlessWindowWidth, kHeadlessWindowHeight);
}

bool HostIsFullScreen() { return window.fullScreen; }

void HostSetFullScreenAspect(bool aspect) { window.fullScreenAspect = aspect; }

bool HostGetFullScreenAspect() { return window.fullScreenAspect; }

void HeadlessFailFullScreen(bool fail) { failFullScreen = fail; }

bool HostLockFullScreenSurface(const HostRect& rect, uint8_t** firstRow, long* pitch) {
  // Outside full screen the canvas is not asked, and firstRow and pitch are left unset. Use them
  // only after a true result.
  return window.fullScreen && CanvasLockSurface(rect, firstRow, pitch);
}

// The locked rectangle is shown through its colours into the window image, as the display would.
void HostUnlockFullScreenSurface(const HostRgbQuad* colors) {
  if (window.fullScreen) CanvasUnlockSurface(colors);
}

// ---- Tooltips ----------------------------------------------------------------------------

std::string HeadlessGetTooltipAt(int x, int y) {
  HostRect rect;
  std::string text;
  return PosixFindTooltip(x, y, &rect, &text) ? text : "";
}

// ---- The help page and dialogs -----------------------------------------------------------

bool HostOpenDocument(const char* path) {
  openedDocuments.push_back(path);
  return true;
}

const std::vector<std::string>& HeadlessGetOpenedDocuments() { return openedDocuments; }

HostDialog HostShowModelessDialog(const HostDialogTemplate& dialog) {
  dialogNames.push_back(dialog.name);
  ++dialogCount;
  // All modeless dialogs share this handle, so they can be counted but not told apart.
  return &dialogCount;  // any non-null handle
}

void HostCloseDialog(HostDialog dialog) {
  // A null handle is ignored; any other takes one off the count.
  if (dialog) --dialogCount;
}

int HeadlessGetOpenDialogCount() { return dialogCount; }

const std::vector<std::string>& HeadlessGetShownDialogs() { return dialogNames; }

// ---- Modal dialogs -----------------------------------------------------------------------

namespace {

struct ScriptedAction {
  HeadlessDialogAction action;
  int id;
  int value;
};
// Actions outlive a dialog: what one leaves unused when it ends goes to the next modal dialog.
std::deque<ScriptedAction> dialogScript;
HeadlessModalDialog modal;
// Borrowed from the caller of HostRunModalDialog and set only while that call runs, null
// otherwise.
const HostDialogTemplate* modalTemplate = nullptr;
bool modalEnded = false;
// Commands the procedure posts to itself; Deliver runs them once the current message has returned.
std::deque<int> postedCommands;

// Returns the first control with this id, or null. The pointer goes into modal.controls, so it is
// good only until the next modal dialog or a reset replaces that record.
HeadlessDialogControl* ModalControl(int id) {
  for (HeadlessDialogControl& control : modal.controls)
    if (control.id == id) return &control;
  return nullptr;
}

// The radio buttons of `id`'s group: from the group's first to the next group's first.
void UncheckRadioGroup(int id) {
  const HostDialogControl* controls = modalTemplate->controls;
  int count = modalTemplate->controlCount;
  int index = 0;
  while (index < count && controls[index].id != id) ++index;
  if (index == count) return;
  int first = index;
  while (first > 0 && !(controls[first].flags & HOST_CONTROL_GROUP_START) && controls[first - 1].kind == HOST_CONTROL_RADIO) --first;
  for (int i = first; i < count && controls[i].kind == HOST_CONTROL_RADIO; ++i) {
    if (i > first && (controls[i].flags & HOST_CONTROL_GROUP_START)) break;
    if (HeadlessDialogControl* control = ModalControl(controls[i].id)) control->checked = false;
  }
}

void Deliver(HostDialogProc proc, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  proc(&modal, message, wParam, lParam);
  // Posted commands run in order, including those posted by a command being handled. Once the
  // dialog has ended the rest are not delivered, and the next dialog starts by clearing them.
  while (!modalEnded && !postedCommands.empty()) {
    int id = postedCommands.front();
    postedCommands.pop_front();
    proc(&modal, MSG_COMMAND, uintptr_t(id), 0);
  }
}

void Perform(HostDialogProc proc, const ScriptedAction& step) {
  HeadlessDialogControl* control = ModalControl(step.id);
  // An action for an id the dialog does not have is used up without effect.
  if (!control) return;
  switch (step.action) {
    case HEADLESS_DIALOG_PRESS:
      if (!control->enabled) return;
      // The control's state changes before the procedure hears of it, so a handler that asks for
      // the checked button sees the new one. A radio button goes through HostCheckDialogButton to
      // clear its group, while a checkbox just flips.
      if (control->kind == HOST_CONTROL_RADIO) HostCheckDialogButton(&modal, step.id, true);
      if (control->kind == HOST_CONTROL_CHECKBOX) control->checked = !control->checked;
      Deliver(proc, MSG_COMMAND, uintptr_t(step.id), 0);
      break;
    case HEADLESS_DIALOG_SELECT:
      // An index outside the list is ignored and sends no command, so the selection never points
      // past the items.
      if (!control->enabled || step.value < 0 || step.value >= int(control->items.size())) return;
      control->selection = step.value;
      Deliver(proc, MSG_COMMAND, uintptr_t(step.id), 0);
      break;
    case HEADLESS_DIALOG_SLIDE:
      if (!control->enabled) return;
      // The dialog receives the clamped position: with a range of 0 to 10, sliding to 15 stores
      // and sends 10. Before a range is set both limits are 0, so the result is 0.
      control->position = std::clamp(step.value, control->minimum, control->maximum);
      Deliver(proc, MSG_HSCROLL, uintptr_t(step.id), control->position);
      break;
    case HEADLESS_DIALOG_CLICK:
      if (control->enabled) {
        control->position = std::clamp(step.value, control->minimum, control->maximum);
        Deliver(proc, MSG_HSCROLL, uintptr_t(step.id), control->position);
      } else {
        // A disabled trackbar keeps its position, and the procedure gets the raw click value, not
        // clamped.
        Deliver(proc, MSG_LBUTTONDOWN, uintptr_t(step.id), step.value);
      }
      break;
  }
}

}  // namespace

intptr_t HostRunModalDialog(const HostDialogTemplate& dialog, HostDialogProc proc) {
  dialogNames.push_back(dialog.name);
  // There is one record for modal dialogs, so starting one discards what the previous one left.
  // Everything below must be set before MSG_INITDIALOG, because the procedure may already fill,
  // check or end the dialog there.
  modal = HeadlessModalDialog{};
  modal.name = dialog.name;
  modalTemplate = &dialog;
  modalEnded = false;
  postedCommands.clear();
  for (int i = 0; i < dialog.controlCount; ++i) {
    HeadlessDialogControl control;
    control.id = dialog.controls[i].id;
    control.kind = dialog.controls[i].kind;
    modal.controls.push_back(control);
  }
  ++dialogCount;
  Deliver(proc, MSG_INITDIALOG, 0, 0);
  // Each action, with the commands it leads to, is finished before the next is taken. An action
  // that ends the dialog stops the loop.
  while (!modalEnded && !dialogScript.empty()) {
    ScriptedAction step = dialogScript.front();
    dialogScript.pop_front();
    Perform(proc, step);
  }
  // Script used up and dialog still open: IDCANCEL is sent as closing from the caption would. The
  // procedure may end the dialog with a result of its own, and only if it does not is IDCANCEL
  // taken as the result.
  if (!modalEnded) Deliver(proc, MSG_COMMAND, IDCANCEL, 0);
  if (!modalEnded) modal.result = IDCANCEL;
  --dialogCount;
  modalTemplate = nullptr;
  return modal.result;
}

// Only marks the end. The procedure runs on to its return, and the loops in Deliver and
// HostRunModalDialog then stop. If called more than once, the last result counts.
void HostEndDialog(HostDialog, intptr_t result) {
  modal.result = result;
  modalEnded = true;
}

void HostPostDialogCommand(HostDialog, int id) { postedCommands.push_back(id); }

void HostCheckDialogButton(HostDialog, int id, bool checked) {
  HeadlessDialogControl* control = ModalControl(id);
  if (!control) return;
  // The group is cleared first, the button itself included, so its own state has to be set
  // afterwards. Unchecking a radio button leaves the others alone.
  if (checked && control->kind == HOST_CONTROL_RADIO && modalTemplate) UncheckRadioGroup(id);
  control->checked = checked;
}

bool HostIsDialogButtonChecked(HostDialog, int id) {
  const HeadlessDialogControl* control = ModalControl(id);
  return control && control->checked;
}

void HostResetComboBox(HostDialog, int id) {
  if (HeadlessDialogControl* control = ModalControl(id)) {
    control->items.clear();
    // The old index would point into a list that is now empty.
    control->selection = -1;
  }
}

void HostAddComboBoxItem(HostDialog, int id, const char* text) {
  if (HeadlessDialogControl* control = ModalControl(id)) control->items.push_back(text);
}

void HostSetComboBoxSelection(HostDialog, int id, int index) {
  HeadlessDialogControl* control = ModalControl(id);
  // An index outside the current items means no selection, so items have to be added before one is
  // selected.
  if (control) control->selection = index >= 0 && index < int(control->items.size()) ? index : -1;
}

int HostGetComboBoxSelection(HostDialog, int id) {
  const HeadlessDialogControl* control = ModalControl(id);
  return control ? control->selection : -1;
}

void HostSetTrackbarRange(HostDialog, int id, int minimum, int maximum, int pageSize, int tickStep) {
  if (HeadlessDialogControl* control = ModalControl(id)) {
    control->minimum = minimum;
    control->maximum = maximum;
    control->pageSize = pageSize;
    control->tickStep = tickStep;
    // A narrower range pulls the position in: at 8, a new range of 0 to 5 gives 5. std::clamp
    // requires that minimum is not above maximum.
    control->position = std::clamp(control->position, minimum, maximum);
  }
}

void HostSetTrackbarPosition(HostDialog, int id, int position) {
  // Clamped to the range known now, so set the range before the position; with the initial range
  // of 0 to 0, any position becomes 0.
  if (HeadlessDialogControl* control = ModalControl(id)) control->position = std::clamp(position, control->minimum, control->maximum);
}

int HostGetTrackbarPosition(HostDialog, int id) {
  const HeadlessDialogControl* control = ModalControl(id);
  return control ? control->position : 0;
}

void HostEnableDialogControl(HostDialog, int id, bool enabled) {
  if (HeadlessDialogControl* control = ModalControl(id)) control->enabled = enabled;
}

void HostSetDialogFocus(HostDialog, int id) { modal.focus = id; }

void HeadlessScriptDialogAction(HeadlessDialogAction action, int id, int value) { dialogScript.push_back({action, id, value}); }

const HeadlessModalDialog& HeadlessGetModalDialog() { return modal; }

// Works after the dialog has closed too, since its record stays until the next one. Null when no
// control has the id.
const HeadlessDialogControl* HeadlessGetDialogControl(int id) { return ModalControl(id); }

void HeadlessResetWindow() {
  PosixStopInstanceServer();
  queue.clear();
  scheduled.clear();
  timers.clear();
  window = HeadlessWindowState{};
  failFullScreen = false;
  CanvasClearSurface();
  openedDocuments.clear();
  dialogCount = 0;
  dialogNames.clear();
  dialogScript.clear();
  // Control pointers handed out earlier are no longer valid after this. The template pointer and
  // the end flag are not touched here because HostRunModalDialog sets both as it starts.
  modal = HeadlessModalDialog{};
  postedCommands.clear();
  HostRemoveTooltips();
}
