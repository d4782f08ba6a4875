// The host's windows and messages: the frame window, the message queue that feeds the frame's
// window procedure, the mouse, full-screen mode, tooltips, and the modeless and modal windows
// the Parts ask for (the calibration window, dialogs built from templates).
//
// There is one frame window. The host turns the toolkit's events for it into messages in a
// queue of its own; the shell's message loop takes them (HostGetMessage, HostPeekMessage) and
// hands each to the frame's window procedure. Coordinates are the frame's client coordinates
// (0, 0 at the top left of the 620 × 399 client area) unless a call says otherwise.
//
// Implemented by: host/qt (the desktop) and host/headless (a scripted queue and a record of the
// window's state, for vintra-cli and the tests). Where a call is not meaningful without a
// window system the headless host records it and answers as a window system would.
#pragma once

#include <cstdint>
#include <string>

#include "host/draw.h"
#include "host/host.h"

// ---- Messages ----------------------------------------------------------------------------

// Message ids, numbered as the window procedure's switch expects them.
enum HostMessageId : uint32_t {
  MSG_NULL = 0x0000,
  MSG_CREATE = 0x0001,
  MSG_DESTROY = 0x0002,
  MSG_ACTIVATE = 0x0006,       // wParam: 0 inactive, 1 active
  MSG_PAINT = 0x000F,
  MSG_CLOSE = 0x0010,
  MSG_QUIT = 0x0012,           // wParam: the exit code
  MSG_ACTIVATEAPP = 0x001C,    // wParam: 1 the program became active, 0 another one did
  MSG_DISPLAYCHANGE = 0x007E,  // the display's size or depth changed
  MSG_KEYDOWN = 0x0100,        // wParam: virtual-key code; lParam: key flags below
  MSG_KEYUP = 0x0101,
  MSG_CHAR = 0x0102,           // wParam: the character (Latin-1)
  MSG_SYSKEYDOWN = 0x0104,     // a key with Alt held, or F10
  MSG_SYSKEYUP = 0x0105,
  MSG_SYSCOMMAND = 0x0112,     // wParam: SC_MINIMIZE when the frame is being minimized
  MSG_TIMER = 0x0113,          // wParam: the id of the timer that ran out (HostSetTimer)
  MSG_MOUSEMOVE = 0x0200,      // wParam: MK_* flags; lParam: HostMakePoint(x, y)
  MSG_LBUTTONDOWN = 0x0201,
  MSG_LBUTTONUP = 0x0202,
  MSG_RBUTTONDOWN = 0x0204,
  MSG_RBUTTONUP = 0x0205,
  MSG_DROPFILES = 0x0233,      // lParam: HostMakePoint(x, y); text: the first file's path
  MSG_USER = 0x0400,
  MSG_USER_BENCHMARK = MSG_USER + 1,  // the configuration dialog's Benchmark button
  MSG_USER_RESTART = MSG_USER + 2,    // the configuration dialog's request for a new pass
  MSG_USER_PASTE = MSG_USER + 3,      // the person pasted text into the machine; text: it, UTF-8
  MSG_USER_STOP_PASTE = MSG_USER + 4, // the person ended the paste being typed
  MSG_USER_HANDOVER_MARK = MSG_USER + 5,  // the frame's own, queued after a hand-over's error box closed
  MSG_USER_SAVE_STATE = MSG_USER + 6,     // "Save State" into the slot chosen
  MSG_USER_LOAD_STATE = MSG_USER + 7,     // "Load State" from the slot chosen
  MSG_USER_SAVE_STATE_AS = MSG_USER + 8,  // "Save State As…": a file asked for
  MSG_USER_LOAD_STATE_FROM = MSG_USER + 9,  // "Load State From…": a file asked for
  MSG_USER_STATE_SLOT = MSG_USER + 10,    // wParam: the slot chosen, 1 to 5
  MSG_USER_REWIND = MSG_USER + 11,        // wParam: 1 rewind held down, 0 let go
  MSG_USER_SCREENSHOT = MSG_USER + 12,    // "Save Screenshot": the screen into the pictures folder
  MSG_USER_CARDS = MSG_USER + 13,         // "Cards…" on the screen menu or the configuration dialog
  MSG_EXECUTE = MSG_USER + 100,       // another start of the program handed over a disk image; text: its path
};

