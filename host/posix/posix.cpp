// POSIX services: time, program path, files, memory and shared libraries.
#include "host/posix/posix.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

constexpr uint32_t kTickStepMs = 10;  // the tick the pacing was written against moves in 10 ms steps

constexpr int kMaxLinkDepth = 40;  // as the kernel's own limit on links followed
constexpr const char* kReplacementMark = ".tmp-";  // after the target's name, before six characters
constexpr mode_t kModeBits = 07777;

constexpr mode_t kPrivateFolderMode = 0700;  // the program's own folders: settings, data
constexpr mode_t kUserFolderMode = 0755;     // a folder the user opens, such as the pictures'

// Creates every missing folder of `path` (which ends in '/') with `mode`.
bool MakeFolders(const std::string& path, mode_t mode = kPrivateFolderMode) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool WriteAll(int fd, const std::string& contents) {
  size_t done = 0;
  while (done < contents.size()) {
    ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Follows `path` through symbolic links to the file a write would reach, which need not exist
// yet; false for a loop.
bool FollowLinks(std::string& path) {
  for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
    char link[PATH_MAX];
    ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
    if (n < 0) return errno == EINVAL || errno == ENOENT;  // no link (EINVAL), or nothing there
    std::string to(link, size_t(n));
    if (to.starts_with('/')) {
      path = to;
    } else {
      size_t slash = path.rfind('/');
      path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + to;
    }
  }
  return false;
}

// A data file whose owner has kept the write permission. Read-only means no 'w' for the owner,
// also for a process (root) that could write it anyway; a file this process may not write is
// left alone too, as a rename would replace it regardless of its permissions.
bool MayReplace(const std::string& path, const struct stat& info) {
  if (!S_ISREG(info.st_mode) || !(info.st_mode & S_IWUSR)) return false;
  return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Gives the new file the old one's mode, and its owner and group where this process may: a
// user who may not give a file away keeps it, and the old group where the user belongs to it.
bool TakeOwnerAndMode(int fd, const struct stat& old) {
  if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    int groupOnly = fchown(fd, uid_t(-1), old.st_gid);
    static_cast<void>(groupOnly);  // failing, the file stays the user's own
  }
  return fchmod(fd, old.st_mode & kModeBits) == 0;  // after the owner: a chown clears set-id bits
}

constexpr int64_t kNanosecondsPerSecond = 1000000000;
constexpr int64_t kNanosecondsPerMillisecond = 1000000;
// The last part of a busy wait is spun: a sleep, even with the least timer slack, wakes late.
constexpr int64_t kBusyWaitSpinNanoseconds = 5000;
constexpr unsigned long kLeastTimerSlack = 1;  // nanoseconds; 0 would restore the default

int64_t GetMonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

// The monotonic clock in milliseconds, down to the start of its tick step: what the tick count
// reads now.
int64_t StepNowMs() {
  int64_t milliseconds = GetMonotonicNanoseconds() / kNanosecondsPerMillisecond;
  return milliseconds - milliseconds % kTickStepMs;
}

// Sleeps until `wake` on the monotonic clock; a signal does not end the sleep early. The timer
// slack is a thread's own, so each thread that waits sets it once.
void SleepUntil(int64_t wake) {
  thread_local bool leastSlack = false;
  if (!leastSlack) leastSlack = prctl(PR_SET_TIMERSLACK, kLeastTimerSlack, 0, 0, 0) == 0;
  timespec at{time_t(wake / kNanosecondsPerSecond), long(wake % kNanosecondsPerSecond)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

}  // namespace

uint32_t PosixGetTickCount() { return uint32_t(StepNowMs()); }

HostLocalTime PosixGetLocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

void PosixSleep(uint32_t milliseconds) {
  timespec wait{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

void PosixBusyWait(uint32_t units) {
  int64_t length = int64_t(units) * kPosixBusyWaitUnitNanoseconds;
  int64_t deadline = GetMonotonicNanoseconds() + length;
  if (length > kBusyWaitSpinNanoseconds) SleepUntil(deadline - kBusyWaitSpinNanoseconds);
  while (GetMonotonicNanoseconds() < deadline) {
  }
}

void PosixSleepUntilTick(uint32_t tick) {
  int64_t step = StepNowMs();
  int32_t ahead = int32_t(tick - uint32_t(step));
  if (ahead <= 0) return;
  // The count reads `tick` from the first step at or after it.
  int64_t steps = (int64_t(ahead) + kTickStepMs - 1) / kTickStepMs;
  SleepUntil((step + steps * kTickStepMs) * kNanosecondsPerMillisecond);
}

std::string HostGetProgramPath() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  return std::string(path, size_t(n));
}

std::string PosixGetXdgFolder(const char* variable, const char* inHome) {
  const char* xdg = variable ? std::getenv(variable) : nullptr;
  if (xdg && xdg[0] == '/') return xdg;  // a relative one is not to be used
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/" + inHome;
}

std::string HostGetSettingsDirectory() {
  const char* own = std::getenv("VINTRA_CONFIG_DIR");
  if (own && *own) {
    std::string folder = own;
    return folder.back() == '/' ? folder : folder + '/';
  }
  return PosixGetXdgFolder("XDG_CONFIG_HOME", ".config") + "/vintra/";
}

void* PosixMemoryAllocate(size_t size) { return std::calloc(1, size); }

void HostMemoryFree(void* block) { std::free(block); }

int PosixFileOpen(const char* path, HostFileAccess access) {
  // Non-blocking while opening, so that a named pipe or a device cannot hold the program up.
  int flags = (access == HOST_FILE_READ ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK;
  int fd = open(path, flags);
  if (fd < 0) return -1;
  struct stat info{};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {  // a folder or a device is no data file
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int PosixFileCreate(const char* path) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return -1;
  struct stat info{};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

long HostFileRead(int file, uint64_t offset, void* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(file, static_cast<char*>(buffer) + done, size - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += size_t(n);
  }
  return long(done);
}

long HostFileWrite(int file, uint64_t offset, const void* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(file, static_cast<const char*>(buffer) + done, size - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += size_t(n);
  }
  return long(done);
}

long long HostFileGetSize(int file) {
  struct stat info{};
  return fstat(file, &info) == 0 ? (long long)info.st_size : -1;
}

void HostFileClose(int file) {
  if (file >= 0) close(file);
}

bool HostFileExists(const char* path) {
  struct stat info{};
  return stat(path, &info) == 0;
}

bool HostMakeFolder(const char* path, bool privateToUser) {
  std::string folder = path;
  if (folder.empty()) return false;
  if (folder.back() != '/') folder += '/';
  struct stat info{};
  return (privateToUser ? MakeFolders(folder) : MakeFolders(folder, kUserFolderMode)) && stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool HostFileReadAll(const char* path, std::string& contents, size_t maxSize) {
  int file = HostFileOpen(path, HOST_FILE_READ);
  if (file < 0) return false;
  long long size = HostFileGetSize(file);
  bool ok = size >= 0 && uint64_t(size) <= maxSize;
  if (ok) {
    contents.assign(size_t(size), '\0');
    long n = HostFileRead(file, 0, contents.data(), contents.size());
    ok = n >= 0;
    if (ok) contents.resize(size_t(n));
  }
  HostFileClose(file);
  return ok;
}

bool PosixFileReplace(const char* path, const std::string& contents) {
  std::string target = path;
  size_t slash = target.rfind('/');
  if (slash != std::string::npos && !MakeFolders(target.substr(0, slash + 1))) return false;
  if (!FollowLinks(target)) return false;
  struct stat old{};
  bool exists = lstat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return false;
  if (exists && !MayReplace(target, old)) return false;
  // Beside the target, so that the rename stays within one file system.
  std::string temporary = HostReplacementTemplate(target);
  int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  bool ok = (!exists || TakeOwnerAndMode(fd, old)) && WriteAll(fd, contents) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

namespace {

constexpr size_t kReplacementUniqueLength = 6;  // mkstemp's letters and digits
constexpr auto kStaleAge = std::chrono::minutes(1);

bool IsLetterOrDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsReplacementOf(std::string_view name, std::string_view target) {
  std::string_view mark = kReplacementMark;
  if (name.size() != target.size() + mark.size() + kReplacementUniqueLength) return false;
  if (!name.starts_with(target) || name.substr(target.size(), mark.size()) != mark) return false;
  return std::all_of(name.end() - kReplacementUniqueLength, name.end(), IsLetterOrDigit);
}

bool IsStale(const std::filesystem::directory_entry& entry) {
  std::error_code error;
  if (entry.symlink_status(error).type() != std::filesystem::file_type::regular) return false;
  std::filesystem::file_time_type written = entry.last_write_time(error);
  return !error && std::filesystem::file_time_type::clock::now() - written >= kStaleAge;
}

}  // namespace

std::string HostReplacementTemplate(const std::string& path) { return path + kReplacementMark + "XXXXXX"; }

void HostRemoveStaleReplacements(const char* path) {
  std::string_view whole = path;
  size_t slash = whole.rfind('/');
  std::string folder(slash == std::string_view::npos ? "." : whole.substr(0, slash + 1));
  std::string_view name = slash == std::string_view::npos ? whole : whole.substr(slash + 1);
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code ignored;
    if (IsReplacementOf(entry->path().filename().string(), name) && IsStale(*entry))
      std::filesystem::remove(entry->path(), ignored);
  }
}

void* HostLoadLibrary(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

void* HostGetProcAddress(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

void HostFreeLibrary(void* library) {
  if (library) dlclose(library);
}

uint32_t HostGetVersion() {
  utsname name{};
  if (uname(&name) != 0) return 0;
  // A hash of the kernel release: any change of it (an upgrade) gives another number.
  uint32_t hash = 2166136261u;
  for (const char* c = name.release; *c; ++c) hash = (hash ^ uint8_t(*c)) * 16777619u;
  return hash;
}

bool HostIsSameFile(const char* a, const char* b) {
  struct stat first{}, second{};
  if (stat(a, &first) != 0 || stat(b, &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

namespace {

// A message box's text as one line: its line breaks become spaces.
std::string OneLine(const char* text) {
  std::string line;
  for (const char* c = text; *c; ++c) {
    if (*c != '\n') {
      line += *c;
    } else if (!line.empty() && line.back() != ' ') {
      line += ' ';
    }
  }
  return line;
}

}  // namespace

void PosixPrintMessageBox(const char* caption, const char* text) {
  std::fprintf(stderr, "%s: %s\n", caption, OneLine(text).c_str());
  std::fflush(stderr);
}

namespace {

struct Tooltip {
  int id;
  HostRect rect;
  HostTooltipText textOf;
};
std::vector<Tooltip> tooltips;

}  // namespace

void HostAddTooltip(int id, const HostRect& rect, HostTooltipText textOf) {
  for (Tooltip& tip : tooltips) {
    if (tip.id != id) continue;
    tip = {id, rect, textOf};
    return;
  }
  tooltips.push_back({id, rect, textOf});
}

void HostRemoveTooltips() { tooltips.clear(); }

bool PosixFindTooltip(int x, int y, HostRect* rect, std::string* text) {
  for (const Tooltip& tip : tooltips) {
    const HostRect& r = tip.rect;
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
    const char* given = tip.textOf ? tip.textOf(tip.id) : nullptr;
    *rect = r;
    *text = given ? given : "";
    return true;
  }
  return false;
}
