// The frame window on the offscreen platform: its size and title, the canvas it shows, its
// mouse, drop, close and minimize messages, paints, the message loop's wait, tooltips, full
// screen, the window's scale and place, paste and the screen's menu.
#include <QClipboard>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRegion>
#include <functional>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <ostream>

#include "host/canvas/canvas.h"
#include "host/draw.h"
#include "tests/qt/qt_fixture.h"
#include "tests/support/test_support.h"

namespace {

// QtFrame::SetUp opens the window with the same 620 and 399 written out, so these two and the
// fixture must change together.
constexpr int kClientWidth = 620;
constexpr int kClientHeight = 399;
// Opaque black, alpha byte included, since QImage::pixel gives 0xFF there for an opaque picture.
// The software picture test also ORs it onto canvas pixels to set their top byte.
constexpr QRgb kBlack = 0xFF000000;

// Delivered with sendEvent, so the host has handled the event by the time this returns and its
// messages can be taken without waiting. `button` is the one that changed and `buttons` are those
// still down afterwards: a release passes its button in the first and leaves it out of the second,
// and a move has no changed button.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, buttons, modifiers);
  QApplication::sendEvent(widget, &event);
}

// TakeMessages empties the whole queue before it filters, so paints, activations and keys queued
// beside the mouse messages are gone after this call.
std::vector<HostMessage> TakeMouseMessages() {
  return TakeMessages({MSG_MOUSEMOVE, MSG_LBUTTONDOWN, MSG_LBUTTONUP, MSG_RBUTTONDOWN, MSG_RBUTTONUP});
}

// grab() has the widget paint itself into a pixmap instead of reading the screen, so it shows the
// picture as of this call. That extra painting can leave messages in the queue, which a test has
// to take before it counts paints.
QRgb PixelShown(QWidget* widget, int x, int y) { return widget->grab().toImage().pixel(x, y); }

using FrameWindow = QtFrame;

TEST_F(FrameWindow, HasAFixedClientAreaItsTitleItsPlaceAndTheIcon) {
  EXPECT_EQ(frame->size(), QSize(kClientWidth, kClientHeight));
  // Equal minimum and maximum sizes are what makes a Qt window fixed: neither a person nor a
  // layout can resize it.
  EXPECT_EQ(frame->minimumSize(), frame->maximumSize());
  EXPECT_EQ(frame->windowTitle(), "Vintra");
  HostSetWindowTitle("Vintra [Paused]");
  EXPECT_EQ(frame->windowTitle(), "Vintra [Paused]");
  // The rectangle includes the title bar and borders, so it is held against HostGetFrameSize and
  // not against 620 × 399.
  HostWindowRect rect = HostGetWindowRect();
  int outerWidth = 0, outerHeight = 0;
  HostGetFrameSize(kClientWidth, kClientHeight, &outerWidth, &outerHeight);
  EXPECT_EQ(rect.right - rect.left, outerWidth);
  EXPECT_EQ(rect.bottom - rect.top, outerHeight);
  // The outer size goes in unchanged, so this moves the window without resizing it. The new place
  // may be reported a little later, hence the wait below.
  HostMoveWindow({100, 80, 100 + outerWidth, 80 + outerHeight});
  EXPECT_TRUE(WaitUntil([] { return HostGetWindowRect().left == 100 && HostGetWindowRect().top == 80; }));
  EXPECT_EQ(HostGetFrameWindow(), static_cast<void*>(frame));
  // One plain colour per size tells which bitmap the icon hands out: green for 16, red for 32. If
  // the second call replaced the first, asking for 16 pixels would give a shrunken red icon.
  std::vector<uint32_t> icon16(16 * 16, 0xFF00C000), icon32(32 * 32, 0xFFC00000);
  HostSetProgramIcon(icon16.data(), 16);
  HostSetProgramIcon(icon32.data(), 32);
  EXPECT_EQ(frame->windowIcon().pixmap(16).toImage().pixel(8, 8), qRgb(0, 0xC0, 0));
  EXPECT_EQ(frame->windowIcon().pixmap(32).toImage().pixel(16, 16), qRgb(0xC0, 0, 0));
  // From here on `frame` points at a widget the host has given up, so the checks below ask the
  // host alone.
  HostDestroyFrameWindow();
  EXPECT_FALSE(HostIsFrameWindowOpen());
  EXPECT_EQ(HostGetFrameWindow(), nullptr);
  EXPECT_EQ(QtHostGetFrameWidget(), nullptr);
}

// A red rectangle and a 2 × 2 blit through a colour table, at an origin of (100, 200).
void DrawSample() {
  // The rectangle is filled while the origin is still (0, 0) and so lands at its own numbers; the
  // blit comes after the origin has moved, and its (0, 0) becomes client point (100, 200).
  HostDC dc = HostGetWindowDC();
  HostFillRect(dc, {10, 20, 30, 40}, HostRgb(0xFF, 0, 0));
  // Indices into the table below, two to a row: the upper row is blue, green and the lower one
  // green, blue. The two rows differ, so a picture turned upside down would show.
  const uint8_t pixels[] = {1, 2, 2, 1};
  HostRgbQuad colors[256] = {};
  // HostRgbQuad holds blue first, then green, then red, the reverse of HostRgb's arguments.
  colors[1] = {0xFF, 0, 0, 0};  // blue
  colors[2] = {0, 0xFF, 0, 0};  // green
  HostSetViewportOrigin(dc, 100, 200);
  HostBlitIndexed(dc, 0, 0, 2, 2, {pixels, 2, 2, 2, colors}, 0, 0);
  HostReleaseDC(dc);
  HostFlush();
}

TEST_F(FrameWindow, ShowsWhatWasDrawn) {
  DrawSample();
  QImage shown = frame->grab().toImage();
  EXPECT_EQ(shown.pixel(10, 20), qRgb(0xFF, 0, 0));
  // Right and bottom edges are exclusive: a rectangle to (30, 40) has its last red pixel at (29,
  // 39), and (30, 40) itself stays black.
  EXPECT_EQ(shown.pixel(29, 39), qRgb(0xFF, 0, 0));
  EXPECT_EQ(shown.pixel(30, 40), kBlack);
  EXPECT_EQ(shown.pixel(100, 200), qRgb(0, 0, 0xFF));
  EXPECT_EQ(shown.pixel(101, 200), qRgb(0, 0xFF, 0));
  EXPECT_EQ(shown.pixel(100, 201), qRgb(0, 0xFF, 0));
  EXPECT_EQ(shown.pixel(kClientWidth - 1, kClientHeight - 1), kBlack);
}

