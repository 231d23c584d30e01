// SPDX-License-Identifier: MIT
#include "boardlineaccessible.h"

#include "boardtext.h"
#include "scoreboard.h"

#include <QAccessible>
#include <QWindow>

CBoardLineAccessible::CBoardLineAccessible(CScoreBoard* board, int line) : board(board), line(line)
{
}

bool CBoardLineAccessible::isValid() const
{
    return !board.isNull();
}

QObject* CBoardLineAccessible::object() const
{
    return nullptr;
}

QWindow* CBoardLineAccessible::window() const
{
    return board ? board->window()->windowHandle() : nullptr;
}

QAccessibleInterface* CBoardLineAccessible::parent() const
{
    return board ? QAccessible::queryAccessibleInterface(board.data()) : nullptr;
}

QAccessibleInterface* CBoardLineAccessible::child(int /*index*/) const
{
    return nullptr;
}

QAccessibleInterface* CBoardLineAccessible::childAt(int /*x*/, int /*y*/) const
{
    return nullptr;
}

int CBoardLineAccessible::childCount() const
{
    return 0;
}

int CBoardLineAccessible::indexOfChild(const QAccessibleInterface* /*child*/) const
{
    return -1;
}

QString CBoardLineAccessible::text(QAccessible::Text t) const
{
    if (!board || t != QAccessible::Name)
        return QString();
    return ReadingLines(board->Snapshot())[static_cast<std::size_t>(line)];
}

void CBoardLineAccessible::setText(QAccessible::Text /*t*/, const QString& /*text*/)
{
    // The board shows the feed; nobody else writes it.
}

QRect CBoardLineAccessible::rect() const
{
    if (!board)
        return QRect();
    const QRect local = board->ReadingLineRect(line) & board->rect();
    return QRect(board->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::Role CBoardLineAccessible::role() const
{
    return QAccessible::StaticText;
}

QAccessible::State CBoardLineAccessible::state() const
{
    QAccessible::State state;
    if (!board || !board->isVisible())
        state.invisible = true;
    state.readOnly = true;
    return state;
}
