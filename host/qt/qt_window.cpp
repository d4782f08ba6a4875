// The Qt host's windows: the frame widget that shows the canvas's image, the message queue its
// events feed, the mouse, full screen, tooltips and the desktop's handlers.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <vector>

#include "host/canvas/canvas.h"
#include "host/qt/qt_host.h"
#include "host/qt/qt_parts.h"
#include "host/posix/posix.h"
#include "host/window.h"

namespace {

// A top-level window with a caption, a system menu and a minimize box, of a fixed size.
constexpr Qt::WindowFlags kFrameFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                        Qt::WindowCloseButtonHint;
// Room for a border and caption the window manager has not told yet.
constexpr int kAssumedFrameWidth = 16;
constexpr int kAssumedFrameHeight = 48;
constexpr double kDefaultDisplayRate = 60;  // a display that does not tell its rate

class FrameWidget final : public QWidget {
 public:
  FrameWidget();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};


FrameWidget* frame = nullptr;
int clientWidth = kCanvasWindowWidth;
int clientHeight = kCanvasWindowHeight;

std::deque<HostMessage> queue;
std::map<uint32_t, QTimer*> timers;  // HostSetTimer's, by id
// MSG_PAINT is not queued: like the window system's, it comes once the queue is empty, and
// many requests make one.
bool paintPending = false;
bool eraseAllAtPaint = false;
std::vector<HostRect> erasedAtPaint;
bool repaintOnly = false;  // the next paint event only shows the image again

int chosenScale = 0;  // 0: the largest that fits the screen
int windowScale = 1;  // the open window's
// The centre the window was given at the last change of scale, and where it was put then:
// while it stays there, the next change keeps that centre rather than the one that keeping the
// window on the screen left, so that a scale and back give the window its place again.
QPoint scaledCentre;
QPoint scaledAt;
bool scaledHere = false;

bool fullScreen = false;
bool fullScreenAspect = false;  // full screen fills the height, the picture's aspect kept
// The window manager's border and caption before full screen: the window comes back from it
// before they are there again.
QMargins marginsBeforeFullScreen;

bool captured = false;
bool cursorHidden = false;
bool waitCursor = false;
bool cursorClipped = false;
HostRect cursorClip = {0, 0, 0, 0};
QIcon programIcon;  // its sizes as given

// The window manager's border and caption around `window`, as the window system tells them.
QMargins FrameMargins(QWidget* window) {
  window->winId();  // the window system's window, whose frame margins are then known
  return window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
}

bool IsInside(const HostRect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

int FloorDivide(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// In a window the picture lies at the top left, scaled by the window's scale.
QtPicturePlace CurrentPlace() {
  if (!fullScreen) return {QRect(0, 0, clientWidth * windowScale, clientHeight * windowScale), false};
  if (fullScreenAspect) return {QtHostGetFullScreenFill(frame->width(), frame->height()), true};
  QtHostPlacement at = QtHostGetFullScreenPlacement(frame->width(), frame->height());
  return {QRect(at.x, at.y, kHostFullScreenWidth * at.scale, kHostFullScreenHeight * at.scale), false};
}

// The scale of the picture in whole factors: the filled full screen's rounded down.
int CurrentScale() {
  QRect picture = CurrentPlace().rect;
  return std::max(1, picture.height() / CanvasGetHeight());
}

QScreen* CurrentScreen() {
  if (frame) return frame->screen();
  return QtHostStart() ? QGuiApplication::primaryScreen() : nullptr;
}

// The border and caption around the client area: the window manager's once known.
QSize FrameAllowance() {
  if (frame && frame->isVisible()) return QtOuterRect(frame).size() - frame->size();
  return {kAssumedFrameWidth, kAssumedFrameHeight};
}

// The largest scale whose window fits the screen's free area (at least 1).
int FittingScale(int width, int height) {
  QScreen* screen = CurrentScreen();
  if (!screen) return 1;
  QSize room = screen->availableGeometry().size() - FrameAllowance();
  return QtHostGetFittingScale(width, height, room.width(), room.height());
}

// The chosen scale, or the largest that fits.
int ResolveScale(int width, int height) { return chosenScale > 0 ? chosenScale : FittingScale(width, height); }

// Moves the frame to (x, y), or nearer, so that it lies whole on the screen's free area; where
// it is bigger, its top left lies on it.
void PlaceOnScreen(int x, int y) {
  QRect outer(QPoint(x, y), frame->size() + FrameAllowance());
  frame->move(QtKeepWithin(outer, frame->screen()->availableGeometry()));
}

// The window's size at its scale, about the same centre and still on the screen; the picture
// is shown again.
void ApplyWindowScale() {
  QSize outer = frame->size() + FrameAllowance();
  QPoint centre = scaledHere && frame->pos() == scaledAt ? scaledCentre
                                                         : frame->pos() + QPoint(outer.width() / 2, outer.height() / 2);
  windowScale = ResolveScale(clientWidth, clientHeight);
  frame->setFixedSize(clientWidth * windowScale, clientHeight * windowScale);
  outer = frame->size() + FrameAllowance();
  PlaceOnScreen(centre.x() - outer.width() / 2, centre.y() - outer.height() / 2);
  scaledCentre = centre;
  scaledAt = frame->pos();
  scaledHere = true;
  QtRepaintFrame();
}

// The text on the clipboard, handed to the machine to type.
void PostPaste() {
  QString text = QGuiApplication::clipboard()->text();
  if (!text.isEmpty()) HostPostMessage(MSG_USER_PASTE, 0, 0, text.toUtf8().toStdString());
}

void PostStopPaste() { HostPostMessage(MSG_USER_STOP_PASTE); }

constexpr int kStateSlots = 5;

// The save states' part of the screen's menu.
void AddStateActions(QMenu* menu, int stateSlot) {
  menu->addSeparator();
  menu->addAction("Save State", [] { HostPostMessage(MSG_USER_SAVE_STATE); });
  menu->addAction("Load State", [] { HostPostMessage(MSG_USER_LOAD_STATE); });
  for (int slot = 1; slot <= kStateSlots; ++slot) {
    QAction* action =
        menu->addAction(QString("State Slot %1").arg(slot), [slot] { HostPostMessage(MSG_USER_STATE_SLOT, slot); });
    action->setCheckable(true);
    action->setChecked(slot == stateSlot);
  }
  menu->addAction("Save State As\u2026", [] { HostPostMessage(MSG_USER_SAVE_STATE_AS); });
  menu->addAction("Load State From\u2026", [] { HostPostMessage(MSG_USER_LOAD_STATE_FROM); });
  menu->addAction("Rewind", [] {
    HostPostMessage(MSG_USER_REWIND, 1);
    HostPostMessage(MSG_USER_REWIND, 0);
  });
}

// The program's own keys are letters with Ctrl and Shift held (and not Alt).
bool IsCtrlShift(const QKeyEvent& event) {
  return (event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) ==
         (Qt::ControlModifier | Qt::ShiftModifier);
}

// Ctrl+Shift+S saves the state, Ctrl+Shift+L loads it, Ctrl+Shift+A saves it as a file asked
// for, and Ctrl+Shift+R held rewinds; the machine sees none of them.
bool IsStateKey(const QKeyEvent& event) {
  int key = event.key();
  return (key == Qt::Key_S || key == Qt::Key_L || key == Qt::Key_A || key == Qt::Key_R) && IsCtrlShift(event);
}

void PostStateKey(const QKeyEvent& event) {
  if (event.isAutoRepeat()) return;
  bool press = event.type() == QEvent::KeyPress;
  if (event.key() == Qt::Key_R) return HostPostMessage(MSG_USER_REWIND, press ? 1 : 0);
  if (!press) return;
  if (event.key() == Qt::Key_S) HostPostMessage(MSG_USER_SAVE_STATE);
  if (event.key() == Qt::Key_L) HostPostMessage(MSG_USER_LOAD_STATE);
  if (event.key() == Qt::Key_A) HostPostMessage(MSG_USER_SAVE_STATE_AS);
}

// Ctrl+Shift+V pastes and Ctrl+Shift+X stops the paste; the machine sees neither.
bool IsPasteKey(const QKeyEvent& event) {
  return (event.key() == Qt::Key_V || event.key() == Qt::Key_X) && IsCtrlShift(event);
}

// Ctrl+Shift+P saves a screenshot; the machine does not see it.
bool IsScreenshotKey(const QKeyEvent& event) { return event.key() == Qt::Key_P && IsCtrlShift(event); }

// A point of the widget in client coordinates: the picture's own in full screen.
QPoint ClientPoint(const QPointF& position) {
  QPoint point(int(std::floor(position.x())), int(std::floor(position.y())));
  QRect picture = CurrentPlace().rect;
  return {FloorDivide((point.x() - picture.x()) * CanvasGetWidth(), picture.width()),
          FloorDivide((point.y() - picture.y()) * CanvasGetHeight(), picture.height())};
}

// Where client x (or y) begins in the widget, for a picture `size` widget pixels long of `length`
// client pixels that begins at `start`.
int WidgetCoordinate(int client, int start, int size, int length) { return start + client * size / length; }

// The widget's point at the centre of a client pixel, and the widget's rectangle of a client one.
QPoint WidgetPoint(const QPoint& client) {
  QRect picture = CurrentPlace().rect;
  int width = CanvasGetWidth(), height = CanvasGetHeight();
  return {picture.x() + (2 * client.x() + 1) * picture.width() / (2 * width),
          picture.y() + (2 * client.y() + 1) * picture.height() / (2 * height)};
}

QRect WidgetRect(const HostRect& r) {
  QRect picture = CurrentPlace().rect;
  int width = CanvasGetWidth(), height = CanvasGetHeight();
  QPoint topLeft(WidgetCoordinate(r.left, picture.x(), picture.width(), width),
                 WidgetCoordinate(r.top, picture.y(), picture.height(), height));
  QPoint end(WidgetCoordinate(r.right, picture.x(), picture.width(), width),
             WidgetCoordinate(r.bottom, picture.y(), picture.height(), height));
  return QRect(topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y()));
}

bool TakeMessage(HostMessage* message) {
  if (!queue.empty()) {
    *message = std::move(queue.front());
    queue.pop_front();
    return true;
  }
  if (!paintPending) return false;
  paintPending = false;
  if (eraseAllAtPaint) CanvasClear();
  for (const HostRect& rect : erasedAtPaint) CanvasClearRect(rect);
  if (eraseAllAtPaint || !erasedAtPaint.empty()) QtRepaintFrame();
  eraseAllAtPaint = false;
  erasedAtPaint.clear();
  *message = {MSG_PAINT, 0, 0, ""};
  return true;
}

uintptr_t MouseFlags(const QMouseEvent& event) {
  uintptr_t flags = 0;
  if (event.buttons() & Qt::LeftButton) flags |= MK_LBUTTON;
  if (event.buttons() & Qt::RightButton) flags |= MK_RBUTTON;
  if (event.modifiers() & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (event.modifiers() & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

// Queues a mouse message; a pointer outside the clip is put back inside it first. Moves not yet
// taken make one, as the window system's do.
void PostMouse(uint32_t id, const QMouseEvent& event) {
  QPoint point = ClientPoint(event.position());
  if (cursorClipped && !IsInside(cursorClip, point.x(), point.y())) {
    point.setX(std::clamp(point.x(), cursorClip.left, std::max(cursorClip.left, cursorClip.right - 1)));
    point.setY(std::clamp(point.y(), cursorClip.top, std::max(cursorClip.top, cursorClip.bottom - 1)));
    QCursor::setPos(frame->mapToGlobal(WidgetPoint(point)));
  }
  HostMessage message = {id, MouseFlags(event), HostMakePoint(point.x(), point.y()), ""};
  if (id == MSG_MOUSEMOVE && !queue.empty() && queue.back().id == MSG_MOUSEMOVE) {
    queue.back() = message;
    return;
  }
  queue.push_back(message);
}

uint32_t ButtonMessage(Qt::MouseButton button, bool down) {
  if (button == Qt::LeftButton) return down ? MSG_LBUTTONDOWN : MSG_LBUTTONUP;
  if (button == Qt::RightButton) return down ? MSG_RBUTTONDOWN : MSG_RBUTTONUP;
  return MSG_NULL;
}

// The first local file among the dropped things, empty when there is none.
QString FirstLocalFile(const QMimeData* data) {
  if (!data) return QString();
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return QString();
}

void ApplyCursor() {
  if (frame) frame->setCursor(cursorHidden ? Qt::BlankCursor : Qt::ArrowCursor);
}

FrameWidget::FrameWidget() : QWidget(nullptr, kFrameFlags) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_InputMethodEnabled, false);  // keys arrive as keys, never composed
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
}

bool FrameWidget::event(QEvent* event) {
  if (frame != this) return QWidget::event(event);
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:  // also Tab, which would otherwise move the focus
      if (IsPasteKey(*static_cast<QKeyEvent*>(event))) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->type() != QEvent::KeyPress || key->isAutoRepeat()) return true;
        if (key->key() == Qt::Key_V)
          PostPaste();
        else
          PostStopPaste();
        return true;
      }
      if (IsStateKey(*static_cast<QKeyEvent*>(event))) {
        PostStateKey(*static_cast<QKeyEvent*>(event));
        return true;
      }
      if (IsScreenshotKey(*static_cast<QKeyEvent*>(event))) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->type() == QEvent::KeyPress && !key->isAutoRepeat()) HostPostMessage(MSG_USER_SCREENSHOT);
        return true;
      }
      QtKeysHandle(*static_cast<QKeyEvent*>(event));
      return true;
    case QEvent::ShortcutOverride:  // every key is the machine's
      event->accept();
      return true;
    case QEvent::WindowActivate:
      HostPostMessage(MSG_ACTIVATE, 1);
      break;
    case QEvent::WindowDeactivate:
      HostPostMessage(MSG_ACTIVATE, 0);
      break;
    case QEvent::ToolTip: {
      auto* help = static_cast<QHelpEvent*>(event);
      QPoint point = ClientPoint(help->pos());
      HostRect rect;
      std::string text;
      if (PosixFindTooltip(point.x(), point.y(), &rect, &text)) {
        QToolTip::showText(help->globalPos(), QString::fromLocal8Bit(text.c_str()), this, WidgetRect(rect));
        return true;
      }
      QToolTip::hideText();
      event->ignore();
      return true;
    }
    default:
      break;
  }
  return QWidget::event(event);
}