// A paint comes once the queue is otherwise empty, however often it was asked for, and erases
// what the invalidation said first.
TEST_F(FrameWindow, APaintComesLastAndOnceAndErasesFirst) {
  HostFillRect(HostGetWindowDC(), {0, 0, 50, 50}, HostRgb(0, 0, 0xFF));
  HostFillRect(HostGetWindowDC(), {100, 100, 110, 110}, HostRgb(0, 0, 0xFF));
  // The two requests become one paint, yet the erase stays with the area that asked for it: (5, 5)
  // turns black, while (20, 20) keeps its blue although the second request covers the whole
  // window.
  HostInvalidateRect({0, 0, 10, 10});
  HostInvalidateWindow(false);
  HostPostMessage(MSG_USER, 1);
  // Posted by hand between two other messages, the paint must still wait until both have been
  // taken, so it does not keep its place in the queue.
  HostPostMessage(MSG_PAINT);
  HostPostMessage(MSG_USER, 2);
  HostMessage message;
  ASSERT_TRUE(HostPeekMessage(&message));
  EXPECT_EQ(message.id, MSG_USER);
  EXPECT_EQ(PixelShown(frame, 5, 5), qRgb(0, 0, 0xFF)) << "erased at the paint, not before";
  ASSERT_TRUE(HostPeekMessage(&message));
  EXPECT_EQ(message.wParam, 2u);
  // Taking the message is what erases: the pixel is black straight after this call, with no
  // handler having run in between.
  ASSERT_TRUE(HostPeekMessage(&message));
  EXPECT_EQ(message.id, MSG_PAINT);
  EXPECT_EQ(PixelShown(frame, 5, 5), kBlack);
  EXPECT_EQ(PixelShown(frame, 20, 20), qRgb(0, 0, 0xFF));
  TakeMessages();  // the grabs above painted the widget again
  HostInvalidateWindow(true);
  // The messages are taken before the pixel is read, because the erase happens as the paint
  // message is handed out. (105, 105) lies in the second blue square, which the first paint left
  // alone.
  EXPECT_EQ(TakeMessages({MSG_PAINT}).size(), 1u);
  EXPECT_EQ(PixelShown(frame, 105, 105), kBlack);
}

TEST_F(FrameWindow, MouseMessagesCarryClientPointsAndFlags) {
  SendMouse(frame, QEvent::MouseButtonPress, {100, 50}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  // A move changes no button, so both button flags must come from the set of buttons held, not
  // from the event's own button.
  SendMouse(frame, QEvent::MouseMove, {120, 60}, Qt::NoButton, Qt::LeftButton | Qt::RightButton, Qt::ControlModifier);
  SendMouse(frame, QEvent::MouseButtonRelease, {130, 70}, Qt::LeftButton, Qt::NoButton);
  SendMouse(frame, QEvent::MouseButtonPress, {5, 6}, Qt::RightButton, Qt::RightButton);
  // Qt reports the second press of a quick pair as a double click in place of a press. It is
  // expected as one more MSG_RBUTTONDOWN, so fast clicking loses no press.
  SendMouse(frame, QEvent::MouseButtonDblClick, {5, 6}, Qt::RightButton, Qt::RightButton);
  SendMouse(frame, QEvent::MouseButtonRelease, {5, 6}, Qt::RightButton, Qt::NoButton);
  struct Expected {
    uint32_t id;
    uintptr_t flags;
    int x, y;
  };
  // The flags tell what is down after the event: a press carries its own button, and a release
  // with nothing else held carries 0.
  const Expected expected[] = {
      {MSG_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 100, 50}, {MSG_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON | MK_CONTROL, 120, 60},
      {MSG_LBUTTONUP, 0, 130, 70},                       {MSG_RBUTTONDOWN, MK_RBUTTON, 5, 6},
      {MSG_RBUTTONDOWN, MK_RBUTTON, 5, 6},               {MSG_RBUTTONUP, 0, 5, 6},
  };
  std::vector<HostMessage> messages = TakeMouseMessages();
  // Must stop the test on a mismatch: the loop below indexes `expected` by the number of messages
  // received and would run past its end if there were more.
  ASSERT_EQ(messages.size(), std::size(expected));
  for (size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i].id, expected[i].id) << i;
    EXPECT_EQ(messages[i].wParam, expected[i].flags) << i;
    EXPECT_EQ(HostPointX(messages[i].lParam), expected[i].x) << i;
    EXPECT_EQ(HostPointY(messages[i].lParam), expected[i].y) << i;
  }
}

// Moves not yet taken make one, at the latest place; a clipped pointer stays inside its clip.
TEST_F(FrameWindow, MovesCoalesceAndTheClipHoldsThePointer) {
  // Both moves are sent before a message is taken, the condition under which they merge.
  SendMouse(frame, QEvent::MouseMove, {10, 10}, Qt::NoButton, Qt::NoButton);
  SendMouse(frame, QEvent::MouseMove, {20, 30}, Qt::NoButton, Qt::NoButton);
  std::vector<HostMessage> messages = TakeMouseMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(HostPointX(messages[0].lParam), 20);
  EXPECT_EQ(HostPointY(messages[0].lParam), 30);

  // The clip's right and bottom edges are exclusive, so the largest x inside is 563. The move to
  // (600, 2) is pulled left to 563 and down to 7.
  const HostRect clip = {7, 7, 564, 388};
  HostClipCursor(&clip);
  SendMouse(frame, QEvent::MouseMove, {600, 2}, Qt::NoButton, Qt::NoButton);
  messages = TakeMouseMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(HostPointX(messages[0].lParam), 563);
  EXPECT_EQ(HostPointY(messages[0].lParam), 7);
  int x = 0, y = 0;
  // The held position is also what the host reports when asked, so a message and a query agree.
  HostGetCursorPosition(&x, &y);
  EXPECT_EQ(x, 563);
  EXPECT_EQ(y, 7);
  // A null clip frees the pointer: the same move now arrives with its own x of 600.
  HostClipCursor(nullptr);
  SendMouse(frame, QEvent::MouseMove, {600, 2}, Qt::NoButton, Qt::NoButton);
  messages = TakeMouseMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(HostPointX(messages[0].lParam), 600);
}

// One drop: `accepting` is what the host is told about taking files, `localFile` adds two files on
// disk after a remote address, and `dropped` says whether a message is expected.
struct DropCase {
  const char* name;
  bool accepting;
  bool localFile;
  bool dropped;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in DropCase's namespace.
// Without it a failing case is printed as the raw bytes of the struct.
void PrintTo(const DropCase& c, std::ostream* out) { *out << c.name; }

const DropCase kDropCases[] = {
    {"LocalFile", true, true, true},
    {"NotAccepting", false, true, false},
    {"NoLocalFile", true, false, false},
};

// QtFrame already brings in ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class Drop : public QtFrame, public ::testing::WithParamInterface<DropCase> {};

TEST_P(Drop, GivesTheFirstLocalFileAndThePoint) {
  const DropCase& c = GetParam();
  TestFolder folder;
  // The space in the name shows that the path arrives as a plain file name and not in the
  // percent-encoded form of a URL.
  std::string first = folder.Write("first disk.dsk", {1});
  std::string second = folder.Write("second.dsk", {2});
  HostAcceptDroppedFiles(c.accepting);
  QMimeData data;
  // The remote address stands first, so picking the first URL instead of the first local file
  // would fail. In the NoLocalFile case it is the only one.
  QList<QUrl> urls = {QUrl("https://example.invalid/remote.dsk")};
  if (c.localFile) urls << QUrl::fromLocalFile(QFile::decodeName(first.c_str())) << QUrl::fromLocalFile(QFile::decodeName(second.c_str()));
  data.setUrls(urls);
  // The enter has to come before the drop: Qt passes a drop on to the widget that accepted the
  // drag, and without an accepted enter there is none.
  QDragEnterEvent enter(QPoint(585, 150), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(frame, &enter);
  QDropEvent drop(QPointF(585, 150), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(frame, &drop);
  std::vector<HostMessage> messages = TakeMessages({MSG_DROPFILES});
  // Returns here because the checks below read the first message, which these cases do not have.
  if (!c.dropped) {
    EXPECT_TRUE(messages.empty());
    return;
  }
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, first);
  EXPECT_EQ(HostPointX(messages[0].lParam), 585);
  EXPECT_EQ(HostPointY(messages[0].lParam), 150);
}

// The case name becomes part of the test's name, so the names in kDropCases must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, Drop, ::testing::ValuesIn(kDropCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Closing asks the machine, which decides; minimizing says so while the place is still known.
TEST_F(FrameWindow, CloseAndMinimizeBecomeMessages) {
  // Qt hides a window whose close event is accepted. Still being visible shows that the host
  // refused the event and left a message in its place.
  frame->close();
  EXPECT_TRUE(frame->isVisible());
  EXPECT_TRUE(HostIsFrameWindowOpen());
  EXPECT_EQ(TakeMessages({MSG_CLOSE}).size(), 1u);
  frame->showMinimized();
  std::vector<HostMessage> messages = TakeMessages({MSG_SYSCOMMAND});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].wParam, SC_MINIMIZE);
  EXPECT_TRUE(HostIsWindowMinimized());
}

