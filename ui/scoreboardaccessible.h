// SPDX-License-Identifier: MIT
#pragma once

#include "boardtext.h"

#include <QAccessibleWidget>
#include <array>

class CScoreBoard;

// The scoreboard for assistive technology: a panel named "Scoreboard" whose
// children are the board's lines in reading order (see ReadingLines).
class CScoreBoardAccessible : public QAccessibleWidget {
public:
    explicit CScoreBoardAccessible(CScoreBoard* board);
    ~CScoreBoardAccessible() override;

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    // Tells assistive technology which lines of `board` now read otherwise.
    static void LinesChanged(CScoreBoard* board, const BoardLines& before, const BoardLines& after);

private:
    // Made with this interface and registered with Qt's cache, which hands
    // out their ids; deleted with it.
    std::array<QAccessible::Id, kBoardLineCount> lineIds{};
};