void FrameWidget::paintEvent(QPaintEvent* event) {
  if (frame == this) QtNoteFramePaint();
  QtPicturePaint(this, event->rect());
}

void FrameWidget::resizeEvent(QResizeEvent* event) {
  QtPictureFit(this);
  QWidget::resizeEvent(event);
}

void FrameWidget::mousePressEvent(QMouseEvent* event) {
  uint32_t id = ButtonMessage(event->button(), true);
  if (frame == this && id != MSG_NULL) PostMouse(id, *event);
}

// Without double-click messages the second press is a press like the first.
void FrameWidget::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void FrameWidget::mouseReleaseEvent(QMouseEvent* event) {
  uint32_t id = ButtonMessage(event->button(), false);
  if (frame == this && id != MSG_NULL) PostMouse(id, *event);
}

void FrameWidget::mouseMoveEvent(QMouseEvent* event) {
  if (frame == this) PostMouse(MSG_MOUSEMOVE, *event);
}

void FrameWidget::focusOutEvent(QFocusEvent* event) {
  if (frame == this) QtKeysReleaseAll();
  QWidget::focusOutEvent(event);
}

// Closing is the machine's to decide: the frame hears of it and destroys the window itself.
void FrameWidget::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (frame == this) HostPostMessage(MSG_CLOSE);
}