// The frame's own activation, and the program's among the others.
TEST_F(FrameWindow, ActivationIsTold) {
  // Sent and emitted by hand, so the order of the four messages is fixed here and does not hang on
  // how the platform moves the focus.
  QEvent inactive(QEvent::WindowDeactivate), active(QEvent::WindowActivate);
  QApplication::sendEvent(frame, &inactive);
  QApplication::sendEvent(frame, &active);
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  std::vector<HostMessage> messages = TakeMessages({MSG_ACTIVATE, MSG_ACTIVATEAPP});
  ASSERT_EQ(messages.size(), 4u);
  // Both kinds of message carry 0 in wParam for activation lost and 1 for activation gained.
  const std::pair<uint32_t, uintptr_t> expected[] = {
      {MSG_ACTIVATE, 0}, {MSG_ACTIVATE, 1}, {MSG_ACTIVATEAPP, 0}, {MSG_ACTIVATEAPP, 1}};
  for (size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i].id, expected[i].first) << i;
    EXPECT_EQ(messages[i].wParam, expected[i].second) << i;
  }
}

// The wait lets Qt work: a message that an event brings ends it.
TEST_F(FrameWindow, GetMessageWaitsInQtUntilAMessageComes) {
  // The post comes from a Qt timer, which fires only while Qt's event loop runs. A wait that did
  // not run it would never end.
  QTimer::singleShot(30, [] { HostPostMessage(MSG_USER, 7); });
  HostMessage message;
  ASSERT_TRUE(HostGetMessage(&message));
  EXPECT_EQ(message.id, MSG_USER);
  EXPECT_EQ(message.wParam, 7u);
  // Quitting makes HostGetMessage return false but still fill in the message, with the exit code
  // in wParam.
  HostPostQuitMessage(3);
  EXPECT_FALSE(HostGetMessage(&message));
  EXPECT_EQ(message.wParam, 3u);
  // The quit above has been taken already, so the second false comes from the missing window: the
  // call hands out MSG_QUIT again instead of waiting for good.
  HostDestroyFrameWindow();
  EXPECT_FALSE(HostGetMessage(&message)) << "without a window nothing can come";
  EXPECT_EQ(message.id, MSG_QUIT);
}

// The host passes back the id the tool was added with. The texts are literals, so the pointer
// stays valid after the return.
const char* DriveName(int id) { return id == 0 ? "/disks/Master.dsk" : "/disks/Other.dsk"; }

