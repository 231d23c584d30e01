// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

// The calls of CricketData.org's API, one HTTPS GET each (libcurl), with the
// user's key. The key goes into the address of the call only: every text this
// file makes shows the address without it.

inline constexpr const char* kCricketDataBase = "https://api.cricapi.com/v1";
inline constexpr const char* kCricketDataUrlVariable = "STUMPWATCH_CRICKETDATA_URL";
inline constexpr const char* kCricketDataKeyVariable = "CRICKETDATA_API_KEY";

// Checks a base address given in place of kCricketDataBase: https, or plain
// http to this machine (127.0.0.1, ::1, localhost) for tests. Returns the
// address without a trailing '/', or empty with a one-line `error`.
std::string CheckProviderBase(const std::string& base, std::string& error);

// Trims a key and checks that it could be one: 1 to 128 printable ASCII
// characters without blanks (a GUID is 36). False with a one-line `error`
// that never holds the key.
bool CheckProviderKey(std::string& key, std::string& error);

struct ProviderReply {
    enum class Outcome {
        Answer,      // HTTP 200 and a body of at most kMaxProviderAnswerBytes
        Unreachable, // no connection (name unknown, refused, no route)
        Slow,        // no whole answer before the deadline
        HttpStatus,  // another HTTP status
        TooLarge,    // a body over kMaxProviderAnswerBytes, cut off
        Failed,      // anything else (TLS, a broken transfer, ...)
        Stopped,     // Stop() was called
    };
    Outcome outcome = Outcome::Failed;
    long httpStatus = 0;
    QByteArray body;
    std::string error; // one line, "<address without key>: what went wrong"; empty on Answer
};

class ProviderClient {
public:
    // `base` as CheckProviderBase returned it.
    ProviderClient(std::string base, std::string key);
    ~ProviderClient();
    ProviderClient(const ProviderClient&) = delete;
    ProviderClient& operator=(const ProviderClient&) = delete;

    void SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds whole);
    std::chrono::milliseconds Deadline() const { return whole_; }

    ProviderReply CurrentMatches();
    ProviderReply MatchScorecard(const std::string& id);

    // The address of a call as it may be shown: without the key.
    std::string ShownUrl(const std::string& call, const std::string& query) const;

    // Ends a call under way at once, and every later one; any thread.
    void Stop();

    // `text` with the key, plain or escaped, put out of sight.
    std::string Scrubbed(std::string text) const;

private:
    ProviderReply Get(const std::string& call, const std::string& query);

    std::string base_;
    std::string key_;
    bool plainHttp_ = false;
    bool loopback_ = false;
    std::chrono::milliseconds connect_{10000};
    std::chrono::milliseconds whole_{20000};
    std::atomic<bool> stop_ = false;
    std::mutex mutex_;      // guards multi_
    void* multi_ = nullptr; // the CURLM of the call under way
};
