#include "frame/frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "cards/harddisk/harddisk_card.h"
#include "cards/mouse/mouse_card.h"
#include "debugger/debugger.h"
#include "debugger/display.h"
#include "devices/joystick.h"
#include "devices/keyboard.h"
#include "devices/paste.h"
#include "devices/speaker.h"
#include "disk/disk.h"
#include "frame/screenshot.h"
#include "frame/states.h"
#include "host/host.h"
#include "host/keys.h"
#include "machine/machine.h"
#include "resources/icon.h"
#include "resources/toolbar.h"
#include "shell/benchmark.h"
#include "shell/pacing.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "video/display.h"
#include "video/logo.h"
#include "video/palette.h"
#include "video/video.h"

namespace {

constexpr int kIconSize = 32;       // "VINTRA_ICON" and its small form
constexpr int kSmallIconSize = 16;

// ---- Layout ------------------------------------------------------------------------------

constexpr int kClientWidth = 620;
constexpr int kClientHeight = 399;

constexpr int kButtonCount = 8;
constexpr int kButtonPitch = 45;          // each button's square, one under the other
constexpr int kToolbarHeight = 360;
constexpr int kButtonPictureSize = 40;    // of the 41 × 41 picture
constexpr int kDriveNameLength = 8;

// Where the toolbar and the screen lie: in the window, and in the 640 × 480 full-screen picture.
struct Placement {
  int toolbarX, toolbarY, screenX, screenY;
};
constexpr Placement kWindowPlacement = {570, 0, kFrameScreenX, kFrameScreenY};
constexpr Placement kFullScreenPlacement = {595, 47, 30, 48};

// The drive buttons' rectangles, from the toolbar's corner: the tooltips and the drops.
constexpr HostRect kDrive1Area = {0, 91, 46, 136};
constexpr HostRect kDrive2Area = {0, 136, 46, 181};
constexpr HostRect kDriveButtonsArea = {0, 91, 46, 181};

// The mouse as joystick: the part of the screen it moves over, and the scale it reports in.
constexpr int kMouseAreaWidth = 556;
constexpr int kMouseAreaHeight = 380;

enum Button { kHelp, kRun, kDrive1, kDrive2, kFullScreen, kColor, kDebug, kSetup };

// ---- Colours and texts -------------------------------------------------------------------

// The desktop's 3-D colours for controls.
constexpr HostColor kButtonFace = HostRgb(192, 192, 192);
constexpr HostColor kButtonHighlight = HostRgb(255, 255, 255);
constexpr HostColor kButtonShadow = HostRgb(128, 128, 128);
constexpr HostColor kBlack = HostRgb(0, 0, 0);
constexpr HostColor kWhite = HostRgb(255, 255, 255);
constexpr HostColor kReadColor = HostRgb(0, 255, 0);
constexpr HostColor kWriteColor = HostRgb(255, 0, 0);
constexpr HostColor kCapsColor = HostRgb(128, 128, 128);


constexpr const char* kFontFace = "Small Fonts";
constexpr int kFontHeight = 11;

constexpr const char* kTitle2Plus = "Apple ][+ Emulator";
constexpr const char* kTitle2e = "Vintra";
constexpr const char* kPausedSuffix = " [Paused]";
constexpr const char* kSteppingSuffix = " [Stepping]";
constexpr const char* kPastingSuffix = " [Pasting]";
// After a screenshot the title names its file for a while.
constexpr const char* kSavedPrefix = " [Saved ";
constexpr uint32_t kNoticeTimer = 1;
constexpr uint32_t kNoticeMs = 4000;

constexpr const char* kPreferences = "Preferences";
constexpr const char* kWindowX = "Window X-Position";
constexpr const char* kWindowY = "Window Y-Position";
constexpr const char* kWindowScale = "Window Scale";  // 0: the largest that fits the screen
constexpr const char* kFullScreenAspect = "Full Screen Aspect";  // 1: the height filled, else whole factors

constexpr const char* kHelpFile = "VINTRA.html";
constexpr const char* kHelpCaption = "Help";
constexpr const char* kPasteCaption = "Paste";
constexpr const char* kPasteTooLong = "it is longer than 1 MB, the most a paste can be";
constexpr const char* kPasteQueueFull =
    "with the paste still being typed it would be longer than 1 MB, the most a paste can be (\"Stop Paste\" "
    "ends that paste)";
constexpr const char* kBenchmarkCaption = "Benchmarks";
constexpr const char* kBenchmarkQuestion =
    "Running the benchmarks will reset the state of the emulated machine, causing you to lose any unsaved "
    "work.\n\nAre you sure you want to do this?";
constexpr const char* kRestartCaption = "Configuration";
constexpr const char* kRestartQuestion =
    "Restarting the emulator will reset the state of the emulated machine, causing you to lose any unsaved "
    "work.\n\nAre you sure you want to do this?";
constexpr unsigned kQuestionStyle = MB_ICONQUESTION | MB_YESNO | MB_SETFOREGROUND;
constexpr const char* kHardDiskCaption = "Hard Disk";

// FrameDrawStatus's flag (the window only).
constexpr unsigned kDrawBackground = 1;

// ---- State -------------------------------------------------------------------------------

bool created = false;  // MSG_CREATE handled, the resources loaded
bool fullScreen = false;
Placement placement = kWindowPlacement;
HostWindowRect savedRect = {0, 0, 0, 0};
int buttonDown = -1;
int buttonCaptured = -1;
int buttonOver = -1;
bool mouseJoystick = false;
bool mouseCard = false;  // the pointer is captured for the machine's mouse card
bool quietHandOvers = false;  // a hand-over's error box was shown and its mark is still queued
int markerX = 0, markerY = 0;  // (0, 0): no markers shown
bool surfaceLocked = false;
HostDC screenDC = kNoDC;  // cached between drawing calls

// What the title was last made from; the title is set again only when that changes.
struct TitleState {
  bool apple2e;
  uint32_t mode;
  bool pasting;
  std::string notice;
  bool operator==(const TitleState&) const = default;
};
std::string notice;  // said at the title's end until kNoticeTimer runs out
TitleState titleShown = {};
bool titleSet = false;  // false: the window's title is the one it was made with

// The pictures with their corner colour shown as the button face. (Their greys are already the
// 3-D colours above, which are fixed here, so nothing else is mapped.)
struct LoadedBitmap {
  HostIndexedBitmap bitmap;
  HostRgbQuad colors[256];
};
LoadedBitmap bitmaps[RESOURCE_BITMAP_COUNT];
HostFont font = kNoFont;

HostRgbQuad Quad(HostColor color) {
  return {uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color), 0};
}

