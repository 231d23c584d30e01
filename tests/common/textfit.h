// SPDX-License-Identifier: MIT
#pragma once

#include <QSet>
#include <QStringList>

class QWidget;

// Describes every control of `dialog` (a direct child with a "controlId")
// whose text does not fit inside the area its style draws the text in.
// Controls whose ids are in `skip` are not looked at.
QStringList ClippedTexts(const QWidget* dialog, const QSet<int>& skip = {});
