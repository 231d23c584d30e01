// SPDX-License-Identifier: MIT
#pragma once

#include "feedsource.h"

#include <string>
#include <utility>

// A match feed source that always serves the same card.
class FixedSource : public FeedSource {
public:
    explicit FixedSource(std::string card) : card_(std::move(card)) {}
    std::string Document() const override { return card_; }
    bool Advance() override { return true; }

private:
    std::string card_;
};