void LoadResources() {
  for (int i = 0; i < RESOURCE_BITMAP_COUNT; ++i) {
    const HostIndexedBitmap& picture = ResourceGetBitmap(ResourceBitmapId(i));
    LoadedBitmap& loaded = bitmaps[i];
    std::copy(picture.colors, picture.colors + 256, loaded.colors);
    loaded.colors[picture.topRow[0]] = Quad(kButtonFace);
    loaded.bitmap = picture;
    loaded.bitmap.colors = loaded.colors;
  }
  font = HostCreateFont(kFontFace, kFontHeight, kHostFontNormal, HOST_CHARSET_ANSI);
}

void FreeResources() {
  for (LoadedBitmap& loaded : bitmaps) loaded = {};
  HostDeleteFont(font);
  font = kNoFont;
}

const char* MachineTitle() { return MachineIsApple2e() ? kTitle2e : kTitle2Plus; }

bool Inside(int x, int y, const HostRect& area) {
  int left = placement.toolbarX + area.left, top = placement.toolbarY + area.top;
  int right = placement.toolbarX + area.right, bottom = placement.toolbarY + area.bottom;
  return x >= left && x < right && y >= top && y < bottom;
}

HostRect ButtonSquare(int index) {
  int top = placement.toolbarY + kButtonPitch * index;
  return {placement.toolbarX, top, placement.toolbarX + kButtonPitch, top + kButtonPitch};
}

// The button under (x, y), or -1; a press counts anywhere right of the toolbar's left edge.
int ButtonAt(int x, int y, bool press) {
  if (x < placement.toolbarX || (!press && x > placement.toolbarX + kButtonPitch)) return -1;
  if (y < placement.toolbarY || y > placement.toolbarY + kToolbarHeight) return -1;
  return (y - placement.toolbarY - 1) / kButtonPitch;  // toward zero: the top edge is button 0
}

// ---- Drawing -----------------------------------------------------------------------------

// Every frame drawing routine draws in a device context of its own, at the window's origin,
// and leaves the font and the text mode as it found them for the screen's drawing.
struct FrameDC {
  HostDC dc;
  HostFont previousFont;
  FrameDC() {
    FrameReleaseScreenDC();
    dc = HostGetWindowDC();
    previousFont = HostSelectFont(dc, font);
  }
  ~FrameDC() {
    HostSetTextTransparent(dc, false);
    HostSelectFont(dc, previousFont);
    HostReleaseDC(dc);
    HostFlush();
  }
};

// Text with its top at y and its centre (or, with `right`, its right end) at x.
void DrawAlignedText(HostDC dc, int x, int y, const char* text, bool right, const HostRect* clip = nullptr) {
  int length = int(std::strlen(text));
  int width = HostGetTextWidth(dc, text, length);
  HostTextOut(dc, right ? x - width : x - width / 2, y, clip, text, length);
}

// Raised: shadow along the bottom and right, highlight along the left and top; sunken the other
// way round.
void DrawBevel(HostDC dc, int left, int top, int right, int bottom, bool raised) {
  HostColor lowerRight = raised ? kButtonShadow : kButtonHighlight;
  HostColor upperLeft = raised ? kButtonHighlight : kButtonShadow;
  HostDrawLine(dc, left, bottom - 1, right - 1, bottom - 1, lowerRight);
  HostDrawLine(dc, right - 1, bottom - 1, right - 1, top, lowerRight);
  HostDrawLine(dc, left, bottom - 1, left, top, upperLeft);
  HostDrawLine(dc, left, top, right, top, upperLeft);
}

// The outline of a rectangle, inside it.
void DrawOutline(HostDC dc, int left, int top, int right, int bottom, HostColor color) {
  HostDrawLine(dc, left, top, right - 1, top, color);
  HostDrawLine(dc, right - 1, top, right - 1, bottom - 1, color);
  HostDrawLine(dc, right - 1, bottom - 1, left, bottom - 1, color);
  HostDrawLine(dc, left, bottom - 1, left, top, color);
}

