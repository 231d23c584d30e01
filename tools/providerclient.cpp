// SPDX-License-Identifier: MIT
#include "providerclient.h"

#include "cricketdata.h"

#include <cctype>
#include <cstdio>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace {

// Makes one blocking GET at a time with libcurl and sorts how it ended into a ProviderReply. The
// two checks prepare a base address and a key, and the constructor works out from the base whether
// plain http and the loopback rules apply. Both public calls go through Get, which drives a single
// easy handle under its own multi handle, so that Stop on another thread can wake it. The write
// and progress callbacks share one Transfer on Get's stack, and the error texts Get returns pass
// through Scrubbed.
bool IsLoopbackHost(const std::string& host)
{
    return host == "127.0.0.1" || host == "[::1]" || host == "::1" || host == "localhost";
}

// Copies one component out of a parsed address and frees libcurl's own string. A missing component
// and a failed read both come back empty.
std::string Part(CURLU* url, CURLUPart part)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text)
        return {};
    std::string value(text);
    curl_free(text);
    return value;
}

std::string Escaped(const std::string& text)
{
    char* escaped = curl_easy_escape(nullptr, text.data(), int(text.size()));
    if (!escaped)
        return {};
    std::string value(escaped);
    curl_free(escaped);
    return value;
}

void Replace(std::string& text, const std::string& what, const std::string& with)
{
    // An empty search text matches at every position, so the loop below would insert without end.
    if (what.empty())
        return;
    // The search resumes behind the inserted text. With a key of "key", a search from the same
    // place would find it again inside "(key)" and never finish.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.replace(at, what.size(), with), at += with.size();
}

// One line of printable text, whatever libcurl put in its error buffer.
std::string OneLine(std::string text)
{
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    }
    // Runs after the loop above, so a closing line break, by now a space, is trimmed too.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Both callbacks get this as their user pointer. `stop` must be set before the transfer starts,
// because Progress reads through it unchecked.
struct Transfer {
    QByteArray body;
    bool tooLarge = false;
    const std::atomic<bool>* stop = nullptr;
};

size_t Write(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    // Tested before appending, so the body never grows past the limit. It counts bytes as
    // delivered, after any decompression, and also covers answers that announce no length.
    if (transfer->body.size() + qsizetype(length) > kMaxProviderAnswerBytes) {
        transfer->tooLarge = true;
        return 0; // ends the transfer with CURLE_WRITE_ERROR
    }
    transfer->body.append(data, qsizetype(length));
    return length;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return makes libcurl abort the transfer.
    return static_cast<Transfer*>(user)->stop->load() ? 1 : 0;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// %g drops trailing zeros: 10000 ms reads "10 s" and 1500 ms reads "1.5 s".
std::string Seconds(std::chrono::milliseconds time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", double(time.count()) / 1000.0);
    return text;
}

} // namespace

std::string CheckProviderBase(const std::string& base, std::string& error)
{
    std::string text = base;
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    const std::string shown = OneLine(text.substr(0, 200));
    // With no flags set libcurl does not guess a scheme, so a bare "host/v1" is refused here.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
        error = std::string(kCricketDataUrlVariable) + " is not an address: " + shown;
        return {};
    }
    // A base address with a key in it would put the key on show.
    if (!Part(url.get(), CURLUPART_QUERY).empty() || !Part(url.get(), CURLUPART_FRAGMENT).empty() ||
        !Part(url.get(), CURLUPART_USER).empty()) {
        // Unlike the other two errors, this one leaves the address out, since the refused part may
        // be the key itself.
        error = std::string(kCricketDataUrlVariable) +
                " must be a plain base address, without a user, ?query or #fragment";
        return {};
    }
    std::string scheme = Part(url.get(), CURLUPART_SCHEME);
    for (char& c : scheme)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string host = Part(url.get(), CURLUPART_HOST);
    if (scheme == "https" || (scheme == "http" && IsLoopbackHost(host)))
        return text;
    error = std::string(kCricketDataUrlVariable) + " must be an https address (or http to " +
            "127.0.0.1, ::1 or localhost), not " + shown;
    return {};
}

bool CheckProviderKey(std::string& key, std::string& error)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t first = 0;
    size_t last = key.size();
    while (first < last && blank(key[first]))
        ++first;
    while (last > first && blank(key[last - 1]))
        --last;
    // The caller's string is trimmed in place, even when a later check refuses it.
    key = key.substr(first, last - first);
    if (key.empty()) {
        error = "the CricketData.org key is empty";
        return false;
    }
    if (key.size() > 128) {
        error = "the CricketData.org key is too long to be one (" + std::to_string(key.size()) +
                " characters; a key is a GUID of 36)";
        return false;
    }
    for (const char c : key) {
        // Bytes from 0x80 up are caught either way: where char is signed they are negative and
        // fail the first test, otherwise the second.
        if (c <= 0x20 || c >= 0x7f) {
            error = "the CricketData.org key holds characters no key has (a key is a GUID such "
                    "as 01234567-89ab-cdef-0123-456789abcdef)";
            return false;
        }
    }
    return true;
}

ProviderClient::ProviderClient(std::string base, std::string key)
    : base_(std::move(base)), key_(std::move(key))
{
    static std::once_flag once;
    // libcurl's global setup is done once per process, however many clients are made.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    // If the base does not parse, both flags stay false and Get allows https only.
    if (url && curl_url_set(url.get(), CURLUPART_URL, base_.c_str(), 0) == CURLUE_OK) {
        std::string scheme = Part(url.get(), CURLUPART_SCHEME);
        plainHttp_ = scheme == "http" || scheme == "HTTP";
        loopback_ = IsLoopbackHost(Part(url.get(), CURLUPART_HOST));
    }
}

