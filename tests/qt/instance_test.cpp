// The instance socket on the desktop host: a second start's path ends the message loop's wait.
#include <future>
#include <string>

#include "tests/qt/qt_fixture.h"

namespace {

constexpr int kGiveUpMs = 5000;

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

}  // namespace
