// SPDX-License-Identifier: MIT
#include "feedurl.h"

#include <curl/curl.h>
#include <memory>
#include <string_view>

#ifndef SCORE_FEED_URL
#error "SCORE_FEED_URL must be defined by the build"
#endif

namespace {

// Turns feed addresses, redirect Locations and user-typed addresses into text that can be
// requested or shown, using libcurl's URL parser. Each function parses into its own handle, reads
// parts through GetPart, edits the handle and reads the whole address back, so nothing is shared
// between calls. SplitUrl yields the http address to request, RedirectUrl derives the next one
// from it, and both end with StripForRequest and RequestLineSafe. The smart pointers free handles
// and strings on every early return.
struct UrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
// Strings from curl_url_get are libcurl's allocations and must go back through curl_free, not
// delete.
struct CurlFree {
    void operator()(char* text) const { curl_free(text); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;
using CurlString = std::unique_ptr<char, CurlFree>;

// Null covers an absent part as well as a failure, so callers also use it to test whether a user
// name or port is present.
CurlString GetPart(CURLU* url, CURLUPart part)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK) {
        return nullptr;
    }
    return CurlString(text);
}

// Removes what a request must not carry: credentials (and the login options
// that go with them) and the fragment.
bool StripForRequest(CURLU* url)
{
    return curl_url_set(url, CURLUPART_USER, nullptr, 0) == CURLUE_OK &&
           curl_url_set(url, CURLUPART_PASSWORD, nullptr, 0) == CURLUE_OK &&
           curl_url_set(url, CURLUPART_OPTIONS, nullptr, 0) == CURLUE_OK &&
           curl_url_set(url, CURLUPART_FRAGMENT, nullptr, 0) == CURLUE_OK;
}

} // namespace

namespace {

// libcurl decodes an escaped host ("%7f") into the address it gives back:
// a byte that would end or bend the request line makes it no address.
bool RequestLineSafe(const char* url)
{
    // The cast matters: where char is signed, a byte such as 0xC3 would be negative, compare below
    // ' ' and be refused.
    for (const char* c = url; *c; ++c) {
        if (static_cast<unsigned char>(*c) <= ' ' || *c == 0x7f)
            return false;
    }
    return true;
}

} // namespace

