// SPDX-License-Identifier: MIT
#pragma once

#include "alertrules.h"
#include "matchscore.h"
#include "monitorhost.h"
#include "notifyitem.h"
#include "pagefetch.h"
#include "polloutcome.h"

#include <QByteArray>
#include <QString>
#include <functional>

// What the monitor thread keeps from one poll to the next, and one poll:
// fetch, parse, compare, alert, and hand the outcome to the host. No
// sleeping and no thread here; ScoreMonitor runs it in a loop.
class ScoreCycle {
public:
    // Start-up: the host is told of a fresh start ("Connecting...", with the
    // board emptied when `newMatch`). `templates`, one per alert family, are
    // what the alerts' pop-ups look like (made where pop-ups are made).
    ScoreCycle(MonitorHost& host, PageFetch fetchPage, NotifyTemplates templates,
               bool newMatch = false);

    // One poll. The page is decoded and cleaned as it is read (ReadScorePage);
    // a page equal to the last one read, byte for byte and charset, is not
    // read again. A page that is well-formed XML but holds none of the card's
    // elements fails the poll ("Not a score card") and changes nothing else.
    // `stopping` is asked once the download has returned: when it answers
    // true the poll ends there, touches the host no more and Run returns
    // false. Otherwise Run returns true, whether the poll succeeded or not.
    // The host hears of a good poll only when it changed what the window
    // shows: the card or the caption, an alert, the live state. A failed
    // poll is always told.
    bool Run(const std::function<bool()>& stopping = {});

    const NotifyTemplates& templates() const { return templates_; }
    const MatchScore& previous() const { return previous_; }
    bool havePrevious() const { return havePrevious_; }
    bool resultAnnounced() const { return resultAnnounced_; }
    // What the last poll's parse went through (PageFacts::parsedBytes); 0
    // when it parsed nothing.
    qsizetype lastParseBytes() const { return lastParseBytes_; }

private:
    void Raise(const Alert& alert, PollOutcome& outcome);
    void NoteFeed(const FeedNote& note, PollOutcome& outcome);
    void Failed(const QString& text, PollOutcome& outcome);

    MonitorHost& host_;
    PageFetch fetchPage_;
    NotifyTemplates templates_;
    MatchScore previous_;
    bool havePrevious_ = false;
    // The page, as fetched, and the charset `previous_` was read from, while
    // small enough to keep; empty otherwise.
    QByteArray previousPage_;
    QByteArray previousCharset_;
    bool resultAnnounced_ = false;
    qsizetype lastParseBytes_ = 0;
    LiveState live_; // as the host was last told
    // The host was last told of `previous_`: the window shows it, and the
    // caption that goes with it.
    bool cardShown_ = false;
};
