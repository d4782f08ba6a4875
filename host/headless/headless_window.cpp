// The headless host's windows: a message queue that tests fill, and a record of what was asked
// of the frame window, the mouse, full screen, tooltips, the help page and dialogs.
#include <cstring>
#include <deque>
#include <list>
#include <vector>

#include "host/headless/headless.h"
#include "host/headless/headless_parts.h"
#include "host/headless/headless_window.h"
#include "host/posix/posix.h"
#include "host/window.h"

namespace {

// A screen that the headless frame window lies on, large enough for it at its place.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr int kBorderWidth = 4;    // each side
constexpr int kCaptionHeight = 24;

std::deque<HostMessage> queue;
// Messages that arrive later: each after so many more polls find the queue empty.
struct ScheduledMessage {
  uint32_t emptyPolls;
  HostMessage message;
};
std::list<ScheduledMessage> scheduled;
HeadlessWindowState window;
uint8_t fullScreenSurface[kHostFullScreenWidth * kHostFullScreenHeight];
HostRect lockedRect = {0, 0, 0, 0};
bool failFullScreen = false;
std::vector<std::string> openedDocuments;
int dialogCount = 0;
std::vector<std::string> dialogNames;

struct Tooltip {
  int id;
  HostRect rect;
  HostTooltipText textOf;
};
std::vector<Tooltip> tooltips;

}  // namespace

// ---- Messages ----------------------------------------------------------------------------

// An empty poll brings every scheduled message one poll nearer; those due join the queue.
void PollScheduledMessages() {
  for (auto next = scheduled.begin(); next != scheduled.end();) {
    if (next->emptyPolls-- > 0) {
      ++next;
      continue;
    }
    queue.push_back(next->message);
    next = scheduled.erase(next);
  }
}

bool HostPeekMessage(HostMessage* message) {
  if (queue.empty()) PosixTakeInstanceRequests();
  if (queue.empty()) PollScheduledMessages();
  if (queue.empty()) return false;
  *message = queue.front();
  queue.pop_front();
  return true;
}

// Without a window system nothing else can arrive: an empty queue reads as the end, unless a
// message is scheduled, which a wait takes at once.
bool HostGetMessage(HostMessage* message) {
  if (queue.empty() && !scheduled.empty()) {
    queue.push_back(scheduled.front().message);
    scheduled.pop_front();
  }
  if (!HostPeekMessage(message)) *message = {MSG_QUIT, 0, 0, ""};
  return message->id != MSG_QUIT;
}

void HostPostMessage(uint32_t id, uintptr_t wParam, intptr_t lParam, const std::string& text) {
  queue.push_back({id, wParam, lParam, text});
}

void HostPostQuitMessage(int exitCode) { HostPostMessage(MSG_QUIT, uintptr_t(exitCode)); }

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
  window.rect = {x, y, x + width, y + height};
  window.minimized = false;
  return true;
}

void HostDestroyFrameWindow() {
  window.open = false;
  window.captured = false;
  window.acceptsDrops = false;
}

bool HostIsFrameWindowOpen() { return window.open; }

HostWindow HostGetFrameWindow() { return window.open ? &window : nullptr; }

void HostSetWindowTitle(const char* title) { window.title = title; }

void HostGetFrameSize(int clientWidth, int clientHeight, int* outerWidth, int* outerHeight) {
  *outerWidth = clientWidth + 2 * kBorderWidth;
  *outerHeight = clientHeight + kBorderWidth + kCaptionHeight;
}

void HostGetScreenSize(int* width, int* height) {
  *width = kScreenWidth;
  *height = kScreenHeight;
}

HostWindowRect HostGetWindowRect() { return window.rect; }

void HostMoveWindow(const HostWindowRect& rect) { window.rect = rect; }

bool HostIsWindowMinimized() { return window.minimized; }

void HostSetForegroundWindow() { ++window.foregroundRequests; }

void HostInvalidateWindow(bool erase) {
  ++window.invalidations;
  if (erase) HeadlessClearWindowImage();
}