SplitResult SplitUrl(const QByteArray& url, FeedTarget& target)
{
    UrlHandle handle(curl_url());
    CURLU* u = handle.get();
    // The parser reads a C string, so an address with a zero byte would be judged only up to that
    // byte. Accepting unsupported schemes here lets them reach the check below and end as
    // WrongService instead of Unparsable.
    if (u == nullptr || url.contains('\0') ||
        curl_url_set(u, CURLUPART_URL, url.constData(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return SplitResult::Unparsable;
    }
    const CurlString scheme = GetPart(u, CURLUPART_SCHEME);
    if (!scheme) {
        return SplitResult::Unparsable;
    }
    const std::string_view service(scheme.get());
    const char* defaultPort = service == "http" ? "80" : service == "ftp" ? "21" : nullptr;
    if (defaultPort == nullptr) {
        return SplitResult::WrongService;
    }
    // Error texts end up in the window caption: name the address without its
    // credentials when it carries any.
    target.shownUrl = url;
    if (GetPart(u, CURLUPART_USER) || GetPart(u, CURLUPART_PASSWORD)) {
        UrlHandle shown(curl_url_dup(u));
        CurlString text;
        if (shown && curl_url_set(shown.get(), CURLUPART_USER, nullptr, 0) == CURLUE_OK &&
            curl_url_set(shown.get(), CURLUPART_PASSWORD, nullptr, 0) == CURLUE_OK &&
            (text = GetPart(shown.get(), CURLUPART_URL))) {
            target.shownUrl = text.get();
        } else {
            return SplitResult::Unparsable;
        }
    }
    const CurlString host = GetPart(u, CURLUPART_HOST);
    if (!host || (!GetPart(u, CURLUPART_PORT) &&
                  curl_url_set(u, CURLUPART_PORT, defaultPort, 0) != CURLUE_OK)) {
        return SplitResult::Unparsable;
    }
    if (curl_url_set(u, CURLUPART_SCHEME, "http", 0) != CURLUE_OK || !StripForRequest(u)) {
        return SplitResult::Unparsable;
    }
    const CurlString full = GetPart(u, CURLUPART_URL);
    if (!full) {
        return SplitResult::Unparsable;
    }
    if (!RequestLineSafe(full.get())) {
        return SplitResult::Unparsable;
    }
    // Host and request address are filled in only on success; shownUrl may already be set when a
    // later step fails.
    target.host = host.get();
    target.requestUrl = full.get();
    return SplitResult::Ok;
}

QByteArray RedirectUrl(const QByteArray& from, const QByteArray& location)
{
    const QByteArray trimmed = location.trimmed();
    UrlHandle handle(curl_url());
    CURLU* u = handle.get();
    // With the current address set, a relative Location resolves against it.
    // Blanks and bytes a URL cannot hold are escaped, as browsers do.
    if (u == nullptr || trimmed.isEmpty() || trimmed.contains('\0') ||
        curl_url_set(u, CURLUPART_URL, from.constData(), 0) != CURLUE_OK ||
        curl_url_set(u, CURLUPART_URL, trimmed.constData(),
                     CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return {};
    }
    const CurlString scheme = GetPart(u, CURLUPART_SCHEME);
    if (!scheme || std::string_view(scheme.get()) != "http" || !StripForRequest(u)) {
        return {};
    }
    const CurlString full = GetPart(u, CURLUPART_URL);
    return full && RequestLineSafe(full.get()) ? QByteArray(full.get()) : QByteArray();
}

QByteArray UrlWithoutCredentials(const QByteArray& url)
{
    UrlHandle handle(curl_url());
    CURLU* u = handle.get();
    if (u == nullptr || url.contains('\0') ||
        curl_url_set(u, CURLUPART_URL, url.constData(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return url.contains('@') ? QByteArrayLiteral("(an address that cannot be read)") : url;
    }
    // Without credentials the caller gets its own bytes back, not libcurl's rewritten form.
    if (!GetPart(u, CURLUPART_USER) && !GetPart(u, CURLUPART_PASSWORD))
        return url;
    const CurlString text = curl_url_set(u, CURLUPART_USER, nullptr, 0) == CURLUE_OK &&
                                    curl_url_set(u, CURLUPART_PASSWORD, nullptr, 0) == CURLUE_OK &&
                                    curl_url_set(u, CURLUPART_OPTIONS, nullptr, 0) == CURLUE_OK
                                ? GetPart(u, CURLUPART_URL)
                                : nullptr;
    return text ? QByteArray(text.get()) : QByteArrayLiteral("(an address that cannot be read)");
}

bool CheckFollowAddress(const QByteArray& url, QString& why)
{
    const QByteArray trimmed = url.trimmed();
    if (trimmed.isEmpty()) {
        why = QStringLiteral("No address was given.");
        return false;
    }
    // Asked before parsing: without libcurl, curl_url returns null and the next check would blame
    // the address.
    if (const QString missing = CurlUnavailable(); !missing.isEmpty()) {
        why = missing;
        return false;
    }
    UrlHandle handle(curl_url());
    CURLU* u = handle.get();
    // Surrounding blanks are refused, not silently dropped, because the caller's own copy would
    // still hold them.
    if (u == nullptr || trimmed.contains('\0') || trimmed != url ||
        curl_url_set(u, CURLUPART_URL, trimmed.constData(), CURLU_NON_SUPPORT_SCHEME) !=
            CURLUE_OK) {
        why = QStringLiteral("This is not a web address: it should read like "
                             "http://host:port/path.");
        return false;
    }
    const CurlString scheme = GetPart(u, CURLUPART_SCHEME);
    if (!scheme || std::string_view(scheme.get()) != "http") {
        why = QStringLiteral("Only http:// addresses can be followed.");
        return false;
    }
    const CurlString host = GetPart(u, CURLUPART_HOST);
    if (!host || *host.get() == '\0') {
        why = QStringLiteral("The address names no server.");
        return false;
    }
    return true;
}

QByteArray ScoreFeedUrl()
{
    // An environment value is returned as it stands, neither trimmed nor parsed.
    const QByteArray fromEnvironment = qgetenv("STUMPWATCH_FEED_URL");
    return fromEnvironment.isEmpty() ? QByteArrayLiteral(SCORE_FEED_URL) : fromEnvironment;
}
