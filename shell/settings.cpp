#include "shell/settings.h"

#include <cstring>
#include <string>
#include <string_view>

#include "host/host.h"

namespace {

constexpr const char* kUserFileName = "user.ini";
constexpr const char* kMachineFileName = "machine.ini";
constexpr size_t kNumberBufferSize = 32;  // a number's text with its terminating zero
constexpr uint32_t kDecimalBase = 10;
// The program's own hives stay within a few kilobytes. A larger file is someone else's; reading it
// whole at every call, and copying it at every write, would cost without bound.
constexpr size_t kMaxFileSize = size_t(1) << 20;

bool storeEnabled = true;
std::string ownFolder;    // empty: the host's settings folder
std::string sweptFolder;  // the folder whose stale temporary files are gone

// ---- The folder --------------------------------------------------------------------------

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The settings folder, cleared at its first use of what rewrites of its hives cut short left.
std::string UseFolder() {
  std::string folder = ownFolder.empty() ? HostGetSettingsDirectory() : ownFolder;
  if (folder != sweptFolder) {
    HostRemoveStaleReplacements((folder + kUserFileName).c_str());
    HostRemoveStaleReplacements((folder + kMachineFileName).c_str());
    sweptFolder = folder;
  }
  return folder;
}

std::string HivePath(int perUser) { return UseFolder() + (perUser ? kUserFileName : kMachineFileName); }

// ---- Names -------------------------------------------------------------------------------

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Such names have no line of their own in an INI file; the program never uses them. A value name
// starting with '[' could make its line read as a group header.
bool IsStorable(std::string_view section, std::string_view name) {
  if (HasLineBreak(section) || section.find(']') != std::string_view::npos) return false;
  if (HasLineBreak(name) || name.find('=') != std::string_view::npos) return false;
  return name.empty() || name.front() != '[';
}

// ---- Values ------------------------------------------------------------------------------

std::string Escape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '\\') escaped += "\\\\";
    else if (c == '\n') escaped += "\\n";
    else if (c == '\r') escaped += "\\r";
    else escaped += c;
  }
  return escaped;
}

std::string Unescape(std::string_view stored) {
  std::string text;
  text.reserve(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    char c = stored[i];
    if (c == '\\' && i + 1 < stored.size()) {
      c = stored[++i];
      if (c == 'n') c = '\n';
      else if (c == 'r') c = '\r';
    }
    text += c;
  }
  return text;
}

bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Decimal text to a number modulo 2^32; a leading '-' negates, text without a number gives 0.
uint32_t ConvertNumber(const char* text) {
  while (IsWhiteSpace(*text)) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  uint32_t value = 0;
  for (; IsDigit(*text); ++text) value = value * kDecimalBase + uint32_t(*text - '0');
  return negative ? 0u - value : value;
}

// ---- The file ----------------------------------------------------------------------------

// Where a value is, or where its line would go, in a settings file's text.
struct Location {
  bool found = false;       // a line of the value exists
  size_t valueStart = 0;    // its stored text: from after the '=' ...
  size_t valueEnd = 0;      // ... to the line's end (before "\n" or "\r\n")
  bool hasSection = false;  // the section has a group (the empty section always has)
  size_t insertAt = 0;      // after the last non-blank line of the section's first group
};

bool IsHeader(std::string_view line) { return line.size() >= 2 && line.front() == '[' && line.back() == ']'; }

Location Locate(const std::string& file, std::string_view section, std::string_view name) {
  Location at;
  at.hasSection = section.empty();
  bool inSection = at.hasSection;
  bool inFirstGroup = at.hasSection;
  for (size_t start = 0; start < file.size();) {
    size_t newline = file.find('\n', start);
    size_t next = newline == std::string::npos ? file.size() : newline + 1;
    size_t end = newline == std::string::npos ? file.size() : newline;
    if (end > start && file[end - 1] == '\r') --end;
    std::string_view line(file.data() + start, end - start);
    if (IsHeader(line)) {
      inSection = SameName(line.substr(1, line.size() - 2), section);
      inFirstGroup = inSection && !at.hasSection;
      if (inFirstGroup) {
        at.hasSection = true;
        at.insertAt = next;
      }
    } else {
      size_t equals = line.find('=');
      if (inSection && equals != std::string_view::npos && SameName(line.substr(0, equals), name)) {
        at.found = true;
        at.valueStart = start + equals + 1;
        at.valueEnd = end;
        return at;
      }
      if (inFirstGroup && !line.empty()) at.insertAt = next;
    }
    start = next;
  }
  return at;
}

