// One instance: a second start hands its disk image over the user's local socket; other users,
// requests that are no path and stale or foreign socket files are dealt with.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "host/headless/headless.h"
#include "host/window.h"
#include "tests/support/test_support.h"

namespace {

constexpr uid_t kNobody = 65534;
constexpr auto kWaitLimit = std::chrono::seconds(5);

// The instance's socket in a runtime folder of the test's own.
class Instance : public testing::Test {
 protected:
  void SetUp() override {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    savedRuntime = runtime ? runtime : "";
    hadRuntime = runtime != nullptr;
    setenv("XDG_RUNTIME_DIR", folder.Path().substr(0, folder.Path().size() - 1).c_str(), 1);
    socketPath = folder.Path() + "vintra.socket";
  }
  void TearDown() override {
    HostStopInstanceServer();
    if (hadRuntime) setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
  }

  // A socket at the instance's path: listening, or bound only (left by an ended process).
  int MakeSocketFile(bool listening) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath.c_str());
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (listening) {
      EXPECT_EQ(listen(fd, 1), 0);
    }
    return fd;
  }

  // A connection to the instance's socket; -1 when none could be made.
  int ConnectRaw() const {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }

  // Connects, sends `request` whole and ends it; -1 when no connection could be made.
  int SendRaw(const std::string& request) {
    int fd = ConnectRaw();
    if (fd < 0) return -1;
    EXPECT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    shutdown(fd, SHUT_WR);
    return fd;
  }

  // Hands `path` over as a second start does (it waits for the answer, so from another thread)
  // while this one polls the queue; the messages it took.
  std::vector<HostMessage> HandOver(const std::string& path, bool* taken) {
    auto sender = std::async(std::launch::async, [path] { return HostSendToInstance(path.c_str()); });
    std::vector<HostMessage> messages;
    while (sender.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) Poll(messages);
    Poll(messages);
    *taken = sender.get();
    return messages;
  }

  static void Poll(std::vector<HostMessage>& messages) {
    HostMessage message;
    while (HostPeekMessage(&message)) messages.push_back(message);
  }

  TestFolder folder;
  std::string socketPath;
  std::string savedRuntime;
  bool hadRuntime = false;
};

TEST_F(Instance, ASecondStartHandsItsPathToTheRunningInstance) {
  ASSERT_TRUE(HostStartInstanceServer());
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  struct Case {
    std::string given, received;
  };
  const Case cases[] = {
      {"/images/My Disk.dsk", "/images/My Disk.dsk"},
      {"relative.dsk", std::string(cwd) + "/relative.dsk"},  // the running instance has a folder of its own
  };
  for (const Case& c : cases) {
    bool taken = false;
    std::vector<HostMessage> messages = HandOver(c.given, &taken);
    EXPECT_TRUE(taken) << c.given;
    ASSERT_EQ(messages.size(), 1u) << c.given;
    EXPECT_EQ(messages[0].id, uint32_t(MSG_EXECUTE));
    EXPECT_EQ(messages[0].text, c.received);
  }
}

TEST_F(Instance, WithNoInstanceRunningNothingIsHandedOver) {
  bool taken = true;
  EXPECT_TRUE(HandOver("/images/a.dsk", &taken).empty());
  EXPECT_FALSE(taken);
}

TEST_F(Instance, ARequestThatIsNoPathIsRefusedWithoutEffect) {
  ASSERT_TRUE(HostStartInstanceServer());
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"relative", "a.dsk"},
      {"a zero byte", std::string("/a.dsk\0/b.dsk", 13)},
      {"longer than a path", "/" + std::string(PATH_MAX, 'a')},
  };
  for (const auto& [what, request] : cases) {
    int fd = SendRaw(request);
    ASSERT_GE(fd, 0) << what;
    std::vector<HostMessage> messages;
    Poll(messages);
    EXPECT_TRUE(messages.empty()) << what;
    char reply = 0;
    EXPECT_LE(read(fd, &reply, 1), 0) << what << ": no acknowledgement";
    close(fd);
  }
  bool taken = false;
  EXPECT_EQ(HandOver("/images/a.dsk", &taken).size(), 1u) << "still listening";
  EXPECT_TRUE(taken);
}

