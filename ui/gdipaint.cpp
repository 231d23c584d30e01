// SPDX-License-Identifier: MIT
#include "gdipaint.h"

#include <QBrush>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <algorithm>

namespace {

const QString kEllipsis = QStringLiteral("...");

// No cell, band or pop-up line shows more UTF-16 units than this, even at
// the narrowest glyph of the smallest font; what lies beyond is never
// measured (zero-width marks would otherwise make any length "fit").
constexpr qsizetype kMostShownUnits = 1024;

bool Fits(const QFontMetricsF& metrics, QStringView text, const QString& suffix, qreal width)
{
    QString shown;
    shown.reserve(text.size() + suffix.size());
    shown.append(text).append(suffix);
    return metrics.horizontalAdvance(shown) <= width;
}

// The most units of `text` from `from` on that fit in `width` with `suffix`
// after them (a longer start is taken to be never narrower). Measured from
// a short start up, doubling, then halving: the work follows what can show,
// not the text's length.
qsizetype FitLength(const QString& text, qsizetype from, const QString& suffix,
                    const QFontMetricsF& metrics, qreal width)
{
    const QStringView rest = QStringView(text).mid(from).left(kMostShownUnits);
    qsizetype fits = 0;
    qsizetype tooLong = rest.size() + 1;
    for (qsizetype probe = 16; fits < rest.size(); probe *= 2) {
        const qsizetype n = std::min(probe, rest.size());
        if (!Fits(metrics, rest.left(n), suffix, width)) {
            tooLong = n;
            break;
        }
        fits = n;
    }
    while (tooLong - fits > 1) {
        const qsizetype n = fits + (tooLong - fits) / 2;
        if (Fits(metrics, rest.left(n), suffix, width))
            fits = n;
        else
            tooLong = n;
    }
    return fits;
}

// The longest start of `word` that fits with the ellipsis after it.
QString CutWord(const QString& word, const QFontMetricsF& metrics, qreal width)
{
    qsizetype keep = FitLength(word, 0, kEllipsis, metrics, width);
    // Never split a surrogate pair.
    if (keep > 0 && word.at(keep - 1).isHighSurrogate())
        --keep;
    return word.left(keep) + kEllipsis;
}

// Adds at most `maxLines` lines to `lines`; returns how many it added.
qsizetype WrapParagraph(const QString& text, const QFontMetricsF& metrics, qreal width,
                        qsizetype maxLines, QStringList& lines)
{
    const qsizetype n = text.size();
    if (maxLines <= 0)
        return 0;
    if (n == 0) {
        lines << QString();
        return 1;
    }
    qsizetype added = 0;
    qsizetype start = 0;
    while (start < n && added < maxLines) {
        // The furthest blank (or the end) up to which the line still fits.
        const qsizetype fitEnd = start + FitLength(text, start, QString(), metrics, width);
        qsizetype best = -1;
        for (qsizetype end = fitEnd; end > start; --end) {
            if (end == n || text.at(end) == u' ') {
                best = end;
                break;
            }
        }
        if (best < 0) {
            qsizetype wordEnd = text.indexOf(u' ', start);
            if (wordEnd < 0)
                wordEnd = n;
            lines << CutWord(text.mid(start, wordEnd - start), metrics, width);
            best = wordEnd;
        } else {
            lines << text.mid(start, best - start);
        }
        ++added;
        start = best;
        while (start < n && text.at(start) == u' ')
            ++start;
    }
    return added;
}

} // namespace

QColor ColorFromColorRef(uint32_t colorRef)
{
    return QColor(int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF));
}

QRect EdgeRect(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

void FillRect(QPainter& painter, const QRect& rect, const QBrush& brush)
{
    painter.fillRect(rect, brush);
}

void DrawCell(QPainter& painter, const QRect& rect, const QPen& pen, const QBrush& brush)
{
    if (rect.isEmpty())
        return;
    painter.fillRect(rect, pen.color());
    const QRect inside = rect.adjusted(1, 1, -1, -1);
    if (!inside.isEmpty())
        painter.fillRect(inside, brush);
}

void DrawSingleLine(QPainter& painter, const QRect& rect, int alignment, const QString& text)
{
    if (text.isEmpty() || rect.isEmpty())
        return;
    // No Qt::TextShowMnemonic and no Qt::TextDontClip: '&' stays literal and
    // the text never leaves its rectangle.
    painter.drawText(rect, alignment | Qt::TextSingleLine, text);
}

QString ElideAtWord(const QString& text, const QFontMetricsF& metrics, qreal width)
{
    QString line = text;
    line.replace(u'\n', u' ').replace(u'\r', u' ');
    if (FitLength(line, 0, QString(), metrics, width) == line.size())
        return line;
    // Whole words, as many as fit with the ellipsis after them: the longest
    // start that fits, cut back to the end of a word.
    const qsizetype fits = FitLength(line, 0, kEllipsis, metrics, width);
    for (qsizetype end = std::min(fits, line.size() - 1); end > 0; --end) {
        if (line.at(end) == u' ' && line.at(end - 1) != u' ')
            return line.left(end) + kEllipsis;
    }
    qsizetype first = 0;
    while (first < line.size() && line.at(first) == u' ')
        ++first;
    qsizetype wordEnd = line.indexOf(u' ', first);
    if (wordEnd < 0)
        wordEnd = line.size();
    return CutWord(line.left(wordEnd), metrics, width);
}

QStringList WrapWords(const QString& text, const QFontMetricsF& metrics, qreal width,
                      qsizetype maxLines)
{
    QStringList lines;
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    // Paragraph by paragraph, only as far as the lines asked for.
    qsizetype start = 0;
    while (maxLines > 0) {
        qsizetype end = plain.indexOf(u'\n', start);
        if (end < 0)
            end = plain.size();
        maxLines -= WrapParagraph(plain.mid(start, end - start), metrics, width, maxLines, lines);
        if (end == plain.size())
            break;
        start = end + 1;
    }
    return lines;
}

void DrawWrappedText(QPainter& painter, const QRect& rect, const QString& text)
{
    if (text.isEmpty() || rect.isEmpty())
        return;
    const QFontMetricsF metrics(painter.font());
    const int lineHeight = std::max(1, qRound(metrics.height()));
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    // Only the lines that start inside the rectangle are wrapped at all.
    const qsizetype shown = (rect.height() - 1) / lineHeight + 1;
    int top = rect.top();
    for (const QString& line : WrapWords(text, metrics, rect.width(), shown)) {
        if (top > rect.bottom())
            break;
        painter.drawText(QRect(rect.left(), top, rect.width(), lineHeight),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                         line);
        top += lineHeight;
    }
    painter.restore();
}
