// The folder a benchmark of the desktop program runs in: a fresh temporary folder with copies of
// the built firmware, demo disk and logo, which is the program's folder, its settings' and its
// data and runtime folders, so that neither the person's file types nor a running instance's
// socket are the benchmark's. Needs VINTRA_BIN_DIR, the build's bin/ folder.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "machine/setup.h"

inline std::filesystem::path PrepareDesktopBenchFolder(const std::string& name) {
  std::filesystem::path folder = std::filesystem::temp_directory_path() / (name + "." + std::to_string(getpid()));
  std::filesystem::create_directories(folder / "settings");
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);  // as a runtime folder must be
  for (const char* file : {"APPLE2E.ROM", "APPLE2.ROM", "MASTER.DSK", "VINTRA.BMP"})
    std::filesystem::copy_file(std::filesystem::path(VINTRA_BIN_DIR) / file, folder / file);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("VINTRA_CONFIG_DIR", (folder / "settings").c_str(), 1);
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  ProgramDirectory = folder.string() + "/";
  return folder;
}
