// The program's place on the desktop: the user's data folder, the desktop's database tools, and
// the local socket through which a second start hands its disk image to the running instance.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/posix/posix.h"
#include "host/window.h"

extern char** environ;

namespace {

constexpr const char* kSocketName = "vintra.socket";
constexpr const char* kLockName = "vintra.lock";
constexpr uint32_t kLockWaitMs = 10000;
constexpr uint32_t kLockPollMs = 10;
constexpr const char* kPrivateFolderPrefix = "/tmp/vintra-";  // followed by the user id
constexpr mode_t kPrivateMode = 0700;
constexpr mode_t kSocketMode = 0600;
constexpr int kBacklog = 8;
constexpr size_t kMaxRequest = PATH_MAX - 1;  // the longest path the system takes, without its end
constexpr uint32_t kRequestTimeoutMs = 2000;  // for a whole request: a sender that stalls is dropped
constexpr size_t kMaxSenders = 8;             // connections read at one time
constexpr time_t kReplyTimeoutSeconds = 5;
constexpr char kAccepted = '1';
constexpr const char* kSystemDataFolders = "/usr/local/share:/usr/share";
constexpr const char* kPicturesTool = "xdg-user-dir";
constexpr const char* kPicturesArgument = "PICTURES";
constexpr const char* kPicturesInHome = "Pictures";
constexpr uint32_t kToolTimeLimitMs = 3000;
constexpr uint32_t kToolPollMs = 10;
constexpr size_t kMaxToolOutput = PATH_MAX;  // a folder's path and its line break

// A connection of another start, read as its bytes arrive.
struct Sender {
  int fd;
  uint32_t deadline;  // tick count by which its request must have ended
  std::string request;
};

int listener = -1;
std::string listenerPath;
std::vector<Sender> senders;
int startLock = -1;

std::string GetEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The folder of the socket and its lock: $XDG_RUNTIME_DIR when it is absolute, else a folder of
// ours under /tmp that only this user may enter (made when missing; refused when it is a link,
// someone else's, or open to others).
bool GetPrivateFolder(std::string& folder) {
  folder = GetEnvironment("XDG_RUNTIME_DIR");
  if (folder[0] == '/') return true;
  folder = kPrivateFolderPrefix + std::to_string(geteuid());
  if (mkdir(folder.c_str(), kPrivateMode) != 0 && errno != EEXIST) return false;
  struct stat info;
  return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & 077) == 0;
}

bool GetSocketPath(std::string& path) {
  std::string folder;
  if (!GetPrivateFolder(folder)) return false;
  path = folder + "/" + kSocketName;
  return path.size() < sizeof(sockaddr_un{}.sun_path);
}

