// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// The alert kinds, one row each: the bit of the alert mask ("Notify") that
// switches the kind, the family whose pop-up template it is raised on, that
// template's look and picture, and the kind's check box in the Options
// dialog. The alert rules, the pop-up templates and the Options dialog's
// check boxes are all made from this table; the settings keep only the mask.

// Bits of the alert mask ("Notify"). 0x100 means nothing, though the Options
// default 511 sets it.
constexpr int32_t NOTIFY_BOWLER = 0x001;
constexpr int32_t NOTIFY_BATSMAN = 0x002;
constexpr int32_t NOTIFY_SIX = 0x004;
constexpr int32_t NOTIFY_FOUR = 0x008;
constexpr int32_t NOTIFY_NOBALL = 0x010;
constexpr int32_t NOTIFY_WIDE = 0x020;
constexpr int32_t NOTIFY_RUNS = 0x040;
constexpr int32_t NOTIFY_CENTURY = 0x080;
constexpr int32_t NOTIFY_WORKWINDOW = 0x200; // kept and shown only by the Options dialog

// The alert families; each has a pop-up template of its own, whose look is
// given on one row of the family.
enum class AlertFamily { Bowler, Batsman, Four, Six, Result, Match };

// What the pop-ups of a family look like: the fixed fields of its template.
struct AlertLook {
    const char* item;        // the template's name
    int picture;             // the picture's number: ":/JPEG/<n>", res/jpeg/<n>.jpg
    uint32_t textColour;     // COLORREF, 0x00BBGGRR
    int fontHeight;          // of its Arial font, as a GDI cell height in pixels
    int32_t extraRight = 0;  // added to the default pop-up rectangle's right edge
    int32_t extraBottom = 0; // and to its bottom edge
    int32_t seconds = 5;     // how long a pop-up stays once it has slid in
    // From the family's first alert on, its pop-ups stay until the program ends.
    bool staysOnceRaised = false;
};

// A check box of the Options dialog (template 148), in dialog units.
struct OptionsCheckBox {
    int id;           // control number
    const char* text; // nullptr: none
    int x, y, cx, cy;
    int order;           // its place among the template's controls, from 0: the tab order
    bool hidden = false; // kept, never shown
};

struct AlertKind {
    int32_t bit;                        // of the alert mask; 0: always raised
    std::optional<AlertFamily> family;  // the template it is raised on; none: it raises nothing
    std::optional<AlertLook> look;      // the family's look, on one row of each family
    std::optional<OptionsCheckBox> box; // none: the Options dialog keeps no check box for it
};

// clang-format off
inline constexpr AlertKind kAlertKinds[] = {
    // {bit, family,
    //  look: template, picture, colour, font height[, extra right, extra bottom, seconds,
    //        stays once raised],
    //  Options check box: control, text, x, y, cx, cy, place in tab order[, hidden]}
    {NOTIFY_BOWLER, AlertFamily::Bowler,
     AlertLook{"bowlerItem", 141, 0x00FF6400, 15},
     OptionsCheckBox{1008, "When bowler changes", 16, 66, 84, 10, 2}},
    {NOTIFY_BATSMAN, AlertFamily::Batsman,
     AlertLook{"batsmanItem", 147, 0x000000FF, 15},
     // Too narrow for its own text: a static text of the dialog labels it.
     OptionsCheckBox{1009, "When Batsman changed or out", 16, 76, 10, 14, 4}},
    {NOTIFY_SIX, AlertFamily::Six,
     AlertLook{"sixItem", 144, 0x00400080, 15, 0, 20},
     OptionsCheckBox{1011, "When score six", 16, 108, 84, 10, 6}},
    {NOTIFY_FOUR, AlertFamily::Four,
     AlertLook{"fourItem", 145, 0x00408000, 15},
     OptionsCheckBox{1010, "When score four", 16, 96, 84, 10, 5}},
    {NOTIFY_NOBALL, AlertFamily::Bowler, {}, {}},
    {NOTIFY_WIDE, AlertFamily::Bowler, {}, {}},
    {NOTIFY_RUNS, AlertFamily::Batsman, {},
     OptionsCheckBox{1016, "when ever run changes", 16, 134, 86, 8, 14}},
    {NOTIFY_CENTURY, AlertFamily::Batsman, {},
     OptionsCheckBox{1012, "Hits century", 16, 120, 84, 10, 7}},
    {NOTIFY_WORKWINDOW, {}, {},
     OptionsCheckBox{1015, nullptr, 126, 99, 9, 9, 11, true}},
    // Always on: the result, and the match's status and innings.
    {0, AlertFamily::Result,
     AlertLook{"resultItem", 151, 0x001A6F44, 20, 300, 0, 5, true}, {}},
    {0, AlertFamily::Match,
     AlertLook{"matchItem", 152, 0x001A6F44, 20, 200, 0, 7}, {}},
};
// clang-format on

// One template per family.
constexpr std::size_t kAlertFamilyCount = [] {
    std::size_t count = 0;
    for (const AlertKind& kind : kAlertKinds)
        count += kind.look.has_value();
    return count;
}();

// The look of `family`'s template.
constexpr const AlertLook& LookOf(AlertFamily family)
{
    for (const AlertKind& kind : kAlertKinds) {
        if (kind.look && kind.family == family)
            return *kind.look;
    }
    throw "a family without a look";
}

// The family that the alerts switched by `bit` are raised on.
consteval AlertFamily FamilyOf(int32_t bit)
{
    for (const AlertKind& kind : kAlertKinds) {
        if (kind.bit == bit && kind.family)
            return *kind.family;
    }
    throw "no alert kind of that bit";
}
