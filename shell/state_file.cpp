#include "shell/state_file.h"

#include "host/host.h"

// ---- Files -------------------------------------------------------------------------------

bool StateFileSave(const char* path, const std::string& bytes, std::string& message) {
  HostRemoveStaleReplacements(path);  // what a save of this file cut short left beside it
  if (HostFileReplace(path, bytes)) return true;
  message = "The save state could not be written to " + StateQuoted(path) + ".";
  return false;
}

namespace {

// The size of the file at `path`, or -1 when it cannot be opened.
long long FileSize(const char* path) {
  int file = HostFileOpen(path, HOST_FILE_READ);
  if (file < 0) return -1;
  long long size = HostFileGetSize(file);
  HostFileClose(file);
  return size;
}

}  // namespace

bool StateFileLoad(const char* path, StateFile& file, std::string& message) {
  file = StateFile();
  std::string bytes;
  if (!HostFileReadAll(path, bytes, kStateFileMaxSize)) {
    if (!HostFileExists(path))
      message = "The save state " + StateQuoted(path) + " does not exist.";
    else if (FileSize(path) > (long long)kStateFileMaxSize)
      message = "The file " + StateQuoted(path) + " is not a Vintra save state: it is larger than " +
                std::to_string(kStateFileMaxSize >> 20) + " MiB.";
    else
      message = "The save state " + StateQuoted(path) + " could not be read.";
    return false;
  }
  return file.Parse(bytes, message);
}
