// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QString>

// A font that matches what GDI's CreateFont(height, width, ..., face) gives:
// `height` (> 0) is the cell height in pixels (ascent + descent), and a
// non-zero `width` stretches the glyphs until the font's classic average
// character width (the weighted lower-case average of the OS/2 table,
// version 1) equals it. Faces missing here resolve through fontconfig
// (Arial to Liberation Sans, Verdana to DejaVu Sans). Each face, height and
// width is measured once per program run; any thread may call it.
QFont CreateWin32Font(const QString& face, int height, int width);

// The classic weighted lower-case average width of `font`, in pixels.
qreal ClassicAverageCharWidth(const QFont& font);
