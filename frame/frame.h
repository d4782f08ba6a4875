// The frame window: the emulator's one main window, with the emulated screen, eight toolbar
// buttons and a status area. It owns all input: keys go to the keyboard, the joystick's keypad,
// the debugger or the toolbar; mouse clicks press buttons or drive the mouse joystick or the
// mouse card; dropped files go into the drives. It drives AppMode for the buttons and Pause, runs the reset
// sequence, switches to full screen and back, and on closing saves its position and stops the
// machine (ShellStopSubsystems).
//
// The shell calls FrameRegisterClass once per process and FrameCreateWindow at each pass, then
// hands every message of its loop to FrameWndProc.
#pragma once

#include <cstdint>

#include "host/draw.h"
#include "host/window.h"

// Once per process, before the first FrameCreateWindow.
void FrameRegisterClass();
// Gives the host the stored "Window Scale" (the largest that fits where none is stored): the
// frame window takes it, and so do the windows shown before it, such as the calibration's; and
// the stored "Full Screen Aspect" (off where none is stored).
void FrameUseStoredScale();
// Creates the frame window at its saved position (centred by default) with the machine's
// title; its creation starts the speaker. False when no window could be made.
bool FrameCreateWindow();
// The frame's window procedure: handles one message of the loop.
void FrameWndProc(const HostMessage& message);
// Carries out toolbar command `index` (0 help ... 7 setup); indices above 7 do nothing.
void FrameExecuteButton(int index);
// Opens the configuration dialog modally (the setup command).
void FrameShowConfigDialog();
// Opens the cards dialog modally ("Cards…" on the screen menu or the configuration dialog): the
// slots' cards and the CPU's timing, saved on OK for the next start.
void FrameShowCardsDialog();

// Where the emulated screen lies in the frame window.
constexpr int kFrameScreenX = 5;
constexpr int kFrameScreenY = 5;

// The frame's device context with its origin at the screen's top-left corner; kept until
// FrameReleaseScreenDC.
HostDC FrameGetScreenDC();
void FrameReleaseScreenDC();
// The drawing target of a refresh: in the window, the screen device context (firstRow and
// pitch left alone); in full screen, the display surface itself (kNoDC, firstRow and pitch set).
HostDC FrameLockScreen(uint8_t** firstRow, long* pitch);
void FrameUnlockScreen();
// Hands the video the window's screen to draw on (VideoSetScreen): the calls above. The shell does
// it once per process, before anything is drawn.
void FrameProvideScreen();
// Redraws the status area (drive lights, Caps Lock).
void FrameRefreshStatus();
// Shows what the machine noted down for the frame since the last call, and clears it: the status
// area redrawn when a light or Caps Lock changed, the EXTBENCH run's time. The message loop calls
// it after every message, debugger step and slice.
void FrameShowNotifications();
// Makes the title say what the machine is doing: its name, then " [Paused]" or " [Stepping]",
// then " [Pasting]" while a paste is typed (in full screen too), then for a few seconds after a
// screenshot " [Saved " and its file's path "]". The message loop calls it after every message,
// debugger step and slice; the title is set only when it changes.
void FrameRefreshTitle();

// ---- For tests ---------------------------------------------------------------------------

// Forgets the window: its pictures and font freed, the window layout, no button down, no mouse
// joystick, the screen's device context released, nothing of the machine's notifications waiting,
// as at process start.
void FrameResetState();
