// SPDX-License-Identifier: MIT
#include "scorecycle.h"

#include "fixedtexts.h"
#include "scorexml.h"

#include <utility>

namespace {

// A card is a few kilobytes; a page much larger than that is not kept.
constexpr qsizetype kKeptPageBytes = 64 * 1024;

} // namespace

ScoreCycle::ScoreCycle(MonitorHost& host, PageFetch fetchPage, NotifyTemplates templates,
                       bool newMatch)
    : host_(host), fetchPage_(std::move(fetchPage)), templates_(std::move(templates))
{
    PollOutcome start;
    start.connecting = true;
    if (newMatch)
        start.card = MatchScore{};
    // Whatever the last match's feed said is not this match's.
    start.live = live_;
    host_.Deliver(std::move(start));
}

void ScoreCycle::NoteFeed(const FeedNote& note, PollOutcome& outcome)
{
    const LiveState state = LiveState::From(note);
    if (state.SameAs(live_))
        return;
    live_ = state;
    outcome.live = live_;
}

void ScoreCycle::Failed(const QString& text, PollOutcome& outcome)
{
    // Every failure is told, the same one again too, as the caption always
    // has been: it shows no change, and a failing feed is no steady state
    // worth sparing the interface thread a wake-up for.
    cardShown_ = false;
    outcome.failure = text;
    host_.Deliver(std::move(outcome));
}

bool ScoreCycle::Run(const std::function<bool()>& stopping)
{
    MatchScore current;
    PollOutcome outcome;
    lastParseBytes_ = 0;

    FetchResult fetched = fetchPage_();
    if (stopping && stopping())
        return false;
    // A feed that answered says how it stands; one that did not keeps its
    // last word.
    if (fetched.note())
        NoteFeed(*fetched.note(), outcome);
    if (!fetched.ok()) {
        Failed(FixedText::kPollFailed.arg(fetched.error()), outcome);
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
            Failed(parseError, outcome);
            return true;
        }
        // A maintenance page or a proxy's page can be well-formed XML too:
        // read as a card it would zero the board and raise alerts for events
        // that never happened. It fails the poll like a download that failed.
        if (!facts.cardElement) {
            // Worded as a failed download.
            Failed(FixedText::kPollFailed.arg(FixedText::kNotAScoreCard), outcome);
            return true;
        }
        previousPage_ = asFetched;
        previousCharset_ = keep ? page.charset : QByteArray();
    }

    for (const Alert& alert : ResultOrStatusAlerts(previous_, current, resultAnnounced_))
        Raise(alert, outcome);

    if (havePrevious_) {
        const auto mask = [this] { return host_.AlertMask(); };
        for (const Alert& alert : ChangeAlerts(previous_, current, mask))
            Raise(alert, outcome);
    }
    // The caption, target line, board and panel all follow from the card:
    // the same card again, already shown, changes none of them.
    const bool shown = cardShown_ && havePrevious_ && current == previous_;
    previous_ = current;
    havePrevious_ = true;
    cardShown_ = true;
    if (shown && outcome.alerts.empty() && !outcome.live)
        return true;
    outcome.card = std::move(current);
    host_.Deliver(std::move(outcome));
    return true;
}

void ScoreCycle::Raise(const Alert& alert, PollOutcome& outcome)
{
    NotifyItem& item = templates_[alert.family];
    // The result's pop-ups stay until the program ends, from its first on.
    if (LookOf(alert.family).staysOnceRaised)
        item.seconds = 0;
    item.text = alert.text;
    // The host gets a copy: each pop-up keeps its own alert's text.
    outcome.alerts.push_back(item);
}
