// The host layer: every service the emulated machine needs from the operating system.
//
// The machine's modules include this header and the standard library, and nothing else of the
// platform. Each function is implemented once per host and chosen at link time: the desktop
// program links host/qt, vintra-cli and most tests link host/headless; both build on host/posix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- Time --------------------------------------------------------------------------------

// Milliseconds of a monotonic clock, in steps of 10 ms; wraps as an unsigned 32-bit count.
uint32_t HostGetTickCount();
// Gives up the processor for at least `milliseconds`.
void HostSleep(uint32_t milliseconds);
// Sleeps until the tick count reaches `tick`. A `tick` the count has passed (by less than
// 2^31 ms) returns at once.
void HostSleepUntilTick(uint32_t tick);
// Waits a time in proportion to `units`, never less, mostly asleep; a unit is long enough that
// the pacing's calibration finds values in the hundreds.
void HostBusyWait(uint32_t units);

// A moment of the calendar as the host's clock and time zone give it.
struct HostLocalTime {
  int year;     // e.g. 2027
  int month;    // 1-12
  int day;      // 1-31
  int weekday;  // 0 Sunday - 6 Saturday
  int hour;     // 0-23
  int minute;   // 0-59
  int second;   // 0-60
};
// The local date and time of day now.
HostLocalTime HostGetLocalTime();

// ---- The program and its surroundings ----------------------------------------------------

// A number that changes with the operating system's version (the kernel release here).
uint32_t HostGetVersion();

// Full path of the running program file.
std::string HostGetProgramPath();
// The program's last call, before its main returns: what the host made for the program goes
// (the desktop host's application object, with any window still open). Nothing of the host is
// called after it.
void HostEndProgram();
// Folder of the settings files, with a trailing '/': $VINTRA_CONFIG_DIR, else
// $XDG_CONFIG_HOME/vintra, else ~/.config/vintra. An XDG folder that is not absolute is ignored.
std::string HostGetSettingsDirectory();

// Folder of the user's desktop data (program entries, file types), with a trailing '/':
// $XDG_DATA_HOME when it is absolute, else ~/.local/share.
std::string HostGetDataDirectory();
// The system's folders of desktop data, each with a trailing '/': the absolute ones of
// $XDG_DATA_DIRS, else /usr/local/share and /usr/share.
std::vector<std::string> HostGetSystemDataDirectories();
// Runs the program `name`, found on PATH, with the one argument, without a shell, and waits for
// it, its output discarded; false when it is not on PATH, cannot start or fails.
bool HostRunTool(const char* name, const char* argument);
// The user's pictures folder, with a trailing '/': what `xdg-user-dir PICTURES` prints when that
// tool is on PATH and prints an absolute folder (within a few seconds), else ~/Pictures. It may
// not exist yet.
std::string HostGetPicturesDirectory();

// ---- One instance ------------------------------------------------------------------------

// Starts listening on the user's own local socket for other starts of the program; each path
// one of them hands over is queued as MSG_EXECUTE. False when that is not possible (another
// instance listens, or the socket's folder is not the user's alone).
bool HostStartInstanceServer();
// Stops listening and removes the socket.
void HostStopInstanceServer();
// Hands `path` (made absolute) to the instance listening; true when one took it.
bool HostSendToInstance(const char* path);

// ---- Memory ------------------------------------------------------------------------------

// A zero-filled block of `size` bytes at a stable address, or nullptr when none is available.
void* HostMemoryAllocate(size_t size);
void HostMemoryFree(void* block);

// ---- Files -------------------------------------------------------------------------------

enum HostFileAccess { HOST_FILE_READ, HOST_FILE_READWRITE };

