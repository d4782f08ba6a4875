// The desktop's file association: the program registered as the handler of disk image files.
#pragma once

#include <string>

// Registers the running program for the disk image types, at every start; every failure is
// ignored.
void ShellRegisterFileTypes();
// Writes the program entry ("applications/vintra.desktop", opening a file with `programPath`),
// the image types ("mime/packages/vintra.xml", one for each format, recognised by their contents
// where an extension is shared with other files) and the program's icon in the icon theme's
// sizes ("icons/hicolor/…/apps/vintra.png") under the user's data folder, and updates the
// desktop's database of the entry and of the types when they changed, where its tool is installed.
void ShellWriteFileTypes(const std::string& programPath);
// The same entry, types and icons as an installed package carries them, written under
// `dataFolder` (a share/ folder): the entry runs "vintra" found on PATH. False when a file could
// not be written.
bool ShellWriteInstalledFileTypes(const std::string& dataFolder);
