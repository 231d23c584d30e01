// SPDX-License-Identifier: MIT
#include "boardtext.h"

#include "feedtext.h"

QString ScoreText(const ScoreRecord& team)
{
    // Kept word for word, closing blank included: the tests pin it.
    return QString::asprintf("%d/%d ", team.runs, team.wickets);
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
    return QString::asprintf("%0.1f", double(value));
}

QString StatusLine(const MatchScore& score)
{
    if (!score.result.team.isEmpty())
        // ". " stays even with no status after it, on purpose: the tests pin it.
        return WinnerText(score.result) + QStringLiteral(". ") + FeedText(score.result.status);
    if (!score.result.status.isEmpty())
        return FeedText(score.result.status);
    if (!score.teamA.team.isEmpty()) {
        QString line = FeedText(score.teamA.team) + QStringLiteral(" is Batting now");
        if (score.teamB.runs > 0)
            // Kept word for word, blank before the colon included: the tests pin it.
            line += QString::asprintf(" [Target : %d]", score.teamB.runs);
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
    if (score.currentInnings.isEmpty())
        return QString();
    // Kept word for word, double blank before "[" included: the tests pin it.
    QString line = FeedText(score.currentInnings) + QStringLiteral(" Innings ");
    if (!score.details.status.isEmpty())
        line += QStringLiteral(" [") + FeedText(score.details.status) + QStringLiteral("]");
    return line;
}

BoardRow BatsmanHeader()
{
    // Kept word for word, apostrophes included: the board and the tests show them so.
    return {QStringLiteral("Batsman"), QStringLiteral("Runs"), QStringLiteral("Balls"),
            QStringLiteral("Four's"), QStringLiteral("Six's")};
}

BoardRow BowlerHeader()
{
    return {QStringLiteral("Bowler"), QStringLiteral("Overs"), QStringLiteral("Runs"),
            QStringLiteral("Mdn"), QStringLiteral("Wkts")};
}

BoardRow BatsmanCells(const ScoreRecord& batsman)
{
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
    return {ScoreText(score.teamA),
            OversText(score.teamA.overs),
            StatusLine(score),
            InningsLine(score),
            LabelledRow(BatsmanHeader(), BatsmanCells(score.batsman1)),
            LabelledRow(BatsmanHeader(), BatsmanCells(score.batsman2)),
            LabelledRow(BowlerHeader(), BowlerCells(score.bowler))};
}
