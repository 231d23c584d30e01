// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Where the server's documents come from: a sequence that can only move on.
class FeedSource {
public:
    virtual ~FeedSource() = default;

    // The document to serve now.
    virtual std::string Document() const = 0;
    // Moves to the next document. Returns false at the end, where the last
    // document stays.
    virtual bool Advance() = 0;
};
