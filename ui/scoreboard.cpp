// SPDX-License-Identifier: MIT
#include "scoreboard.h"

#include "accessibility.h"
#include "gdipaint.h"
#include "scoreboardaccessible.h"
#include "win32font.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>

namespace {

QFont CreateBoardFont(int height, const QString& face)
{
    return CreateWin32Font(face, height, height / 2);
}

QBrush CreateBoardBrush(uint32_t colorRef)
{
    return QBrush(ColorFromColorRef(colorRef));
}

QPen CreateBoardPen(uint32_t colorRef)
{
    return QPen(ColorFromColorRef(colorRef), 1);
}

// Cell edges of every table row: the name, then four 50-pixel cells.
constexpr int kCellEdges[6] = {0, 250, 300, 350, 400, 450};

constexpr int kScoreBoxRight = 120;
constexpr int kScoreBoxBottom = 55;
constexpr int kOversTop = 35;
constexpr int kStatusBottom = 27; // half the score box, rounded down
constexpr int kBandTextIndent = 10;

// The tables' rows, below the score box: a header, two batsmen, a header,
// the bowler. Painted and told to assistive technology alike.
constexpr int kBatsman1Top = 70;
constexpr int kBatsman2Top = 95;
constexpr int kBowlerHeaderTop = 120;
constexpr int kBowlerTop = 135;
constexpr int kTablesBottom = 160;

constexpr int kCentred = Qt::AlignHCenter | Qt::AlignVCenter;

} // namespace

CScoreBoard::CScoreBoard(QWidget* parent)
    : QWidget(parent), scoreFont(CreateBoardFont(30, QStringLiteral("Arial"))),
      statusFont(CreateBoardFont(16, QStringLiteral("Verdana"))),
      headerFont(CreateBoardFont(14, QStringLiteral("Arial"))),
      rowFont(CreateBoardFont(20, QStringLiteral("Arial"))),
      scoreBrush(CreateBoardBrush(0x00458989)), statusBrush(CreateBoardBrush(0x00F1DEC7)),
      inningsBrush(CreateBoardBrush(0x00EBFFD7)), batsmanRowBrush(CreateBoardBrush(0x00CCFBFF)),
      batsmanHeaderBrush(CreateBoardBrush(0x0000509F)),
      bowlerHeaderBrush(CreateBoardBrush(0x00FF7777)), bowlerRowBrush(CreateBoardBrush(0x00FFFFFF)),
      oversBrush(CreateBoardBrush(0x000000EC)), batsmanRowPen(CreateBoardPen(0x0000509F)),
      batsmanHeaderPen(CreateBoardPen(0x00CCFBFF)), bowlerHeaderPen(CreateBoardPen(0x00ECD9FF)),
      bowlerRowPen(CreateBoardPen(0x00FF7777))
{
    InstallAccessibility();
}

void CScoreBoard::SetSnapshot(const MatchScore& score)
{
    // Most polls bring the card already shown: nothing to paint or to tell.
    if (score == snapshot)
        return;
    if (!QAccessible::isActive()) {
        snapshot = score;
        update();
        return;
    }
    // A screen reader hears of each line that changed.
    const BoardLines before = ReadingLines(snapshot);
    snapshot = score;
    update();
    CScoreBoardAccessible::LinesChanged(this, before, ReadingLines(snapshot));
}

QRect CScoreBoard::ReadingLineRect(int line) const
{
    switch (static_cast<BoardLine>(line)) {
    case BoardLine::Score:
        return EdgeRect(0, 0, kScoreBoxRight, kOversTop);
    case BoardLine::Overs:
        return EdgeRect(0, kOversTop, kScoreBoxRight, kScoreBoxBottom);
    case BoardLine::Status:
        return EdgeRect(kScoreBoxRight, 0, width(), kStatusBottom);
    case BoardLine::Innings:
        return EdgeRect(kScoreBoxRight, kStatusBottom, width(), kScoreBoxBottom);
    case BoardLine::Batsman1:
        return EdgeRect(0, kBatsman1Top, kCellEdges[5], kBatsman2Top);
    case BoardLine::Batsman2:
        return EdgeRect(0, kBatsman2Top, kCellEdges[5], kBowlerHeaderTop);
    case BoardLine::Bowler:
        return EdgeRect(0, kBowlerTop, kCellEdges[5], kTablesBottom);
    }
    return QRect();
}

