// SPDX-License-Identifier: MIT
#include "scoreboard.h"

#include "accessibility.h"
#include "gdipaint.h"
#include "scoreboardaccessible.h"
#include "win32font.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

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
constexpr int kRowEdges[6] = {kScoreBoxBottom,  kBatsman1Top, kBatsman2Top,
                              kBowlerHeaderTop, kBowlerTop,   kTablesBottom};
enum TableRow { kBatsmanHeaderRow, kBatsman1Row, kBatsman2Row, kBowlerHeaderRow, kBowlerRow };

constexpr int kCentred = Qt::AlignHCenter | Qt::AlignVCenter;

const QRect kScoreBox = EdgeRect(0, 0, kScoreBoxRight, kScoreBoxBottom);
const QRect kOvers = EdgeRect(0, kOversTop, kScoreBoxRight, kScoreBoxBottom);

// How far, in pixels, the ink of a printable ASCII character of the board's
// faces reaches past its advance (about one at the board's sizes; above the
// font's ascent it reaches nowhere, below its descent under one).
constexpr qreal kInkOverhang = 2;
// More than any kerning of the board's faces widens a pair of characters.
constexpr qreal kKerningBound = 1;

bool PrintableAscii(const QString& text)
{
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
}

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
      bowlerRowPen(CreateBoardPen(0x00FF7777)), shown(TextsFor(MatchScore(), ShownTexts()))
{
    InstallAccessibility();
}

void CScoreBoard::SetSnapshot(const MatchScore& score)
{
    // Most polls bring the card already shown: nothing to paint or to tell.
    if (score == snapshot)
        return;
    ShownTexts next = TextsFor(score, shown);
    // Only the parts whose text changed are painted again: at a ball, a
    // cell or two of the board's 29 texts.
    const QRegion changed = Changed(shown, next);
    shown = std::move(next);
    if (!changed.isEmpty())
        update(changed);
    if (!QAccessible::isActive()) {
        snapshot = score;
        return;
    }
    // A screen reader hears of each line that changed.
    const BoardLines before = ReadingLines(snapshot);
    snapshot = score;
    CScoreBoardAccessible::LinesChanged(this, before, ReadingLines(snapshot));
}

CScoreBoard::ShownTexts CScoreBoard::TextsFor(const MatchScore& score, const ShownTexts& shown)
{
    // A text already shown keeps what was found of its ink.
    const auto keep = [](const Shown& before, QString text) {
        const bool confined = before.text == text && before.confined;
        return Shown{std::move(text), confined};
    };
    ShownTexts texts;
    texts.score = keep(shown.score, ScoreText(score.teamA));
    texts.overs = keep(shown.overs, OversText(score.teamA.overs));
    texts.status = keep(shown.status, StatusLine(score));
    texts.innings = keep(shown.innings, InningsLine(score));
    const BoardRow rows[] = {BatsmanCells(score.batsman1), BatsmanCells(score.batsman2),
                             BowlerCells(score.bowler)};
    std::array<Shown, 5>* const into[] = {&texts.batsman1, &texts.batsman2, &texts.bowler};
    const std::array<Shown, 5>* const from[] = {&shown.batsman1, &shown.batsman2, &shown.bowler};
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t i = 0; i < 5; ++i)
            (*into[r])[i] = keep((*from[r])[i], rows[r][i]);
    return texts;
}

bool CScoreBoard::Confined(const QString& text, const QFont& font, const QRect& rect,
                           bool centred) const
{
    if (text.isEmpty())
        return true;
    // Other texts (accents, marks stacked on a letter, other scripts, other
    // faces) may draw above or beside their line.
    if (!PrintableAscii(text))
        return false;
    // From the left of a band, 10 pixels in: what the ink leaves of its box
    // stays in the band, or passes the board's right edge, which cuts it.
    if (!centred)
        return true;
    // Centred: a text whose line is larger than the cell is cut at the cell's
    // edges as it is drawn; one that fits may draw a pixel past its box, to
    // the left into the cell painted before it (what it leaves below or to
    // the right, the next row or cell paints over). The characters' own
    // advances, with a pixel between each two for kerning, bound the width
    // from above, so a short text is not laid out at all.
    qreal bound = (text.size() - 1) * kKerningBound;
    for (const QChar c : text)
        bound += AsciiAdvance(font, c);
    if (bound + 2 * kInkOverhang <= rect.width())
        return true;
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(text);
    if (width > rect.width() || metrics.height() > rect.height())
        return true;
    return (rect.width() - width) / 2 >= kInkOverhang;
}

