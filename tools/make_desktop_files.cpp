// make_desktop_files: writes what an installed package gives the desktop, as the desktop program
// registers itself for a user: the program entry "applications/vintra.desktop", the disk image
// types "mime/packages/vintra.xml" and the icons "icons/hicolor/SIZE/apps/vintra.png", under
// FOLDER (the package's share/ folder).
//
//   make_desktop_files FOLDER
#include <cstdio>
#include <string>

#include "shell/association.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_desktop_files FOLDER\n", stderr);
    return 2;
  }
  std::string folder = argv[1];
  if (folder.back() != '/') folder += '/';
  if (ShellWriteInstalledFileTypes(folder)) return 0;
  std::fprintf(stderr, "make_desktop_files: could not write the files under %s\n", folder.c_str());
  return 1;
}
