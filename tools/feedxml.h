#pragma once

#include "feedcard.h"

#include <string>

// Writes one score card as the XML document that StumpWatch reads.
std::string WriteFeedXml(const FeedCard& card);

// Text as it may stand in the document: the characters that XML would need
// an entity for are dropped, since the fetcher strips every '&' from a page
// and an entity could not survive the trip.
std::string FeedText(const std::string& text);