ProviderClient::~ProviderClient() = default;

void ProviderClient::SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds whole)
{
    connect_ = connect;
    whole_ = whole;
}

ProviderReply ProviderClient::CurrentMatches()
{
    return Get("currentMatches", "offset=0");
}

ProviderReply ProviderClient::MatchScorecard(const std::string& id)
{
    // The id is escaped so that an '&' or '#' in it cannot change the query.
    return Get("match_scorecard", "offset=0&id=" + Escaped(id));
}

std::string ProviderClient::ShownUrl(const std::string& call, const std::string& query) const
{
    return Scrubbed(base_ + "/" + call + "?" + query);
}

std::string ProviderClient::Scrubbed(std::string text) const
{
    Replace(text, key_, "(key)");
    // In an address a key such as "a+b" appears as "a%2Bb", which the plain search misses.
    Replace(text, Escaped(key_), "(key)");
    return text;
}

void ProviderClient::Stop()
{
    // The flag is set before the wake-up, so the loop in Get finds it when its poll returns. It is
    // never reset, so the client stays stopped.
    stop_ = true;
    // Get clears multi_ under this lock before its handle is destroyed, so the handle cannot
    // vanish during the wake-up.
    std::lock_guard lock(mutex_);
    if (multi_)
        curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

ProviderReply ProviderClient::Get(const std::string& call, const std::string& query)
{
    ProviderReply reply;
    const std::string shown = ShownUrl(call, query);
    // Drops any partial body but keeps httpStatus, so a caller can still read the status of a
    // refused call.
    const auto fail = [&](ProviderReply::Outcome outcome, const std::string& what) {
        reply.outcome = outcome;
        reply.body.clear();
        reply.error = shown + ": " + Scrubbed(OneLine(what));
        return reply;
    };
    if (stop_)
        return fail(ProviderReply::Outcome::Stopped, "stopped");

    // The key joins the address only here; `shown` was built without it.
    const std::string address = base_ + "/" + call + "?apikey=" + Escaped(key_) + "&" + query;
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi)
        return fail(ProviderReply::Outcome::Failed, "libcurl cannot start a call");

    Transfer transfer;
    transfer.stop = &stop_;
    char errors[CURL_ERROR_SIZE] = {};
    std::unique_ptr<curl_slist, ListDeleter> headers(
        curl_slist_append(nullptr, "Accept: application/json"));
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, address.c_str());
    // Only the scheme of the base address, and never a redirect: an answer
    // elsewhere is not the provider's.
    const char* protocols = plainHttp_ ? "http" : "https";
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(connect_.count()));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(whole_.count()));
    // Refuses early when the server announces too large a body; Write catches the rest.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kMaxProviderAnswerBytes));
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_USERAGENT, "stumpwatch-feed");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errors);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
    // libcurl calls Progress only when this is switched off.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    // Bypasses proxies set in the environment, which could not reach this machine's own loopback
    // address.
    if (loopback_)
        curl_easy_setopt(e, CURLOPT_NOPROXY, "*");

    curl_multi_add_handle(multi.get(), e);
    {
        std::lock_guard lock(mutex_);
        multi_ = multi.get();
    }
    CURLcode result = CURLE_OK;
    int running = 1;
    bool done = false;
    while (!done) {
        // Also catches a Stop that came before multi_ was set and so had no handle to wake.
        if (stop_) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                done = true;
            }
        }
        // Nothing is running and no result was reported, so waiting longer would loop forever.
        if (!done && running == 0) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (!done)
            curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    }
    {
        std::lock_guard lock(mutex_);
        multi_ = nullptr;
    }
    curl_multi_remove_handle(multi.get(), e);

    using Outcome = ProviderReply::Outcome;
    // Stop wins even over an answer that arrived whole.
    if (stop_)
        return fail(Outcome::Stopped, "stopped");
    const std::string detail = errors[0] ? std::string(errors) : curl_easy_strerror(result);
    // Write's refusal reaches us as a plain write error, so the flag must be looked at before the
    // result code.
    if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        return fail(Outcome::TooLarge, "the answer is larger than " +
                                           std::to_string(kMaxProviderAnswerBytes / 1024 / 1024) +
                                           " MiB, more than any match needs");
    }
    if (result == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        // Stored before the test so that a failing status is reported too. Redirects are not
        // followed, so a 301 ends here as HttpStatus.
        reply.httpStatus = status;
        if (status != 200)
            return fail(Outcome::HttpStatus, "HTTP status " + std::to_string(status));
        reply.outcome = Outcome::Answer;
        reply.body = std::move(transfer.body);
        return reply;
    }
    // Stays zero until a connection is made, which tells the two kinds of timeout apart. By
    // default, no connection after 10 s is Unreachable, while a server that connects and then
    // stalls is Slow at 20 s.
    curl_off_t connected = 0;
    curl_easy_getinfo(e, CURLINFO_CONNECT_TIME_T, &connected);
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return fail(Outcome::Unreachable, "cannot connect (" + detail + ")");
    case CURLE_OPERATION_TIMEDOUT:
        if (connected == 0)
            return fail(Outcome::Unreachable, "no connection within " + Seconds(connect_));
        return fail(Outcome::Slow, "no whole answer within " + Seconds(whole_));
    case CURLE_PEER_FAILED_VERIFICATION:
        return fail(Outcome::Failed, "the server's certificate cannot be trusted (" + detail + ")");
    default:
        return fail(Outcome::Failed, detail);
    }
}