void DrawButtonIn(HostDC dc, int index) {
  int left = placement.toolbarX, top = placement.toolbarY + kButtonPitch * index;
  bool down = index == buttonDown;
  const HostIndexedBitmap& picture = bitmaps[index].bitmap;
  if (down) {
    for (int j = 0; j < 3; ++j) DrawBevel(dc, left + 1 + j, top + 1 + j, left + 45, top + 45, false);
    HostBlitIndexed(dc, left + 4, top + 4, kButtonPictureSize, kButtonPictureSize, picture, 0, 0);
  } else {
    DrawBevel(dc, left + 1, top + 1, left + 45, top + 45, true);
    DrawBevel(dc, left + 2, top + 2, left + 44, top + 44, true);
    HostBlitIndexed(dc, left + 3, top + 3, kButtonPictureSize, kButtonPictureSize, picture, 1, 1);
  }
  if (index != kDrive1 && index != kDrive2) return;
  int f = down ? 2 : 0;
  char name[kDriveNameLength + 1] = {};
  std::strncpy(name, DiskGetBaseName(index - kDrive1), kDriveNameLength);
  HostRect clip = {left + f + 3, top + f + 31, left + f + 42, top + f + 42};
  HostSetTextColor(dc, kBlack);
  HostSetTextTransparent(dc, true);
  DrawAlignedText(dc, left + f + 22, top + f + 31, name, false, &clip);
  HostSetTextTransparent(dc, false);
}

void DrawButton(int index) {
  if (!created) return;
  FrameDC frame;
  DrawButtonIn(frame.dc, index);
}

// In full-screen mode a button that is no longer shown goes back to the black around it.
void EraseButton(int index) { HostInvalidateRect(ButtonSquare(index)); }

// The button's look after it was released: up in the window, gone in full-screen mode.
void ShowButtonReleased(int index) {
  if (fullScreen)
    EraseButton(index);
  else
    DrawButton(index);
}

HostColor LightColor(int state) { return state == 2 ? kWriteColor : state == 1 ? kReadColor : kBlack; }

void DrawStatusFullScreen(HostDC dc, int light1, int light2) {
  int left = placement.toolbarX, top = placement.toolbarY;
  HostSetBackgroundColor(dc, kBlack);
  HostSetTextColor(dc, LightColor(light1));
  HostTextOut(dc, left + 3, top + 363, nullptr, "1", 1);
  HostSetTextColor(dc, LightColor(light2));
  HostTextOut(dc, left + 13, top + 363, nullptr, "2", 1);
  if (MachineIsApple2e()) {
    HostSetTextColor(dc, KeyboardGetCapsLock() ? kCapsColor : kBlack);
    DrawAlignedText(dc, left + 45, top + 363, "Caps", true);
  }
  bool stopped = AppMode == MODE_PAUSED || AppMode == MODE_STEPPING;
  HostSetTextColor(dc, stopped ? kWhite : kBlack);
  DrawAlignedText(dc, left + 22, top + 374, AppMode == MODE_PAUSED ? " Paused " : "Stepping", false);
}

void DrawStatusWindow(HostDC dc, unsigned flags, int light1, int light2) {
  int left = placement.toolbarX, top = placement.toolbarY;
  if (flags & kDrawBackground) {
    HostFillRect(dc, {left, top + 361, left + 47, top + 396}, kButtonFace);
    DrawBevel(dc, left + 1, top + 364, left + 45, top + 392, false);
    HostSetTextColor(dc, kBlack);
    HostSetTextTransparent(dc, true);
    DrawAlignedText(dc, left + 7, top + 368, "1", false);
    DrawAlignedText(dc, left + 25, top + 368, "2", false);
    HostSetTextTransparent(dc, false);
  }
  const auto blit = [dc](int x, int y, ResourceBitmapId id) {
    const HostIndexedBitmap& picture = bitmaps[id].bitmap;
    HostBlitIndexed(dc, x, y, picture.width, picture.height, picture, 0, 0);
  };
  blit(left + 12, top + 369, ResourceBitmapId(RESOURCE_DISKOFF_BITMAP + light1));
  blit(left + 30, top + 369, ResourceBitmapId(RESOURCE_DISKOFF_BITMAP + light2));
  if (MachineIsApple2e()) blit(left + 7, top + 380, KeyboardGetCapsLock() ? RESOURCE_CAPSON_BITMAP : RESOURCE_CAPSOFF_BITMAP);
}

void DrawStatus(HostDC dc, unsigned flags) {
  int light1 = 0, light2 = 0;
  DiskGetLightStatus(&light1, &light2);
  light1 = std::clamp(light1, 0, 2);
  light2 = std::clamp(light2, 0, 2);
  if (fullScreen)
    DrawStatusFullScreen(dc, light1, light2);
  else
    DrawStatusWindow(dc, flags, light1, light2);
}

void FrameDrawStatus(unsigned flags) {
  if (!created) return;
  FrameDC frame;
  DrawStatus(frame.dc, flags);
}

void FramePaint() {
  if (!created) return;
  {
    FrameDC frame;
    VideoRealizePalette(frame.dc);
    if (!fullScreen) {
      DrawBevel(frame.dc, 3, 3, 567, 391, false);
      DrawBevel(frame.dc, 2, 2, 568, 392, false);
      DrawOutline(frame.dc, 1, 1, 569, 393, kButtonFace);
      DrawOutline(frame.dc, 0, 0, 570, 394, kButtonFace);
      for (int i = kButtonCount - 1; i >= 0; --i) DrawButtonIn(frame.dc, i);
    }
    DrawStatus(frame.dc, kDrawBackground);
  }
  if (AppMode == MODE_LOGO)
    VideoDrawLogo();
  else if (AppMode == MODE_DEBUG)
    DebuggerDisplay(true);
  else
    VideoRedrawScreen();
}

