#pragma once

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <utility>

// The per-user store of the program's named integers: organisation
// "StumpWatch", application the executable's base name, group "StumpWatch"
// (on Linux $XDG_CONFIG_HOME/StumpWatch/<executable>.conf).
inline constexpr char SETTING_NOTIFY[] = "Notify";
inline constexpr char SETTING_SECS[] = "Secs";

// The executable's file name without its folder and its extension, so that
// a renamed copy of the program keeps settings of its own.
QString ProfileApplicationName();

// The stored value of `entry`, or `defaultValue` when it is missing, is not
// a 32-bit number, or the settings file cannot be read.
int32_t GetProfileInt(const char* entry, int32_t defaultValue);

// Stores the entries, in the given order, with one save of the settings file
// (a temporary file renamed over the old one, so it is never left half
// written). Returns false when the save failed; callers are free to ignore
// that, the old file then stays as it was.
bool WriteProfileInts(std::initializer_list<std::pair<const char*, int32_t>> entries);