void FrameWidget::changeEvent(QEvent* event) {
  if (frame == this && event->type() == QEvent::WindowStateChange) {
    auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if (isMinimized() && !(change->oldState() & Qt::WindowMinimized)) HostPostMessage(MSG_SYSCOMMAND, SC_MINIMIZE);
  }
  QWidget::changeEvent(event);
}

void FrameWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (FirstLocalFile(event->mimeData()).isEmpty()) return event->ignore();
  event->acceptProposedAction();
}

void FrameWidget::dragMoveEvent(QDragMoveEvent* event) {
  if (FirstLocalFile(event->mimeData()).isEmpty()) return event->ignore();
  event->acceptProposedAction();
}

void FrameWidget::dropEvent(QDropEvent* event) {
  QString path = FirstLocalFile(event->mimeData());
  if (frame != this || !acceptDrops() || path.isEmpty()) return event->ignore();
  QPoint point = ClientPoint(event->position());
  HostPostMessage(MSG_DROPFILES, 0, HostMakePoint(point.x(), point.y()), QFile::encodeName(path).toStdString());
  event->acceptProposedAction();
}

}  // namespace

// ---- Within the Qt host ------------------------------------------------------------------

void QtRepaintFrame() {
  if (!frame) return;
  repaintOnly = true;
  frame->update();
  QtPictureUpdate();
}