// A sender that is slow to write keeps neither this loop waiting nor its own request from
// arriving: the rest is sent only after the loop has polled twice since the first part.
TEST_F(Instance, ARequestSentInPartsBetweenPollsIsTaken) {
  ASSERT_TRUE(HostStartInstanceServer());
  std::atomic<bool> firstPartSent{false};
  std::atomic<int> pollsSince{0};
  auto sender = std::async(std::launch::async, [&] {
    return TestSendInTwoParts(socketPath, "/images/", "a.dsk", firstPartSent, [&] { return pollsSince >= 2; });
  });
  std::vector<HostMessage> messages;
  while (sender.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    bool after = firstPartSent;
    Poll(messages);
    if (after) ++pollsSince;
  }
  Poll(messages);
  EXPECT_TRUE(sender.get());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "/images/a.dsk");
}

// Connections that send nothing: a real second start still gets through while they wait, only
// a few of them stay open, and those are ended when their time runs out.
TEST_F(Instance, IdleConnectionsAreBoundedInNumberAndTime) {
  constexpr int kWaiting = 9;  // as many as the backlog holds
  constexpr int kMore = 32;
  ASSERT_TRUE(HostStartInstanceServer());
  std::vector<int> idle;
  for (int i = 0; i < kWaiting; ++i) {
    idle.push_back(ConnectRaw());
    ASSERT_GE(idle.back(), 0) << i;
  }
  bool taken = false;
  EXPECT_EQ(HandOver("/images/a.dsk", &taken).size(), 1u);
  ASSERT_TRUE(taken) << "not kept out by the idle ones";
  std::vector<HostMessage> messages;
  for (int i = 0; i < kMore; ++i) {
    idle.push_back(ConnectRaw());
    ASSERT_GE(idle.back(), 0) << i;
    Poll(messages);
  }
  auto open = [&] {
    int count = 0;
    char byte;
    for (int fd : idle) count += recv(fd, &byte, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
    return count;
  };
  EXPECT_LE(open(), kMore / 2) << "the oldest give their places up";
  auto start = std::chrono::steady_clock::now();
  while (open() > 0 && std::chrono::steady_clock::now() - start < kWaitLimit) Poll(messages);
  EXPECT_EQ(open(), 0) << "ended when their time ran out";
  EXPECT_TRUE(messages.empty());
  for (int fd : idle) close(fd);
}

// Three starts at the same moment, as a file manager opening three files makes them: the first
// that finds no instance takes a while before it listens, and the others wait for it and hand
// their paths over. Each start is a process of its own, released by the same pipe.
TEST_F(Instance, StartsAtTheSameMomentEndInOneInstance) {
  constexpr int kStarts = 3;
  constexpr int kHandedOver = 10;  // the exit status of a start that handed over; an instance's is the paths it took
  constexpr int kNoServer = 20;
  constexpr useconds_t kStartUpMicroseconds = 300000;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> starts;
  for (int i = 0; i < kStarts; ++i) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(go[1]);
      char byte;
      if (read(go[0], &byte, 1) != 0) _exit(30);  // all go when the pipe closes
      if (HostSendToInstance(("/images/" + std::to_string(i) + ".dsk").c_str())) _exit(kHandedOver);
      usleep(kStartUpMicroseconds);  // the start's own work before it listens
      if (!HostStartInstanceServer()) _exit(kNoServer);
      std::vector<HostMessage> messages;
      auto start = std::chrono::steady_clock::now();
      while (messages.size() < kStarts - 1 && std::chrono::steady_clock::now() - start < kWaitLimit) Poll(messages);
      _exit(int(messages.size()));
    }
    starts.push_back(child);
  }
  close(go[0]);
  close(go[1]);
  std::vector<int> results;
  for (pid_t child : starts) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    results.push_back(WEXITSTATUS(status));
  }
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results, (std::vector<int>{kStarts - 1, kHandedOver, kHandedOver}))
      << "an instance's status: the paths it took; " << kNoServer << ": a second instance that could not listen";
}