// Opens an existing file; returns a handle, or -1 when it cannot be opened with that access.
int HostFileOpen(const char* path, HostFileAccess access);
// Creates a file, or empties an existing one, and opens it for writing; a handle, or -1.
int HostFileCreate(const char* path);
// Reads or writes up to `size` bytes at `offset`; returns the bytes transferred, or -1.
long HostFileRead(int file, uint64_t offset, void* buffer, size_t size);
long HostFileWrite(int file, uint64_t offset, const void* buffer, size_t size);
// Length of an open file in bytes, or -1.
long long HostFileGetSize(int file);
void HostFileClose(int file);
// True when something exists at `path`, readable or not.
bool HostFileExists(const char* path);
// Makes the folder `path` and every missing folder above it, open to others to read as a user's
// own folders are, or for the user alone when `privateToUser` (as data folders are made); true
// when it is there.
bool HostMakeFolder(const char* path, bool privateToUser = false);
// Reads a whole file into `contents`; false when it cannot be read or is over `maxSize` bytes.
bool HostFileReadAll(const char* path, std::string& contents, size_t maxSize = SIZE_MAX);
// Replaces `path` atomically with `contents` (temporary file, flush to disk, rename), creating
// its folder when missing; false when that is not possible. The old file is kept on failure.
// A link is followed and its target replaced; the mode, owner and group stay. A read-only file
// (no write permission for its owner) or one that is no data file is left alone (false).
bool HostFileReplace(const char* path, const std::string& contents);
// Removes what replacements of `path` cut short (the program killed before the rename) left
// beside it: regular files "<name>.tmp-" and six letters or digits, untouched for a minute, so
// that another instance's replacement under way is left alone.
void HostRemoveStaleReplacements(const char* path);
// The name a replacement of `path` is written under before its rename, as a template for
// mkstemp: what HostRemoveStaleReplacements finds when a run was cut short.
std::string HostReplacementTemplate(const std::string& path);

// ---- Shared libraries --------------------------------------------------------------------

// A loaded library, or nullptr when the file is missing or cannot be loaded.
void* HostLoadLibrary(const char* path);
// An exported symbol of a loaded library, or nullptr.
void* HostGetProcAddress(void* library, const char* name);
void HostFreeLibrary(void* library);

// ---- Message boxes -----------------------------------------------------------------------

// Buttons and icon of a message box, combined with '|'.
enum HostMessageBoxStyle : unsigned {
  MB_OK = 0x0000,
  MB_OKCANCEL = 0x0001,
  MB_YESNO = 0x0004,
  MB_ICONERROR = 0x0010,
  MB_ICONQUESTION = 0x0020,
  MB_ICONWARNING = 0x0030,
  MB_ICONINFORMATION = 0x0040,
  MB_SETFOREGROUND = 0x10000,
};
// The button the user chose.
enum HostMessageBoxAnswer { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// A window of the host as the owner of a message box: the frame window or a dialog; null: none.
using HostWindow = void*;
// The frame window while it is open, else null: the owner of most message boxes.
HostWindow HostGetFrameWindow();

// Shows a modal message box owned by `owner` (none: a box of its own, centred on the screen)
// and returns the button chosen.
int HostMessageBox(const char* text, const char* caption, unsigned style, HostWindow owner = nullptr);

// ---- Keys --------------------------------------------------------------------------------

// The state of a host key (virtual-key codes of host/keys.h), from the key events seen so far.
bool HostIsKeyDown(int keyCode);
// True when the key's toggle is on (Caps Lock, Num Lock, Scroll Lock).
bool HostIsKeyToggled(int keyCode);

// ---- The file-open dialog ----------------------------------------------------------------

struct HostFileFilter {
  const char* name;      // "All Images"
  const char* patterns;  // "*.dsk;*.do"
};

// Shows the file-open dialog for existing files, with a read-only check box. `path` receives
// the chosen file and `readOnly` the box; false when the user cancels.
bool HostOpenFileDialog(const char* title, const char* initialDirectory, const HostFileFilter* filters,
                        int filterCount, std::string& path, bool& readOnly);
// Shows the file-save dialog (it asks before replacing a file); `path` receives the file chosen;
// false when the user cancels.
bool HostSaveFileDialog(const char* title, const char* initialDirectory, const HostFileFilter* filters,
                        int filterCount, std::string& path);

// ---- Same file ---------------------------------------------------------------------------

// True when both paths exist and lead, through any links, to one file (device and inode).
bool HostIsSameFile(const char* a, const char* b);
