// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <span>

class QWidget;

// Dialog units of the classic 8-point dialog font at 96 DPI: a base unit of
// 6 x 13 pixels, so one unit is 1.5 pixels across and 1.625 pixels down.
int DluToPixelsX(int dlu);
int DluToPixelsY(int dlu);
QRect DialogUnitsToPixels(int x, int y, int cx, int cy);

// Static controls have no id of their own.
constexpr int IDC_STATIC = -1;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// One control of a dialog template, as a row of the template's table.
struct DialogControl {
    enum class Kind {
        PushButton,
        DefPushButton,
        AutoCheckBox,
        GroupBox,
        Text,             // left-aligned static text, wrapped at words
        DropDownListCombo // the user picks an item and cannot type
    };
    enum Flag : unsigned {
        None = 0,
        Hidden = 1u << 0,
    };

    int id;
    Kind kind;
    const char* text; // nullptr: no text
    int x, y, cx, cy; // dialog units
    unsigned flags = None;
};

// The font of every dialog: chosen so that the templates' texts fit the
// controls sized for the classic 8-point dialog font.
QFont DialogFont();

// Creates the controls as children of `dialog`, in template order (which is
// also their tab order), each carrying its id in the property "controlId".
void CreateDialogControls(QWidget* dialog, std::span<const DialogControl> controls);

// The first child of `dialog` whose "controlId" is `id`, or nullptr.
QWidget* GetDlgItem(const QWidget* dialog, int id);
