// What the fuzz targets share: one temporary folder for the whole run, in memory where the
// system offers it (every run rewrites its files), removed at exit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

inline std::string& FolderPath() {
  static std::string path;
  return path;
}

inline void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(FolderPath(), ignored);
}

// The run's folder, ending in '/'; made at the first call.
inline const std::string& Folder() {
  if (FolderPath().empty()) {
    std::error_code ignored;
    std::filesystem::path root =
        std::filesystem::is_directory("/dev/shm", ignored) ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (root / "vintra-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    FolderPath() = pattern + "/";
    std::atexit(RemoveFolder);
  }
  return FolderPath();
}

// Writes `size` bytes as the file `path`.
inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) std::abort();
  if (size && std::fwrite(data, 1, size, out) != size) std::abort();
  std::fclose(out);
}

}  // namespace fuzz