TEST_F(FrameWindow, TooltipsShowTheirToolsText) {
  // The two tools share the edge at y = 136. The points below lie well inside them, at y = 100 in
  // the first and y = 170 in the second.
  HostAddTooltip(0, {570, 91, 616, 136}, DriveName);
  HostAddTooltip(1, {570, 136, 616, 181}, DriveName);
  for (auto [point, text] : {std::pair{QPoint(580, 100), "/disks/Master.dsk"}, std::pair{QPoint(600, 170), "/disks/Other.dsk"}}) {
    // The help event is what Qt sends once the pointer has rested; sending it directly spares the
    // test that delay.
    QHelpEvent help(QEvent::ToolTip, point, frame->mapToGlobal(point));
    QApplication::sendEvent(frame, &help);
    EXPECT_TRUE(WaitUntil([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), text);
  }
  // The tooltip belongs to the application and not to the frame, so it is put away here before the
  // next test.
  QToolTip::hideText();
}

struct PlacementCase {
  int width, height;
  QtHostPlacement placement;
};

// The factor is the smaller of width / 640 and height / 480, rounded down, and the space left over
// is halved. 1920 × 1080 allows 3 across but 2 down, so the picture is 1280 × 960 at ((1920 -
// 1280) / 2, (1080 - 960) / 2) = (320, 60). At 1279 × 959 the factor is still 1, and the odd
// remainders 639 and 479 round down to 319 and 239.
TEST(FullScreenPlacement, LargestWholeFactorCentred) {
  const PlacementCase cases[] = {
      {640, 480, {1, 0, 0}},     {800, 600, {1, 80, 60}},     {1279, 959, {1, 319, 239}}, {1280, 960, {2, 0, 0}},
      {1920, 1080, {2, 320, 60}}, {2560, 1440, {3, 320, 0}}, {3840, 2160, {4, 640, 120}},
  };
  for (const PlacementCase& c : cases) {
    QtHostPlacement at = QtHostGetFullScreenPlacement(c.width, c.height);
    EXPECT_EQ(at.scale, c.placement.scale) << c.width << "x" << c.height;
    EXPECT_EQ(at.x, c.placement.x) << c.width << "x" << c.height;
    EXPECT_EQ(at.y, c.placement.y) << c.width << "x" << c.height;
  }
}

// The offscreen screen is 800 × 600: the picture lies at (80, 60), black around it.
TEST_F(FrameWindow, FullScreenShowsThePictureCentredAndMapsThePointer) {
  ASSERT_TRUE(HostEnterFullScreen());
  EXPECT_TRUE(HostIsFullScreen());
  // The window reaches the screen's size through the event loop, and the placement below is worked
  // out from that size, so it must have settled first.
  ASSERT_TRUE(WaitUntil([this] { return frame->size() == frame->screen()->geometry().size(); }));
  // Asked for the size the frame really has, so the checks below hold whatever the screen
  // measures.
  QtHostPlacement at = QtHostGetFullScreenPlacement(frame->width(), frame->height());
  HostFillRect(HostGetWindowDC(), {0, 0, 1, 1}, HostRgb(0, 0xFF, 0));
  uint8_t* first = nullptr;
  long pitch = 0;
  ASSERT_TRUE(HostLockFullScreenSurface({600, 400, 640, 480}, &first, &pitch));
  // The pointer leads to the first pixel of the locked rectangle, not of the whole surface. The
  // picture's last pixel (639, 479) is therefore row 79 and column 39 here. Rows are `pitch` bytes
  // apart, which need not be the rectangle's width of 40.
  first[(479 - 400) * pitch + (639 - 600)] = 1;
  HostRgbQuad colors[256] = {};
  colors[1] = {0, 0, 0xFF, 0};  // red
  // The locked bytes are colour indices and turn into colours here, so the table has to be filled
  // before the unlock.
  HostUnlockFullScreenSurface(colors);
  QImage shown = frame->grab().toImage();
  EXPECT_EQ(shown.pixel(at.x, at.y), qRgb(0, 0xFF, 0));
  EXPECT_EQ(shown.pixel(at.x + 639 * at.scale, at.y + 479 * at.scale), qRgb(0xFF, 0, 0));
  // With the picture at the very left of the screen there is no border to look at, and x - 1 would
  // lie outside the image.
  if (at.x > 0) {
    EXPECT_EQ(shown.pixel(at.x - 1, at.y), kBlack);
  }

  TakeMessages();
  // The press is inside the picture, at its pixel (10, 20); the release is at the widget's corner,
  // in the black border. Such a point is passed on as a negative one: with the picture at x = 80
  // and scale 1 it is -80. The signs have to survive the packing into lParam.
  SendMouse(frame, QEvent::MouseButtonPress, {at.x + 10 * at.scale, at.y + 20 * at.scale}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(frame, QEvent::MouseButtonRelease, {0, 0}, Qt::LeftButton, Qt::NoButton);
  std::vector<HostMessage> messages = TakeMouseMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(HostPointX(messages[0].lParam), 10);
  EXPECT_EQ(HostPointY(messages[0].lParam), 20);
  EXPECT_EQ(HostPointX(messages[1].lParam), -at.x / at.scale);
  EXPECT_EQ(HostPointY(messages[1].lParam), -at.y / at.scale);

  HostLeaveFullScreen({40, 30, 40 + kClientWidth, 30 + kClientHeight});
  EXPECT_FALSE(HostIsFullScreen());
  // Outside full screen there is no surface to lock, and the call says so by returning false.
  EXPECT_FALSE(HostLockFullScreenSurface({0, 0, 1, 1}, &first, &pitch));
  EXPECT_TRUE(WaitUntil([this] { return frame->size() == QSize(kClientWidth, kClientHeight); }));
}

// The larger 4:3 picture that fits, with the rest split on both sides. On 1920 × 1080 the height
// decides: 1080 × 4 / 3 = 1440 wide, at x = (1920 - 1440) / 2 = 240. On 1280 × 1024 the width
// decides: 1280 × 3 / 4 = 960 high, at y = (1024 - 960) / 2 = 32.
TEST(FullScreenFill, TheHeightFilledTheAspectKept) {
  struct Case {
    int width, height;
    QRect picture;
  };
  const Case cases[] = {
      {800, 600, QRect(0, 0, 800, 600)},       {1920, 1080, QRect(240, 0, 1440, 1080)},
      {1366, 768, QRect(171, 0, 1024, 768)},   {1280, 1024, QRect(0, 32, 1280, 960)},  // narrower than 4:3
  };
  for (const Case& c : cases)
    EXPECT_EQ(QtHostGetFullScreenFill(c.width, c.height), c.picture) << c.width << "x" << c.height;
}

// The paint log: every paint of the picture hands the watcher the canvas at its own size.
TEST_F(FrameWindow, ThePaintLogSeesEachPictureAsPainted) {
  std::vector<QImage> painted;
  // copy() gives the list pixels of its own, so an earlier entry cannot change when the host draws
  // again.
  QtHostWatchPaints([&painted](const QImage& picture) { painted.push_back(picture.copy()); });
  // At scale 2 the widget measures 1240 × 798, so the size check below can tell the canvas from
  // the window.
  HostSetWindowScale(2);
  // The flush inside the loop gives each red a paint of its own; with one flush at the end the
  // first red would never be shown.
  for (uint8_t red : {0x40, 0x80}) {
    HostFillRect(HostGetWindowDC(), {10, 20, 11, 21}, HostRgb(red, 0, 0));
    HostFlush();
  }
  // The watcher refers to the local `painted`, so it is removed before the test ends. Doing it
  // before the scale changes back also keeps the two reds the last entries.
  QtHostWatchPaints({});
  HostSetWindowScale(0);
  // Changing the scale may paint too, so the count is a lower bound and the reds are looked up
  // from the end.
  ASSERT_GE(painted.size(), 2u);
  EXPECT_EQ(painted[painted.size() - 2].size(), QSize(kClientWidth, kClientHeight)) << "the canvas, not the window";
  EXPECT_EQ(painted[painted.size() - 2].pixel(10, 20), qRgb(0x40, 0, 0));
  EXPECT_EQ(painted.back().pixel(10, 20), qRgb(0x80, 0, 0));
}

// ---- Scale ---------------------------------------------------------------------------------

class Scaled : public QtFrame, public ::testing::WithParamInterface<int> {
 protected:
  // The scale is kept apart from the window and applies to one opened later, so it is set back to
  // 0, the unchosen state. From TearDown this happens even when an ASSERT has ended the test
  // early.
  void TearDown() override { HostSetWindowScale(0); }
};

// A toolbar button (585, 20) and DRIVE2 (585, 150) in client coordinates; every widget pixel of
// their scale × scale blocks gives the client point.
TEST_P(Scaled, ClicksAndDropsComeInClientCoordinates) {
  int scale = GetParam();
  HostSetWindowScale(scale);
  EXPECT_EQ(HostGetWindowScale(), scale);
  ASSERT_EQ(frame->size(), QSize(kClientWidth * scale, kClientHeight * scale));
  TakeMessages();
  // The press takes the upper right pixel of the block and the release the lower right one. At
  // scale 3 they are (1757, 60) and (1757, 62), and dividing by 3 gives (585, 20) for both. At
  // scale 1 they are the same pixel.
  QPoint button(585 * scale + scale - 1, 20 * scale);
  SendMouse(frame, QEvent::MouseButtonPress, button, Qt::LeftButton, Qt::LeftButton);
  SendMouse(frame, QEvent::MouseButtonRelease, button + QPoint(0, scale - 1), Qt::LeftButton, Qt::NoButton);
  std::vector<HostMessage> clicks = TakeMouseMessages();
  ASSERT_EQ(clicks.size(), 2u);
  for (const HostMessage& click : clicks) {
    EXPECT_EQ(HostPointX(click.lParam), 585);
    EXPECT_EQ(HostPointY(click.lParam), 20);
  }

  TestFolder folder;
  std::string disk = folder.Write("disk.dsk", {1});
  HostAcceptDroppedFiles(true);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QFile::decodeName(disk.c_str()))});
  // The lower left pixel of its block: (1755, 452) at scale 3, which divides back to (585, 150).
  QPointF drive2(585 * scale, 150 * scale + scale - 1);
  QDragEnterEvent enter(drive2.toPoint(), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(frame, &enter);
  QDropEvent drop(drive2, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(frame, &drop);
  std::vector<HostMessage> drops = TakeMessages({MSG_DROPFILES});
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(HostPointX(drops[0].lParam), 585);
  EXPECT_EQ(HostPointY(drops[0].lParam), 150);
}

INSTANTIATE_TEST_SUITE_P(Scales, Scaled, ::testing::Values(1, 2, 3, 4));

TEST_F(FrameWindow, AtScale2EveryPixelIsDoubled) {
  DrawSample();
  QImage single = frame->grab().toImage();
  HostSetWindowScale(2);
  QImage doubled = frame->grab().toImage();
  // Reset before the checks, so that a failing ASSERT cannot leave the scale at 2 for the tests
  // that follow.
  HostSetWindowScale(0);
  ASSERT_EQ(doubled.size(), QSize(2 * kClientWidth, 2 * kClientHeight));
  // Counted, and checked once after the loops, so that one wrong picture gives a single failure
  // and not one per pixel.
  int wrong = 0;
  for (int y = 0; y < doubled.height(); ++y)
    for (int x = 0; x < doubled.width(); ++x) wrong += doubled.pixel(x, y) != single.pixel(x / 2, y / 2);
  EXPECT_EQ(wrong, 0);
  // Two empty pictures would also match pixel for pixel. This makes sure the sample was drawn:
  // (201, 401) belongs to canvas pixel (100, 200), the blue corner of the blit.
  EXPECT_EQ(doubled.pixel(2 * 100 + 1, 2 * 200 + 1), qRgb(0, 0, 0xFF)) << "the sample is there";
}

// Every canvas pixel a different colour from its neighbours: a pixel out of place shows.
void DrawNeighboursApart() {
  constexpr int kColors = 256;
  std::vector<uint8_t> pixels(size_t(kClientWidth) * kClientHeight);
  // The index is 7x + 13y, wrapped to a byte: it goes up by 7 to the right, by 13 downwards and by
  // 20 or 6 along the diagonals. None of these is a multiple of 256, so touching pixels never
  // share an index.
  for (int y = 0; y < kClientHeight; ++y)
    for (int x = 0; x < kClientWidth; ++x) pixels[size_t(y) * kClientWidth + x] = uint8_t(x * 7 + y * 13);
  HostRgbQuad colors[kColors];
  // Blue is the index itself, so no two entries of the table are the same colour.
  for (int i = 0; i < kColors; ++i) colors[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 5), 0};
  HostDC dc = HostGetWindowDC();
  HostIndexedBitmap bitmap = {pixels.data(), kClientWidth, kClientWidth, kClientHeight, colors};
  HostBlitIndexed(dc, 0, 0, kClientWidth, kClientHeight, bitmap, 0, 0);
  HostReleaseDC(dc);
  HostFlush();
}