// ---- The mouse as joystick, and the mouse card -------------------------------------------

// The border lines under a marker, outermost first (d = 0): two rows of button face, two of
// shadow (inner: highlight) and the black gap next to the screen.
HostColor BorderColor(int d, bool lowerRight) {
  if (d <= 1) return kButtonFace;
  if (d <= 3) return lowerRight ? kButtonHighlight : kButtonShadow;
  return kBlack;
}

void EraseMarkers(HostDC dc) {
  if (fullScreen) {
    const int squares[4][2] = {{markerX - 2, 43}, {markerX - 2, 432}, {25, markerY - 2}, {590, markerY - 2}};
    for (const auto& s : squares) HostFillRect(dc, {s[0], s[1], s[0] + 5, s[1] + 5}, kBlack);
    return;
  }
  for (int n = 4; n >= 0; --n) {
    int d = 4 - n;
    HostDrawLine(dc, markerX - 2, d, markerX + 3, d, BorderColor(d, false));
    HostDrawLine(dc, d, markerY - 2, d, markerY + 3, BorderColor(d, false));
    HostDrawLine(dc, markerX - 2, 389 + n, markerX + 3, 389 + n, BorderColor(d, true));
    HostDrawLine(dc, 565 + n, markerY - 2, 565 + n, markerY + 3, BorderColor(d, true));
  }
}

// Markers on the four sides of the screen show where the mouse stands; (0, 0) takes them away.
void DrawMouseMarkers(int x, int y) {
  if (!created) return;
  FrameDC frame;
  if (markerX && markerY) EraseMarkers(frame.dc);
  if (x && y) {
    int sx = placement.screenX, sy = placement.screenY;
    for (int j = 0; j < 4; ++j) {
      HostColor color = (j == 1 || j == 2) ? kWhite : kBlack;
      int column = x + 1 - j, row = y + 1 - j;
      HostDrawLine(frame.dc, column, sy - 5, column, sy, color);
      HostDrawLine(frame.dc, column, sy + 388, column, sy + 383, color);
      HostDrawLine(frame.dc, sx - 5, row, sx, row, color);
      HostDrawLine(frame.dc, sx + 564, row, sx + 559, row, color);
    }
  }
  markerX = x;
  markerY = y;
}

// The pointer's place over the screen as the mouse card takes it: fractions of the screen.
void MoveCardMouse(int x, int y) {
  int column = std::clamp(x - placement.screenX - 2, 0, kMouseAreaWidth);
  int row = std::clamp(y - placement.screenY - 2, 0, kMouseAreaHeight);
  InputCardMouseMove(column * kMouseHostScale / kMouseAreaWidth, row * kMouseHostScale / kMouseAreaHeight);
}

// Captures the pointer for the mouse joystick, or for the mouse card when `card`; or lets it go,
// with the card's button up.
void SetMouseCapture(bool on, bool card = false) {
  if (on == (mouseJoystick || mouseCard)) return;
  if (!on && mouseCard) InputCardMouseButton(false);
  mouseJoystick = on && !card;
  mouseCard = on && card;
  if (on) {
    HostSetCapture(true);
    HostRect clip = {placement.screenX + 2, placement.screenY + 2, placement.screenX + 559, placement.screenY + 383};
    HostClipCursor(&clip);
    HostShowCursor(false);
    int x = 0, y = 0;
    HostGetCursorPosition(&x, &y);
    if (card)
      MoveCardMouse(x, y);
    else
      DrawMouseMarkers(x, y);
  } else {
    DrawMouseMarkers(0, 0);
    HostShowCursor(true);
    HostClipCursor(nullptr);
    HostSetCapture(false);
  }
}

// ---- Full screen -------------------------------------------------------------------------

const char* TooltipText(int id) { return DiskGetFullName(id); }

void AddTooltips() {
  const HostRect areas[2] = {kDrive1Area, kDrive2Area};
  for (int id = 0; id < 2; ++id) {
    const HostRect& a = areas[id];
    HostRect rect = {placement.toolbarX + a.left, placement.toolbarY + a.top, placement.toolbarX + a.right,
                     placement.toolbarY + a.bottom};
    HostAddTooltip(id, rect, TooltipText);
  }
}

void LeaveFullScreen() {
  if (!fullScreen) return;
  FrameReleaseScreenDC();
  fullScreen = false;
  placement = kWindowPlacement;
  HostLeaveFullScreen(savedRect);
  AddTooltips();  // the tips belong to the window's toolbar
  HostInvalidateWindow(true);
}

void EnterFullScreen() {
  FrameReleaseScreenDC();
  savedRect = HostGetWindowRect();
  if (!HostEnterFullScreen()) return;  // the window stays as it was
  fullScreen = true;
  buttonOver = -1;
  placement = kFullScreenPlacement;
  HostRemoveTooltips();
  HostInvalidateWindow(true);
}

// ---- Commands ----------------------------------------------------------------------------

// A new disk, or the person, ends the paste: its text is for what ran before.
void StopPaste() {
  KeyboardResetPaste();
  FrameRefreshTitle();
}

void Run() {
  KeyboardResetPaste();  // a started or rebooted machine types nothing of before
  if (AppMode == MODE_LOGO)
    DiskBoot();
  else if (AppMode == MODE_RUNNING)
    ShellResetMachine();  // a reboot; paused, the machine resumes where it was
  if (AppMode == MODE_DEBUG || AppMode == MODE_STEPPING) DebuggerEnd();
  AppMode = MODE_RUNNING;
  FrameRefreshStatus();
  FrameRefreshTitle();
  VideoRedrawScreen();
  PacingResync = true;
}

