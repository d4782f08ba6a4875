// What the Qt host's files share.
#pragma once

#include <QRect>

class QKeyEvent;
class QPoint;
class QWidget;

// ---- qt_window.cpp -----------------------------------------------------------------------

// Shows the canvas's image again at the next paint, without asking the machine to redraw.
void QtRepaintFrame();
// Shows the canvas's image at once, without asking the machine to redraw.
void QtPresentFrame();
// The frame's picture is being painted: unless only asked to show it again (it was uncovered),
// the machine is asked to draw (MSG_PAINT).
void QtNoteFramePaint();
// Where the canvas's picture lies in the frame widget; smooth: it fills the screen by a factor
// that is not whole (OpenGL smooths it), else every canvas pixel is a block of whole widget pixels.
struct QtPicturePlace {
  QRect rect;
  bool smooth;
};
QtPicturePlace QtGetPicturePlace();
// The whole factor the frame's picture is shown at, in the window or full screen; without a
// frame, the one the next window takes.
int QtGetPictureScale();
// `window` with the window manager's border and caption around it, where it lies now: their
// size as the window system tells it (its window is made first if need be), none before it does.
QRect QtOuterRect(QWidget* window);
// The top left at which `outer` lies whole within `room`, moved as little as that needs; on an
// axis where `outer` is the longer, `room`'s start.
QPoint QtKeepWithin(const QRect& outer, const QRect& room);

// ---- qt_picture.cpp ----------------------------------------------------------------------

// Gives a new frame widget its picture: an OpenGL widget over it when a context can be made.
void QtPictureAttach(QWidget* frame);
// The frame widget is about to go, and its picture with it.
void QtPictureDetach();
// The frame widget's size changed: the OpenGL widget covers it again.
void QtPictureFit(QWidget* frame);
// The frame widget's paint of `widgetArea`: the picture in software, unless the OpenGL widget
// shows it.
void QtPicturePaint(QWidget* frame, const QRect& widgetArea);
// Asks the OpenGL widget for a paint (nothing without one).
void QtPictureUpdate();
// Paints the OpenGL widget at once; false when there is none.
bool QtPictureRepaint();

// ---- qt_keys.cpp -------------------------------------------------------------------------

// A key event of the frame: queues its key and character messages and keeps the key state.
void QtKeysHandle(const QKeyEvent& event);
// Queues a key-up for every held key and forgets them, as losing the keyboard focus does.
void QtKeysReleaseAll();
// Forgets the held keys without a message (their window is gone).
void QtKeysForgetHeld();
// Every key up and every toggle off, without a message.
void QtKeysReset();

// ---- qt_dialogs.cpp ----------------------------------------------------------------------

// The widget behind a message box's owner: the frame or an open dialog; null for any other.
QWidget* QtFindOwner(void* owner);
// Closes every dialog still open.
void QtDialogsReset();
