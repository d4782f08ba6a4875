// Text pasted into the keyboard (vintra-cli run --type, the desktop's clipboard paste): UTF-8
// text turned into the characters the machine's keyboard can type.
//
// Typographic quotes, dashes, the ellipsis and no-break spaces become their plain forms, and a
// CR LF pair one Return; any other character outside ASCII cannot be typed.
#pragma once

#include <string>

// Translates `text` into `typed`; true on success. Otherwise false, and `refused` names the
// first character that cannot be typed ("'é' (U+00E9)"), or the byte that is not UTF-8.
bool KeyboardTranslatePaste(const std::string& text, std::string& typed, std::string& refused);
