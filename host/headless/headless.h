// The headless host: a real host without a window system, for vintra-cli and the tests.
//
// Beyond host.h it offers controls that tests use to steer it: a virtual clock, forced failures
// of file opens and allocations (tests run as root, so permissions cannot make them fail), and
// scripted answers and a record of every message box.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/canvas/canvas.h"
#include "host/draw.h"
#include "host/host.h"
#include "host/window.h"

// ---- For tests ---------------------------------------------------------------------------

// Puts every control and record of this host back as at process start: the real clock and local
// time, no forced failures, no message boxes or scripted answers, no drawn text or blits, every
// key up and untoggled, no file dialog or colour answers, the real joystick and wave device, no
// beeps, a true-colour display and the system's fonts folder. Fonts made so far are deleted.
void HeadlessReset();

// ---- Clock -------------------------------------------------------------------------------

// Switches to a virtual clock starting at `startTick` (or back to the real one); the virtual
// clock advances by the milliseconds slept and by `stepPerRead` at every tick read.
void HeadlessUseVirtualClock(bool enable, uint32_t startTick = 0, uint32_t stepPerRead = 0);
void HeadlessAdvanceClock(uint32_t milliseconds);
// On the virtual clock, each unit of a busy wait takes `nanoseconds` (0: no time at all).
void HeadlessSetBusyWaitCost(uint32_t nanoseconds);
// Makes HostGetLocalTime answer `time` until it is called with null (then: the host's own).
void HeadlessSetLocalTime(const HostLocalTime* time);

// ---- Forced failures ---------------------------------------------------------------------

// While set, every open with that access fails (HOST_FILE_READWRITE also fails replacements
// and creations).
void HeadlessFailFileOpen(HostFileAccess access, bool fail);
// Lets `count` more allocations succeed and fails every one after them; -1 lets all succeed.
void HeadlessFailAllocationsAfter(int count);

// ---- Message boxes -----------------------------------------------------------------------

struct HeadlessMessageBox {
  std::string text;
  std::string caption;
  unsigned style;
  HostWindow owner;
};

// Queues the answer of the next message box; unscripted boxes answer with their first button.
void HeadlessScriptMessageBoxAnswer(int answer);
// Every message box shown so far, oldest first.
const std::vector<HeadlessMessageBox>& HeadlessGetMessageBoxes();
void HeadlessClearMessageBoxes();

// ---- Drawing -----------------------------------------------------------------------------

constexpr int kHeadlessWindowWidth = kCanvasWindowWidth;  // the frame window's client area
constexpr int kHeadlessWindowHeight = kCanvasWindowHeight;

// The window image, kHeadlessWindowWidth × kHeadlessWindowHeight pixels of 0x00RRGGBB, top row first
// (in full-screen mode kHostFullScreenWidth × kHostFullScreenHeight).
const uint32_t* HeadlessGetWindowImage();
int HeadlessGetWindowImageWidth();
int HeadlessGetWindowImageHeight();

struct HeadlessBlit {
  int x, y, width, height;  // in window coordinates
};
// Every blit made since the last clear, oldest first.
const std::vector<HeadlessBlit>& HeadlessGetBlits();
void HeadlessClearBlits();

// Makes the host report a palette display of `paletteSize` colours with `reservedColors`
// system colours, whose palette holds `system` (or back to a true-colour display); its bits per
// pixel are as few as hold the colours (4 for 16, 8 for 256).
struct HostPaletteEntry;
void HeadlessSetPaletteDisplay(bool enable, int paletteSize = 256, int reservedColors = 20,
                               const HostPaletteEntry* system = nullptr);
// The palette last realized, and how many entries it had (0: none yet).
const HostPaletteEntry* HeadlessGetRealizedPalette(int* count);

// ---- Text --------------------------------------------------------------------------------

// One text drawn through HostTextOut, at the position it was drawn at (in the coordinates of
// its device context, before the viewport origin: for the debugger, its 560 × 384 area).
struct HeadlessText {
  int x, y;
  bool hasCell;
  HostRect cell;  // the opaque rectangle, when hasCell
  std::string text;  // the bytes as given
  HostColor foreground, background;
};
// Every text drawn since the last clear, oldest first.
const std::vector<HeadlessText>& HeadlessGetDrawnText();
void HeadlessClearDrawnText();

