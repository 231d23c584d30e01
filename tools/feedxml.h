// SPDX-License-Identifier: MIT
#pragma once

#include "feedcard.h"

#include <cstddef>
#include <filesystem>
#include <string>

// Writes one score card as the XML document that StumpWatch reads.
std::string WriteFeedXml(const FeedCard& card);

// Text as it may stand in the document: the characters that XML would need
// an entity for are dropped, since the fetcher strips every '&' from a page
// and an entity could not survive the trip; so are the characters XML 1.0
// does not allow at all and bytes that are not UTF-8.
std::string FeedText(const std::string& text);

// Makes the folder the documents of a match are saved into. Returns false
// with a message when it cannot be made.
bool MakeFeedFolder(const std::filesystem::path& dir, std::string& error);

// Saves document number `position` of a match into `dir` as 00000.xml,
// 00001.xml, ...: the names --replay plays back in order.
bool SaveFeedDocument(const std::filesystem::path& dir, std::size_t position,
                      const std::string& xml, std::string& error);
