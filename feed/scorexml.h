#pragma once

#include "matchscore.h"

#include <QByteArray>
#include <QString>

// Reads one feed page into `score`. `score` is only written to, and only
// when the page is read (the caller passes a fresh one); `error` is set only
// on failure. Returns true when the text is a well-formed XML document,
// whatever its content. `charset` is the one the response's Content-Type
// named, if any: a page that declares no encoding and is not UTF-8 is read
// in it, or else as Windows-1252. The page is read as a stream: no document
// tree is built, whatever its size. `parsedBytes`, when given, is set to
// what the parse went through (the page, and the text and attribute bytes
// it expanded to), for a caller that gives memory back after a large one.
bool ParseScoreXml(const QByteArray& text, MatchScore* score, QString& error,
                   const QByteArray& charset = {}, qsizetype* parsedBytes = nullptr);

// Puts one attribute of a card element into `record`, converted as the
// card reads it; a name that is not in the card's table changes nothing.
void ReadScoreAttribute(ScoreRecord* record, const char* name, const char* value);