// Key message flags in lParam, as the key handling reads them.
constexpr uint32_t KF_REPEAT_COUNT = 0x0000FFFF;  // always 1
constexpr uint32_t KF_EXTENDED = 1u << 24;       // the separate cursor and editing block, right Ctrl and Alt
constexpr uint32_t KF_FOCUS_LOST = 1u << 25;     // a key-up made by the loss of the keyboard focus, not by the key
constexpr uint32_t KF_ALTDOWN = 1u << 29;
constexpr uint32_t KF_REPEAT = 1u << 30;         // the key was already down: an auto-repeat
constexpr uint32_t KF_UP = 1u << 31;             // a key-up

// MSG_SYSCOMMAND's wParam: the frame is being minimized (sent while its rectangle is still the
// one it had on the screen).
constexpr uintptr_t SC_MINIMIZE = 0xF020;

// Mouse message flags in wParam.
constexpr uint32_t MK_LBUTTON = 0x0001;
constexpr uint32_t MK_RBUTTON = 0x0002;
constexpr uint32_t MK_SHIFT = 0x0004;
constexpr uint32_t MK_CONTROL = 0x0008;

struct HostMessage {
  uint32_t id;
  uintptr_t wParam;
  intptr_t lParam;
  std::string text;  // MSG_DROPFILES and MSG_EXECUTE: a path; MSG_USER_PASTE: the text
};

// Packs and unpacks a point, x in the low 16 bits (signed), y in the next 16.
constexpr intptr_t HostMakePoint(int x, int y) { return intptr_t(uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16); }
constexpr int HostPointX(intptr_t lParam) { return int16_t(uint16_t(lParam)); }
constexpr int HostPointY(intptr_t lParam) { return int16_t(uint16_t(lParam >> 16)); }

// Waits until a message is there and takes it; false when it is MSG_QUIT.
bool HostGetMessage(HostMessage* message);
// Lets the toolkit handle what is pending, without waiting, and takes one message if there is
// one; true when it took one (MSG_QUIT included).
bool HostPeekMessage(HostMessage* message);
// Queues a message for the frame window.
void HostPostMessage(uint32_t id, uintptr_t wParam = 0, intptr_t lParam = 0, const std::string& text = "");
// Queues MSG_QUIT with the exit code.
void HostPostQuitMessage(int exitCode);
// A MSG_TIMER with `id` arrives once, `milliseconds` from now; set again before then, it arrives
// that long after the last setting only.
void HostSetTimer(uint32_t id, uint32_t milliseconds);

// ---- The frame window --------------------------------------------------------------------

// A window's outer rectangle on the screen, in screen coordinates.
struct HostWindowRect {
  int left, top, right, bottom;
};

// Creates the frame window, fixed in size, with a client area of `clientWidth` × `clientHeight`
// (the window image the drawing calls paint), its outer top-left corner at (x, y) on the screen,
// and shows it; MSG_CREATE is handed to the procedure by the caller. False when no window can be
// made.
bool HostCreateFrameWindow(const char* title, int x, int y, int clientWidth, int clientHeight);
// Destroys the frame window (the caller hands MSG_DESTROY to the procedure first).
void HostDestroyFrameWindow();
bool HostIsFrameWindowOpen();
void HostSetWindowTitle(const char* title);
// The outer size a window needs for a client area of the given size at the window's scale
// (border and caption added).
void HostGetFrameSize(int clientWidth, int clientHeight, int* outerWidth, int* outerHeight);
// The size of the screen the window is on, in pixels.
void HostGetScreenSize(int* width, int* height);
// The pictures a second the display the window is on shows (60 where it does not say).
double HostGetDisplayRate();
// The frame's outer rectangle on the screen, and moving it there.
HostWindowRect HostGetWindowRect();
void HostMoveWindow(const HostWindowRect& rect);
bool HostIsWindowMinimized();
// Brings the frame to the front and gives it the keyboard.
void HostSetForegroundWindow();
// Asks for a MSG_PAINT of the whole client area (after erasing it to black when `erase`).
void HostInvalidateWindow(bool erase);
// Erases `rect` of the client area to black at the next paint.
void HostInvalidateRect(const HostRect& rect);
// The program's icon, `size` × `size` pixels of 0xAARRGGBB, top row first, one call for each
// size (32, 16): the frame window's caption and the dialogs' icon controls show it.
void HostSetProgramIcon(const uint32_t* pixels, int size);
// Accepts files dropped on the frame (MSG_DROPFILES), or stops accepting them.
void HostAcceptDroppedFiles(bool accept);
// Shows the wait cursor over the program's windows, or the arrow again.
void HostSetWaitCursor(bool wait);