// Without OpenGL (the offscreen platform has none) the picture is painted in software, and at
// every whole scale each canvas pixel is exactly a scale × scale block of its colour.
TEST_P(Scaled, TheSoftwarePictureIsPixelExactAtWholeScales) {
  int scale = GetParam();
  // The check below is about the software path and would prove nothing about it if OpenGL painted
  // the picture.
  EXPECT_FALSE(QtHostPictureUsesOpenGl());
  DrawNeighboursApart();
  HostSetWindowScale(scale);
  QImage shown = frame->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), QSize(kClientWidth * scale, kClientHeight * scale));
  // The canvas is one row of 620 pixels after another. At scale 3 the widget pixel (7, 4) belongs
  // to canvas pixel (2, 1), at index 1 × 620 + 2 = 622.
  const uint32_t* canvas = CanvasGetPixels();
  int wrong = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      wrong += shown.pixel(x, y) != (canvas[(y / scale) * kClientWidth + x / scale] | kBlack);
  EXPECT_EQ(wrong, 0) << "scale " << scale;
}

// The offscreen screen is too small for 620 × 399 twice: unchosen, the scale is 1; leaving full
// screen gives back the window at its scale.
TEST_F(FrameWindow, TheDefaultScaleFitsAndFullScreenLeavesToTheScale) {
  // 0 means that no scale has been chosen. It is reported as it is, even though the window is
  // shown at scale 1, the factor the host picked.
  EXPECT_EQ(HostGetWindowScale(), 0);
  EXPECT_EQ(frame->size(), QSize(kClientWidth, kClientHeight));
  int width = 0, height = 0;
  // A chosen scale is kept even when the window, 1860 × 1197 here, is larger than the screen.
  HostSetWindowScale(3);
  // Takes the client size at scale 1 and gives the outer size at the current scale, so a caller
  // must not multiply beforehand.
  HostGetFrameSize(kClientWidth, kClientHeight, &width, &height);
  EXPECT_GE(width, 3 * kClientWidth);
  EXPECT_GE(height, 3 * kClientHeight);
  ASSERT_TRUE(HostEnterFullScreen());
  // An empty rectangle shows that the size of the restored window comes from the scale and not
  // from what the caller passes.
  HostLeaveFullScreen({0, 0, 0, 0});
  EXPECT_TRUE(WaitUntil([this] { return frame->size() == QSize(3 * kClientWidth, 3 * kClientHeight); }));
  HostSetWindowScale(0);
}

