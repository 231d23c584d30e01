#pragma once

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <utility>

// The per-user store of the program's named integers: organisation
// "StumpWatch", application the executable's base name, group "StumpWatch"
// (on Linux $XDG_CONFIG_HOME/StumpWatch/<executable>.conf, the file QSettings
// would use).
inline constexpr char SETTING_NOTIFY[] = "Notify";
inline constexpr char SETTING_SECS[] = "Secs";

// How reading or saving the settings file went.
enum class ProfileStatus {
    Ok,         // read in full (a missing file holds nothing), or saved
    Unreadable, // the file is there but nothing in it could be read
    BadLines,   // some lines could not be read; the others were
    NotSaved,   // the file or its folder could not be written
};

// The executable's file name without its folder and its extension, so that
// a renamed copy of the program keeps settings of its own.
QString ProfileApplicationName();

// The settings file's full path.
QString ProfileFileName();

// Reads the settings file now: Ok, Unreadable or BadLines.
ProfileStatus ProfileReadStatus();

// The stored value of `entry`, or `defaultValue` when it is missing, is not
// a 32-bit number, or could not be read.
int32_t GetProfileInt(const char* entry, int32_t defaultValue);

// Stores the entries, in the given order, with one save of the settings file
// (a temporary file renamed over the old one, so it is never left half
// written; the folder is made when missing). A file that could not be read
// in full is never replaced, since the save would drop what could not be
// read: that gives Unreadable or BadLines and leaves it as it is. On any
// failure the old file stays as it was.
ProfileStatus WriteProfileInts(std::initializer_list<std::pair<const char*, int32_t>> entries);
