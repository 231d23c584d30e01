// SPDX-License-Identifier: MIT
#pragma once

#include "alertkinds.h" // the bits of "Notify"

#include <cstdint>
#include <span>
#include <string_view>

// Every key the program stores in its settings file, with its defaults and
// bounds, declared here once: the Options dialog, the main window, the
// monitor and the store itself all read them from this table.

inline constexpr char SETTING_NOTIFY[] = "Notify";
inline constexpr char SETTING_SECS[] = "Secs";
inline constexpr char SETTING_FOLLOW[] = "Follow";
inline constexpr char SETTING_ALERTS[] = "Alerts";

// How alerts are shown: "popups" (the painted pop-ups) or "desktop" (the
// desktop's notifications). Nothing stored: pop-ups, except natively on
// Wayland, where a pop-up cannot be placed.
inline constexpr char ALERTS_POPUPS[] = "popups";
inline constexpr char ALERTS_DESKTOP[] = "desktop";

// What the main window reads for a number that is not stored; both numbers
// so read mean a first start.
constexpr int32_t SETTING_ABSENT = 9999;

// The polling intervals the Options dialog offers, in its list's order.
inline constexpr int32_t kIntervalChoices[] = {3, 5, 10, 15, 20, 40, 60};

struct SettingKey {
    enum Kind { Number, Text };

    const char* name;
    Kind kind;
    // Number: what the Options dialog shows when nothing is stored.
    int32_t optionsDefault = 0;
    // Number: what the run uses when the Options dialog of a first start is
    // cancelled.
    int32_t cancelDefault = SETTING_ABSENT;
    // Number: the values the Options dialog offers (empty: none of its own).
    std::span<const int32_t> choices = {};
    // Number: the smallest value that takes effect as it is; a smaller
    // stored one is kept but acts as this.
    int32_t minimum = INT32_MIN;
    // Text: read when nothing is stored.
    const char* textDefault = "";
    // Text: the longest value, in UTF-16 code units, that is stored or read.
    int32_t maxLength = 0;
};

inline constexpr SettingKey kSettingKeys[] = {
    {.name = SETTING_NOTIFY,
     .kind = SettingKey::Number,
     .optionsDefault = 511,
     .cancelDefault = NOTIFY_BOWLER | NOTIFY_BATSMAN},
    {.name = SETTING_SECS,
     .kind = SettingKey::Number,
     .optionsDefault = 5,
     .choices = kIntervalChoices,
     .minimum = 1},
    // What the window follows: empty for the built-in feed address.
    {.name = SETTING_FOLLOW, .kind = SettingKey::Text, .maxLength = 4096},
    {.name = SETTING_ALERTS, .kind = SettingKey::Text, .maxLength = 16},
};

// The table's row for `name`; a name not in the table does not compile
// where it is looked up at compile time.
constexpr const SettingKey* FindSettingKey(std::string_view name)
{
    for (const SettingKey& key : kSettingKeys) {
        if (name == key.name)
            return &key;
    }
    return nullptr;
}

consteval const SettingKey& Setting(std::string_view name)
{
    const SettingKey* key = FindSettingKey(name);
    if (!key)
        throw "no such setting";
    return *key;
}

// The Options dialog's defaults by their old names.
constexpr int32_t DEFAULT_ALERT_MASK = Setting(SETTING_NOTIFY).optionsDefault;
constexpr int32_t DEFAULT_INTERVAL_SECS = Setting(SETTING_SECS).optionsDefault;
