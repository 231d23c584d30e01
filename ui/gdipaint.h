// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <limits>

class QBrush;
class QFontMetricsF;
class QPainter;
class QPen;

// Drawing helpers that keep the pixel rules of the classic Windows drawing
// calls the layout was designed with: rectangles are given by their edges,
// right and bottom exclusive, and text is always drawn literally.

// A 0x00BBGGRR colour value.
QColor ColorFromColorRef(uint32_t colorRef);

// The rectangle [left, right) x [top, bottom).
QRect EdgeRect(int left, int top, int right, int bottom);

// Fills every pixel of `rect` with `brush`.
void FillRect(QPainter& painter, const QRect& rect, const QBrush& brush);

// A 1-pixel outline in the pen's colour on the first and last rows and
// columns of `rect`, the inside filled with `brush`.
void DrawCell(QPainter& painter, const QRect& rect, const QPen& pen, const QBrush& brush);

// One line of text in `rect`, clipped to it; `alignment` is a combination of
// Qt::Alignment flags. Line breaks in `text` are drawn as blanks.
void DrawSingleLine(QPainter& painter, const QRect& rect, int alignment, const QString& text);

// `text` as one line no wider than `width`: when it does not fit, the words
// that fit followed by "..."; a first word that alone does not fit is cut
// inside with "...".
QString ElideAtWord(const QString& text, const QFontMetricsF& metrics, qreal width);

// `text` broken into lines no wider than `width` at blanks and line breaks;
// a word that does not fit on a line of its own is cut with "...". Stops
// after `maxLines` lines.
QStringList WrapWords(const QString& text, const QFontMetricsF& metrics, qreal width,
                      qsizetype maxLines = std::numeric_limits<qsizetype>::max());

// The lines of WrapWords drawn from the top of `rect`, left-aligned, one font
// height apart, clipped to `rect`.
void DrawWrappedText(QPainter& painter, const QRect& rect, const QString& text);
