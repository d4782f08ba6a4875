// Feeds arbitrary bytes to the settings store as the per-user settings file: reads from it, one
// write into it, and a read of what was written, which must come back as it was.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/settings.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

constexpr size_t kPathSize = 260;     // a path with its terminating zero
constexpr size_t kVersionSize = 20;   // "CurrentVersion" with its terminating zero
constexpr size_t kMaxWrittenText = 259;

// The settings folder for the whole run.
const std::string& SettingsFile() {
  static const std::string file = [] {
    setenv("VINTRA_CONFIG_DIR", fuzz::Folder().c_str(), 1);
    return fuzz::Folder() + "user.ini";
  }();
  return file;
}

void ReadAFew() {
  char text[kPathSize];
  uint32_t number = 0;
  SettingsReadString("", "CurrentVersion", SETTINGS_PER_USER, text, kVersionSize);
  SettingsReadNumber("", "RunningOnOS", SETTINGS_PER_USER, &number);
  SettingsReadNumber("Configuration", "Computer Emulation", SETTINGS_PER_USER, &number);
  SettingsReadNumber("Configuration", "Emulation Speed", SETTINGS_PER_USER, &number);
  SettingsReadNumber("Calibration", "Clock Granularity", SETTINGS_PER_USER, &number);
  SettingsReadNumber("Calibration", "Wave Packet Size", SETTINGS_PER_USER, &number);
  SettingsReadString("Preferences", "Starting Directory", SETTINGS_PER_USER, text, sizeof text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile(SettingsFile(), data, size);
  ReadAFew();

  // The input's first bytes, up to a zero, are also the text written.
  std::string written(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  written.resize(std::min(written.size(), kMaxWrittenText));
  SettingsWriteString("Preferences", "Starting Directory", SETTINGS_PER_USER, written.c_str());

  char text[kPathSize];
  if (!SettingsReadString("Preferences", "Starting Directory", SETTINGS_PER_USER, text, sizeof text) || written != text)
    std::abort();
  return 0;
}
