// SPDX-License-Identifier: MIT
#include "scoreboardaccessible.h"

#include "boardlineaccessible.h"
#include "scoreboard.h"

CScoreBoardAccessible::CScoreBoardAccessible(CScoreBoard* board)
    : QAccessibleWidget(board, QAccessible::Grouping)
{
    for (int i = 0; i < kBoardLineCount; ++i) {
        lineIds[static_cast<std::size_t>(i)] =
            QAccessible::registerAccessibleInterface(new CBoardLineAccessible(board, i));
    }
}

CScoreBoardAccessible::~CScoreBoardAccessible()
{
    for (const QAccessible::Id id : lineIds)
        QAccessible::deleteAccessibleInterface(id);
}

QString CScoreBoardAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
        return QStringLiteral("Scoreboard");
    return QAccessibleWidget::text(t);
}

int CScoreBoardAccessible::childCount() const
{
    return kBoardLineCount;
}

QAccessibleInterface* CScoreBoardAccessible::child(int index) const
{
    if (index < 0 || index >= kBoardLineCount)
        return nullptr;
    return QAccessible::accessibleInterface(lineIds[static_cast<std::size_t>(index)]);
}

int CScoreBoardAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    for (int i = 0; i < kBoardLineCount; ++i) {
        if (QAccessible::accessibleInterface(lineIds[static_cast<std::size_t>(i)]) == child)
            return i;
    }
    return -1;
}

QAccessibleInterface* CScoreBoardAccessible::childAt(int x, int y) const
{
    for (int i = 0; i < kBoardLineCount; ++i) {
        QAccessibleInterface* line = child(i);
        if (line && line->rect().contains(x, y))
            return line;
    }
    return nullptr;
}

void CScoreBoardAccessible::LinesChanged(CScoreBoard* board, const BoardLines& before,
                                         const BoardLines& after)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(board);
    if (!iface)
        return;
    for (int i = 0; i < kBoardLineCount; ++i) {
        if (before[static_cast<std::size_t>(i)] == after[static_cast<std::size_t>(i)])
            continue;
        if (QAccessibleInterface* line = iface->child(i)) {
            QAccessibleEvent event(line, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
}