// The socket file is opened to everyone here, so that only the check of the sender's user id
// stands in the way.
TEST_F(Instance, AnotherUsersConnectionIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "changing the user needs root";
  ASSERT_TRUE(HostStartInstanceServer());
  ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(socketPath.c_str(), 0666), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
    int fd = ConnectRaw();
    if (fd < 0) _exit(4);
    send(fd, "/images/a.dsk", 13, MSG_NOSIGNAL);  // may find the connection closed already
    shutdown(fd, SHUT_WR);
    char reply = 0;
    _exit(read(fd, &reply, 1) == 1 ? 1 : 0);  // 0: connected but refused
  }
  std::vector<HostMessage> messages;
  int status = 0;
  auto start = std::chrono::steady_clock::now();
  while (waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() - start < kWaitLimit) Poll(messages);
  Poll(messages);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: acknowledged, 3: no user change, 4: no connection";
  EXPECT_TRUE(messages.empty());
}

TEST_F(Instance, ASocketFileLeftBehindIsReplacedAndALiveOneOrAnotherFileIsLeftAlone) {
  struct Case {
    const char* what;
    int kind;  // 0 bound only, 1 listening, 2 a plain file
    bool started;
  };
  const Case cases[] = {
      {"left by an ended instance", 0, true},
      {"another instance listening", 1, false},
      {"a plain file", 2, false},
  };
  for (const Case& c : cases) {
    int fd = -1;
    if (c.kind == 2) folder.Write("vintra.socket", {'x'});
    else fd = MakeSocketFile(c.kind == 1);
    EXPECT_EQ(HostStartInstanceServer(), c.started) << c.what;
    if (c.started) {
      bool taken = false;
      EXPECT_EQ(HandOver("/images/a.dsk", &taken).size(), 1u) << c.what;
      EXPECT_TRUE(taken) << c.what;
    }
    EXPECT_TRUE(HostFileExists(socketPath.c_str())) << c.what;
    if (c.kind == 2) {
      EXPECT_EQ(folder.Read("vintra.socket"), std::vector<uint8_t>{'x'}) << c.what;
    }
    HostStopInstanceServer();
    if (fd >= 0) close(fd);
    unlink(socketPath.c_str());
  }
}

// Without a runtime folder the socket goes to a folder of ours under /tmp, used only while it is
// this user's and closed to others.
TEST_F(Instance, TheFolderUnderTmpMustBeTheUsersAlone) {
  std::string own = "/tmp/vintra-" + std::to_string(geteuid());
  for (const char* relative : {"run", "./run"}) {
    setenv("XDG_RUNTIME_DIR", relative, 1);
    ASSERT_TRUE(HostStartInstanceServer()) << relative;
    EXPECT_TRUE(HostFileExists((own + "/vintra.socket").c_str())) << relative << " is not used";
    HostStopInstanceServer();
  }
  unsetenv("XDG_RUNTIME_DIR");
  ASSERT_TRUE(HostStartInstanceServer());
  struct stat info;
  ASSERT_EQ(lstat(own.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(HostFileExists((own + "/vintra.socket").c_str()));
  HostStopInstanceServer();
  ASSERT_EQ(chmod(own.c_str(), 0755), 0);
  EXPECT_FALSE(HostStartInstanceServer()) << "open to others";
  EXPECT_FALSE(HostSendToInstance("/images/a.dsk"));
  ASSERT_EQ(chmod(own.c_str(), 0700), 0);
}

}  // namespace