// The smaller of the two quotients, rounded down and kept between 1 and 4. 1239 is one pixel short
// of 2 × 620, so it gives 1, and 1240 × 798 gives exactly 2. 1904 × 1032 allows 3 across but 2
// down. 500 × 300 would give 0 and is raised to 1; 9000 × 9000 is cut to 4.
TEST(FittingScale, TheLargestWholeFactorThatFitsFromOneToFour) {
  struct Case {
    int roomWidth, roomHeight, scale;
  };
  const Case cases[] = {
      {500, 300, 1},    {1239, 2000, 1},  {1240, 798, 2},   {1904, 1032, 2},
      {1860, 1197, 3},  {3824, 2112, 4},  {9000, 9000, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QtHostGetFittingScale(kClientWidth, kClientHeight, c.roomWidth, c.roomHeight), c.scale)
        << c.roomWidth << "x" << c.roomHeight;
}

// A place off the screen, or a window bigger than the screen, still opens at a whole window's
// place: its top left on the screen's free area.
TEST(FramePlace, TheWindowOpensOnTheScreen) {
  struct Case {
    int scale, x, y;
  };
  // One place beyond the lower right of the screen, one beyond the upper left, and one on the
  // screen for a window that scale 2 makes 1240 wide.
  for (Case c : {Case{1, 5000, 4000}, Case{1, -300, -200}, Case{2, 100, 100}}) {
    HostSetWindowScale(c.scale);
    ASSERT_TRUE(HostCreateFrameWindow("Vintra", c.x, c.y, kClientWidth, kClientHeight));
    QWidget* frame = QtHostGetFrameWidget();
    QRect room = frame->screen()->availableGeometry();
    QRect placed(frame->pos(), frame->size());
    EXPECT_GE(placed.left(), room.left()) << c.x;
    EXPECT_GE(placed.top(), room.top()) << c.y;
    // A window wider than the free area must overhang on the right, so the far edges are checked
    // only when it fits across.
    if (frame->width() <= room.width()) {
      EXPECT_LE(placed.right(), room.right()) << c.x;
      EXPECT_LE(placed.bottom(), room.bottom()) << c.y;
    }
    // Closes the case's window, so that the next round opens a new one with its own scale and
    // place.
    QtHostReset();
  }
  ASSERT_TRUE(HostCreateFrameWindow("Vintra", 150, 140, kClientWidth, kClientHeight));
  HostSetWindowScale(2);
  QWidget* frame = QtHostGetFrameWidget();
  // The window opened at (150, 140), but at scale 2 it no longer fits the free area and goes to
  // its corner.
  EXPECT_EQ(frame->pos(), frame->screen()->availableGeometry().topLeft()) << "a larger scale keeps it on the screen";
  QtHostReset();
}

// A scale too large for the screen puts the window at the screen's top left; back at the scale
// it had, the window is where it was.
TEST_F(FrameWindow, AScaleAndBackGiveTheWindowItsPlaceAgain) {
  QPoint before = frame->pos();
  // If the window began in the corner, the moves below could not be told from staying put.
  ASSERT_NE(before, frame->screen()->availableGeometry().topLeft());
  HostSetWindowScale(2);
  EXPECT_EQ(frame->pos(), frame->screen()->availableGeometry().topLeft());
  HostSetWindowScale(1);
  // Exactly the old position, not one worked out anew from the centre of the enlarged window.
  EXPECT_EQ(frame->pos(), before);
  HostSetWindowScale(0);
}

// A window the last change of scale did not place keeps its centre at the next one, as far as
// the screen allows: here the centre's height, while it is kept whole on the screen across.
TEST_F(FrameWindow, AScaleKeepsTheWindowsCentreOnTheScreen) {
  // The fixture's window is replaced by one that opens at scale 2, so its place comes from opening
  // and not from a change of scale. `frame` must be fetched again, as the old widget is gone.
  HostDestroyFrameWindow();
  HostSetWindowScale(2);
  ASSERT_TRUE(HostCreateFrameWindow("Vintra", 0, 0, kClientWidth, kClientHeight));
  frame = QtHostGetFrameWidget();
  QPoint centre = frame->frameGeometry().center();
  HostSetWindowScale(1);
  QRect room = frame->screen()->availableGeometry(), placed = frame->frameGeometry();
  // One pixel of play, because QRect::center rounds to whole pixels.
  EXPECT_NEAR(placed.center().y(), centre.y(), 1);
  EXPECT_TRUE(room.contains(placed)) << placed.x() << "," << placed.y();
  // Opened at x = 0 and 1240 wide, the window has its centre near 620. A 620 wide window centred
  // there would reach to about 930, past the screen's 800, so it is pushed left until its right
  // edge meets the screen's.
  EXPECT_EQ(placed.right(), room.right()) << "as near the centre as it lies whole";
  HostSetWindowScale(0);
}

// ---- Paste and the screen's menu ---------------------------------------------------------

TEST_F(FrameWindow, CtrlShiftVPastesTheClipboardAndTheMachineDoesNotSeeIt) {
  // Curly quotes and a line end show that the host passes the text on as it is, in UTF-8, and
  // leaves any conversion to whoever takes the message.
  QGuiApplication::clipboard()->setText(QString::fromUtf8("Ab1 \u201Cq\u201D\n"));
  QTest::keyClick(frame, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
  std::vector<HostMessage> pasted;
  // All the ids are asked for in one call, since a second TakeMessages would find the queue
  // already emptied.
  for (const HostMessage& message : TakeMessages({MSG_USER_PASTE, MSG_KEYDOWN, MSG_CHAR, MSG_KEYUP})) {
    if (message.id == MSG_USER_PASTE)
      pasted.push_back(message);
    else
      EXPECT_NE(message.wParam, uintptr_t('V')) << "only Ctrl and Shift reach the machine";
  }
  ASSERT_EQ(pasted.size(), 1u);
  EXPECT_EQ(pasted[0].text, "Ab1 \xE2\x80\x9Cq\xE2\x80\x9D\n");
  // Emptied for the check that follows, and also because the clipboard is shared by the whole test
  // program.
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(frame, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(TakeMessages({MSG_USER_PASTE}).empty()) << "an empty clipboard pastes nothing";
}

// Opens the screen's menu with state slot 1 and waits until its popup is up. Null when that takes
// over a second, so callers assert on it. They also have to close the menu, or the next call could
// find the old popup still active.
QMenu* OpenMenu(bool pasting = false, bool screenshot = true) {
  HostShowScreenMenu(100, 100, pasting, 1, screenshot);
  QMenu* menu = nullptr;
  WaitUntil([&menu] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; });
  return menu;
}

// Compares the whole text and looks at the menu's own entries, not into submenus; null when there
// is no match.
QAction* ActionNamed(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions())
    if (action->text() == text) return action;
  return nullptr;
}

// The offscreen screen has room for the window at scale 1 only: the larger scales are greyed.
TEST_F(FrameWindow, TheScreenMenuChoosesTheScaleAndPastes) {
  QMenu* menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  for (int scale = 1; scale <= kHostLargestWindowScale; ++scale) {
    QAction* action = ActionNamed(menu, QString("Scale %1\u00D7").arg(scale));
    ASSERT_NE(action, nullptr) << scale;
    // No scale has been chosen yet, so the tick marks the one in use, not the stored 0.
    EXPECT_EQ(action->isChecked(), scale == 1) << scale;
    EXPECT_EQ(action->isEnabled(), scale == 1) << scale << ": offered only where the window fits";
  }
  menu->close();
  HostSetWindowScale(2);  // as chosen on a larger screen
  menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  // The tick follows the chosen scale even though the window does not fit this screen at it.
  EXPECT_TRUE(ActionNamed(menu, QString("Scale 2\u00D7"))->isChecked());
  // trigger() acts like a click but leaves the popup open, hence the close after it. On a greyed
  // entry it would do nothing.
  ActionNamed(menu, QString("Scale 1\u00D7"))->trigger();
  menu->close();
  EXPECT_EQ(HostGetWindowScale(), 1);
  EXPECT_EQ(frame->size(), QSize(kClientWidth, kClientHeight));

  QGuiApplication::clipboard()->setText("RUN");
  menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(ActionNamed(menu, QString("Scale 1\u00D7"))->isChecked());
  ActionNamed(menu, "Paste")->trigger();
  menu->close();
  std::vector<HostMessage> pasted = TakeMessages({MSG_USER_PASTE});
  ASSERT_EQ(pasted.size(), 1u);
  EXPECT_EQ(pasted[0].text, "RUN");
  QGuiApplication::clipboard()->clear();
  HostSetWindowScale(0);
}

// "Stop Paste" in the menu, enabled only while a paste is typed, and Ctrl+Shift+X end the paste;
// the machine does not see the key.
TEST_F(FrameWindow, StopPasteFromTheMenuAndItsKey) {
  QMenu* menu = OpenMenu(false);
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(ActionNamed(menu, "Stop Paste"), nullptr);
  EXPECT_FALSE(ActionNamed(menu, "Stop Paste")->isEnabled()) << "nothing is being pasted";
  menu->close();
  menu = OpenMenu(true);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(ActionNamed(menu, "Stop Paste")->isEnabled());
  ActionNamed(menu, "Stop Paste")->trigger();
  menu->close();
  EXPECT_EQ(TakeMessages({MSG_USER_STOP_PASTE}).size(), 1u);

  QTest::keyClick(frame, Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier);
  size_t stops = 0;
  for (const HostMessage& message : TakeMessages({MSG_USER_STOP_PASTE, MSG_KEYDOWN, MSG_CHAR, MSG_KEYUP})) {
    if (message.id == MSG_USER_STOP_PASTE)
      ++stops;
    else
      EXPECT_NE(message.wParam, uintptr_t('X')) << "only Ctrl and Shift reach the machine";
  }
  EXPECT_EQ(stops, 1u);
}

// Ctrl+Shift+S, L and A save, load and save as; Ctrl+Shift+R rewinds while held (its auto-repeats
// are no new presses). The machine sees none of the letters.
TEST_F(FrameWindow, TheStateKeysPostTheirCommands) {
  constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  QTest::keyClick(frame, Qt::Key_S, kCtrlShift);
  QTest::keyClick(frame, Qt::Key_L, kCtrlShift);
  QTest::keyClick(frame, Qt::Key_A, kCtrlShift);
  QTest::keyPress(frame, Qt::Key_R, kCtrlShift);
  // Built by hand for its last argument, which marks the press as an auto-repeat; QTest::keyPress
  // always sends a fresh one.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_R, kCtrlShift, QString(), true);
  QApplication::sendEvent(frame, &repeat);
  QTest::keyRelease(frame, Qt::Key_R, kCtrlShift);
  std::vector<std::pair<uint32_t, uintptr_t>> posted;
  for (const HostMessage& message : TakeMessages({MSG_USER_SAVE_STATE, MSG_USER_LOAD_STATE, MSG_USER_SAVE_STATE_AS,
                                                  MSG_USER_REWIND, MSG_KEYDOWN, MSG_CHAR, MSG_KEYUP})) {
    // The host's commands have ids from MSG_USER upwards and the keyboard messages lie below it,
    // which is enough to tell them apart.
    if (message.id >= MSG_USER)
      posted.push_back({message.id, message.wParam});
    else
      for (char letter : {'S', 'L', 'A', 'R'}) EXPECT_NE(message.wParam, uintptr_t(letter)) << "only Ctrl and Shift";
  }
  // Comparing the whole list checks order and count as well. Rewind posts 1 on the press and 0 on
  // the release, and the repeat in between adds nothing.
  std::vector<std::pair<uint32_t, uintptr_t>> expected = {
      {MSG_USER_SAVE_STATE, 0}, {MSG_USER_LOAD_STATE, 0}, {MSG_USER_SAVE_STATE_AS, 0},
      {MSG_USER_REWIND, 1},     {MSG_USER_REWIND, 0}};
  EXPECT_EQ(posted, expected);
}

// Ctrl+Shift+P saves a screenshot, once however long it is held; the machine does not see it.
// The menu's "Save Screenshot" does the same, greyed where there is nothing to save.
TEST_F(FrameWindow, TheScreenshotKeyAndMenuEntryPostTheirCommand) {
  constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  QTest::keyPress(frame, Qt::Key_P, kCtrlShift);
  // A held key repeats its press; the flag at the end marks this one as such a repeat, which must
  // not save a second picture.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_P, kCtrlShift, QString(), true);
  QApplication::sendEvent(frame, &repeat);
  QTest::keyRelease(frame, Qt::Key_P, kCtrlShift);
  size_t screenshots = 0;
  for (const HostMessage& message : TakeMessages({MSG_USER_SCREENSHOT, MSG_KEYDOWN, MSG_CHAR, MSG_KEYUP})) {
    if (message.id == MSG_USER_SCREENSHOT)
      ++screenshots;
    else
      EXPECT_NE(message.wParam, uintptr_t('P')) << "only Ctrl and Shift reach the machine";
  }
  EXPECT_EQ(screenshots, 1u);
  QTest::keyClick(frame, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  EXPECT_TRUE(TakeMessages({MSG_USER_SCREENSHOT}).empty()) << "with Alt it is the machine's key";

  // The greyed entry is looked at but not triggered, so the single message counted after the loop
  // comes from the second round.
  for (bool enabled : {false, true}) {
    QMenu* menu = OpenMenu(false, enabled);
    ASSERT_NE(menu, nullptr);
    QAction* action = ActionNamed(menu, "Save Screenshot");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->isEnabled(), enabled);
    if (enabled) action->trigger();
    menu->close();
  }
  EXPECT_EQ(TakeMessages({MSG_USER_SCREENSHOT}).size(), 1u);
}

// A timer's message comes once its time has passed, also to a loop that waits for messages; set
// again, it comes only after the later time.
TEST_F(FrameWindow, ATimerSendsItsMessageOnce) {
  QElapsedTimer waited;
  waited.start();
  HostSetTimer(7, 100);
  // The same id again: this replaces the first setting and does not add a second timer.
  HostSetTimer(7, 200);
  HostMessage message;
  // Other messages, such as a paint, may come first and are passed over.
  do {
    ASSERT_TRUE(HostGetMessage(&message));
  } while (message.id != MSG_TIMER);
  EXPECT_EQ(message.wParam, 7u);
  // 150 lies between the two times: a timer still running on the first setting would come at about
  // 100 and fail, while one set for 200 may come slightly early.
  EXPECT_GT(waited.elapsed(), 150) << "at the later time";
  // Longer than either setting, so a timer that repeats would have sent its message again by now.
  QTest::qWait(250);
  EXPECT_TRUE(TakeMessages({MSG_TIMER}).empty()) << "once";
}

TEST_F(FrameWindow, TheScreenMenuSavesLoadsChoosesTheSlotAndRewinds) {
  // Called directly because OpenMenu always passes slot 1, and the tick is to be seen on another
  // one.
  HostShowScreenMenu(100, 100, false, 3);
  QMenu* menu = nullptr;
  WaitUntil([&menu] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; });
  ASSERT_NE(menu, nullptr);
  for (int slot = 1; slot <= 5; ++slot) {
    QAction* action = ActionNamed(menu, QString("State Slot %1").arg(slot));
    ASSERT_NE(action, nullptr) << slot;
    EXPECT_EQ(action->isChecked(), slot == 3) << slot;
  }
  for (const char* name : {"Save State", "Load State", "Save State As\u2026", "Load State From\u2026", "Rewind"}) {
    ASSERT_NE(ActionNamed(menu, QString::fromUtf8(name)), nullptr) << name;
    ActionNamed(menu, QString::fromUtf8(name))->trigger();
  }
  ActionNamed(menu, "State Slot 2")->trigger();
  menu->close();
  std::vector<std::pair<uint32_t, uintptr_t>> posted;
  for (const HostMessage& message : TakeMessages({MSG_USER_SAVE_STATE, MSG_USER_LOAD_STATE, MSG_USER_SAVE_STATE_AS,
                                                  MSG_USER_LOAD_STATE_FROM, MSG_USER_REWIND, MSG_USER_STATE_SLOT}))
    posted.push_back({message.id, message.wParam});
  // A menu entry cannot be held down, so one trigger of Rewind posts the pair that pressing and
  // releasing the key would: 1, then 0.
  std::vector<std::pair<uint32_t, uintptr_t>> expected = {
      {MSG_USER_SAVE_STATE, 0}, {MSG_USER_LOAD_STATE, 0}, {MSG_USER_SAVE_STATE_AS, 0}, {MSG_USER_LOAD_STATE_FROM, 0},
      {MSG_USER_REWIND, 1},     {MSG_USER_REWIND, 0},     {MSG_USER_STATE_SLOT, 2}};
  EXPECT_EQ(posted, expected);
}