// A synchronous paint of what was drawn: a redraw made while no events are handled, as the
// benchmarks' and every frame's are, shows at once.
void QtPresentFrame() {
  if (!frame || !frame->isVisible()) return QtRepaintFrame();
  HostRect changed = CanvasTakeChanged();
  if (changed.right <= changed.left || changed.bottom <= changed.top) return;
  repaintOnly = true;
  if (!QtPictureRepaint()) frame->repaint(WidgetRect(changed));
  repaintOnly = false;
}

void QtNoteFramePaint() {
  if (!repaintOnly) paintPending = true;  // uncovered: the machine draws again
  repaintOnly = false;
}

QtPicturePlace QtGetPicturePlace() { return CurrentPlace(); }

QWidget* QtHostGetFrameWidget() { return frame; }

QRect QtOuterRect(QWidget* window) { return QRect(window->pos(), window->size().grownBy(FrameMargins(window))); }

QPoint QtKeepWithin(const QRect& outer, const QRect& room) {
  return {std::max(room.left(), std::min(outer.left(), room.right() + 1 - outer.width())),
          std::max(room.top(), std::min(outer.top(), room.bottom() + 1 - outer.height()))};
}

int QtGetPictureScale() { return frame ? CurrentScale() : ResolveScale(clientWidth, clientHeight); }