// What the 24 lines of 16 pixels of the 560 × 384 area show now: each line's characters in x
// order, each in the column its centre falls in (columns as wide as the font's characters),
// trailing blanks cut. Opaque text and fills erase what they cover; clipped characters are
// left out. The OEM set's arrows come out as UTF-8 "↑" and "↓".
constexpr int kHeadlessTextWidth = 560;
constexpr int kHeadlessTextLines = 24;
constexpr int kHeadlessTextLineHeight = 16;
std::vector<std::string> HeadlessGetTextScreen();

// The folder the font files are taken from (a trailing '/'); empty: the system's fonts folder.
void HeadlessSetFontDirectory(const std::string& folder);

// Queues the colour dialog's next answer: a chosen colour, or cancel (chosen false).
void HeadlessScriptColorAnswer(bool chosen, uint32_t color = 0);
// The colour the dialog last started with.
uint32_t HeadlessGetColorDialogStart();

// ---- Keys --------------------------------------------------------------------------------

// Sets the state HostIsKeyDown reports for a key (codes 0-255; others are never down).
void HeadlessSetKeyDown(int keyCode, bool down);
// Sets the toggle HostIsKeyToggled reports for a key; a key-down does not flip it here.
void HeadlessSetKeyToggled(int keyCode, bool on);
// Releases every held key, as losing the keyboard focus does; the toggles stay as they are.
void HeadlessReleaseAllKeys();

// ---- The file dialogs --------------------------------------------------------------------

// Queues the next file dialog's answer (the open and the save dialog share the queue): a chosen path and read-only box, or cancel (chosen false).
void HeadlessScriptFileDialogAnswer(bool chosen, const std::string& path = "", bool readOnly = false);
// The title, initial folder and filters ("name|patterns") the dialog was last shown with.
const std::string& HeadlessGetFileDialogTitle();
const std::string& HeadlessGetFileDialogDirectory();
const std::vector<std::string>& HeadlessGetFileDialogFilters();

// ---- Joystick ----------------------------------------------------------------------------

// From now on a scripted joystick stands in for the real one: whether one is present, its
// position on each axis (in the range below) and its buttons (bit n: button n pressed).
void HeadlessScriptJoystick(bool present, uint32_t x, uint32_t y, uint32_t buttons);
// The axis ranges the scripted joystick reports; 0-65535 on both, as the real one's, until set.
void HeadlessScriptJoystickRange(uint32_t xMinimum, uint32_t xMaximum, uint32_t yMinimum, uint32_t yMaximum);

// ---- Sound -------------------------------------------------------------------------------

// Puts a recording wave device in place of the real one (or takes it away again). Either way
// the recording starts empty, opens succeed, and packets finish only when a test says so.
void HeadlessUseRecordingWave(bool enable);
// While set, the recording device cannot be opened, as on a host without a wave device.
void HeadlessFailWaveOpen(bool fail);
// Each packet then plays for `milliseconds` of the host clock, one after the other from the
// moment it is written; 0 (the start) lets packets finish only through HeadlessPlayWavePackets.
void HeadlessSetWavePacketTime(uint32_t milliseconds);
// The oldest `count` packets not yet finished finish now.
void HeadlessPlayWavePackets(size_t count);

struct HeadlessWavePacket {
  std::vector<uint8_t> samples;  // as they were when written
  bool done;                     // finished: played, or dropped by a reset or close
};
// Every packet written to the recording device, oldest first.
const std::vector<HeadlessWavePacket>& HeadlessGetWavePackets();
// True while the recording device is open; the format it was last opened with.
bool HeadlessIsWaveOpen();
struct HostWaveFormat;
const HostWaveFormat& HeadlessGetWaveFormat();

// Every tone asked of the PC speaker, oldest first (0: silence). While the recording wave
// device is in place the tones are only recorded; otherwise they also play.
const std::vector<uint32_t>& HeadlessGetBeeps();
void HeadlessClearBeeps();

