// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

// Whether `part`, where it stands in `text`, is laid out as it reads when
// `text` is one left-to-right line (as the board, the pop-ups and a window
// title lay it out): every character of `part` but blanks right of the one
// before it. (Blanks take the direction of what surrounds them.)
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
    qreal previous = -1;
    for (qsizetype i = at; i < at + part.size(); ++i) {
        if (text.at(i) == u' ')
            continue;
        const qreal x = line.cursorToX(int(i));
        if (x <= previous)
            return false;
        previous = x;
    }
    return true;
}
