// SPDX-License-Identifier: MIT
#include "scorecycle.h"

#include "feedtext.h"
#include "fixedtexts.h"
#include "scorexml.h"

#include <utility>

namespace {

// A card is a few kilobytes; a page much larger than that is not kept.
constexpr qsizetype kKeptPageBytes = 64 * 1024;

} // namespace

ScoreCycle::ScoreCycle(MonitorHost& host, PageFetch fetchPage)
    : host_(host), fetchPage_(std::move(fetchPage))
{
    host_.SetCaption(FixedText::kConnecting);
    // Whatever the last match's feed said is not this match's.
    host_.SetLiveState(live_);
    templates_ = BuildNotifyTemplates(host_.DefaultRect());
}

void ScoreCycle::NoteFeed(const FeedNote& note)
{
    const LiveState state = LiveState::From(note);
    if (state.SameAs(live_))
        return;
    live_ = state;
    host_.SetLiveState(live_);
}

bool ScoreCycle::Run(const std::function<bool()>& stopping)
{
    MatchScore current;
    lastParseBytes_ = 0;

    FetchResult fetched = fetchPage_();
    if (stopping && stopping())
        return false;
    // A feed that answered says how it stands; one that did not keeps its
    // last word.
    if (fetched.note())
        NoteFeed(*fetched.note());
    if (!fetched.ok()) {
        const QString caption = FixedText::kPollFailed.arg(fetched.error());
        host_.SetCaption(caption);
        host_.PollFailed(caption);
        return true;
    }

    // Most polls bring the page of the poll before. Reading a page depends
    // on nothing but the page and its charset, so the card it gave is taken
    // again instead of cleaning and parsing it again (the parse is most of
    // such a poll). The page is compared as fetched: an equal page cleans to
    // an equal text.
    FetchedPage& page = fetched.page();
    if (havePrevious_ && !previousPage_.isEmpty() && page.body == previousPage_ &&
        page.charset == previousCharset_) {
        current = previous_;
    } else {
        const bool keep = page.body.size() <= kKeptPageBytes;
        const QByteArray asFetched = keep ? page.body : QByteArray();
        // Cleaned (CleanScorePage) as it is read, once decoded: '&' and
        // "<br>" are characters, whatever bytes the page's encoding writes
        // them in.
        QString parseError;
        PageFacts facts;
        const bool parsed = ReadScorePage(page.body, &current, parseError, page.charset, &facts);
        lastParseBytes_ = facts.parsedBytes;
        if (!parsed) {
            host_.SetCaption(parseError);
            host_.PollFailed(parseError);
            return true;
        }
        // A maintenance page or a proxy's page can be well-formed XML too:
        // read as a card it would zero the board and raise alerts for events
        // that never happened. It fails the poll like a download that failed.
        if (!facts.cardElement) {
            // Worded as a failed download.
            const QString caption = FixedText::kPollFailed.arg(FixedText::kNotAScoreCard);
            host_.SetCaption(caption);
            host_.PollFailed(caption);
            return true;
        }
        previousPage_ = asFetched;
        previousCharset_ = keep ? page.charset : QByteArray();
    }

    host_.PublishScore(current);

    host_.SetCaption(FixedText::kMatchCaption.arg(
        FeedText(current.details.name), FeedText(current.teamA.team),
        QString::number(current.teamA.runs), QString::number(current.teamA.wickets)));

    for (const Alert& alert : ResultOrStatusAlerts(previous_, current, resultAnnounced_))
        Raise(alert);

    if (havePrevious_) {
        const auto mask = [this] { return host_.AlertMask(); };
        for (const Alert& alert : ChangeAlerts(previous_, current, mask))
            Raise(alert);
    }
    previous_ = current;
    havePrevious_ = true;

    host_.SetTargetText(FixedText::kTarget.arg(QString::number(current.teamB.runs)));
    return true;
}

void ScoreCycle::Raise(const Alert& alert)
{
    NotifyItem& item = templates_[alert.family];
    // The result's pop-ups stay until the program ends, from its first on.
    if (LookOf(alert.family).staysOnceRaised)
        item.seconds = 0;
    item.text = alert.text;
    // The host gets a copy: each pop-up keeps its own alert's text.
    host_.PostNotify(item);
}
