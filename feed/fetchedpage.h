// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>

// What a match feed that follows a live provider says of its own state, in
// the X-Feed-* headers of its responses. A feed of cards alone sends none.
struct FeedNote {
    QString source;        // the provider, "CricketData.org"; empty: none named
    QString status;        // what is wrong and when the feed tries again; empty: all well
    int ageSecs = -1;      // since the feed's last good answer; -1: none yet
    int intervalSecs = -1; // between the feed's calls to the provider; -1: not said

    bool operator==(const FeedNote&) const = default;
};

// One feed page as the server sent it: nothing removed, nothing converted.
struct FetchedPage {
    QByteArray body;
    // The charset that the response's Content-Type names; empty when none.
    QByteArray charset;
    // The response's Content-Type as sent; empty when there was none.
    QByteArray contentType;
};

// Why a download gave no page: its number (an Internet code or an HTTP
// status, see neterrors.h; 0 when the failure has none, as when libcurl
// cannot be loaded) and its one-line text.
struct FetchError {
    uint32_t code = 0;
    QString text;
};

// What one download of a feed page gives: the page, or why there is none.
class FetchResult {
public:
    FetchResult(FetchedPage page) : page_(std::move(page)) {}

    // A download that failed after `received`, the part of the body that
    // had arrived (usually nothing).
    static FetchResult Failed(FetchError error, QByteArray received = {})
    {
        FetchResult result(FetchedPage{std::move(received), {}, {}});
        result.error_ = std::move(error);
        result.ok_ = false;
        return result;
    }
    // A failure that has no number: a page source's own.
    static FetchResult Failed(QString text, QByteArray received = {})
    {
        return Failed(FetchError{0, std::move(text)}, std::move(received));
    }

    bool ok() const { return ok_; }

    // The page; only when ok().
    const FetchedPage& page() const
    {
        Q_ASSERT(ok());
        return page_;
    }
    FetchedPage& page()
    {
        Q_ASSERT(ok());
        return page_;
    }

    // Why there is no page; empty when there is one.
    const FetchError& failure() const { return error_; }
    // The failure's text alone.
    const QString& error() const { return error_.text; }

    // The body bytes this result holds: the page's, or what had arrived of
    // it before a failure.
    const QByteArray& received() const { return page_.body; }

    // The feed's note, when a response's headers arrived (also for a
    // response that failed by its status); none when no server answered.
    const std::optional<FeedNote>& note() const { return note_; }
    FetchResult& WithNote(std::optional<FeedNote> note)
    {
        note_ = std::move(note);
        return *this;
    }

private:
    FetchedPage page_;
    std::optional<FeedNote> note_;
    FetchError error_;
    bool ok_ = true;
};
