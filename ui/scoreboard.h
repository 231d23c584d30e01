// SPDX-License-Identifier: MIT
#pragma once

#include "boardtext.h"
#include "matchscore.h"

#include <QBrush>
#include <QFont>
#include <QPen>
#include <QRegion>
#include <QWidget>
#include <array>
#include <optional>

class QPainter;

// The scoreboard: score box, status and innings bands, the batsmen's and the
// bowler's tables, drawn in fixed pixel positions from the latest snapshot.
class CScoreBoard : public QWidget {
    Q_OBJECT

public:
    explicit CScoreBoard(QWidget* parent = nullptr);

    // Replaces the whole snapshot and schedules a repaint of the parts whose
    // text differs from the one shown (an unchanged card costs no paint, a
    // ball a cell or two). Interface thread only: the monitor hands
    // snapshots over by posted event, so a paint always sees one complete
    // snapshot.
    void SetSnapshot(const MatchScore& score);
    const MatchScore& Snapshot() const { return snapshot; }

    // Draws the board into `painter`, in this widget's coordinates: all of
    // it, or only what lies in `dirty` (each part of the board is drawn whole
    // when it meets `dirty`, clipped by the painter).
    void DrawBoard(QPainter& painter);
    void DrawBoard(QPainter& painter, const QRegion& dirty);

    // Where reading line `line` (see ReadingLines) is drawn, in this
    // widget's coordinates, for assistive technology.
    QRect ReadingLineRect(int line) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What one part of the board shows (a cell, a band, the score box): its
    // text, and whether all of the text's ink lies inside the part's
    // rectangle, so that it can be repainted alone (see Changed).
    struct Shown {
        QString text;
        bool confined = false;
    };
    // Every text the board shows, in the order it draws them.
    struct ShownTexts {
        Shown score, overs, status, innings;
        std::array<Shown, 5> batsman1, batsman2, bowler;
    };
    // The texts of `score`; those `shown` already shows keep what was found
    // of their ink.
    static ShownTexts TextsFor(const MatchScore& score, const ShownTexts& shown);
    // Whether `text` drawn in `rect` keeps its ink inside it; `centred`: as
    // the cells are, else from the rectangle's left.
    bool Confined(const QString& text, const QFont& font, const QRect& rect, bool centred) const;
    // Where the parts whose text differs between `before` and `after` are,
    // or the whole board when a part cannot be repainted alone; notes in
    // `after` which of its texts keep their ink inside their parts.
    QRegion Changed(const ShownTexts& before, ShownTexts& after) const;
    bool HeadersConfined() const;
    // The advance of `c`, a printable ASCII character, in `font`: the
    // score's, the rows' or the headers' font.
    qreal AsciiAdvance(const QFont& font, QChar c) const;

    QRect StatusBand() const;
    QRect StatusTextRect() const;
    QRect InningsBand() const;
    static QRect CellRect(int row, int column);

    void DrawRow(QPainter& painter, const QRegion& dirty, int row, const QPen& pen,
                 const QBrush& brush, const QFont& font, const QColor& textColour,
                 const BoardRow& cells);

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
    ShownTexts shown;
    mutable std::optional<bool> headersConfined; // found at the first change
    using AsciiAdvances = std::array<qreal, 0x7F - 0x20>;
    static constexpr AsciiAdvances kNotMeasured = [] {
        AsciiAdvances none{};
        none.fill(-1);
        return none;
    }();
    mutable std::array<AsciiAdvances, 3> asciiAdvances{kNotMeasured, kNotMeasured, kNotMeasured};
    // The status line as the band shows it, cut to the band's width then.
    mutable QString elidedStatus;
    mutable QString elidedFrom;
    mutable int elidedWidth = -1;
};
