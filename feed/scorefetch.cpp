// SPDX-License-Identifier: MIT
#include "scorefetch.h"

#include "curlerrors.h"
#include "feedurl.h"
#include "fetchstop.h"
#include "fetchstopstate.h"
#include "fixedtexts.h"
#include "neterrors.h"
#include "pageencoding.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <curl/curl.h>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t READ_BUFFER = 1024;
// Each piece leaves room for a terminating zero behind it.
constexpr std::size_t READ_SIZE = READ_BUFFER - 1;
// A score card is a few kilobytes. A server that streams without end must
// not be able to eat the memory of the machine.
constexpr qsizetype MAX_PAGE = qsizetype(16) << 20;
// As many redirections as WinINet follows before it gives up.
constexpr long MAX_REDIRECTS = 5;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// libcurl's global state is set up once and kept until the process ends: a
// cleanup at exit could pull it from under a thread that still fetches.
CURLcode GlobalInit()
{
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    return result;
}

// What one transfer has seen so far; filled by libcurl's callbacks on the
// fetching thread.
struct Transfer {
    // How a response ends before its body is read.
    enum class Ending { Body, Redirect, ErrorStatus };

    QByteArray* page = nullptr;
    CURL* easy = nullptr;
    std::array<char, READ_BUFFER> buffer{};
    Clock::time_point lastActivity{};
    bool connected = false;     // the request is on its way: the idle clock runs
    bool responseBegun = false; // the final response's headers are in: reading
    bool outOfMemory = false;
    bool tooLarge = false;
    QByteArray location;   // of the header block being received
    FeedNote note;         // of the header block being received
    bool answered = false; // a final response's headers are in
    Ending ending = Ending::Body;
    long status = 0; // of the last complete header block
    // The whole poll's: set when the first request is on its way.
    Clock::duration deadline{};
    std::optional<Clock::time_point> due;

    // Each request of a chain of redirections starts afresh.
    void BeginRequest()
    {
        connected = responseBegun = outOfMemory = tooLarge = answered = false;
        location.clear();
        note = {};
        ending = Ending::Body;
        status = 0;
    }
};

