// The desktop program: the process set-up once, then passes of the restart loop, each with its
// frame window and message loop, until a pass ends without RestartRequested.
#pragma once

// The entry point: `vintra [DISK-IMAGE]`. A disk image goes to the instance already running
// when one takes it (exit 0); else sets ProgramDirectory from the program file and runs the
// program. Returns the process's exit code.
int ShellMain(int argc, char** argv);
// The program with ProgramDirectory already set: the file types, the frame class, the disks and
// the instance socket once, then the passes. `diskImage` (null: none) is handed to the first pass's frame window
// as an execute request. Returns 0 when the last pass ends.
int ShellRunProgram(const char* diskImage);
// The message loop of a pass: every waiting message goes to the frame window before a slice of
// emulation runs; the thread waits for messages while the machine is not busy. Returns when
// the quit message comes.
void ShellRunMessageLoop();