// ---- Windows and messages ----------------------------------------------------------------

// What the frame window was asked to be.
struct HeadlessWindowState {
  bool open = false;
  std::string title;
  HostWindowRect rect = {0, 0, 0, 0};
  bool minimized = false;
  int foregroundRequests = 0;  // HostSetForegroundWindow calls
  int invalidations = 0;       // HostInvalidateWindow calls
  std::vector<HostRect> erasedRects;  // HostInvalidateRect calls, oldest first
  bool acceptsDrops = false;
  bool waitCursor = false;
  bool captured = false;
  bool cursorShown = true;
  bool cursorClipped = false;
  HostRect cursorClip = {0, 0, 0, 0};
  int cursorX = 0, cursorY = 0;  // where HostGetCursorPosition says the pointer is
  bool fullScreen = false;
  bool fullScreenAspect = false;  // HostSetFullScreenAspect's choice
  std::vector<int> programIconSizes;  // HostSetProgramIcon calls, oldest first
  int scale = 0;  // HostSetWindowScale's choice; the window image stays the client area's
  std::vector<std::pair<int, int>> screenMenus;  // where HostShowScreenMenu opened it, oldest first
  bool screenMenuCanStopPaste = false;           // the last one's "Stop Paste" enabled
  int screenMenuStateSlot = 0;                   // the last one's state slot checked
  bool screenMenuCanScreenshot = false;          // the last one's "Save Screenshot" enabled
};
const HeadlessWindowState& HeadlessGetWindowState();
// The minimized state HostIsWindowMinimized reports; where the pointer is.
void HeadlessSetWindowMinimized(bool minimized);
void HeadlessSetCursorPosition(int x, int y);
// While set, HostEnterFullScreen fails as a display without the mode would.
void HeadlessFailFullScreen(bool fail);
// The messages still queued (HostGetMessage reads an empty queue as MSG_QUIT).
size_t HeadlessGetQueuedMessageCount();
// Schedules `message` as an event that arrives while the program is busy: it joins the queue
// once HostPeekMessage has found the queue empty `emptyPolls` more times. A HostGetMessage that
// finds the queue empty waits for the first scheduled message and takes it at once.
void HeadlessScheduleMessage(uint32_t emptyPolls, const HostMessage& message);
// The tooltip text that would show at (x, y) of the client area, empty when none.
std::string HeadlessGetTooltipAt(int x, int y);
// Every document HostOpenDocument was asked to open, oldest first.
const std::vector<std::string>& HeadlessGetOpenedDocuments();
// Dialogs shown by template name, oldest first, and how many are still open.
const std::vector<std::string>& HeadlessGetShownDialogs();
int HeadlessGetOpenDialogCount();

// A modal dialog's controls as its procedure left them.
struct HeadlessDialogControl {
  int id;
  HostControlKind kind;
  bool checked = false;
  bool enabled = true;
  std::vector<std::string> items;
  int selection = -1;
  int minimum = 0, maximum = 0, pageSize = 0, tickStep = 0, position = 0;
};
struct HeadlessModalDialog {
  std::string name;
  intptr_t result = 0;
  int focus = 0;  // the control with the focus
  std::vector<HeadlessDialogControl> controls;
};
// What the person does in the next modal dialog, in order. Press: a button or radio button
// (ignored while disabled); select: a combo box's item; slide: drag an enabled trackbar to
// `value`; click: on a trackbar at position `value` (the dialog gets it when it is disabled).
// When the actions run out, the dialog is closed from its caption.
enum HeadlessDialogAction { HEADLESS_DIALOG_PRESS, HEADLESS_DIALOG_SELECT, HEADLESS_DIALOG_SLIDE, HEADLESS_DIALOG_CLICK };
void HeadlessScriptDialogAction(HeadlessDialogAction action, int id, int value = 0);
// The last modal dialog shown, as it was when it closed (or as it is, from inside it).
const HeadlessModalDialog& HeadlessGetModalDialog();
const HeadlessDialogControl* HeadlessGetDialogControl(int id);