qreal CScoreBoard::AsciiAdvance(const QFont& font, QChar c) const
{
    // One table for each of the board's fonts, filled as characters come.
    auto& table = asciiAdvances[&font == &scoreFont ? 0 : &font == &rowFont ? 1 : 2];
    qreal& advance = table[std::size_t(c.unicode() - 0x20)];
    if (advance < 0)
        advance = QFontMetricsF(font).horizontalAdvance(c);
    return advance;
}

bool CScoreBoard::HeadersConfined() const
{
    if (!headersConfined) {
        bool confined = true;
        for (const auto& [row, cells] : {std::pair(kBatsmanHeaderRow, BatsmanHeader()),
                                         std::pair(kBowlerHeaderRow, BowlerHeader())})
            for (std::size_t i = 0; i < cells.size(); ++i)
                confined = confined && Confined(cells[i], headerFont, CellRect(row, int(i)), true);
        headersConfined = confined;
    }
    return *headersConfined;
}

QRegion CScoreBoard::Changed(const ShownTexts& before, ShownTexts& after) const
{
    // Each part paints its whole rectangle, then its text, and a part that
    // is not painted keeps its pixels. So parts are painted alone only while
    // no text of the board leaves its own part; else the whole board is.
    QRegion changed;
    bool confined = true;
    const auto note = [&](const Shown& was, Shown& now, const QFont& font, const QRect& area,
                          const QRect& textArea, bool centred) {
        if (was.text != now.text) {
            changed += area;
            confined = confined && was.confined;
            now.confined = Confined(now.text, font, textArea, centred);
        } else if (!now.confined) {
            now.confined = Confined(now.text, font, textArea, centred);
        }
        confined = confined && now.confined;
    };
    note(before.score, after.score, scoreFont, kScoreBox, kScoreBox, true);
    note(before.overs, after.overs, rowFont, kOvers, kOvers, true);
    note(before.status, after.status, statusFont, StatusBand(), StatusTextRect(), false);
    note(before.innings, after.innings, statusFont, InningsBand(), InningsBand(), false);
    const std::pair<TableRow, const std::array<Shown, 5>*> rowsBefore[] = {
        {kBatsman1Row, &before.batsman1},
        {kBatsman2Row, &before.batsman2},
        {kBowlerRow, &before.bowler}};
    std::array<Shown, 5>* const rowsAfter[] = {&after.batsman1, &after.batsman2, &after.bowler};
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t i = 0; i < 5; ++i) {
            const QRect cell = CellRect(rowsBefore[r].first, int(i));
            note((*rowsBefore[r].second)[i], (*rowsAfter[r])[i], rowFont, cell, cell, true);
        }
    if (changed.isEmpty() || (confined && HeadersConfined()))
        return changed;
    return QRegion(rect());
}

QRect CScoreBoard::StatusBand() const
{
    return EdgeRect(kScoreBoxRight, 0, width(), kStatusBottom);
}

QRect CScoreBoard::StatusTextRect() const
{
    return EdgeRect(kScoreBoxRight + kBandTextIndent, 0, width(), kStatusBottom);
}

QRect CScoreBoard::InningsBand() const
{
    return EdgeRect(kScoreBoxRight, kStatusBottom, width(), kScoreBoxBottom);
}

QRect CScoreBoard::CellRect(int row, int column)
{
    return EdgeRect(kCellEdges[column], kRowEdges[row], kCellEdges[column + 1], kRowEdges[row + 1]);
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

void CScoreBoard::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    DrawBoard(painter, event->region());
}

