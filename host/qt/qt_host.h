// The desktop host on Qt 6 Widgets: the frame window shows the canvas's image, its Qt events
// become the host's messages, and dialogs and message boxes are Qt's. Sound, the joystick,
// files and time come from host/posix, as in the headless host.
//
// Beyond the Host calls it offers what the program and the tests need of Qt itself.
#pragma once

#include <QRect>
#include <functional>

class QImage;
class QWidget;

// Creates Qt's application object if there is none yet (the tests make their own); false when
// no display can be opened, and then no window either: message boxes go to standard error.
bool QtHostStart();
// The frame window's widget while it is open, else null.
QWidget* QtHostGetFrameWidget();

// Where the full-screen picture lies on a screen of `width` × `height` pixels: scaled by the
// largest whole factor that fits (at least 1), centred.
struct QtHostPlacement {
  int scale;
  int x, y;  // its top-left corner
};
QtHostPlacement QtHostGetFullScreenPlacement(int width, int height);

// Where the full-screen picture lies with "Full Screen Aspect" on a screen of `width` × `height`
// pixels: the height filled (or the width, on a screen narrower than the picture's 4:3), the
// aspect kept, centred.
QRect QtHostGetFullScreenFill(int width, int height);

// The largest window scale (1 to 4) at which a client area of `width` × `height` fits in
// `roomWidth` × `roomHeight` (the screen's free area less the window's border); at least 1.
int QtHostGetFittingScale(int width, int height, int roomWidth, int roomHeight);

// Puts the host back as at process start: no frame window or dialogs, an empty queue, every
// key up and untoggled, the canvas reset, no capture, clip, hidden or wait cursor, tooltips or
// full screen, no program icon. Qt's application object stays.
void QtHostReset();

// ---- For tests and benchmarks ------------------------------------------------------------

// True while the frame's picture is scaled by OpenGL, false while painted in software: no
// context could be made, its renderer is software (unless VINTRA_SCALING=opengl), or
// VINTRA_SCALING=software.
bool QtHostPictureUsesOpenGl();
// Calls `watcher` at every paint of the frame's picture with the image painted (the canvas at
// its own size), until it is replaced (an empty one ends it): the widget's paint log.
void QtHostWatchPaints(std::function<void(const QImage& picture)> watcher);
