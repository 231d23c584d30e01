// SPDX-License-Identifier: MIT
#include "boardtext.h"

#include "cardtext.h"
#include "feedtext.h"
#include "fixedtexts.h"

// Turns a match snapshot into the texts of the scoreboard and of its screen reader lines. Small
// formatters make single figures, the cell functions set them in five-column rows, and StatusLine
// and InningsLine choose their words by which fields are filled. ReadingLines gathers it all, one
// string per line, and keeps nothing between calls.
QString ScoreText(const ScoreRecord& team)
{
    return FixedText::kScore.arg(QString::number(team.runs), QString::number(team.wickets));
}

QString OversText(float overs)
{
    return QString::asprintf("Ovrs: %0.1f", double(overs));
}

QString NumberText(int32_t value)
{
    return QString::asprintf("%d", value);
}

QString DecimalText(float value)
{
    // Rounds to one decimal, so 7.96 gives "8.0"; asprintf ignores the locale, so the separator is
    // a point everywhere.
    return QString::asprintf("%0.1f", double(value));
}

QString StatusLine(const MatchScore& score)
{
    // The first case that holds wins: a named winner, then a bare result status, then the batting
    // side.
    if (!score.result.team.isEmpty())
        return FixedText::kWinnerLine.arg(WinnerText(score.result), FeedText(score.result.status));
    if (!score.result.status.isEmpty())
        return FeedText(score.result.status);
    if (!score.teamA.team.isEmpty()) {
        QString line = FixedText::kBattingNow.arg(FeedText(score.teamA.team));
        // Appended after the name is filled in, so a "%1" within the name cannot take the target's
        // place.
        if (TargetRuns(score) > 0)
            line += FixedText::kBoardTarget.arg(QString::number(TargetRuns(score)));
        return line;
    }
    // Nothing has come yet: say how to choose what to follow.
    if (score == MatchScore{})
        return EmptyBoardHint();
    return QString();
}

QString EmptyBoardHint()
{
    return QStringLiteral("Right-click: Follow, Live matches");
}

QString InningsLine(const MatchScore& score)
{
    QString line = InningsText(score);
    // Without an innings text the line stays empty, even if a details status is set.
    if (line.isEmpty())
        return line;
    if (!score.details.status.isEmpty())
        line += FixedText::kInningsStatus.arg(FeedText(score.details.status));
    return line;
}

BoardRow BatsmanHeader()
{
    const auto& cells = FixedText::kBatsmanHeader;
    return {cells[0], cells[1], cells[2], cells[3], cells[4]};
}

BoardRow BowlerHeader()
{
    return {QStringLiteral("Bowler"), QStringLiteral("Overs"), QStringLiteral("Runs"),
            QStringLiteral("Mdn"), QStringLiteral("Wkts")};
}

BoardRow BatsmanCells(const ScoreRecord& batsman)
{
    // Same column order as BatsmanHeader, since LabelledRow pairs header and cell by index.
    return {FeedText(batsman.name), NumberText(batsman.runs), NumberText(batsman.balls),
            NumberText(batsman.four), NumberText(batsman.six)};
}

BoardRow BowlerCells(const ScoreRecord& bowler)
{
    return {FeedText(bowler.name), DecimalText(bowler.overs), NumberText(bowler.runs),
            NumberText(bowler.maidens), NumberText(bowler.wickets)};
}

namespace {

QString LabelledRow(const BoardRow& header, const BoardRow& cells)
{
    QString line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            line += QStringLiteral(", ");
        line += header[i] + QStringLiteral(": ") + cells[i];
    }
    return line;
}

} // namespace

BoardLines ReadingLines(const MatchScore& score)
{
    // Keep this in the order of BoardLine.
    return {ScoreText(score.teamA),
            OversText(score.teamA.overs),
            StatusLine(score),
            InningsLine(score),
            LabelledRow(BatsmanHeader(), BatsmanCells(score.batsman1)),
            LabelledRow(BatsmanHeader(), BatsmanCells(score.batsman2)),
            LabelledRow(BowlerHeader(), BowlerCells(score.bowler))};
}