// The desktop's own viewer shows the page; it stays open after the emulator closes.
void OpenHelp() {
  std::string path = DataFilePath(kHelpFile);
  if (!HostOpenDocument(path.c_str())) {
    std::string text = "The help page " + path + " could not be opened.";
    HostMessageBox(text.c_str(), kHelpCaption, MB_OK | MB_ICONWARNING, HostGetFrameWindow());
  }
}

void Debug() {
  if (AppMode == MODE_LOGO) ShellResetMachine();
  if (AppMode == MODE_STEPPING)
    DebuggerProcessKey(VK_ESCAPE);  // stops stepping
  else if (AppMode == MODE_DEBUG)
    Run();
  else
    DebuggerBegin();
}

// ---- Messages ----------------------------------------------------------------------------

bool IsButtonKey(int key) { return key >= VK_F1 && key <= VK_F8; }

void KeyDown(int key, intptr_t flags) {
  InputKeyHeld(key, true);
  bool extended = (flags & KF_EXTENDED) != 0, repeat = (flags & KF_REPEAT) != 0;
  if (IsButtonKey(key) && buttonDown == -1) {
    SetMouseCapture(false);
    buttonDown = key - VK_F1;
    if (fullScreen && buttonOver != -1 && buttonOver != buttonDown) EraseButton(buttonOver);
    buttonOver = -1;
    DrawButton(buttonDown);
  } else if (key == VK_CAPITAL) {
    if (!repeat) InputKeyTyped(key);  // a held Caps Lock toggles once
    FrameShowNotifications();
  } else if (key == VK_PAUSE) {
    SetMouseCapture(false);
    if (AppMode == MODE_PAUSED)
      AppMode = MODE_RUNNING;
    else if (AppMode == MODE_RUNNING)
      AppMode = MODE_PAUSED;
    else if (AppMode == MODE_STEPPING)
      DebuggerProcessKey(VK_ESCAPE);
    FrameRefreshStatus();
    FrameRefreshTitle();
    if (AppMode != MODE_LOGO && AppMode != MODE_DEBUG) VideoRedrawScreen();
    PacingResync = true;
  } else if (AppMode == MODE_DEBUG || (AppMode == MODE_STEPPING && key == VK_ESCAPE)) {
    DebuggerProcessKey(key);
  } else if (AppMode != MODE_PAUSED) {
    bool taken = JoystickProcessKey(key, extended, true, repeat);
    if (!taken && AppMode != MODE_LOGO) InputKeyTyped(key);
    FrameShowNotifications();
  }
  if (key == VK_F10) SetMouseCapture(false);
}

// A button's key released by the person carries out its command; let go by a loss of the focus
// it only comes up.
void KeyUp(int key, intptr_t flags) {
  InputKeyHeld(key, false);
  if (IsButtonKey(key) && key - VK_F1 == buttonDown) {
    int index = buttonDown;
    buttonDown = -1;
    ShowButtonReleased(index);
    if (!(flags & KF_FOCUS_LOST)) FrameExecuteButton(index);
    return;
  }
  JoystickProcessKey(key, (flags & KF_EXTENDED) != 0, false, false);
}

void LeftButtonDown(int x, int y, uintptr_t keys) {
  if (buttonDown != -1) return;
  int index = ButtonAt(x, y, true);
  if (index != -1) {
    buttonDown = buttonCaptured = index;
    DrawButton(index);
    HostSetCapture(true);
  } else if (mouseJoystick || mouseCard) {
    if (keys & (MK_SHIFT | MK_CONTROL))
      SetMouseCapture(false);
    else if (mouseCard)
      InputCardMouseButton(true);
    else
      JoystickSetMouseButton(0, true);
  } else if (x < placement.toolbarX && (AppMode == MODE_RUNNING || AppMode == MODE_STEPPING)) {
    if (MouseCardIsOn())
      SetMouseCapture(true, true);  // the machine uses the mouse: the card has it before the joystick
    else if (JoystickIsMouseMode())
      SetMouseCapture(true);
  }
}

void MouseMove(int x, int y) {
  if (buttonCaptured != -1) {
    int now = ButtonAt(x, y, false) == buttonCaptured ? buttonCaptured : -1;
    if (now != buttonDown) {
      buttonDown = now;
      DrawButton(buttonCaptured);
    }
    return;
  }
  int over = ButtonAt(x, y, false);
  if (fullScreen && buttonDown == -1 && over != buttonOver) {
    if (buttonOver != -1) EraseButton(buttonOver);
    if (over != -1) DrawButton(over);
    buttonOver = over;
  } else if (mouseCard) {
    if (MouseCardIsOn())
      MoveCardMouse(x, y);
    else
      SetMouseCapture(false);  // the machine no longer uses it
  } else if (mouseJoystick) {
    DrawMouseMarkers(x, y);
    JoystickSetMousePosition(x - placement.screenX - 2, kMouseAreaWidth, y - placement.screenY - 2, kMouseAreaHeight);
  }
}

void LeftButtonUp() {
  if (buttonCaptured == -1) {
    if (mouseJoystick) JoystickSetMouseButton(0, false);
    if (mouseCard) InputCardMouseButton(false);
    return;
  }
  HostSetCapture(false);
  int index = buttonCaptured;
  buttonCaptured = -1;
  if (buttonDown != index) return;  // released away from the button
  buttonDown = -1;
  ShowButtonReleased(index);
  FrameExecuteButton(index);
}

