#include "gdipaint.h"

#include <QBrush>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

namespace {

const QString kEllipsis = QStringLiteral("...");

bool Fits(const QFontMetricsF& metrics, const QString& text, qreal width)
{
    return metrics.horizontalAdvance(text) <= width;
}

// The longest start of `word` that fits with the ellipsis after it.
QString CutWord(const QString& word, const QFontMetricsF& metrics, qreal width)
{
    qsizetype keep = word.size();
    while (keep > 0 && !Fits(metrics, word.left(keep) + kEllipsis, width))
        --keep;
    // Never split a surrogate pair.
    if (keep > 0 && word.at(keep - 1).isHighSurrogate())
        --keep;
    return word.left(keep) + kEllipsis;
}

void WrapParagraph(const QString& text, const QFontMetricsF& metrics, qreal width,
                   QStringList& lines)
{
    const qsizetype n = text.size();
    if (n == 0) {
        lines << QString();
        return;
    }
    qsizetype start = 0;
    while (start < n) {
        // The furthest blank (or the end) up to which the line still fits.
        qsizetype best = -1;
        for (qsizetype end = start; end <= n; ++end) {
            if (end < n && text.at(end) != u' ')
                continue;
            if (end == start)
                continue;
            if (!Fits(metrics, text.mid(start, end - start), width))
                break;
            best = end;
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
        start = best;
        while (start < n && text.at(start) == u' ')
            ++start;
    }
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
    if (Fits(metrics, line, width))
        return line;
    // Whole words, as many as fit with the ellipsis after them.
    qsizetype end = line.lastIndexOf(u' ');
    while (end > 0) {
        QString head = line.left(end);
        while (head.endsWith(u' '))
            head.chop(1);
        if (!head.trimmed().isEmpty() && Fits(metrics, head + kEllipsis, width))
            return head + kEllipsis;
        end = line.lastIndexOf(u' ', end - 1);
    }
    qsizetype first = 0;
    while (first < line.size() && line.at(first) == u' ')
        ++first;
    qsizetype wordEnd = line.indexOf(u' ', first);
    if (wordEnd < 0)
        wordEnd = line.size();
    return CutWord(line.left(wordEnd), metrics, width);
}

QStringList WrapWords(const QString& text, const QFontMetricsF& metrics, qreal width)
{
    QStringList lines;
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    for (const QString& paragraph : plain.split(u'\n'))
        WrapParagraph(paragraph, metrics, width, lines);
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
    int top = rect.top();
    for (const QString& line : WrapWords(text, metrics, rect.width())) {
        if (top > rect.bottom())
            break;
        painter.drawText(QRect(rect.left(), top, rect.width(), lineHeight),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                         line);
        top += lineHeight;
    }
    painter.restore();
}
