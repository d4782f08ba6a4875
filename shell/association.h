// The desktop's file association: the program registered as the handler of disk image files.
#pragma once

// Registers the program for the disk image types, at every start; every failure is ignored.
void ShellRegisterFileTypes();
