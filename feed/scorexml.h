// SPDX-License-Identifier: MIT
#pragma once

#include "matchscore.h"

#include <QByteArray>
#include <QString>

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

// What the monitor does to a fetched page just before reading it: removes
// "<br>", then "<BR>", then every '&', one pass each.
void CleanScorePage(QByteArray& page);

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

// Puts one attribute of a card element into `record`, converted as the
// card reads it; a name that is not in the card's table changes nothing.
void ReadScoreAttribute(ScoreRecord* record, const char* name, const char* value);