QtHostPlacement QtHostGetFullScreenPlacement(int width, int height) {
  int scale = std::max(1, std::min(width / kHostFullScreenWidth, height / kHostFullScreenHeight));
  return {scale, (width - kHostFullScreenWidth * scale) / 2, (height - kHostFullScreenHeight * scale) / 2};
}

QRect QtHostGetFullScreenFill(int width, int height) {
  int filled = height * kHostFullScreenWidth / kHostFullScreenHeight;
  if (filled > width) {  // a screen narrower than the picture's aspect: its width is filled
    int high = width * kHostFullScreenHeight / kHostFullScreenWidth;
    return QRect(0, (height - high) / 2, width, high);
  }
  return QRect((width - filled) / 2, 0, filled, height);
}

int QtHostGetFittingScale(int width, int height, int roomWidth, int roomHeight) {
  int scale = kHostLargestWindowScale;
  while (scale > 1 && (width * scale > roomWidth || height * scale > roomHeight)) --scale;
  return scale;
}

// ---- Messages ----------------------------------------------------------------------------

bool HostPeekMessage(HostMessage* message) {
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
  return TakeMessage(message);
}

// Without a frame window nothing can arrive: an empty queue then reads as the end.
bool HostGetMessage(HostMessage* message) {
  while (!TakeMessage(message)) {
    if (!frame || !QCoreApplication::instance()) {
      *message = {MSG_QUIT, 0, 0, ""};
      break;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return message->id != MSG_QUIT;
}

void HostPostMessage(uint32_t id, uintptr_t wParam, intptr_t lParam, const std::string& text) {
  if (id == MSG_PAINT) {
    paintPending = true;
    return;
  }
  queue.push_back({id, wParam, lParam, text});
}

void HostPostQuitMessage(int exitCode) { HostPostMessage(MSG_QUIT, uintptr_t(exitCode)); }

void HostSetTimer(uint32_t id, uint32_t milliseconds) {
  if (!QtHostStart()) return;
  QTimer*& timer = timers[id];
  if (!timer) {
    timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);  // a coarse one may come a twentieth early
    QObject::connect(timer, &QTimer::timeout, [id] { HostPostMessage(MSG_TIMER, id); });
  }
  timer->start(int(milliseconds));
}

// ---- The frame window --------------------------------------------------------------------

bool HostCreateFrameWindow(const char* title, int x, int y, int width, int height) {
  if (!QtHostStart()) return false;
  if (frame) HostDestroyFrameWindow();
  clientWidth = width;
  clientHeight = height;
  CanvasSetSize(width, height);
  windowScale = ResolveScale(width, height);
  frame = new FrameWidget;
  frame->setWindowTitle(QString::fromUtf8(title));
  frame->setFixedSize(width * windowScale, height * windowScale);
  PlaceOnScreen(x, y);
  ApplyCursor();
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, frame, [](Qt::ApplicationState state) {
    HostPostMessage(MSG_ACTIVATEAPP, state == Qt::ApplicationActive ? 1 : 0);
  });
  QtPictureAttach(frame);
  frame->show();
  frame->raise();
  frame->activateWindow();
  paintPending = true;  // a new window is drawn first
  return true;
}

