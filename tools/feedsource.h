// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <utility>
#include <vector>

// How a source fares, for a source that depends on somebody else (a live
// provider): extra response headers, and whether it has a document at all.
struct FeedState {
    // False until the first document: the server then answers 503 with
    // `text` as a plain-text body.
    bool ready = true;
    std::string text;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Where the server's documents come from: a sequence that can only move on.
class FeedSource {
public:
    virtual ~FeedSource() = default;

    // The document to serve now.
    virtual std::string Document() const = 0;
    // Moves to the next document. Returns false at the end, where the last
    // document stays.
    virtual bool Advance() = 0;
    // Sent with every answer of the card path; a match played from a seed or a
    // file has nothing to tell.
    virtual FeedState State() const { return {}; }
};