void CScoreBoard::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    DrawBoard(painter);
}

void CScoreBoard::DrawBoard(QPainter& painter)
{
    const int right = width();
    const QColor white = ColorFromColorRef(0x00FFFFFF);

    painter.setBackgroundMode(Qt::TransparentMode);

    // Score box with the batting side's runs and wickets at its top.
    const QRect scoreBox = EdgeRect(0, 0, kScoreBoxRight, kScoreBoxBottom);
    FillRect(painter, scoreBox, scoreBrush);
    painter.setFont(scoreFont);
    painter.setPen(white);
    DrawSingleLine(painter, scoreBox, Qt::AlignHCenter | Qt::AlignTop, ScoreText(snapshot.teamA));

    // Overs strip over the bottom of the score box.
    const QRect overs = EdgeRect(0, kOversTop, kScoreBoxRight, kScoreBoxBottom);
    FillRect(painter, overs, oversBrush);
    painter.setFont(rowFont);
    DrawSingleLine(painter, overs, kCentred, OversText(snapshot.teamA.overs));

    // Status band; a line too long for it ends in an ellipsis.
    FillRect(painter, EdgeRect(kScoreBoxRight, 0, right, kStatusBottom), statusBrush);
    painter.setFont(statusFont);
    painter.setPen(ColorFromColorRef(0x00FF0000));
    const QRect statusText = EdgeRect(kScoreBoxRight + kBandTextIndent, 0, right, kStatusBottom);
    DrawSingleLine(
        painter, statusText, Qt::AlignLeft | Qt::AlignVCenter,
        ElideAtWord(StatusLine(snapshot), QFontMetricsF(statusFont), statusText.width()));

    // Innings band.
    FillRect(painter, EdgeRect(kScoreBoxRight, kStatusBottom, right, kScoreBoxBottom),
             inningsBrush);
    painter.setPen(ColorFromColorRef(0x00387100));
    DrawSingleLine(
        painter, EdgeRect(kScoreBoxRight + kBandTextIndent, kStatusBottom, right, kScoreBoxBottom),
        Qt::AlignLeft | Qt::AlignVCenter, InningsLine(snapshot));

    // The two tables, every row and cell at every paint.
    const QColor brown = ColorFromColorRef(0x0000509F);
    const QColor bowlerBlue = ColorFromColorRef(0x00FF7777);
    DrawRow(painter, kScoreBoxBottom, kBatsman1Top, batsmanHeaderPen, batsmanHeaderBrush,
            headerFont, ColorFromColorRef(0x00C8FFFF), BatsmanHeader());
    DrawRow(painter, kBatsman1Top, kBatsman2Top, batsmanRowPen, batsmanRowBrush, rowFont, brown,
            BatsmanCells(snapshot.batsman1));
    DrawRow(painter, kBatsman2Top, kBowlerHeaderTop, batsmanRowPen, batsmanRowBrush, rowFont, brown,
            BatsmanCells(snapshot.batsman2));
    DrawRow(painter, kBowlerHeaderTop, kBowlerTop, bowlerHeaderPen, bowlerHeaderBrush, headerFont,
            white, BowlerHeader());
    DrawRow(painter, kBowlerTop, kTablesBottom, bowlerRowPen, bowlerRowBrush, rowFont, bowlerBlue,
            BowlerCells(snapshot.bowler));
}

void CScoreBoard::DrawRow(QPainter& painter, int top, int bottom, const QPen& pen,
                          const QBrush& brush, const QFont& font, const QColor& textColour,
                          const BoardRow& cells)
{
    painter.setFont(font);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const QRect cell = EdgeRect(kCellEdges[i], top, kCellEdges[i + 1], bottom);
        DrawCell(painter, cell, pen, brush);
        painter.setPen(textColour);
        DrawSingleLine(painter, cell, kCentred, cells[i]);
    }
}
