// Feeds arbitrary bytes to the settings store as the per-user settings file: reads from it, one
// write into it, and a read of what was written, which must come back as it was.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "shell/settings.h"

namespace {

constexpr int kUser = 1;
constexpr size_t kPathSize = 260;     // a path with its terminating zero
constexpr size_t kVersionSize = 20;   // "CurrentVersion" with its terminating zero
constexpr size_t kMaxWrittenText = 259;

std::string folder;

void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// Every write flushes the file to disk: in memory that costs nothing.
std::filesystem::path TemporaryRoot() {
  std::error_code ignored;
  if (std::filesystem::is_directory("/dev/shm", ignored)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

// One folder for the whole run, removed at exit.
const std::string& SettingsFile() {
  static const std::string file = [] {
    std::string pattern = (TemporaryRoot() / "vintra-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    folder = pattern + "/";
    setenv("VINTRA_CONFIG_DIR", folder.c_str(), 1);
    std::atexit(RemoveFolder);
    return folder + "user.ini";
  }();
  return file;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) std::abort();
  if (size && std::fwrite(data, 1, size, out) != size) std::abort();
  std::fclose(out);
}

void ReadAFew() {
  char text[kPathSize];
  uint32_t number = 0;
  SettingsReadString("", "CurrentVersion", kUser, text, kVersionSize);
  SettingsReadNumber("", "RunningOnOS", kUser, &number);
  SettingsReadNumber("Configuration", "Computer Emulation", kUser, &number);
  SettingsReadNumber("Configuration", "Emulation Speed", kUser, &number);
  SettingsReadNumber("Calibration", "Clock Granularity", kUser, &number);
  SettingsReadNumber("Calibration", "Wave Packet Size", kUser, &number);
  SettingsReadString("Preferences", "Starting Directory", kUser, text, sizeof text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteFile(SettingsFile(), data, size);
  ReadAFew();

  // The input's first bytes, up to a zero, are also the text written.
  std::string written(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  written.resize(std::min(written.size(), kMaxWrittenText));
  SettingsWriteString("Preferences", "Starting Directory", kUser, written.c_str());

  char text[kPathSize];
  if (!SettingsReadString("Preferences", "Starting Directory", kUser, text, sizeof text) || written != text)
    std::abort();
  return 0;
}
