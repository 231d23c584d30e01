// SPDX-License-Identifier: MIT
#include "cardtext.h"

#include "feedtext.h"
#include "fixedtexts.h"

// Both the target line and any other user of the target take it from here; the value is passed on
// unchecked, so 0 or less comes back as it is.
int32_t TargetRuns(const MatchScore& score)
{
    return score.teamB.runs;
}

QString InningsText(const MatchScore& score)
{
    if (score.currentInnings.isEmpty())
        return QString();
    return FixedText::kInnings.arg(FeedText(score.currentInnings));
}

QString TargetLine(const MatchScore& score)
{
    // Shown even before there is one: "Target : 0".
    return FixedText::kTarget.arg(QString::number(TargetRuns(score)));
}

QString MatchCaption(const MatchScore& score)
{
    // The batting side is taken from teamA.
    return FixedText::kMatchCaption.arg(FeedText(score.details.name), FeedText(score.teamA.team),
                                        QString::number(score.teamA.runs),
                                        QString::number(score.teamA.wickets));
}

QString OutcomeCaption(const PollOutcome& outcome)
{
    // The order matters: connecting wins over all else, and the card is dereferenced only after
    // the test that it is there.
    if (outcome.connecting)
        return FixedText::kConnecting;
    if (!outcome.card)
        return outcome.failure;
    return MatchCaption(*outcome.card);
}