// A disk image from outside (dropped, or handed over by another start of the program) goes into
// `drive`; `boot` then starts the machine from it.
// False when the image could not be inserted; the person is told unless `quiet`.
bool InsertFromOutside(int drive, const std::string& path, bool boot, bool quiet = false) {
  if (!DiskInsert(drive, path.c_str(), false)) {
    if (!quiet) DiskShowInsertError(path.c_str());
    return false;
  }
  StopPaste();
  if (!fullScreen) DrawButton(kDrive1 + drive);
  if (!boot) return true;
  HostSetForegroundWindow();
  FrameExecuteButton(kRun);
  return true;
}

// A disk image another start handed over. One error box stands for a run of failing hand-overs:
// those that arrived while it was open (queued before the mark it posts) fail without one.
void HandOver(const std::string& path) {
  if (InsertFromOutside(0, path, true, quietHandOvers) || quietHandOvers) return;
  quietHandOvers = true;
  HostPostMessage(MSG_USER_HANDOVER_MARK);
}

void RefusePaste(const std::string& why) {
  std::string message = "The text was not pasted: " + why + ".";
  HostMessageBox(message.c_str(), kPasteCaption, MB_OK | MB_ICONWARNING, HostGetFrameWindow());
}

// The person's text, typed into the machine one character at a time; none of it when the
// keyboard cannot type one of its characters or it is too long. It is measured before it is
// translated, so that a huge clipboard costs no more than its own copy.
void Paste(const std::string& text) {
  if (text.size() > kKeyboardPasteLimit) return RefusePaste(kPasteTooLong);
  std::string typed, refused;
  if (!KeyboardTranslatePaste(text, typed, refused)) return RefusePaste("the keyboard cannot type " + refused);
  if (!KeyboardQueuePaste(typed)) return RefusePaste(kPasteQueueFull);
  FrameRefreshTitle();
}

// The right button is the joystick's second while the mouse is the joystick, nothing while the
// mouse card has the pointer; else its release over the screen opens the screen's menu.
void RightButton(const HostMessage& message, int x, int y) {
  bool onScreen = x >= placement.screenX && x < placement.screenX + kScreenWidth && y >= placement.screenY &&
                  y < placement.screenY + kScreenHeight;
  if (mouseJoystick)
    JoystickSetMouseButton(1, message.id == MSG_RBUTTONDOWN);
  else if (mouseCard)
    return;
  else if (message.id == MSG_RBUTTONUP && onScreen)
    HostShowScreenMenu(x, y, KeyboardIsPasting(), StatesSlot(), AppMode != MODE_LOGO);
}

// The machine's screen into the pictures folder, which the title then names for a while. The
// logo is no picture of the machine.
void SaveScreenshot() {
  if (AppMode == MODE_LOGO) return;
  std::string path = ScreenshotSave();
  if (path.empty()) return;
  notice = kSavedPrefix + path + "]";
  HostSetTimer(kNoticeTimer, kNoticeMs);
  FrameRefreshTitle();
}

// Offers a dropped hard disk's image for `unit`: on yes it goes in (and into the unit's setting),
// and `boot` starts the machine from it.
void OfferHardDisk(int unit, const std::string& path, bool boot) {
  std::string question = "Put \"" + path + "\" into Hard Disk " + std::to_string(unit + 1) + "?";
  if (HostMessageBox(question.c_str(), kHardDiskCaption, kQuestionStyle, HostGetFrameWindow()) != IDYES) return;
  std::string message;
  if (!HardDiskInsert(unit, path, message)) {
    HostMessageBox(message.c_str(), kHardDiskCaption, MB_ICONWARNING | MB_OK, HostGetFrameWindow());
    return;
  }
  ShellWriteHardDisk(unit, path);
  if (!boot) return;
  HostSetForegroundWindow();
  FrameExecuteButton(kRun);
}

void DropFiles(int x, int y, const std::string& path) {
  int drive = Inside(x, y, kDrive2Area) ? 1 : 0;
  bool boot = !Inside(x, y, kDriveButtonsArea);
  if (HardDiskIsImageName(path)) return OfferHardDisk(drive, path, boot);
  InsertFromOutside(drive, path, boot);
}

// Asks before the machine's state is lost, unless nothing has run yet; true to go on.
bool ConfirmReset(const char* question, const char* caption) {
  return AppMode == MODE_LOGO || HostMessageBox(question, caption, kQuestionStyle, HostGetFrameWindow()) == IDYES;
}

void RunBenchmarks() {
  if (!ConfirmReset(kBenchmarkQuestion, kBenchmarkCaption)) return;
  HostFlush();
  ShellResetMachine();
  AppMode = MODE_LOGO;
  HostSetWaitCursor(true);
  VideoRunBenchmarks();
  ShellResetMachine();
  HostSetWaitCursor(false);
}

void RequestRestart() {
  if (!ConfirmReset(kRestartQuestion, kRestartCaption)) return;
  RestartRequested = true;
  HostPostMessage(MSG_CLOSE);
}

void Create() {
  LoadResources();
  created = true;
  titleSet = false;
  ShellStartSpeaker();
  HostAcceptDroppedFiles(true);
}