int OnConnected(void* data, char*, char*, int, int)
{
    auto* transfer = static_cast<Transfer*>(data);
    transfer->connected = true;
    transfer->lastActivity = Clock::now();
    if (!transfer->due && transfer->deadline > Clock::duration::zero())
        transfer->due = transfer->lastActivity + transfer->deadline;
    return CURL_PREREQFUNC_OK;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           qstrnicmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// A value of an X-Feed-* header: one line of bounded length, whatever was
// sent.
QString NoteText(std::string_view value)
{
    constexpr qsizetype kMaxNote = 300;
    QString text = QString::fromUtf8(value.data(), qsizetype(std::min<size_t>(value.size(), 1024)));
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    text = text.simplified();
    if (text.size() > kMaxNote) {
        text.truncate(kMaxNote);
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

int NoteSeconds(std::string_view value)
{
    bool ok = false;
    const int secs = QByteArray(value.data(), qsizetype(std::min<size_t>(value.size(), 16)))
                         .trimmed()
                         .toInt(&ok);
    return ok && secs >= 0 ? secs : -1;
}

// Reads the live feed's X-Feed-* headers into `note`.
void ReadNoteHeader(std::string_view line, FeedNote& note)
{
    const auto value = [line](std::string_view name) { return line.substr(name.size()); };
    if (StartsWithNoCase(line, "X-Feed-Status:"))
        note.status = NoteText(value("X-Feed-Status:"));
    else if (StartsWithNoCase(line, "X-Feed-Source:"))
        note.source = NoteText(value("X-Feed-Source:"));
    else if (StartsWithNoCase(line, "X-Feed-Age:"))
        note.ageSecs = NoteSeconds(value("X-Feed-Age:"));
    else if (StartsWithNoCase(line, "X-Feed-Interval:"))
        note.intervalSecs = NoteSeconds(value("X-Feed-Interval:"));
}

// The redirections that are followed, as WinINet follows them; every other
// 3xx is a final response.
bool IsFollowed(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Watches the header blocks for the end of the final response's headers: from
// there on a failure belongs to reading the response, as WinINet's send call
// returns once the headers are in. A redirection that is followed, and a
// response that fails by its status, end the transfer there: their bodies are
// never read.
size_t OnHeader(char* data, size_t size, size_t count, void* userdata)
{
    auto* transfer = static_cast<Transfer*>(userdata);
    const size_t length = size * count;
    const std::string_view line(data, length);
    transfer->lastActivity = Clock::now();
    if (transfer->responseBegun) {
        return length; // trailers of a chunked body
    }
    if (StartsWithNoCase(line, "HTTP/")) {
        transfer->location.clear();
        transfer->note = {};
    } else if (StartsWithNoCase(line, "X-Feed-")) {
        ReadNoteHeader(line, transfer->note);
    } else if (StartsWithNoCase(line, "Location:")) {
        transfer->location = QByteArray(line.data(), qsizetype(line.size())).mid(9).trimmed();
    } else if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
        transfer->status = status;
        if (status < 200) {
            return length; // an interim response; the final one follows
        }
        transfer->answered = true;
        if (IsFollowed(status) && !transfer->location.isEmpty()) {
            transfer->ending = Transfer::Ending::Redirect;
            return 0;
        }
        if (status >= 300) {
            transfer->ending = Transfer::Ending::ErrorStatus;
            return 0;
        }
        transfer->responseBegun = true;
    }
    return length;
}

// Appends the body in pieces of at most READ_SIZE bytes through the read
// buffer. Every byte is kept, zero bytes included.
size_t OnBody(char* data, size_t size, size_t count, void* userdata)
{
    auto* transfer = static_cast<Transfer*>(userdata);
    const size_t length = size * count;
    transfer->responseBegun = true;
    transfer->lastActivity = Clock::now();
    if (length > size_t(MAX_PAGE - transfer->page->size())) {
        transfer->tooLarge = true;
        return 0;
    }
    try {
        // Growing by doubling would take a block of twice the limit for the
        // last bytes of a page near it: past half the limit, take the limit.
        const qsizetype needed = transfer->page->size() + qsizetype(length);
        if (needed > transfer->page->capacity() && needed > MAX_PAGE / 2)
            transfer->page->reserve(MAX_PAGE);
        for (size_t offset = 0; offset < length;) {
            const size_t piece = std::min(length - offset, READ_SIZE);
            std::memcpy(transfer->buffer.data(), data + offset, piece);
            transfer->buffer[piece] = '\0';
            transfer->page->append(transfer->buffer.data(), qsizetype(piece));
            offset += piece;
        }
    } catch (const std::bad_alloc&) {
        transfer->outOfMemory = true;
        return 0;
    }
    return length;
}

// The Internet code of a libcurl failure of `transfer`.
uint32_t MapCurlError(CURLcode code, const Transfer& transfer)
{
    return ::MapCurlError(code, transfer.easy, transfer.tooLarge, transfer.outOfMemory);
}

// Collects setopt results: the first failure sticks.
class Options {
public:
    explicit Options(CURL* easy) : easy_(easy) {}
    template <typename T> void Set(CURLoption option, T value)
    {
        if (result_ == CURLE_OK) {
            result_ = curl_easy_setopt(easy_, option, value);
        }
    }
    CURLcode Result() const { return result_; }

private:
    CURL* easy_;
    CURLcode result_ = CURLE_OK;
};

// How to reach the server: a fresh connection for every call, never kept for
// another, within the connect time-out.
CURLcode SetConnectionOptions(CURL* easy, const FetchOptions& options, Transfer& transfer)
{
    Options set(easy);
    set.Set(CURLOPT_NOSIGNAL, 1L);
    set.Set(CURLOPT_FRESH_CONNECT, 1L);
    set.Set(CURLOPT_FORBID_REUSE, 1L);
    if (options.connectTimeout.count() > 0) {
        set.Set(CURLOPT_CONNECTTIMEOUT_MS, long(options.connectTimeout.count()));
    }
    set.Set(CURLOPT_PREREQFUNCTION, &OnConnected);
    set.Set(CURLOPT_PREREQDATA, static_cast<void*>(&transfer));
#if LIBCURL_VERSION_NUM >= 0x075700
    // A stop must not wait for a name lookup to finish.
    set.Set(CURLOPT_QUICK_EXIT, 1L);
#endif
    return set.Result();
}

// The request itself: GET of the object with our agent name and no Accept
// header (`accept`), the body to the page. Redirections are followed by
// Download, one request at a time, never by libcurl: it would send the
// credentials that a Location carries.
CURLcode SetRequestOptions(CURL* easy, curl_slist* accept, Transfer& transfer)
{
    Options set(easy);
    set.Set(CURLOPT_PROTOCOLS_STR, "http");
    set.Set(CURLOPT_HTTPGET, 1L);
    set.Set(CURLOPT_USERAGENT, FixedText::kAgent);
    set.Set(CURLOPT_HTTPHEADER, accept);
    set.Set(CURLOPT_FOLLOWLOCATION, 0L);
    set.Set(CURLOPT_HEADERFUNCTION, &OnHeader);
    set.Set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
    set.Set(CURLOPT_WRITEFUNCTION, &OnBody);
    set.Set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    return set.Result();
}

// Sends the request and reads the response; 0 or the failure's code.
uint32_t RunTransfer(CURLM* multi, CURL* easy, const FetchOptions& options, Transfer& transfer)
{
    FetchStop::State* stop = options.stop != nullptr ? &options.stop->state() : nullptr;
    if (stop != nullptr && !stop->Attach(multi)) {
        return ERROR_INTERNET_OPERATION_CANCELLED;
    }
    const auto detach = [](FetchStop::State* state) { state->Detach(); };
    const std::unique_ptr<FetchStop::State, decltype(detach)> attached(stop, detach);

    const CURLMcode added = curl_multi_add_handle(multi, easy);
    if (added != CURLM_OK) {
        return MapMultiError(added);
    }
    const auto remove = [multi](CURL* handle) { curl_multi_remove_handle(multi, handle); };
    const std::unique_ptr<CURL, decltype(remove)> inMulti(easy, remove);

    const auto idle = options.idleTimeout;
    for (;;) {
        if (stop != nullptr && stop->stopped) {
            return ERROR_INTERNET_OPERATION_CANCELLED;
        }
        int running = 0;
        CURLMcode result = curl_multi_perform(multi, &running);
        if (result != CURLM_OK) {
            return MapMultiError(result);
        }
        if (running == 0) {
            break;
        }
        // libcurl shortens the wait for its own timers; a stop wakes it.
        int waitMs = INT_MAX;
        std::optional<Clock::time_point> wakeAt = transfer.due;
        if (transfer.connected && idle.count() > 0) {
            const Clock::time_point silentUntil = transfer.lastActivity + idle;
            wakeAt = wakeAt ? std::min(*wakeAt, silentUntil) : silentUntil;
        }
        if (wakeAt) {
            const auto left = *wakeAt - Clock::now();
            if (left <= Clock::duration::zero()) {
                return ERROR_INTERNET_TIMEOUT;
            }
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            waitMs = int(std::min<long long>(ms, INT_MAX));
        }
        result = curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
        if (result != CURLM_OK) {
            return MapMultiError(result);
        }
    }
    CURLcode code = CURLE_OK;
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE) {
            code = message->data.result;
        }
    }
    return MapCurlError(code, transfer);
}

// The failure: its code and its description.
FetchError Describe(const QString& context, uint32_t code)
{
    return {code, DescribeInternetError(context, code)};
}

FetchResult Fail(const QString& context, uint32_t code)
{
    return FetchResult::Failed(Describe(context, code));
}

// Steps 3 to 8: everything that holds libcurl handles. They are all released
// when this returns.
FetchResult Download(const FeedTarget& target, const QString& url, const FetchOptions& options)
{
    const CURLcode init = GlobalInit();
    if (init != CURLE_OK) {
        return Fail(QStringLiteral("Failed to open session"),
                    init == CURLE_OUT_OF_MEMORY ? ENOMEM : ERROR_INTERNET_INTERNAL_ERROR);
    }
    const MultiHandle multi(curl_multi_init());
    const EasyHandle easy(curl_easy_init());
    if (!multi || !easy) {
        return Fail(QStringLiteral("Failed to open session"), ENOMEM);
    }
    QByteArray body;
    Transfer transfer;
    transfer.page = &body;
    transfer.easy = easy.get();
    transfer.deadline = options.deadline.count() > 0 ? options.deadline : 2 * options.idleTimeout;

    CURLcode rc = SetConnectionOptions(easy.get(), options, transfer);
    if (rc != CURLE_OK) {
        return Fail(QStringLiteral("Connection to '") + QString::fromUtf8(target.host) +
                        QStringLiteral("' failed"),
                    MapCurlError(rc, transfer));
    }
    // An empty value removes the header that libcurl would add.
    const HeaderList accept(curl_slist_append(nullptr, "Accept:"));
    rc = accept ? SetRequestOptions(easy.get(), accept.get(), transfer) : CURLE_OUT_OF_MEMORY;
    if (rc != CURLE_OK) {
        return Fail(QStringLiteral("Failed to open request for ") + url,
                    MapCurlError(rc, transfer));
    }
    const auto sendFailed = [&body](uint32_t code) {
        FetchError error = Describe(QString(), code);
        error.text += FixedText::kSendFailureEnd;
        return FetchResult::Failed(std::move(error), std::move(body));
    };
    QByteArray requestUrl = target.requestUrl;
    for (long redirects = 0;; ++redirects) {
        transfer.BeginRequest();
        rc = curl_easy_setopt(easy.get(), CURLOPT_URL, requestUrl.constData());
        if (rc != CURLE_OK) {
            return sendFailed(MapCurlError(rc, transfer));
        }
        const uint32_t code = RunTransfer(multi.get(), easy.get(), options, transfer);
        const auto note = [&transfer] {
            return transfer.answered ? std::optional<FeedNote>(transfer.note) : std::nullopt;
        };
        if (transfer.ending == Transfer::Ending::ErrorStatus) {
            // A live feed with no card yet says why in its status: that is
            // the failure, not the status's number.
            if (!transfer.note.status.isEmpty())
                return FetchResult::Failed(
                           FetchError{uint32_t(transfer.status), transfer.note.status},
                           std::move(body))
                    .WithNote(note());
            // An error page, a proxy's included, is no score card.
            return sendFailed(uint32_t(transfer.status)).WithNote(note());
        }
        if (transfer.ending == Transfer::Ending::Redirect) {
            requestUrl = redirects < MAX_REDIRECTS ? RedirectUrl(requestUrl, transfer.location)
                                                   : QByteArray();
            if (requestUrl.isEmpty()) {
                return sendFailed(ERROR_HTTP_REDIRECT_FAILED);
            }
            continue;
        }
        if (code == 0) {
            char* contentType = nullptr;
            curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_TYPE, &contentType);
            return FetchResult(FetchedPage{std::move(body), CharsetOf(contentType),
                                           QByteArray(contentType)})
                .WithNote(note());
        }
        if (transfer.responseBegun) {
            return FetchResult::Failed(Describe(FixedText::kAbortedReading.arg(url), code),
                                       std::move(body))
                .WithNote(note());
        }
        return sendFailed(code);
    }
}

} // namespace

FetchResult FetchScorePage(const FetchOptions& options)
{
    // Without a usable libcurl no address can be read or fetched: say so,
    // rather than blame the address.
    if (const QString missing = CurlUnavailable(); !missing.isEmpty())
        return FetchResult::Failed(missing);
    const QByteArray url = options.url.isEmpty() ? ScoreFeedUrl() : options.url;
    FeedTarget target;
    const SplitResult split = SplitUrl(url, target);
    switch (split) {
    case SplitResult::Unparsable:
        return Fail(FixedText::kParsingUrlFailed, uint32_t(split));
    case SplitResult::WrongService:
        return Fail(FixedText::kInvalidServiceType, uint32_t(split));
    case SplitResult::Ok:
        break;
    }
    return Download(target, QString::fromUtf8(target.shownUrl), options);
}
