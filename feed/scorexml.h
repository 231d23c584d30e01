// SPDX-License-Identifier: MIT
#pragma once

#include "matchscore.h"

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

// What a parse saw besides the card itself.
struct PageFacts {
    // One of the card's seven elements appeared (currentinnings, teamA,
    // teamB, otherdetail, resulttype, batsman, bowler): a page without any
    // is well-formed XML, but no score card.
    bool cardElement = false;
    // What the parse went through: the page, and the text and attribute
    // values of every element, as its entities and DTD defaults expanded
    // them. A caller can tell
    // from it that a parse left the heap large, whatever the page's size.
    qsizetype parsedBytes = 0;
};

// The most bytes of UTF-8 the reader keeps of one text of the card (an
// element's text or an attribute value), cut before the character the
// limit falls in: many times what the program ever shows of a field, and
// small enough that no page, however its text elements nest, makes the card
// large. The rest is never stored.
constexpr qsizetype kFieldTextBytes = 512 * 1024;

// What the monitor does to the characters of a fetched page before reading
// them: removes "<br>", then "<BR>", then every '&', one pass each. On a
// UTF-8 page, as here; ReadScorePage does it to any page once decoded.
void CleanScorePage(QByteArray& page);

// The same removal on a text handed over in pieces: the pieces' output,
// joined, is what CleanScorePage makes of the pieces joined.
class PageCleaner {
public:
    void Add(std::string_view piece, std::string& out);
    // What the last pieces held back, a "<br>" begun at their end.
    void Finish(std::string& out);

private:
    std::string heldLower_; // the start of a "<br>" cut off by a piece's end
    std::string heldUpper_; // the same for "<BR>"
    std::string lower_;     // the piece without "<br>"
    std::string upper_;     // and without "<BR>"
};

// Reads one feed page into `score`. `score` is only written to, and only
// when the page is read (the caller passes a fresh one); `error` is set only
// on failure. Returns true when the text is a well-formed XML document,
// whatever its content. `charset` is the one the response's Content-Type
// named, if any: a page that declares no encoding and is not UTF-8 is read
// in it, or else as Windows-1252. The page is read as a stream: no document
// tree is built, whatever its size. `facts`, when given, is filled in
// whether the parse succeeds or not.
bool ParseScoreXml(const QByteArray& text, MatchScore* score, QString& error,
                   const QByteArray& charset = {}, PageFacts* facts = nullptr);

// Reads a page as the monitor does: decoded from its encoding (see
// PageDecoder), cleaned as CleanScorePage cleans (on characters, so that no
// encoding can write a '&' or a "<br>" that the cleaning misses, nor lose a
// byte of a character that holds 0x26), then read as ParseScoreXml reads a
// UTF-8 page, in pieces: the page is never copied whole. Its arguments are
// ParseScoreXml's, whose verdicts and errors it gives.
bool ReadScorePage(const QByteArray& page, MatchScore* score, QString& error,
                   const QByteArray& charset = {}, PageFacts* facts = nullptr);

// Puts one attribute of a card element into `record`, converted (and cut
// to kFieldTextBytes) as the card reads it; a name that is not in the
// card's table changes nothing.
void ReadScoreAttribute(ScoreRecord* record, const char* name, const char* value);

// The text of a text element (teamA, teamB, currentinnings) as the card
// keeps it: cut to kFieldTextBytes, then trimmed.
QString ElementCardText(std::string_view utf8);