void HostDestroyFrameWindow() {
  if (!frame) return;
  FrameWidget* closing = frame;
  frame = nullptr;  // what its destruction sends is no longer the frame's
  if (captured) closing->releaseMouse();
  QtPictureDetach();
  delete closing;
  QtKeysForgetHeld();
  fullScreen = false;
  scaledHere = false;
  captured = false;
  cursorClipped = false;
  HostRemoveTooltips();
  paintPending = false;
  eraseAllAtPaint = false;
  erasedAtPaint.clear();
  CanvasSetSize(kCanvasWindowWidth, kCanvasWindowHeight);
}

bool HostIsFrameWindowOpen() { return frame != nullptr; }

HostWindow HostGetFrameWindow() { return frame ? static_cast<QWidget*>(frame) : nullptr; }

void HostSetWindowTitle(const char* title) {
  if (frame) frame->setWindowTitle(QString::fromUtf8(title));
}

// The window manager's border and caption, known once the window is shown; none before.
void HostGetFrameSize(int width, int height, int* outerWidth, int* outerHeight) {
  QMargins margins;
  if (frame && frame->windowHandle()) margins = frame->windowHandle()->frameMargins();
  int scale = frame && !fullScreen ? windowScale : ResolveScale(width, height);
  *outerWidth = width * scale + margins.left() + margins.right();
  *outerHeight = height * scale + margins.top() + margins.bottom();
}

void HostGetScreenSize(int* width, int* height) {
  QScreen* screen = CurrentScreen();
  QSize size = screen ? screen->geometry().size() : QSize(0, 0);
  *width = size.width();
  *height = size.height();
}

double HostGetDisplayRate() {
  QScreen* screen = CurrentScreen();
  double rate = screen ? screen->refreshRate() : 0;
  return rate > 0 ? rate : kDefaultDisplayRate;
}

HostWindowRect HostGetWindowRect() {
  if (!frame) return {0, 0, 0, 0};
  QRect outer = frame->frameGeometry();
  return {outer.left(), outer.top(), outer.left() + outer.width(), outer.top() + outer.height()};
}

void HostMoveWindow(const HostWindowRect& rect) {
  if (frame) frame->move(rect.left, rect.top);
}

bool HostIsWindowMinimized() { return frame && frame->isMinimized(); }

void HostSetForegroundWindow() {
  if (!frame) return;
  frame->raise();
  frame->activateWindow();
}

void HostInvalidateWindow(bool erase) {
  if (!frame) return;
  eraseAllAtPaint = eraseAllAtPaint || erase;
  paintPending = true;
}

void HostInvalidateRect(const HostRect& rect) {
  if (!frame) return;
  erasedAtPaint.push_back(rect);
  paintPending = true;
}

void HostSetProgramIcon(const uint32_t* pixels, int size) {
  if (!pixels || size <= 0 || !QtHostStart()) return;
  QImage picture(reinterpret_cast<const uchar*>(pixels), size, size, size * int(sizeof *pixels), QImage::Format_ARGB32);
  programIcon.addPixmap(QPixmap::fromImage(picture.copy()));
  QApplication::setWindowIcon(programIcon);
}

void HostAcceptDroppedFiles(bool accept) {
  if (frame) frame->setAcceptDrops(accept);
}

