// SPDX-License-Identifier: MIT
#pragma once

#include "boardtext.h"
#include "matchscore.h"

#include <QBrush>
#include <QFont>
#include <QPen>
#include <QWidget>

class QPainter;

// The scoreboard: score box, status and innings bands, the batsmen's and the
// bowler's tables, drawn in fixed pixel positions from the latest snapshot.
class CScoreBoard : public QWidget {
    Q_OBJECT

public:
    explicit CScoreBoard(QWidget* parent = nullptr);

    // Replaces the whole snapshot and schedules a repaint when it differs
    // from the one shown (an unchanged card costs no paint). Interface thread
    // only: the monitor hands snapshots over by posted event, so a paint
    // always sees one complete snapshot.
    void SetSnapshot(const MatchScore& score);
    const MatchScore& Snapshot() const { return snapshot; }

    // Draws the board into `painter`, in this widget's coordinates.
    void DrawBoard(QPainter& painter);

    // Where reading line `line` (see ReadingLines) is drawn, in this
    // widget's coordinates, for assistive technology.
    QRect ReadingLineRect(int line) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawRow(QPainter& painter, int top, int bottom, const QPen& pen, const QBrush& brush,
                 const QFont& font, const QColor& textColour, const BoardRow& cells);

    // Made once here, reused by every paint.
    const QFont scoreFont;
    const QFont statusFont;
    const QFont headerFont;
    const QFont rowFont;
    const QBrush scoreBrush;
    const QBrush statusBrush;
    const QBrush inningsBrush;
    const QBrush batsmanRowBrush;
    const QBrush batsmanHeaderBrush;
    const QBrush bowlerHeaderBrush;
    const QBrush bowlerRowBrush;
    const QBrush oversBrush;
    const QPen batsmanRowPen;
    const QPen batsmanHeaderPen;
    const QPen bowlerHeaderPen;
    const QPen bowlerRowPen;

    MatchScore snapshot;
};