void HostInvalidateRect(const HostRect& rect) { window.erasedRects.push_back(rect); }

void HostSetProgramIcon(const uint32_t*, int size) { window.programIconSizes.push_back(size); }

void HostAcceptDroppedFiles(bool accept) { window.acceptsDrops = accept; }

void HostSetWaitCursor(bool wait) { window.waitCursor = wait; }

void HostSetWindowScale(int scale) { window.scale = scale >= 1 && scale <= kHostLargestWindowScale ? scale : 0; }

int HostGetWindowScale() { return window.scale; }

void HostShowScreenMenu(int x, int y) { window.screenMenus.push_back({x, y}); }

void HeadlessSetWindowMinimized(bool minimized) { window.minimized = minimized; }

const HeadlessWindowState& HeadlessGetWindowState() { return window; }

// ---- The mouse ---------------------------------------------------------------------------

void HostSetCapture(bool capture) { window.captured = capture; }

void HostShowCursor(bool show) { window.cursorShown = show; }

void HostClipCursor(const HostRect* rect) {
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
  if (failFullScreen) return false;
  window.fullScreen = true;
  HeadlessSetWindowImageSize(kHostFullScreenWidth, kHostFullScreenHeight);
  return true;
}

void HostLeaveFullScreen(const HostWindowRect& rect) {
  window.fullScreen = false;
  window.rect = rect;
  HeadlessSetWindowImageSize(kHeadlessWindowWidth, kHeadlessWindowHeight);
}

bool HostIsFullScreen() { return window.fullScreen; }

void HeadlessFailFullScreen(bool fail) { failFullScreen = fail; }

bool HostLockFullScreenSurface(const HostRect& rect, uint8_t** firstRow, long* pitch) {
  bool inside = rect.left >= 0 && rect.top >= 0 && rect.left <= rect.right && rect.top <= rect.bottom &&
                rect.right <= kHostFullScreenWidth && rect.bottom <= kHostFullScreenHeight;
  if (!window.fullScreen || !inside) return false;
  lockedRect = rect;
  *firstRow = fullScreenSurface + rect.top * kHostFullScreenWidth + rect.left;
  *pitch = kHostFullScreenWidth;
  return true;
}

// The locked rectangle is shown through its colours into the window image, as the display would.
void HostUnlockFullScreenSurface(const HostRgbQuad* colors) {
  if (!window.fullScreen) return;
  HeadlessShowSurface(fullScreenSurface, kHostFullScreenWidth, lockedRect, colors);
  lockedRect = {0, 0, 0, 0};
}

// ---- Tooltips ----------------------------------------------------------------------------

void HostAddTooltip(int id, const HostRect& rect, HostTooltipText textOf) {
  for (Tooltip& tip : tooltips) {
    if (tip.id != id) continue;
    tip = {id, rect, textOf};
    return;
  }
  tooltips.push_back({id, rect, textOf});
}

void HostRemoveTooltips() { tooltips.clear(); }

std::string HeadlessGetTooltipAt(int x, int y) {
  for (const Tooltip& tip : tooltips) {
    const HostRect& r = tip.rect;
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return tip.textOf ? tip.textOf(tip.id) : "";
  }
  return "";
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
  return &dialogCount;  // any non-null handle
}

void HostCloseDialog(HostDialog dialog) {
  if (dialog) --dialogCount;
}

int HeadlessGetOpenDialogCount() { return dialogCount; }

const std::vector<std::string>& HeadlessGetShownDialogs() { return dialogNames; }

void HeadlessResetWindow() {
  PosixStopInstanceServer();
  queue.clear();
  scheduled.clear();
  window = HeadlessWindowState{};
  failFullScreen = false;
  lockedRect = {0, 0, 0, 0};
  std::memset(fullScreenSurface, 0, sizeof fullScreenSurface);
  openedDocuments.clear();
  dialogCount = 0;
  dialogNames.clear();
  tooltips.clear();
}