// The window's picture is the client area scaled by a whole factor, every client pixel a
// scale × scale block; the client coordinates stay 620 × 399 whatever the scale.
constexpr int kHostLargestWindowScale = 4;
// Chooses the scale, 1 to kHostLargestWindowScale, or 0: the largest whose window fits the
// screen. An open window takes its new size at once, else the next one made does.
void HostSetWindowScale(int scale);
// The scale chosen (0: the largest that fits), as the person left it.
int HostGetWindowScale();
// Opens the screen's menu at (x, y): the scales, Paste (which posts MSG_USER_PASTE with the
// clipboard's text) and, enabled while `pasting`, "Stop Paste" (MSG_USER_STOP_PASTE); then the
// save states: "Save State", "Load State", "State Slot 1" to "State Slot 5" (`stateSlot`
// checked), "Save State As…", "Load State From…" and "Rewind" (one step back: MSG_USER_REWIND
// held and let go); then, enabled while `screenshot`, "Save Screenshot" (MSG_USER_SCREENSHOT);
// last "Cards…" (MSG_USER_CARDS).
void HostShowScreenMenu(int x, int y, bool pasting, int stateSlot = 1, bool screenshot = true);

// ---- The mouse ---------------------------------------------------------------------------

// Sends every mouse message to the frame, wherever the pointer is, until released.
void HostSetCapture(bool capture);
void HostShowCursor(bool show);
// Keeps the pointer inside `rect` (client coordinates), or frees it (null).
void HostClipCursor(const HostRect* rect);
// Where the pointer is now, in client coordinates.
void HostGetCursorPosition(int* x, int* y);

// ---- Full screen -------------------------------------------------------------------------

// The full-screen display: the frame fills the screen and shows a picture of
// kHostFullScreenWidth × kHostFullScreenHeight pixels, scaled by a whole factor, centred on
// black. The drawing calls then paint that picture; the client coordinates are its own.
constexpr int kHostFullScreenWidth = 640;
constexpr int kHostFullScreenHeight = 480;

// Switches to the full-screen display; false (and nothing changed) when it cannot.
bool HostEnterFullScreen();
// Back to the window, at `rect` (its outer rectangle).
void HostLeaveFullScreen(const HostWindowRect& rect);
bool HostIsFullScreen();
// "Full Screen Aspect": the full-screen picture fills the screen's height, its aspect kept,
// instead of the largest whole factor; off at the start.
void HostSetFullScreenAspect(bool aspect);
bool HostGetFullScreenAspect();
// Locks `rect` of the 8-bit surface of the full-screen display (640 × 480 bytes): the byte at the
// rectangle's top-left corner and the surface's pitch. Unlocking shows the locked rectangle
// through `colors` (256 entries); what was drawn elsewhere stays. False when it cannot be locked.
bool HostLockFullScreenSurface(const HostRect& rect, uint8_t** firstRow, long* pitch);
void HostUnlockFullScreenSurface(const HostRgbQuad* colors);

// ---- Tooltips ----------------------------------------------------------------------------

// A tooltip over `rect` of the client area; its text comes from `textOf`(id) each time it is
// about to show. Replaces the tool of the same id.
using HostTooltipText = const char* (*)(int id);
void HostAddTooltip(int id, const HostRect& rect, HostTooltipText textOf);
void HostRemoveTooltips();

// ---- The help file and the desktop's handlers --------------------------------------------

// Opens `path` with the desktop's handler for its type (the help page in the browser); false
// when nothing could open it.
bool HostOpenDocument(const char* path);

// ---- Dialog templates --------------------------------------------------------------------

