// SPDX-License-Identifier: MIT
#pragma once

#include "settingkeys.h"

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <utility>

// The per-user store of the program's named values: organisation
// "StumpWatch", application the executable's base name, group "StumpWatch"
// (on Linux $XDG_CONFIG_HOME/StumpWatch/<executable>.conf, the file QSettings
// would use). The keys, their defaults and bounds are in settingkeys.h.

// How saving the settings went.
enum class ProfileStatus {
    Ok,       // saved
    NotSaved, // the file or its folder could not be read or written
};

// The executable's file name without its folder and its extension, so that
// a renamed copy of the program keeps settings of its own.
QString ProfileApplicationName();

// The settings file's full path.
QString ProfileFileName();

// The stored value of `entry`, or `defaultValue` when it is missing, is not
// a 32-bit number, or could not be read. Whatever can be read is read: a
// line that is not understood is passed over, never fatal.
int32_t GetProfileInt(const char* entry, int32_t defaultValue);

// Stores the entries, in the given order, with one save of the settings file
// (a temporary file renamed over the old one, so it is never left half
// written; the folder is made when missing). Only the entries' own lines
// change: every other line stays exactly as it was, understood or not. A
// file that is not text at all is kept beside the new one as
// "<name>.conf.bad", or "<name>.conf.bad.1" and so on when that is taken: a
// file kept earlier is never replaced. A file that cannot be read (no
// permission) is not replaced, since its lines could not be kept: NotSaved,
// as for any failed write. A settings file that is a symbolic link stays
// one: the text file it leads to is saved instead, and when that is not
// text, nothing is saved (NotSaved). On any failure the old file stays as
// it was.
ProfileStatus WriteProfileInts(std::initializer_list<std::pair<const char*, int32_t>> entries);

// The stored text of `entry`, or `defaultValue` when it is missing, longer
// than the key's bound, or could not be read. A value stored empty reads as
// empty.
QString GetProfileString(const char* entry, const QString& defaultValue);

// Stores `value` as WriteProfileInts stores a number: one save, only the
// entry's own line changes. Any text reads back as it was given: a value
// with blanks at either end, a quote, a backslash or a control character
// (a line break included) is written quoted, with those characters escaped,
// so it always stays on its one line. A text longer than the key's bound is
// not stored: NotSaved.
ProfileStatus WriteProfileString(const char* entry, const QString& value);
