// Save-state files on disk: the container (machine/state_file.h) written and read safely.
#pragma once

#include <string>

#include "machine/state_file.h"

// ---- Files -------------------------------------------------------------------------------

// Replaces the file at `path` with `bytes` safely (a temporary file beside it, flushed, renamed);
// false with a message when it cannot, and the old file stays. The temporary files of saves of
// `path` cut short before are removed first.
bool StateFileSave(const char* path, const std::string& bytes, std::string& message);
// Reads and parses the file; false with a message when it is missing, unreadable, over
// kStateFileMaxSize (refused before it is read) or not a state this program reads.
bool StateFileLoad(const char* path, StateFile& file, std::string& message);