enum HiveState { HIVE_READ, HIVE_MISSING, HIVE_UNUSABLE };

// The file's text (empty when there is none yet). A file that cannot be read, or is larger
// than a settings file of ours can be, is unusable: never read, and never replaced by a write
// that could not see its settings.
HiveState ReadHive(const std::string& path, std::string& file) {
  if (HostFileReadAll(path.c_str(), file, kMaxFileSize)) return HIVE_READ;
  file.clear();
  return HostFileExists(path.c_str()) ? HIVE_UNUSABLE : HIVE_MISSING;
}

bool ReadValue(const char* section, const char* name, int perUser, std::string& value) {
  if (!storeEnabled || !IsStorable(section, name)) return false;
  std::string file;
  if (ReadHive(HivePath(perUser), file) != HIVE_READ) return false;
  Location at = Locate(file, section, name);
  if (!at.found) return false;
  value = Unescape(std::string_view(file).substr(at.valueStart, at.valueEnd - at.valueStart));
  return true;
}

// A line to insert at `position`, starting a new line when the file's last one is unterminated.
std::string LineAt(const std::string& file, size_t position, const std::string& line) {
  bool unterminated = position == file.size() && !file.empty() && file.back() != '\n';
  return (unterminated ? "\n" : "") + line + "\n";
}

// The file's text with the value set to `stored`.
std::string WithValue(std::string file, std::string_view section, std::string_view name, const std::string& stored) {
  Location at = Locate(file, section, name);
  if (at.found) {
    file.replace(at.valueStart, at.valueEnd - at.valueStart, stored);
  } else {
    std::string line = std::string(name) + "=" + stored;
    if (at.hasSection) {
      file.insert(at.insertAt, LineAt(file, at.insertAt, line));
    } else {
      if (!file.empty()) file += LineAt(file, file.size(), "");  // a blank line between groups
      file += "[" + std::string(section) + "]\n" + line + "\n";
    }
  }
  return file;
}

void WriteValue(const char* section, const char* name, int perUser, std::string_view text) {
  if (!storeEnabled || !IsStorable(section, name)) return;
  std::string path = HivePath(perUser);
  std::string file;
  if (ReadHive(path, file) == HIVE_UNUSABLE) return;
  std::string updated = WithValue(file, section, name, Escape(text));
  // The same text again rewrites nothing; a file the store could no longer read is not written.
  if (updated == file || updated.size() > kMaxFileSize) return;
  // When the replacement fails (a read-only file among others) the old file stays, and nobody
  // is told.
  HostFileReplace(path.c_str(), updated);
}

}  // namespace

bool SettingsReadString(const char* section, const char* name, int perUser, char* buffer, size_t size) {
  std::string value;
  if (!ReadValue(section, name, perUser, value)) return false;
  if (value.size() + 1 > size) return false;
  std::memcpy(buffer, value.data(), value.size());
  buffer[value.size()] = '\0';
  return true;
}

bool SettingsReadNumber(const char* section, const char* name, int perUser, uint32_t* value) {
  std::string stored;
  if (!ReadValue(section, name, perUser, stored)) return false;
  if (stored.size() + 1 > kNumberBufferSize) return false;
  char text[kNumberBufferSize] = {};
  std::memcpy(text, stored.data(), stored.size());
  text[kNumberBufferSize - 1] = '\0';
  *value = ConvertNumber(text);
  return true;
}

void SettingsWriteString(const char* section, const char* name, int perUser, const char* text) {
  WriteValue(section, name, perUser, text);
}

void SettingsWriteNumber(const char* section, const char* name, int perUser, uint32_t value) {
  WriteValue(section, name, perUser, std::to_string(value));
}

void SettingsSetFolder(const char* folder) {
  ownFolder = folder ? folder : "";
  if (!ownFolder.empty() && ownFolder.back() != '/') ownFolder += '/';
}

void SettingsSetEnabled(bool enabled) { storeEnabled = enabled; }

// ---- For tests ---------------------------------------------------------------------------

void SettingsResetState() {
  storeEnabled = true;
  ownFolder.clear();
  sweptFolder.clear();
}
