// The settings store: the program's only access to its persistent settings.
//
// Two hives of INI files in the settings folder (host.h): the per-user "user.ini" (perUser
// non-zero) and the per-machine "machine.ini". A section is an INI group; the empty section is
// the group before the first header. Every call reads or rewrites the file; nothing is cached.
// A failed read leaves the caller's variable alone, so callers set defaults and read over them.
//
// A rewrite replaces the file atomically through links, keeping its mode, owner and group; a
// write that changes nothing rewrites nothing. A hive that is read-only (no write permission
// for its owner), cannot be read or is over 1 MiB is left alone: its writes do nothing (and
// over 1 MiB its reads fail). At its first use the store removes from the settings folder the
// temporary files of rewrites cut short ("user.ini.tmp-" or "machine.ini.tmp-" and six letters
// or digits, untouched for a minute), and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>

// The hive of a value: the `perUser` argument of every call.
constexpr int SETTINGS_PER_MACHINE = 0;
constexpr int SETTINGS_PER_USER = 1;

// True when the value exists, fits into `size` bytes with its terminating zero and is not
// empty; `buffer` then holds it. Otherwise false, and the buffer's contents are undefined.
bool SettingsReadString(const char* section, const char* name, int perUser, char* buffer, size_t size);
// True when the value exists and is 1-32 bytes long with its terminating zero; `value` then
// holds its decimal text converted (modulo 2^32, a leading '-' negates). Otherwise false and
// `value` is unchanged.
bool SettingsReadNumber(const char* section, const char* name, int perUser, uint32_t* value);
// Stores the text; a write that cannot be made does nothing.
void SettingsWriteString(const char* section, const char* name, int perUser, const char* text);
// Stores the number as unsigned decimal text.
void SettingsWriteNumber(const char* section, const char* name, int perUser, uint32_t value);

// ---- For vintra-cli ----------------------------------------------------------------------

// Points the store at `folder` (ending in '/'), or back at the host's settings folder (null).
void SettingsSetFolder(const char* folder);
// While disabled, every read fails and every write does nothing: no file is touched.
void SettingsSetEnabled(bool enabled);

// ---- For tests ---------------------------------------------------------------------------

// Back to the host's settings folder, enabled, as at process start.
void SettingsResetState();