// Once per window: a second close (the user's, after a restart's) finds nothing left to stop.
void Destroy() {
  if (!created) return;
  HostAcceptDroppedFiles(false);
  ShellStopSubsystems();
  FrameReleaseScreenDC();
  FreeResources();
  HostRemoveTooltips();
  created = false;
  HostPostQuitMessage(0);
}

// A position is kept as a signed number: a window partly above or left of the screen has one
// below zero.
void WritePosition(const char* name, int position) {
  SettingsWriteString(kPreferences, name, SETTINGS_PER_USER, std::to_string(position).c_str());
}

void Close() {
  if (!created) return;
  LeaveFullScreen();
  if (!HostIsWindowMinimized()) savedRect = HostGetWindowRect();  // else: as saved at minimizing
  WritePosition(kWindowX, savedRect.left);
  WritePosition(kWindowY, savedRect.top);
  SettingsWriteNumber(kPreferences, kWindowScale, SETTINGS_PER_USER, uint32_t(HostGetWindowScale()));
  SettingsWriteNumber(kPreferences, kFullScreenAspect, SETTINGS_PER_USER, HostGetFullScreenAspect() ? 1 : 0);
  FrameReleaseScreenDC();
  SetMouseCapture(false);
  Destroy();
  HostDestroyFrameWindow();
}

// A position from the settings, or the one that centres `size` on `screen`; kept to where the
// window lies whole on the screen (its start where it is the larger), before any arithmetic.
int ReadPosition(const char* name, int size, int screen) {
  uint32_t value = uint32_t((screen - size) / 2);
  SettingsReadNumber(kPreferences, name, SETTINGS_PER_USER, &value);
  return std::clamp(int(int32_t(value)), 0, std::max(0, screen - size));
}

}  // namespace

// There is no class to register with the host; what the class carried are the frame's
// pictures, built here once for every window of the process.
// The class's resources: the toolbar and status pictures, and the icon "VINTRA_ICON" at its two
// sizes for the caption and the dialogs.
void FrameRegisterClass() {
  ResourceBuildBitmaps();
  for (int size : {kIconSize, kSmallIconSize}) HostSetProgramIcon(ResourceGetIcon(size), size);
}

void FrameUseStoredScale() {
  uint32_t scale = 0;
  SettingsReadNumber(kPreferences, kWindowScale, SETTINGS_PER_USER, &scale);
  HostSetWindowScale(scale <= uint32_t(kHostLargestWindowScale) ? int(scale) : 0);  // else: as if unset
  uint32_t aspect = 0;
  SettingsReadNumber(kPreferences, kFullScreenAspect, SETTINGS_PER_USER, &aspect);
  HostSetFullScreenAspect(aspect == 1);
}

bool FrameCreateWindow() {
  int width = 0, height = 0, screenWidth = 0, screenHeight = 0;
  FrameUseStoredScale();
  HostGetFrameSize(kClientWidth, kClientHeight, &width, &height);
  HostGetScreenSize(&screenWidth, &screenHeight);
  int x = ReadPosition(kWindowX, width, screenWidth);
  int y = ReadPosition(kWindowY, height, screenHeight);
  if (!HostCreateFrameWindow(MachineTitle(), x, y, kClientWidth, kClientHeight)) return false;
  FrameWndProc(HostMessage{MSG_CREATE, 0, 0, {}});
  AddTooltips();
  return true;
}

void FrameWndProc(const HostMessage& message) {
  int x = HostPointX(message.lParam), y = HostPointY(message.lParam);
  int key = int(message.wParam);
  switch (message.id) {
    case MSG_CREATE: Create(); break;
    case MSG_DESTROY: Destroy(); break;
    case MSG_ACTIVATE:
      InputAllKeysUp();
      JoystickResetKeys();
      StatesRewind(false);  // the key's release goes elsewhere once the focus has
      SetMouseCapture(false);
      break;
    // The full-screen surface stays the frame's own while another program is active.
    case MSG_ACTIVATEAPP: break;
    case MSG_PAINT: FramePaint(); break;
    case MSG_CLOSE: Close(); break;
    case MSG_DISPLAYCHANGE: VideoReinitialize(); break;
    case MSG_KEYDOWN: KeyDown(key, message.lParam); break;
    case MSG_KEYUP: KeyUp(key, message.lParam); break;
    case MSG_CHAR:
      if (AppMode == MODE_DEBUG) DebuggerProcessChar(char(message.wParam));
      break;
    // Alt and F10 come as system keys; they reach the machine as plain keys.
    case MSG_SYSKEYDOWN: HostPostMessage(MSG_KEYDOWN, message.wParam, message.lParam); break;
    case MSG_SYSKEYUP: HostPostMessage(MSG_KEYUP, message.wParam, message.lParam); break;
    case MSG_SYSCOMMAND:
      if (message.wParam == SC_MINIMIZE) savedRect = HostGetWindowRect();
      break;
    case MSG_MOUSEMOVE: MouseMove(x, y); break;
    case MSG_LBUTTONDOWN: LeftButtonDown(x, y, message.wParam); break;
    case MSG_LBUTTONUP: LeftButtonUp(); break;
    case MSG_RBUTTONDOWN:
    case MSG_RBUTTONUP: RightButton(message, x, y); break;
    case MSG_DROPFILES: DropFiles(x, y, message.text); break;
    case MSG_EXECUTE: HandOver(message.text); break;
    case MSG_USER_HANDOVER_MARK: quietHandOvers = false; break;
    case MSG_USER_BENCHMARK: RunBenchmarks(); break;
    case MSG_USER_RESTART: RequestRestart(); break;
    case MSG_USER_PASTE: Paste(message.text); break;
    case MSG_USER_STOP_PASTE: StopPaste(); break;
    case MSG_USER_SAVE_STATE: StatesSaveSlot(); break;
    case MSG_USER_LOAD_STATE: StatesLoadSlot(); break;
    case MSG_USER_SAVE_STATE_AS: StatesSaveAs(); break;
    case MSG_USER_LOAD_STATE_FROM: StatesLoadFrom(); break;
    case MSG_USER_STATE_SLOT: StatesSetSlot(int(message.wParam)); break;
    case MSG_USER_REWIND: StatesRewind(message.wParam != 0); break;
    case MSG_USER_SCREENSHOT: SaveScreenshot(); break;
    case MSG_TIMER:
      if (message.wParam == kNoticeTimer) notice.clear();  // the loop's FrameRefreshTitle shows it
      break;
    case MSG_USER_CARDS: FrameShowCardsDialog(); break;
    default: break;
  }
}

