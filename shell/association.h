// The desktop's file association: the program registered as the handler of disk image files.
#pragma once

#include <string>

// Registers the running program for the disk image types, at every start; every failure is
// ignored.
void ShellRegisterFileTypes();
// Writes the program entry ("applications/vintra.desktop", opening a file with `programPath`)
// and the image types ("mime/packages/vintra.xml") under the user's data folder, and updates
// the desktop's database of each that changed where its tool is installed.
void ShellWriteFileTypes(const std::string& programPath);
