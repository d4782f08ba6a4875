// vintra-cli rom: builds "APPLE2E.ROM" or "APPLE2.ROM" from a user's own chip dumps, found by
// size and CRC-32 among files, folders and zip archives, whatever their names.
#pragma once

#include <string>
#include <vector>

extern const char kRomSynopsis[];
extern const char kRomDescription[];

// Runs the command on the arguments that follow "rom". Returns the exit code: 0 the file was
// written, 1 it could not be written, 2 bad arguments, unreadable input or a piece missing.
int RomCommand(const std::vector<std::string>& arguments);
