#include "shell/association.h"

// The association (a desktop entry and the image types under the user's data folder) is not
// written yet: the program runs as it would where the registration fails, which the start-up
// ignores anyway.
void ShellRegisterFileTypes() {}
