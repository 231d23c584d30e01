// SPDX-License-Identifier: MIT
#pragma once

// The card as a document tree reads it: libxml2 builds the whole document
// with the parser's options, and a walk in document order picks the card's
// elements out of it. The parser fuzzer compares the streaming reader with
// it; the program itself never builds the tree.

#include "pageencoding.h"
#include "scorexml.h"

#include <algorithm>
#include <cstring>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>

namespace treereference {

inline void Silence(void*, const char*, ...) {}
inline void NoExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

inline bool SameName(const xmlChar* a, const char* b)
{
    return xmlStrcasecmp(a, reinterpret_cast<const xmlChar*>(b)) == 0;
}

inline bool HasPrefix(const xmlNs* ns)
{
    return ns != nullptr && ns->prefix != nullptr;
}

inline QString ElementText(xmlNode* node)
{
    xmlChar* content = xmlNodeGetContent(node);
    QString text = content ? ElementCardText(reinterpret_cast<const char*>(content)) : QString();
    xmlFree(content);
    return text;
}

struct Walk {
    MatchScore* score = nullptr;
    size_t attributeBytes = 0; // every value put into the card
    bool cardElement = false;  // one of the card's elements is in the page
    xmlNode* currentInnings = nullptr;
    xmlNode* teamA = nullptr;
    xmlNode* teamB = nullptr;

    void Attributes(xmlNode* node, ScoreRecord* record)
    {
        for (xmlAttr* attr = node->properties; attr; attr = attr->next) {
            if (!attr->name || HasPrefix(attr->ns))
                continue;
            xmlChar* value = xmlNodeListGetString(node->doc, attr->children, 1);
            const char* text = value ? reinterpret_cast<const char*>(value) : "";
            attributeBytes += strlen(text);
            ReadScoreAttribute(record, reinterpret_cast<const char*>(attr->name), text);
            xmlFree(value);
        }
    }

    void Nodes(xmlNode* list)
    {
        for (xmlNode* node = list; node; node = node->next) {
            if (node->type != XML_ELEMENT_NODE || !node->name)
                continue;
            const xmlChar* name = node->name;
            if (!HasPrefix(node->ns)) {
                cardElement = cardElement || SameName(name, "currentinnings") ||
                              SameName(name, "teamA") || SameName(name, "teamB") ||
                              SameName(name, "otherdetail") || SameName(name, "resulttype") ||
                              SameName(name, "batsman") || SameName(name, "bowler");
                if (SameName(name, "currentinnings")) {
                    currentInnings = node;
                } else if (SameName(name, "teamA")) {
                    Attributes(node, &score->teamA);
                    teamA = node;
                } else if (SameName(name, "teamB")) {
                    Attributes(node, &score->teamB);
                    teamB = node;
                } else if (SameName(name, "otherdetail")) {
                    Attributes(node, &score->details);
                } else if (SameName(name, "resulttype")) {
                    Attributes(node, &score->result);
                } else if (SameName(name, "batsman")) {
                    Attributes(node, score->batsman1.name.isEmpty() ? &score->batsman1
                                                                    : &score->batsman2);
                } else if (SameName(name, "bowler")) {
                    Attributes(node, &score->bowler);
                }
            }
            if (node->children)
                Nodes(node->children);
        }
    }
};

// Reads `text` as the program's parser would, through a tree. Call after
// one ParseScoreXml, which sets libxml2 up (encodings, no external loads).
// `attributeBytes` gets the bytes of every attribute value put into the card.
inline bool Parse(const QByteArray& text, const QByteArray& charset, MatchScore* score,
                  size_t* attributeBytes, bool* cardElement)
{
    *attributeBytes = 0;
    *cardElement = false;
    if (text.isEmpty())
        return false;
    xmlParserCtxt* ctxt = xmlNewParserCtxt();
    if (!ctxt)
        return false;
    ctxt->sax->error = Silence;
    ctxt->sax->warning = Silence;
    ctxt->sax->externalSubset = NoExternalSubset;
    ctxt->vctxt.error = Silence;
    ctxt->vctxt.warning = Silence;
    const QByteArray encoding = UndeclaredPageEncoding(text, charset);
    // Through the same input road as the program: libxml2 reads some
    // converted pages differently from memory than through a callback (a
    // Shift_JIS page whose names hold half-width katakana is refused from
    // memory only), and that is libxml2's matter, not the reader's.
    struct Input {
        const QByteArray* text;
        qsizetype offset;
    } input{&text, 0};
    const auto read = [](void* context, char* buffer, int length) {
        auto* in = static_cast<Input*>(context);
        const qsizetype piece = std::min<qsizetype>(length, in->text->size() - in->offset);
        if (piece <= 0)
            return 0;
        std::memcpy(buffer, in->text->constData() + in->offset, size_t(piece));
        in->offset += piece;
        return int(piece);
    };
    const auto close = [](void*) { return 0; };
    xmlDoc* doc = xmlCtxtReadIO(ctxt, read, close, &input, nullptr,
                                encoding.isEmpty() ? nullptr : encoding.constData(),
                                XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR |
                                    XML_PARSE_NOWARNING | XML_PARSE_NOCDATA | XML_PARSE_DTDATTR);
    const bool ok = doc && ctxt->wellFormed;
    if (ok) {
        Walk walk;
        walk.score = score;
        walk.Nodes(doc->children);
        if (walk.currentInnings)
            score->currentInnings = ElementText(walk.currentInnings);
        if (walk.teamA)
            score->teamA.team = ElementText(walk.teamA);
        if (walk.teamB)
            score->teamB.team = ElementText(walk.teamB);
        *attributeBytes = walk.attributeBytes;
        *cardElement = walk.cardElement;
    }
    xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    return ok;
}

} // namespace treereference