// "Full Screen Aspect" from the screen's menu: on the offscreen platform's 800 × 800 screen, which
// is narrower than 4:3, the 640 × 480 picture fills the width, each of its pixels 1.25 widget
// pixels, black above and below it; the pointer maps back to the picture's pixels.
TEST_F(FrameWindow, FullScreenAspectFillsTheScreenAndMapsThePointer) {
  QMenu* menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  QAction* aspect = ActionNamed(menu, "Full Screen Aspect");
  ASSERT_NE(aspect, nullptr);
  EXPECT_FALSE(aspect->isChecked());
  aspect->trigger();
  menu->close();
  EXPECT_TRUE(HostGetFullScreenAspect());
  ASSERT_TRUE(HostEnterFullScreen());
  ASSERT_TRUE(WaitUntil([this] { return frame->size() == frame->screen()->geometry().size(); }));
  ASSERT_EQ(frame->size(), QSize(800, 800));
  // Blue over the whole picture, then red over its upper left quarter. The colours meet at picture
  // point (320, 240), which is widget point (320 × 1.25, 100 + 240 × 1.25) = (400, 400). The
  // samples at 380 and 420 keep clear of that edge, where uneven scaling could mix the two.
  HostFillRect(HostGetWindowDC(), {0, 0, 640, 480}, HostRgb(0, 0, 0xFF));
  HostFillRect(HostGetWindowDC(), {0, 0, 320, 240}, HostRgb(0xFF, 0, 0));
  HostFlush();
  QImage shown = frame->grab().toImage();
  // The picture is 800 × 3 / 4 = 600 high, which leaves (800 - 600) / 2 = 100 black rows at the
  // top and bottom: the picture covers rows 100 to 699.
  EXPECT_EQ(shown.pixel(0, 99), kBlack);
  EXPECT_EQ(shown.pixel(0, 100), qRgb(0xFF, 0, 0));
  EXPECT_EQ(shown.pixel(380, 380), qRgb(0xFF, 0, 0));
  EXPECT_EQ(shown.pixel(420, 420), qRgb(0, 0, 0xFF));
  EXPECT_EQ(shown.pixel(799, 699), qRgb(0, 0, 0xFF));
  EXPECT_EQ(shown.pixel(799, 700), kBlack);

  TakeMessages();
  // Back through the same numbers: 400 / 1.25 = 320 and (400 - 100) / 1.25 = 240. The last pixel,
  // (799, 699), gives 639.2 and 479.2, which round down to (639, 479) and stay inside the picture.
  SendMouse(frame, QEvent::MouseButtonPress, {400, 400}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(frame, QEvent::MouseButtonRelease, {799, 699}, Qt::LeftButton, Qt::NoButton);
  std::vector<HostMessage> messages = TakeMouseMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(HostPointX(messages[0].lParam), 320);
  EXPECT_EQ(HostPointY(messages[0].lParam), 240);
  EXPECT_EQ(HostPointX(messages[1].lParam), 639);
  EXPECT_EQ(HostPointY(messages[1].lParam), 479);
  HostLeaveFullScreen({40, 30, 40 + kClientWidth, 30 + kClientHeight});
  // The aspect is a setting of the host, so it is put back for tests that expect the whole-factor
  // picture.
  HostSetFullScreenAspect(false);
}

// The paints a present makes, by their areas of the widget.
class PaintAreas final : public QObject {
 public:
  // In widget pixels, added up until the test clears it.
  QRegion painted;

 protected:
  // Notes the area and then hands the event to the base class, which returns false, so the widget
  // still paints as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->rect();
    return QObject::eventFilter(watched, event);
  }
};