void HostSetWaitCursor(bool wait) {
  if (wait == waitCursor || !QtHostStart()) return;
  waitCursor = wait;
  if (wait)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void HostSetWindowScale(int scale) {
  chosenScale = scale >= 1 && scale <= kHostLargestWindowScale ? scale : 0;
  if (frame && !fullScreen) ApplyWindowScale();
}

int HostGetWindowScale() { return chosenScale; }

void HostShowScreenMenu(int x, int y, bool pasting, int stateSlot, bool screenshot) {
  if (!frame) return;
  auto* menu = new QMenu(frame);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (int scale = 1; scale <= kHostLargestWindowScale; ++scale) {
    QAction* action = menu->addAction(QString("Scale %1\u00D7").arg(scale), [scale] { HostSetWindowScale(scale); });
    action->setCheckable(true);
    action->setChecked(!fullScreen && scale == windowScale);
    action->setEnabled(!fullScreen && scale <= FittingScale(clientWidth, clientHeight));  // whole on the screen
  }
  QAction* aspect = menu->addAction("Full Screen Aspect", [] { HostSetFullScreenAspect(!fullScreenAspect); });
  aspect->setCheckable(true);
  aspect->setChecked(fullScreenAspect);
  menu->addSeparator();
  menu->addAction("Paste", [] { PostPaste(); })->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
  menu->addAction("Stop Paste", [] { PostStopPaste(); })->setEnabled(pasting);
  AddStateActions(menu, stateSlot);
  menu->addSeparator();
  menu->addAction("Save Screenshot", [] { HostPostMessage(MSG_USER_SCREENSHOT); })->setEnabled(screenshot);
  menu->addAction("Cards\u2026", [] { HostPostMessage(MSG_USER_CARDS); });
  menu->popup(frame->mapToGlobal(WidgetPoint(QPoint(x, y))));
}

// ---- The mouse ---------------------------------------------------------------------------

void HostSetCapture(bool capture) {
  if (!frame || capture == captured) return;
  captured = capture;
  if (!frame->isVisible()) return;
  if (capture)
    frame->grabMouse();
  else
    frame->releaseMouse();
}

void HostShowCursor(bool show) {
  cursorHidden = !show;
  ApplyCursor();
}

void HostClipCursor(const HostRect* rect) {
  cursorClipped = rect != nullptr;
  if (rect) cursorClip = *rect;
}

void HostGetCursorPosition(int* x, int* y) {
  QPoint point = frame ? ClientPoint(frame->mapFromGlobal(QCursor::pos())) : QPoint(0, 0);
  *x = point.x();
  *y = point.y();
}

// ---- Full screen -------------------------------------------------------------------------

bool HostEnterFullScreen() {
  if (!frame) return false;
  if (fullScreen) return true;
  QSize screen = frame->screen()->geometry().size();
  if (screen.width() < kHostFullScreenWidth || screen.height() < kHostFullScreenHeight) return false;
  fullScreen = true;
  marginsBeforeFullScreen = FrameMargins(frame);
  CanvasSetSize(kHostFullScreenWidth, kHostFullScreenHeight);
  CanvasClearSurface();
  frame->setMinimumSize(0, 0);
  frame->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  // Without a window manager full screen is only a wish: the window itself covers the screen.
  frame->setGeometry(frame->screen()->geometry());
  frame->showFullScreen();
  QtRepaintFrame();
  return true;
}

void HostLeaveFullScreen(const HostWindowRect& rect) {
  if (!frame) return;
  if (fullScreen) {
    fullScreen = false;
    CanvasClearSurface();
    CanvasSetSize(clientWidth, clientHeight);
    frame->showNormal();
    frame->setFixedSize(clientWidth * windowScale, clientHeight * windowScale);
  }
  // Placed by its client area, which the border and caption then lie around.
  QMargins margins = FrameMargins(frame);
  if (margins.isNull()) margins = marginsBeforeFullScreen;
  frame->setGeometry(QRect(QPoint(rect.left + margins.left(), rect.top + margins.top()), frame->size()));
  QtRepaintFrame();
}

bool HostIsFullScreen() { return fullScreen; }

void HostSetFullScreenAspect(bool aspect) {
  fullScreenAspect = aspect;
  if (fullScreen) QtRepaintFrame();
}

bool HostGetFullScreenAspect() { return fullScreenAspect; }

bool HostLockFullScreenSurface(const HostRect& rect, uint8_t** firstRow, long* pitch) {
  return fullScreen && CanvasLockSurface(rect, firstRow, pitch);
}

void HostUnlockFullScreenSurface(const HostRgbQuad* colors) {
  if (!fullScreen) return;
  CanvasUnlockSurface(colors);
  QtPresentFrame();
}

// ---- Tooltips ----------------------------------------------------------------------------


// ---- The desktop's handlers --------------------------------------------------------------

bool HostOpenDocument(const char* path) {
  return QtHostStart() && QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(path)));
}

// ---- For tests ---------------------------------------------------------------------------

void QtHostReset() {
  QtDialogsReset();
  HostDestroyFrameWindow();
  for (auto& [id, timer] : timers) delete timer;
  timers.clear();
  queue.clear();
  paintPending = false;
  repaintOnly = false;
  cursorHidden = false;
  cursorClip = {0, 0, 0, 0};
  HostSetWaitCursor(false);
  QtKeysReset();
  CanvasReset();
  clientWidth = kCanvasWindowWidth;
  clientHeight = kCanvasWindowHeight;
  chosenScale = 0;
  windowScale = 1;
  marginsBeforeFullScreen = QMargins();
  fullScreenAspect = false;
  if (!programIcon.isNull()) QApplication::setWindowIcon(QIcon());
  programIcon = QIcon();
}
