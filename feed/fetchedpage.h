// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <utility>

// One feed page as the server sent it: nothing removed, nothing converted.
struct FetchedPage {
    QByteArray body;
    // The charset that the response's Content-Type names; empty when none.
    QByteArray charset;
    // The response's Content-Type as sent; empty when there was none.
    QByteArray contentType;
};

// What one download of a feed page gives: the page, or a one-line
// description of why there is none.
class FetchResult {
public:
    FetchResult(FetchedPage page) : page_(std::move(page)) {}

    // A download that failed after `received`, the part of the body that
    // had arrived (usually nothing).
    static FetchResult Failed(QString error, QByteArray received = {})
    {
        FetchResult result(FetchedPage{std::move(received), {}, {}});
        result.error_ = std::move(error);
        result.ok_ = false;
        return result;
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
    const QString& error() const { return error_; }

    // The body bytes this result holds: the page's, or what had arrived of
    // it before a failure.
    const QByteArray& received() const { return page_.body; }

private:
    FetchedPage page_;
    QString error_;
    bool ok_ = true;
};