// A present paints what was drawn since the last one, at the window's scale, and no more: a
// small change costs little however large the window.
TEST_F(FrameWindow, APresentPaintsWhatWasDrawnSinceTheLast) {
  struct Case {
    const char* what;
    std::function<void(HostDC)> draw;
    QRect drawn;  // client coordinates
  };
  const uint8_t pixel[] = {1};
  HostRgbQuad colors[256] = {};
  colors[1] = {0, 0, 0xFF, 0};
  const Case cases[] = {
      {"a fill", [](HostDC dc) { HostFillRect(dc, {10, 20, 30, 40}, HostRgb(0xFF, 0, 0)); }, QRect(10, 20, 20, 20)},
      {"a blit through the origin",
       [&](HostDC dc) {
         // The blit goes to (3, 4) from an origin of (100, 200), so the area to be painted is the
         // single pixel (103, 204). The origin is set back afterwards so that the next case draws
         // where its numbers say.
         HostSetViewportOrigin(dc, 100, 200);
         HostBlitIndexed(dc, 3, 4, 1, 1, {pixel, 1, 1, 1, colors}, 0, 0);
         HostSetViewportOrigin(dc, 0, 0);
       },
       QRect(103, 204, 1, 1)},
      {"a fill and a line far apart",
       [](HostDC dc) {
         // Two small areas far apart are expected as one paint of the rectangle around both, from
         // (0, 0) to (510, 310).
         HostFillRect(dc, {500, 300, 510, 310}, HostRgb(0, 0xFF, 0));
         HostFillRect(dc, {0, 0, 2, 2}, HostRgb(0, 0xFF, 0));
       },
       QRect(0, 0, 510, 310)},
  };
  HostSetWindowScale(2);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
  // Lets the paints caused by the change of scale finish before the filter starts to listen.
  QApplication::processEvents();
  PaintAreas paints;
  frame->installEventFilter(&paints);
  for (const Case& c : cases) {
    // Has to come before the region is cleared, or drawing left over from earlier would count
    // towards this case.
    HostFlush();  // what came before is shown
    paints.painted = QRegion();
    HostDC dc = HostGetWindowDC();
    c.draw(dc);
    HostReleaseDC(dc);
    HostFlush();
    // From client to widget pixels at scale 2: the fill at (10, 20), 20 × 20, becomes (20, 40), 40
    // × 40.
    QRect expected(c.drawn.topLeft() * 2, c.drawn.size() * 2);
    // The first check finds a part that was left out, the second a paint that reaches too far;
    // either alone would let the other pass.
    EXPECT_EQ(paints.painted.intersected(expected), QRegion(expected)) << c.what << ": all that was drawn";
    EXPECT_EQ(paints.painted.boundingRect(), expected) << c.what << ": no more than was drawn";
  }
  frame->removeEventFilter(&paints);
  HostSetWindowScale(0);
}

}  // namespace
