// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleInterface>
#include <QPointer>

class CScoreBoard;

// One line of the scoreboard as a screen reader sees it: a label whose
// name is the text the board draws there, read from the board's current
// snapshot at every call. Owned by the board's interface.
class CBoardLineAccessible : public QAccessibleInterface {
public:
    CBoardLineAccessible(CScoreBoard* board, int line);

    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

private:
    QPointer<CScoreBoard> board;
    const int line;
};
