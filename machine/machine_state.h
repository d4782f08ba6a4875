// The machine as a save state: one section a module, written from the current machine and read
// back into it.
//
//   StateWriter writer = MachineSaveState();           // then StateFileSave(path, writer.Finish(), ...)
//   if (!MachineLoadState(file, message)) { show the message; the machine is as it was }
//
// Saved are the modules' plain fields and the banks' bytes, never pointers: loading rebuilds the
// memory's tables and image from the banks and the soft switches. A section the file lacks keeps
// the module's value as it is (its reset value right after start); unknown sections are skipped.
// The disk's section (disk/disk.h) holds the controller, the heads and the tracks the machine
// changed, and on loading brings the drives' files back to the state's moment; a file changed by
// something else since, or gone, is asked about first through `ask`.
#pragma once

#include <string>
#include <string_view>

#include "devices/psg.h"
#include "devices/via6522.h"
#include "disk/disk.h"
#include "machine/state_file.h"

// The current machine's sections, in a writer for the current machine type.
StateWriter MachineSaveState();
// Reads every section the file has into the current machine, which must be running the file's
// machine type. False with a message for the user, and nothing changed, when the file is for the
// other machine, a section is of a newer version than this program reads, a section's fields
// are cut short or out of range, a disk file cannot be opened, or the question about a changed or
// gone disk is refused (a null `ask` refuses with the question as the message; a refusal by the
// user leaves the message empty).
bool MachineLoadState(const StateFile& file, std::string& message, const DiskStateQuestion& ask = nullptr);

// The sound card's chips as fields, for the card's own section: a chip's fields as bytes, and
// read back. False, and the chip as it was, when the bytes are cut short, too long or hold a
// value the chip cannot have.
std::string Via6522SaveFields(const Via6522State& via);
bool Via6522LoadFields(std::string_view data, Via6522State& via);
std::string PsgSaveFields(const PsgState& psg);
bool PsgLoadFields(std::string_view data, PsgState& psg);
