#pragma once

#include "matchscore.h"

#include <QByteArray>
#include <QString>

struct _xmlNode;

// Reads one feed page into `score`. `score` is only written to (the caller
// passes a fresh one); `error` is set only on failure. Returns true when the
// text is a well-formed XML document, whatever its content.
bool ParseScoreXml(const QByteArray& text, MatchScore* score, QString& error);

// Walks a sibling list (and everything below it) in document order.
// Returns 0 when given no list, otherwise 1.
int WalkNodes(_xmlNode* list, MatchScore* score);

// Copies the attributes of one element into `record`.
void ReadNodeAttributes(_xmlNode* node, ScoreRecord* record);