// The start lock: a start that finds no instance holds it until its own socket listens, so that
// starts at the same moment wait for the first and hand over to it. It is waited for a limited
// time (a start that hangs keeps no other from running), and the system drops it when the
// process ends.
void HoldStartLock() {
  std::string folder;
  if (startLock >= 0 || !GetPrivateFolder(folder)) return;
  startLock = open((folder + "/" + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kSocketMode);
  if (startLock < 0) return;
  for (uint32_t waited = 0; flock(startLock, LOCK_EX | LOCK_NB) != 0; waited += kLockPollMs) {
    if (waited >= kLockWaitMs) {
      close(startLock);
      startLock = -1;
      return;
    }
    PosixSleep(kLockPollMs);
  }
}

void ReleaseStartLock() {
  if (startLock < 0) return;
  close(startLock);
  startLock = -1;
}

// The local socket address of `path`, which GetSocketPath has made short enough for it.
sockaddr_un SocketAddress(const std::string& path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// A connected socket to `path`, or -1 with errno set.
int Connect(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address = SocketAddress(path);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

void SetTimeout(int fd, int option, time_t seconds) {
  timeval timeout = {seconds, 0};
  setsockopt(fd, SOL_SOCKET, option, &timeout, sizeof timeout);
}

// A request is an absolute path: no longer than the system takes, without a zero byte.
bool IsPathRequest(const std::string& request) {
  return !request.empty() && request.size() <= kMaxRequest && request[0] == '/' &&
         request.find('\0') == std::string::npos;
}

bool IsFromThisUser(int fd) {
  ucred peer = {};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

// Reads what has arrived on one sender's connection without waiting for more; false once the
// connection is done with (its request ended, failed or grew past a path's length).
bool ReadAvailable(Sender& sender) {
  char buffer[512];
  for (;;) {
    ssize_t n = read(sender.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    if (n == 0) {
      if (IsPathRequest(sender.request)) {
        HostPostMessage(MSG_EXECUTE, 0, 0, sender.request);
        send(sender.fd, &kAccepted, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      }
      return false;
    }
    sender.request.append(buffer, size_t(n));
    if (sender.request.size() > kMaxRequest) return false;
  }
}

// Takes every connection waiting; another user's is closed unread, and when all places are
// taken the oldest sender gives its place up.
void AcceptSenders() {
  for (;;) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0 && errno == EINTR) continue;
    if (fd < 0) return;
    if (!IsFromThisUser(fd)) {
      close(fd);
      continue;
    }
    if (senders.size() >= kMaxSenders) {
      close(senders.front().fd);
      senders.erase(senders.begin());
    }
    senders.push_back({fd, PosixGetTickCount() + kRequestTimeoutMs, ""});
  }
}

// True once `deadline` has passed, also across the tick count's wrap.
bool Passed(uint32_t deadline) { return int32_t(PosixGetTickCount() - deadline) >= 0; }

// A socket listening at `path`: a socket file left by an instance that ended is replaced; a live
// one, or any other file, is left alone (-1).
int Listen(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) return -1;  // not ours to remove
    int probe = Connect(path);
    if (probe >= 0) {
      close(probe);
      return -1;  // an instance listens there
    }
    if (errno != ECONNREFUSED) return -1;
    unlink(path.c_str());
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address = SocketAddress(path);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || chmod(path.c_str(), kSocketMode) != 0 ||
      listen(fd, kBacklog) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string MakeAbsolute(const char* path) {
  if (path[0] == '/') return path;
  char folder[PATH_MAX];
  if (!getcwd(folder, sizeof folder)) return "";
  return std::string(folder) + "/" + path;
}

// Starts the program `name`, found on PATH, with the one argument and without a shell, its
// standard output into `output` (-1: discarded) and its standard error discarded; the child's
// id, or -1 when it is not on PATH or cannot start.
pid_t StartTool(const char* name, const char* argument, int output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output >= 0)
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(name), const_cast<char*>(argument), nullptr};
  pid_t child = 0;
  int failed = posix_spawnp(&child, name, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? child : -1;
}

// Waits for the child to end; true when it ended with status 0.
bool AwaitTool(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads the child's output from `pipe` until it ends; false when it is longer than
// kMaxToolOutput or has not ended by `deadline`.
bool ReadPipe(int pipe, uint32_t deadline, std::string& text) {
  char buffer[512];
  for (;;) {
    int left = int32_t(deadline - PosixGetTickCount());
    if (left <= 0) return false;
    pollfd wait = {pipe, POLLIN, 0};
    int ready = poll(&wait, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    ssize_t n = read(pipe, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    text.append(buffer, size_t(n));
    if (text.size() > kMaxToolOutput) return false;
  }
}

// Waits for the child until `deadline`, and ends it then; true when it ended by itself with
// status 0.
bool AwaitToolUntil(pid_t child, uint32_t deadline) {
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 && int32_t(deadline - PosixGetTickCount()) > 0)
    PosixSleep(kToolPollMs);
  if (ended == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  kill(child, SIGKILL);
  AwaitTool(child);
  return false;
}

// Runs `name` as StartTool does and takes the first line it prints; false when it cannot start,
// fails, prints too much, or has not ended within kToolTimeLimitMs (it is then ended).
bool ReadToolOutput(const char* name, const char* argument, std::string& line) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  pid_t child = StartTool(name, argument, ends[1]);
  close(ends[1]);
  if (child < 0) {
    close(ends[0]);
    return false;
  }
  uint32_t deadline = PosixGetTickCount() + kToolTimeLimitMs;
  std::string text;
  bool read = ReadPipe(ends[0], deadline, text);
  close(ends[0]);
  if (!read) deadline = PosixGetTickCount();  // no need to wait for it any longer
  if (!AwaitToolUntil(child, deadline) || !read) return false;
  line = text.substr(0, text.find('\n'));
  return true;
}

}  // namespace

std::string HostGetDataDirectory() {
  std::string data = PosixGetXdgFolder("XDG_DATA_HOME", ".local/share");
  return data.back() == '/' ? data : data + '/';
}

std::vector<std::string> HostGetSystemDataDirectories() {
  std::string list = GetEnvironment("XDG_DATA_DIRS");
  if (list.empty()) list = kSystemDataFolders;
  std::vector<std::string> folders;
  for (size_t start = 0; start <= list.size();) {
    size_t end = std::min(list.find(':', start), list.size());
    std::string folder = list.substr(start, end - start);
    if (folder[0] == '/') folders.push_back(folder.back() == '/' ? folder : folder + '/');  // a relative one is not used
    start = end + 1;
  }
  return folders;
}

bool HostRunTool(const char* name, const char* argument) {
  pid_t child = StartTool(name, argument, -1);
  return child > 0 && AwaitTool(child);
}

std::string HostGetPicturesDirectory() {
  std::string folder;
  if (!ReadToolOutput(kPicturesTool, kPicturesArgument, folder) || folder.empty() || folder[0] != '/')
    folder = PosixGetXdgFolder(nullptr, kPicturesInHome);
  return folder.back() == '/' ? folder : folder + '/';
}

int PosixStartInstanceServer() {
  if (listener >= 0) return listener;
  HoldStartLock();
  std::string path;
  if (GetSocketPath(path)) listener = Listen(path);
  if (listener >= 0) listenerPath = path;
  ReleaseStartLock();
  return listener;
}

void PosixStopInstanceServer() {
  ReleaseStartLock();
  if (listener < 0) return;
  for (const Sender& sender : senders) close(sender.fd);
  senders.clear();
  close(listener);
  unlink(listenerPath.c_str());
  listener = -1;
  listenerPath.clear();
}

void PosixTakeInstanceRequests() {
  if (listener < 0) return;
  AcceptSenders();
  for (auto sender = senders.begin(); sender != senders.end();) {
    if (ReadAvailable(*sender) && !Passed(sender->deadline)) {
      ++sender;
      continue;
    }
    close(sender->fd);
    sender = senders.erase(sender);
  }
}

std::vector<int> PosixGetInstanceSockets() {
  std::vector<int> sockets;
  if (listener >= 0) sockets.push_back(listener);
  for (const Sender& sender : senders) sockets.push_back(sender.fd);
  return sockets;
}

int PosixGetInstanceWaitLimit() {
  int limit = -1;
  for (const Sender& sender : senders) {
    int left = std::max(0, int32_t(sender.deadline - PosixGetTickCount()));
    if (limit < 0 || left < limit) limit = left;
  }
  return limit;
}

bool HostSendToInstance(const char* path) {
  std::string request = MakeAbsolute(path);
  std::string socketPath;
  if (!IsPathRequest(request) || !GetSocketPath(socketPath)) return false;
  HoldStartLock();
  int fd = Connect(socketPath);
  if (fd < 0) return false;  // this start becomes the instance, and lets go of the lock once it listens
  ReleaseStartLock();
  bool sent = true;
  for (size_t done = 0; sent && done < request.size();) {
    ssize_t n = send(fd, request.data() + done, request.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    sent = n > 0;
    if (sent) done += size_t(n);
  }
  char reply = 0;
  ssize_t n = -1;
  if (sent && shutdown(fd, SHUT_WR) == 0) {
    SetTimeout(fd, SO_RCVTIMEO, kReplyTimeoutSeconds);
    do n = read(fd, &reply, 1);
    while (n < 0 && errno == EINTR);
  }
  close(fd);
  return n == 1 && reply == kAccepted;
}
