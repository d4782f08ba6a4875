// The mouse card on the desktop, with Qt's real mouse events on the offscreen platform: while the
// machine has its mouse on, a click on the screen captures the pointer (grabbed and hidden), its
// moves then move the card's position over the whole window, its button is the card's, and the
// mouse joystick's release chord (a click with Ctrl held) lets the pointer go, after which its
// moves no longer reach the machine; the machine turning its mouse off lets it go as well.
#include <QApplication>
#include <QTest>
#include <QWidget>

#include "machine/machine.h"
#include "tests/cards/mouse_card_support.h"
#include "tests/qt/qt_fixture.h"
#include "tests/support/test_support.h"

namespace {

using namespace mouse;

class MouseCardDesktop : public QtFrame {
 protected:
  void SetUp() override {
    QtFrame::SetUp();
    ASSERT_TRUE(StartWithTheMouseOn(folder));
  }
  void TearDown() override {
    HostSetCapture(false);
    MemoryDestroy();
  }

  // The frame takes the mouse messages the events queued, as the message loop hands them on.
  static void Deliver() {
    for (const HostMessage& message : TakeMessages({MSG_MOUSEMOVE, MSG_LBUTTONDOWN, MSG_LBUTTONUP}))
      FrameWndProc(message);
  }
  void Move(int x, int y) {
    QTest::mouseMove(frame, QPoint(x, y));
    Deliver();
  }
  void Click(Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QPoint at = frame->mapFromGlobal(QCursor::pos());
    QTest::mousePress(frame, Qt::LeftButton, modifiers, at);
    Deliver();
    QTest::mouseRelease(frame, Qt::LeftButton, modifiers, at);
    Deliver();
  }
  bool Captured() const {
    return QWidget::mouseGrabber() == frame && frame->cursor().shape() == Qt::BlankCursor;
  }

  TestFolder folder;
};

TEST_F(MouseCardDesktop, AClickCapturesThePointerWhoseMovesAndButtonAreTheCardsUntilTheChord) {
  Move(kAreaLeft + 100, kAreaTop + 100);
  EXPECT_FALSE(Captured());
  CardView before = ReadCard();
  EXPECT_EQ(before.x, 0) << "not captured: the pointer's moves stay the desktop's";
  EXPECT_EQ(before.y, 0);

  Click();
  ASSERT_TRUE(Captured()) << "a click on the screen captures the pointer while the machine uses the mouse";
  EXPECT_FALSE(ReadCard().status & kMouseStatusDown) << "the capturing click is not the machine's";

  struct Place {
    int x, y;          // in the window
    int cardX, cardY;  // on the card's default window, 0-1023
  };
  const Place kPlaces[] = {
      {kAreaLeft, kAreaTop, 0, 0},
      {kAreaLeft + kAreaWidth, kAreaTop + kAreaHeight, 1023, 1023},
      {kAreaLeft + kAreaWidth / 4, kAreaTop + kAreaHeight / 2, 256, 512},
  };
  for (const Place& p : kPlaces) {
    Move(p.x, p.y);
    CardView card = ReadCard();
    EXPECT_NEAR(card.x, p.cardX, 1) << p.x << "," << p.y;
    EXPECT_NEAR(card.y, p.cardY, 1) << p.x << "," << p.y;
    EXPECT_TRUE(card.status & kMouseStatusMoved);
  }

  QTest::mousePress(frame, Qt::LeftButton, Qt::NoModifier, QPoint(kAreaLeft + 10, kAreaTop + 10));
  Deliver();
  EXPECT_TRUE(ReadCard().status & kMouseStatusDown) << "the button while captured is the card's";
  QTest::mouseRelease(frame, Qt::LeftButton, Qt::NoModifier, QPoint(kAreaLeft + 10, kAreaTop + 10));
  Deliver();
  EXPECT_FALSE(ReadCard().status & kMouseStatusDown);

  Click(Qt::ControlModifier);
  EXPECT_FALSE(Captured()) << "Ctrl and a click let the pointer go";
  EXPECT_EQ(frame->cursor().shape(), Qt::ArrowCursor);
  CardView released = ReadCard();
  Move(kAreaLeft + kAreaWidth, kAreaTop + kAreaHeight);
  CardView after = ReadCard();
  EXPECT_EQ(after.x, released.x) << "the moves no longer reach the machine";
  EXPECT_EQ(after.y, released.y);
  EXPECT_FALSE(after.status & kMouseStatusMoved);
}

TEST_F(MouseCardDesktop, TheMachineTurningItsMouseOffLetsThePointerGo) {
  Move(kAreaLeft + 50, kAreaTop + 50);
  Click();
  ASSERT_TRUE(Captured());
  Command(kMouseCommandSetMode, 0);
  Move(kAreaLeft + 60, kAreaTop + 60);
  EXPECT_FALSE(Captured());
  Click();
  EXPECT_FALSE(Captured()) << "with the mouse off a click does not capture it again";
}

}  // namespace