// A dialog built from a template of ours: controls placed in dialog units (a quarter of the
// font's average character width across, an eighth of its height down), laid out by the host.
// The desktop host grows a dialog, its font and its controls by the window's scale, as it grows
// the window's picture.
enum HostControlKind : uint32_t {
  HOST_CONTROL_TEXT,         // static text
  HOST_CONTROL_ICON,         // the program's icon
  HOST_CONTROL_GROUP,        // a group box
  HOST_CONTROL_BUTTON,       // a push button
  HOST_CONTROL_DEFAULT_BUTTON,
  HOST_CONTROL_RADIO,        // a radio button; the first of a group has HOST_CONTROL_GROUP_START
  HOST_CONTROL_CHECKBOX,
  HOST_CONTROL_COMBOBOX,     // a drop-down list
  HOST_CONTROL_TRACKBAR,
};
constexpr uint32_t HOST_CONTROL_TABSTOP = 1u << 0;
constexpr uint32_t HOST_CONTROL_GROUP_START = 1u << 1;
constexpr uint32_t HOST_CONTROL_CENTER = 1u << 2;  // static text centred in its box
constexpr uint32_t HOST_CONTROL_RIGHT = 1u << 3;   // static text against its box's right edge

struct HostDialogControl {
  int id;
  HostControlKind kind;
  const char* text;
  int x, y, width, height;  // dialog units
  uint32_t flags;
};

struct HostDialogTemplate {
  const char* name;     // "CALIBRATION_DIALOG"
  const char* caption;
  int x, y, width, height;  // dialog units
  const char* font;     // the face the units are measured in
  int pointSize;
  const HostDialogControl* controls;
  int controlCount;
};

using HostDialog = HostWindow;  // null: none; a dialog may own a message box

// A modeless dialog shown centred on the screen, with no procedure of its own (the calibration
// window), drawn before the call returns: the caller dispatches nothing while it is up. Null
// when it cannot be made. Closed by HostCloseDialog.
HostDialog HostShowModelessDialog(const HostDialogTemplate& dialog);
void HostCloseDialog(HostDialog dialog);

// ---- Modal dialogs with a procedure ------------------------------------------------------

// The messages a modal dialog's procedure receives.
enum HostDialogMessageId : uint32_t {
  MSG_INITDIALOG = 0x0110,  // once, before the dialog shows
  MSG_COMMAND = 0x0111,     // wParam: the control's id (a button pressed, a radio chosen, a combo changed)
  MSG_HSCROLL = 0x0114,     // wParam: the trackbar's id; lParam: its new position
  // MSG_LBUTTONDOWN: a click on a disabled control, which the dialog gets instead of it;
  // wParam: the control's id; lParam: for a trackbar, the position under the click.
};

// Handles one message of a modal dialog; returns 0 when it handled it.
using HostDialogProc = intptr_t (*)(HostDialog dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Shows `dialog` modally, centred on the frame, its procedure getting MSG_INITDIALOG first;
// returns the result given to HostEndDialog (IDCANCEL when closed from its caption), or -1 when
// it cannot be made.
intptr_t HostRunModalDialog(const HostDialogTemplate& dialog, HostDialogProc proc);
// Closes the modal dialog once its procedure returns, with `result`.
void HostEndDialog(HostDialog dialog, intptr_t result);
// Queues MSG_COMMAND for the control `id` to the dialog's procedure, after the current message.
void HostPostDialogCommand(HostDialog dialog, int id);

// Radio buttons and check boxes. Checking a radio button unchecks the others of its group.
void HostCheckDialogButton(HostDialog dialog, int id, bool checked);
bool HostIsDialogButtonChecked(HostDialog dialog, int id);
// A drop-down list: emptied, items added in order, the selection set (-1 none) and read.
void HostResetComboBox(HostDialog dialog, int id);
void HostAddComboBoxItem(HostDialog dialog, int id, const char* text);
void HostSetComboBoxSelection(HostDialog dialog, int id, int index);
int HostGetComboBoxSelection(HostDialog dialog, int id);
// A trackbar: its range, page size (the step of a click beside the slider), a tick every
// `tickStep` positions, and its position.
void HostSetTrackbarRange(HostDialog dialog, int id, int minimum, int maximum, int pageSize, int tickStep);
void HostSetTrackbarPosition(HostDialog dialog, int id, int position);
int HostGetTrackbarPosition(HostDialog dialog, int id);
// Enables or disables a control, and gives one the keyboard focus.
void HostEnableDialogControl(HostDialog dialog, int id, bool enabled);
void HostSetDialogFocus(HostDialog dialog, int id);