void CScoreBoard::DrawBoard(QPainter& painter)
{
    DrawBoard(painter, QRegion(rect()));
}

void CScoreBoard::DrawBoard(QPainter& painter, const QRegion& dirty)
{
    const QColor white = ColorFromColorRef(0x00FFFFFF);

    painter.setBackgroundMode(Qt::TransparentMode);

    // Score box with the batting side's runs and wickets at its top.
    if (dirty.intersects(kScoreBox)) {
        FillRect(painter, kScoreBox, scoreBrush);
        painter.setFont(scoreFont);
        painter.setPen(white);
        DrawSingleLine(painter, kScoreBox, Qt::AlignHCenter | Qt::AlignTop, shown.score.text);
    }

    // Overs strip over the bottom of the score box.
    if (dirty.intersects(kOvers)) {
        FillRect(painter, kOvers, oversBrush);
        painter.setFont(rowFont);
        painter.setPen(white);
        DrawSingleLine(painter, kOvers, kCentred, shown.overs.text);
    }

    // Status band; a line too long for it ends in an ellipsis.
    if (dirty.intersects(StatusBand())) {
        FillRect(painter, StatusBand(), statusBrush);
        painter.setFont(statusFont);
        painter.setPen(ColorFromColorRef(0x00FF0000));
        const QRect statusText = StatusTextRect();
        if (elidedWidth != statusText.width() || elidedFrom != shown.status.text) {
            elidedStatus =
                ElideAtWord(shown.status.text, QFontMetricsF(statusFont), statusText.width());
            elidedFrom = shown.status.text;
            elidedWidth = statusText.width();
        }
        DrawSingleLine(painter, statusText, Qt::AlignLeft | Qt::AlignVCenter, elidedStatus);
    }

    // Innings band.
    if (dirty.intersects(InningsBand())) {
        FillRect(painter, InningsBand(), inningsBrush);
        painter.setFont(statusFont);
        painter.setPen(ColorFromColorRef(0x00387100));
        DrawSingleLine(painter, InningsBand().adjusted(kBandTextIndent, 0, 0, 0),
                       Qt::AlignLeft | Qt::AlignVCenter, shown.innings.text);
    }

    // The two tables, each cell that meets `dirty`.
    const QColor brown = ColorFromColorRef(0x0000509F);
    const QColor bowlerBlue = ColorFromColorRef(0x00FF7777);
    const auto texts = [](const std::array<Shown, 5>& cells) {
        BoardRow row;
        for (std::size_t i = 0; i < cells.size(); ++i)
            row[i] = cells[i].text;
        return row;
    };
    DrawRow(painter, dirty, kBatsmanHeaderRow, batsmanHeaderPen, batsmanHeaderBrush, headerFont,
            ColorFromColorRef(0x00C8FFFF), BatsmanHeader());
    DrawRow(painter, dirty, kBatsman1Row, batsmanRowPen, batsmanRowBrush, rowFont, brown,
            texts(shown.batsman1));
    DrawRow(painter, dirty, kBatsman2Row, batsmanRowPen, batsmanRowBrush, rowFont, brown,
            texts(shown.batsman2));
    DrawRow(painter, dirty, kBowlerHeaderRow, bowlerHeaderPen, bowlerHeaderBrush, headerFont, white,
            BowlerHeader());
    DrawRow(painter, dirty, kBowlerRow, bowlerRowPen, bowlerRowBrush, rowFont, bowlerBlue,
            texts(shown.bowler));
}

void CScoreBoard::DrawRow(QPainter& painter, const QRegion& dirty, int row, const QPen& pen,
                          const QBrush& brush, const QFont& font, const QColor& textColour,
                          const BoardRow& cells)
{
    if (!dirty.intersects(EdgeRect(0, kRowEdges[row], kCellEdges[5], kRowEdges[row + 1])))
        return;
    painter.setFont(font);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const QRect cell = CellRect(row, int(i));
        if (!dirty.intersects(cell))
            continue;
        DrawCell(painter, cell, pen, brush);
        painter.setPen(textColour);
        DrawSingleLine(painter, cell, kCentred, cells[i]);
    }
}
