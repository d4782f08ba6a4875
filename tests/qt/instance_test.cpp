// The instance socket on the desktop host: a second start's path ends the message loop's wait,
// and a sender that is slow to write never holds the loop up.
#include <atomic>
#include <cstdlib>
#include <future>
#include <string>

#include "tests/qt/qt_fixture.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kGiveUpMs = 5000;
constexpr int kTurnMs = 10;
constexpr int kTurnsToGiveUp = kGiveUpMs / kTurnMs;  // of the loop, before the test gives up

using QtInstance = QtFrame;

TEST_F(QtInstance, APathHandedOverEndsTheWaitAsAnExecuteMessage) {
  ASSERT_TRUE(HostStartInstanceServer());
  auto sender = std::async(std::launch::async, [] { return HostSendToInstance("/images/a.dsk"); });
  QTimer::singleShot(kGiveUpMs, [] { HostPostMessage(MSG_USER); });  // so that a fault cannot hang the test
  HostMessage message;
  ASSERT_TRUE(HostGetMessage(&message));
  EXPECT_EQ(message.id, uint32_t(MSG_EXECUTE));
  EXPECT_EQ(message.text, "/images/a.dsk");
  EXPECT_TRUE(sender.get()) << "acknowledged";
  HostStopInstanceServer();
}

// The sender writes half its path, then waits until the loop has taken two of a timer's
// messages before it writes the rest: only a loop that never waits for a read gets there.
TEST_F(QtInstance, ASlowSenderKeepsTheLoopTurningAndIsTakenWhenItEnds) {
  TestFolder runtime;
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  std::string savedRuntime = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  ASSERT_TRUE(HostStartInstanceServer());
  std::atomic<bool> halfSent{false};
  std::atomic<int> turnsSince{0};
  auto sender = std::async(std::launch::async, [&] {
    return TestSendInTwoParts(runtime.Path() + "vintra.socket", "/images/", "a.dsk", halfSent, [&] { return turnsSince >= 2; });
  });
  QTimer turns;
  QObject::connect(&turns, &QTimer::timeout, [] { HostPostMessage(MSG_USER); });
  turns.start(kTurnMs);
  HostMessage message = {};
  for (int turn = 0; turn < kTurnsToGiveUp && message.id != MSG_EXECUTE; ++turn) {
    ASSERT_TRUE(HostGetMessage(&message));
    if (message.id == MSG_USER && halfSent) ++turnsSince;
  }
  EXPECT_EQ(message.id, uint32_t(MSG_EXECUTE));
  EXPECT_EQ(message.text, "/images/a.dsk");
  EXPECT_TRUE(sender.get()) << "acknowledged";
  HostStopInstanceServer();
  if (saved) setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
