// SPDX-License-Identifier: MIT
#pragma once

#include "neterrors.h"

#include <QByteArray>
#include <QString>

// The feed address and the addresses it redirects to: where it comes from,
// parsed, checked, and stripped of what a request must never carry.

// The feed address: the environment variable STUMPWATCH_FEED_URL when set
// and non-empty, otherwise the address chosen at build time.
QByteArray ScoreFeedUrl();

// How splitting an address ends; a failure is its Internet code.
enum class SplitResult : uint32_t {
    Ok = 0,
    Unparsable = ERROR_INTERNET_INVALID_URL,
    WrongService = ERROR_INTERNET_UNRECOGNIZED_SCHEME,
};

struct FeedTarget {
    QByteArray host;       // names the server in a failed connection
    QByteArray requestUrl; // the address asked for: always over HTTP
    QByteArray shownUrl;   // the address as error texts name it: never with a password
};

// Splits the feed address. Only http and ftp addresses are served, both over
// HTTP, at the scheme's own port unless the address names one. Credentials and
// fragments in the address are dropped: the request carries neither.
SplitResult SplitUrl(const QByteArray& url, FeedTarget& target);

// Where a redirection's Location leads from `from`, a relative one resolved
// against it, without user name, password or fragment, so that credentials
// in a Location are never sent. Empty when the Location does not parse or
// leads anywhere but to an http address.
QByteArray RedirectUrl(const QByteArray& from, const QByteArray& location);

// `url` as it may be shown to anyone: without user name and password. An
// address that cannot be read is shown only when it holds no '@', since
// credentials could not be told apart in it.
QByteArray UrlWithoutCredentials(const QByteArray& url);

// Whether `url` is an address the user may choose to follow: an http
// address with a host. Otherwise `why` says what is wrong, in a line; when
// libcurl cannot be used, it says that (CurlUnavailable) and blames no
// address.
bool CheckFollowAddress(const QByteArray& url, QString& why);

// Why libcurl cannot be used, in one line that names its shared object and
// how to install it; empty when it loaded with every function the feed
// calls. Loads it at the first call (feed/curlondemand.cpp), which also
// says it once on standard error.
QString CurlUnavailable();
