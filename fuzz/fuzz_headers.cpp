// SPDX-License-Identifier: MIT
// What a server's answer and the feed address can steer: one line each of
// the feed address, two Locations followed one after the other, and a
// Content-Type. Every address asked for is plain http and carries no
// credentials, no fragment and nothing that could break the request line;
// the charset is a piece of the Content-Type and changes nothing in a page
// that is UTF-8.

#include "feedurl.h"
#include "pageencoding.h"
#include "scorecheck.h"
#include "scorexml.h"

#include <QList>
#include <cstddef>
#include <cstdint>
#include <curl/curl.h>
#include <memory>

namespace {

struct UrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

bool HasPart(CURLU* url, CURLUPart part)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK)
        return false;
    curl_free(text);
    return true;
}

// An address libcurl is asked for: http, nothing a request must not carry,
// and no byte that would end the request line or the URL early.
void CheckRequestUrl(const QByteArray& url)
{
    FUZZ_CHECK(url.startsWith("http://"));
    for (const char c : url)
        FUZZ_CHECK(static_cast<unsigned char>(c) > ' ' && c != 0x7f);
    const std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    FUZZ_CHECK(u != nullptr);
    FUZZ_CHECK(curl_url_set(u.get(), CURLUPART_URL, url.constData(), 0) == CURLUE_OK);
    FUZZ_CHECK(HasPart(u.get(), CURLUPART_HOST));
    FUZZ_CHECK(!HasPart(u.get(), CURLUPART_USER));
    FUZZ_CHECK(!HasPart(u.get(), CURLUPART_PASSWORD));
    FUZZ_CHECK(!HasPart(u.get(), CURLUPART_OPTIONS));
    FUZZ_CHECK(!HasPart(u.get(), CURLUPART_FRAGMENT));
}

// The address as error texts show it never holds a password.
void CheckShownUrl(const QByteArray& url)
{
    const std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    FUZZ_CHECK(u != nullptr);
    if (curl_url_set(u.get(), CURLUPART_URL, url.constData(), CURLU_NON_SUPPORT_SCHEME) ==
        CURLUE_OK)
        FUZZ_CHECK(!HasPart(u.get(), CURLUPART_PASSWORD));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> lines =
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\n');
    const auto line = [&](qsizetype i) { return i < lines.size() ? lines[i] : QByteArray(); };

    QByteArray from = "http://127.0.0.1:8080/cricketcard/aspfiles/coke.asp";
    FeedTarget target;
    if (SplitUrl(line(0), target) == SplitResult::Ok) {
        CheckRequestUrl(target.requestUrl);
        CheckShownUrl(target.shownUrl);
        FUZZ_CHECK(!target.host.isEmpty());
        from = target.requestUrl;
    }
    for (qsizetype i = 1; i <= 2; ++i) {
        const QByteArray to = RedirectUrl(from, line(i));
        if (to.isEmpty())
            break; // refused: the fetch fails, nothing is asked for
        CheckRequestUrl(to);
        from = to;
    }

    // libcurl hands the header's value over as a C string.
    const QByteArray contentType = line(3);
    const QByteArray charset = CharsetOf(contentType.constData());
    FUZZ_CHECK(contentType.contains(charset) && !charset.contains(';'));
    // A page that is UTF-8 is read as such, whatever the charset says; one
    // that is not is read in some charset, and never crashes the parse.
    const QByteArray utf8 = "<scorecard><teamA runs=\"7\">T\xc3\xa9st XI</teamA></scorecard>";
    MatchScore plain, named;
    QString error;
    FUZZ_CHECK(ParseScoreXml(utf8, &plain, error));
    FUZZ_CHECK(ParseScoreXml(utf8, &named, error, charset));
    FUZZ_CHECK(named.teamA == plain.teamA);
    const QByteArray latin = "<scorecard><teamA runs=\"7\">T\xe9st XI</teamA></scorecard>";
    ParseScoreXml(latin, &named, error, charset);
    return 0;
}