void FrameExecuteButton(int index) {
  switch (index) {
    case kHelp: OpenHelp(); break;
    case kRun: Run(); break;
    case kDrive1:
    case kDrive2:
      if (ShellSelectDisk(index - kDrive1)) StopPaste();
      if (!fullScreen) DrawButton(index);  // its label shows the new disk's name
      break;
    case kFullScreen:
      if (fullScreen)
        LeaveFullScreen();
      else
        EnterFullScreen();
      break;
    case kColor: ShellChooseMonochromeColor(); break;
    case kDebug: Debug(); break;
    case kSetup: FrameShowConfigDialog(); break;
    default: break;
  }
}

HostDC FrameGetScreenDC() {
  if (screenDC == kNoDC) {
    screenDC = HostGetWindowDC();
    HostSetViewportOrigin(screenDC, placement.screenX, placement.screenY);
  }
  return screenDC;
}

void FrameReleaseScreenDC() {
  if (screenDC == kNoDC) return;
  HostSetViewportOrigin(screenDC, 0, 0);
  HostReleaseDC(screenDC);
  screenDC = kNoDC;
}

// The full-screen surface is a buffer of the host's, not the display itself: it may be written
// at any time, so in full-screen mode every refresh goes into it, which keeps it whole.
HostDC FrameLockScreen(uint8_t** firstRow, long* pitch) {
  uint8_t* topLeft = nullptr;
  long surfacePitch = 0;
  HostRect screen = {placement.screenX, placement.screenY, placement.screenX + kScreenWidth,
                     placement.screenY + kScreenHeight};
  if (fullScreen && HostLockFullScreenSurface(screen, &topLeft, &surfacePitch)) {
    surfaceLocked = true;
    // The refresh writes its rows bottom up.
    *firstRow = topLeft + (kScreenHeight - 1) * surfacePitch;
    *pitch = -surfacePitch;
    return kNoDC;
  }
  return FrameGetScreenDC();
}

void FrameProvideScreen() {
  VideoSetScreen({FrameLockScreen, FrameUnlockScreen, FrameGetScreenDC, FrameReleaseScreenDC});
}

void FrameUnlockScreen() {
  if (!surfaceLocked) return;
  surfaceLocked = false;
  HostUnlockFullScreenSurface(VideoGetColorTable());
}

void FrameRefreshStatus() { FrameDrawStatus(0); }

namespace {

// The debugger's EXTBENCH run ends at the machine's first speaker access after it started.
void ReportBenchmark(uint32_t endTick) {
  uint32_t elapsed = endTick - BenchStartTick;
  BenchStartTick = 0;  // before the modal box, so that nothing it lets run reports again
  VideoRedrawScreen();
  char text[64];
  std::snprintf(text, sizeof text, "This benchmark took %u.%02u seconds.", unsigned(elapsed / 1000),
                unsigned(elapsed / 10 % 100));
  HostMessageBox(text, "Benchmark Results", MB_ICONINFORMATION | MB_SETFOREGROUND, HostGetFrameWindow());
}

}  // namespace

void FrameShowNotifications() {
  MachineNotifications seen = Notifications();
  Notifications() = MachineNotifications{};
  if (seen.statusChanged) FrameRefreshStatus();
  if (seen.speakerToggled && BenchStartTick != 0) ReportBenchmark(seen.speakerToggleTick);
}

void FrameRefreshTitle() {
  if (!created) return;
  TitleState now = {MachineIsApple2e(), AppMode, KeyboardIsPasting(), notice};
  if (titleSet && now == titleShown) return;
  std::string title = MachineTitle();
  if (AppMode == MODE_PAUSED) title += kPausedSuffix;
  if (AppMode == MODE_STEPPING) title += kSteppingSuffix;
  if (now.pasting) title += kPastingSuffix;
  title += notice;
  HostSetWindowTitle(title.c_str());
  titleShown = now;
  titleSet = true;
}

void FrameResetState() {
  if (created) FreeResources();
  Notifications() = MachineNotifications{};  // nothing the machine noted down waits to be shown
  created = false;
  fullScreen = false;
  placement = kWindowPlacement;
  savedRect = {0, 0, 0, 0};
  buttonDown = buttonCaptured = buttonOver = -1;
  mouseJoystick = mouseCard = false;
  quietHandOvers = false;
  markerX = markerY = 0;
  surfaceLocked = false;
  titleSet = false;
  notice.clear();
  FrameReleaseScreenDC();
}
