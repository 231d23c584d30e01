#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

// Whether `part`, where it stands in `text`, is laid out as it reads when
// `text` is one left-to-right line (as the board, the pop-ups and a window
// title lay it out): every character of `part` right of the one before it.
inline bool ReadsLeftToRight(const QString& text, const QString& part)
{
    const qsizetype at = text.indexOf(part);
    if (at < 0 || part.size() < 2)
        return false;
    QTextLayout layout(text, QFont());
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setNumColumns(int(text.size()));
    layout.endLayout();
    for (qsizetype i = at; i + 1 < at + part.size(); ++i) {
        if (line.cursorToX(int(i + 1)) <= line.cursorToX(int(i)))
            return false;
    }
    return true;
}
