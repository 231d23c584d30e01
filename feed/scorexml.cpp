// SPDX-License-Identifier: MIT
#include "scorexml.h"

#include "fixedtexts.h"
#include "pageencoding.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <locale.h>
#include <memory>
#include <mutex>
#include <string>

namespace {

struct ParserCtxtDeleter {
    void operator()(xmlParserCtxt* p) const { xmlFreeParserCtxt(p); }
};
struct DocDeleter {
    void operator()(xmlDoc* p) const { xmlFreeDoc(p); }
};

// The feed names no external resource we want: a DTD or an external entity
// must never make the parser open a file or a socket.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr)
{
    return nullptr;
}

// Attribute defaults are read from the document's own DTD only: its external
// subset is never loaded, whatever the parse options ask for.
void IgnoreExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

void SilenceErrors(void*, const char*, ...) {}

void InitLibxml()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(RefuseExternalEntity);
        RegisterPageEncodings();
    });
}

// Internal entities are expanded (as the feed's original DOM did) with
// libxml2's own amplification and depth limits in force; XML_PARSE_HUGE is
// deliberately not set, so nesting deeper than 256 levels is a parse error.
// Entities that nest elements can still stack a few thousand levels, which
// the reader below follows with a counter. Attributes that the document's
// internal DTD gives default values are filled in, as the feed's original
// DOM did.
constexpr int kParseOptions = XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR |
                              XML_PARSE_NOWARNING | XML_PARSE_NOCDATA | XML_PARSE_DTDATTR;

// The context's name dictionary outlives each document and only grows: a
// feed that keeps sending new names would fill it up to libxml2's limit,
// slowing every parse down on the way and failing every document with a
// name not seen before once full. A real score card needs a few hundred
// bytes of it.
constexpr size_t kDictionaryBudget = 256 * 1024;

void StreamIntoReader(xmlSAXHandler* sax);

// Made once per thread and reused by every parse on it (made afresh once
// its dictionary is over budget); only the monitor thread parses in the
// program, tests may use others.
xmlParserCtxt* FeedParser()
{
    thread_local std::unique_ptr<xmlParserCtxt, ParserCtxtDeleter> ctxt;
    if (ctxt && ctxt->dict && xmlDictGetUsage(ctxt->dict) > kDictionaryBudget)
        ctxt.reset();
    if (!ctxt) {
        InitLibxml();
        xmlSetGenericErrorFunc(nullptr, SilenceErrors); // per thread in libxml2
        ctxt.reset(xmlNewParserCtxt());
        if (ctxt) {
            ctxt->sax->error = SilenceErrors;
            ctxt->sax->externalSubset = IgnoreExternalSubset;
            ctxt->sax->warning = SilenceErrors;
            StreamIntoReader(ctxt->sax);
            ctxt->vctxt.error = SilenceErrors;
            ctxt->vctxt.warning = SilenceErrors;
        }
    }
    return ctxt.get();
}

bool SameName(const xmlChar* a, const char* b)
{
    return xmlStrcasecmp(a, reinterpret_cast<const xmlChar*>(b)) == 0;
}

// Whole-number attributes: leading white space, an optional sign, then
// decimal digits up to the first other character; no digits give 0.
// Values beyond 32 bits saturate at INT32_MAX / INT32_MIN, as the C library
// of the platform the feed was designed for does for atol and atoi.
int32_t ToInt32(const char* s)
{
    while (std::isspace(static_cast<unsigned char>(*s)))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = (*s++ == '-');
    int64_t value = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        value = value * 10 + (*s - '0');
        if (value > int64_t(INT32_MAX) + 1) {
            value = int64_t(INT32_MAX) + 1;
            // keep consuming digits: the value is already saturated
        }
    }
    if (negative)
        return value > int64_t(INT32_MAX) ? INT32_MIN : int32_t(-value);
    return value > INT32_MAX ? INT32_MAX : int32_t(value);
}

// atof in the "C" locale: the process locale (set by Qt from the
// environment) must not turn "38.2" into 38.
float ToFloat(const char* s)
{
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return static_cast<float>(strtod_l(s, nullptr, cLocale));
}

enum class Field {
    Runs,
    Overs,
    Wickets,
    Name,
    Balls,
    Four,
    Six,
    Status,
    Cb,
    Maidens,
    Wides,
    Noballs,
    Team,
    Detail
};

struct AttributeRule {
    const char* name;
    Field field;
};

constexpr AttributeRule kAttributes[] = {
    {"runs", Field::Runs},
    {"overs", Field::Overs},
    {"wickets", Field::Wickets},
    {"name", Field::Name},
    {"balls", Field::Balls},
    {"four", Field::Four},
    {"six", Field::Six},
    {"outstatus", Field::Status},
    {"cb", Field::Cb},
    {"maidens", Field::Maidens},
    {"wides", Field::Wides},
    {"noballs", Field::Noballs},
    {"winningteam", Field::Team},
    {"wonbywickets", Field::Detail},
    {"message", Field::Status},
    {"matchstatus", Field::Status},
    {"tosswonby", Field::Team},
    {"venue", Field::Name},
    {"dated", Field::Detail},
};

void Store(ScoreRecord* record, Field field, const char* value)
{
    switch (field) {
    case Field::Runs:
        record->runs = ToInt32(value);
        break;
    case Field::Overs:
        record->overs = ToFloat(value);
        break;
    case Field::Wickets:
        record->wickets = ToInt32(value);
        break;
    case Field::Name:
        record->name = QString::fromUtf8(value);
        break;
    case Field::Balls:
        record->balls = ToInt32(value);
        break;
    case Field::Four:
        record->four = ToInt32(value);
        break;
    case Field::Six:
        record->six = ToInt32(value);
        break;
    case Field::Status:
        record->status = QString::fromUtf8(value);
        break;
    case Field::Cb:
        record->cb = ToInt32(value);
        break;
    case Field::Maidens:
        record->maidens = ToInt32(value);
        break;
    case Field::Wides:
        record->wides = ToInt32(value);
        break;
    case Field::Noballs:
        record->noballs = ToInt32(value);
        break;
    case Field::Team:
        record->team = QString::fromUtf8(value);
        break;
    case Field::Detail:
        record->detail = QString::fromUtf8(value);
        break;
    }
}

// The rule for an attribute name; nullptr when the card has no field for it.
const AttributeRule* FindRule(const xmlChar* name)
{
    for (const AttributeRule& rule : kAttributes) {
        if (SameName(name, rule.name))
            return &rule;
    }
    return nullptr;
}

enum class Element {
    Other,
    CurrentInnings,
    TeamA,
    TeamB,
    OtherDetail,
    ResultType,
    Batsman,
    Bowler
};

Element Classify(const xmlChar* name)
{
    // Cheap first-letter switch: most nodes of a card are not in the table.
    switch (name[0] | 0x20) {
    case 'c':
        return SameName(name, "currentinnings") ? Element::CurrentInnings : Element::Other;
    case 't':
        if (SameName(name, "teamA"))
            return Element::TeamA;
        return SameName(name, "teamB") ? Element::TeamB : Element::Other;
    case 'o':
        return SameName(name, "otherdetail") ? Element::OtherDetail : Element::Other;
    case 'r':
        return SameName(name, "resulttype") ? Element::ResultType : Element::Other;
    case 'b':
        if (SameName(name, "batsman"))
            return Element::Batsman;
        return SameName(name, "bowler") ? Element::Bowler : Element::Other;
    default:
        return Element::Other;
    }
}

// How much of `length` bytes of UTF-8 the card keeps: all, or up to
// kFieldTextBytes, cut before the character that the limit falls in (the
// byte at the limit must be there to tell).
size_t KeptLength(const char* text, size_t length)
{
    if (length <= size_t(kFieldTextBytes))
        return length;
    size_t cut = size_t(kFieldTextBytes);
    for (int back = 0;
         back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back)
        --cut;
    return cut;
}

} // namespace

void ReadScoreAttribute(ScoreRecord* record, const char* name, const char* value)
{
    const AttributeRule* rule = FindRule(reinterpret_cast<const xmlChar*>(name));
    if (!rule)
        return;
    const size_t length = std::strlen(value);
    const size_t kept = KeptLength(value, length);
    if (kept == length)
        Store(record, rule->field, value);
    else
        Store(record, rule->field, std::string(value, kept).c_str());
}

QString ElementCardText(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(KeptLength(utf8.data(), utf8.size())))
        .trimmed();
}

namespace {

// Bytes of attribute values that the document's DTD may add to the card's
// fields as defaults. Each use of an element repeats its defaults, so a
// small page could otherwise hand the reader gigabytes to convert; a card
// needs none of them.
constexpr size_t kDefaultedBudget = size_t(4) << 20;

// What the reader keeps while the parser streams the page through it.
struct CardReader {
    MatchScore score;
    // The text of the last element of each kind that keeps its text (the one
    // whose start tag came last), gathered until its end tag. An inner
    // element of the same kind starts the text afresh: it comes later in
    // document order than the outer one.
    struct Text {
        std::string bytes;
        int depth = -1; // of the element being gathered; -1: none open
        bool seen = false;
    };
    Text currentInnings;
    Text teamA;
    Text teamB;
    int depth = 0;
    size_t defaultedBytes = 0; // DTD defaults put into the card's fields
    qsizetype handedBytes = 0; // text and attribute values of every element
    bool overBudget = false;
    bool cardElement = false;
    bool completeAttributes = false; // DTD defaults count as attributes
    std::string value;               // the attribute value being read
};

// The parser calls back into the reader of the parse running on this
// thread; entity content is parsed by a context of its own, so the context
// cannot carry it.
thread_local CardReader* tReader = nullptr;

void StartText(CardReader::Text& text, int depth)
{
    text.bytes.clear();
    text.depth = depth;
    text.seen = true;
}

void ReadAttributes(CardReader& reader, ScoreRecord* record, int count, int defaulted,
                    const xmlChar** attributes)
{
    // Document order, the DTD's defaults last; when two attributes land in
    // one field the later wins.
    for (int i = 0; i < count; ++i) {
        const xmlChar** attribute = attributes + 5 * i;
        if (attribute[0] == nullptr || attribute[1] != nullptr) // prefixed: not ours
            continue;
        const AttributeRule* rule = FindRule(attribute[0]);
        if (!rule)
            continue;
        const auto* begin = reinterpret_cast<const char*>(attribute[3]);
        const auto* end = reinterpret_cast<const char*>(attribute[4]);
        const size_t length = begin && end > begin ? size_t(end - begin) : 0;
        if (i >= count - defaulted) {
            reader.defaultedBytes += length;
            if (reader.defaultedBytes > kDefaultedBudget) {
                reader.overBudget = true;
                return;
            }
        }
        reader.value.assign(begin ? begin : "", begin ? KeptLength(begin, length) : 0);
        Store(record, rule->field, reader.value.c_str());
    }
}

void OnStartElement(void* context, const xmlChar* localname, const xmlChar* prefix, const xmlChar*,
                    int, const xmlChar**, int attributeCount, int defaulted,
                    const xmlChar** attributes)
{
    CardReader* reader = tReader;
    if (!reader || reader->overBudget)
        return;
    const int depth = reader->depth++;
    if (!reader->completeAttributes)
        attributeCount -= defaulted, defaulted = 0;
    for (int i = 0; i < attributeCount; ++i) {
        if (attributes[5 * i + 3] && attributes[5 * i + 4] > attributes[5 * i + 3])
            reader->handedBytes += attributes[5 * i + 4] - attributes[5 * i + 3];
    }
    // Names are matched as written, prefix and all: libxml2 keeps a declared
    // prefix apart from the name, and "x:bowler" is not "bowler"; an
    // undeclared one stays part of the name. No name of the tables has a
    // prefix.
    if (!localname || prefix)
        return;
    MatchScore& score = reader->score;
    ScoreRecord* record = nullptr;
    const Element element = Classify(localname);
    reader->cardElement |= element != Element::Other;
    switch (element) {
    case Element::CurrentInnings:
        StartText(reader->currentInnings, depth);
        break;
    case Element::TeamA:
        record = &score.teamA;
        StartText(reader->teamA, depth);
        break;
    case Element::TeamB:
        record = &score.teamB;
        StartText(reader->teamB, depth);
        break;
    case Element::OtherDetail:
        record = &score.details;
        break;
    case Element::ResultType:
        record = &score.result;
        break;
    case Element::Batsman:
        record = score.batsman1.name.isEmpty() ? &score.batsman1 : &score.batsman2;
        break;
    case Element::Bowler:
        record = &score.bowler;
        break;
    case Element::Other:
        break;
    }
    if (record)
        ReadAttributes(*reader, record, attributeCount, defaulted, attributes);
    if (reader->overBudget)
        static_cast<xmlParserCtxt*>(context)->disableSAX = 1;
}

void EndText(CardReader::Text& text, int depth)
{
    if (text.depth == depth)
        text.depth = -1;
}

void OnEndElement(void*, const xmlChar*, const xmlChar*, const xmlChar*)
{
    CardReader* reader = tReader;
    if (!reader || reader->overBudget)
        return;
    const int depth = --reader->depth;
    EndText(reader->currentInnings, depth);
    EndText(reader->teamA, depth);
    EndText(reader->teamB, depth);
}

void OnCharacters(void*, const xmlChar* text, int length)
{
    CardReader* reader = tReader;
    if (!reader || reader->overBudget || length <= 0)
        return;
    reader->handedBytes += length;
    const auto* bytes = reinterpret_cast<const char*>(text);
    // Each text keeps one byte past the limit: where the cut falls.
    constexpr size_t kept = size_t(kFieldTextBytes) + 1;
    for (CardReader::Text* open : {&reader->currentInnings, &reader->teamA, &reader->teamB}) {
        if (open->depth >= 0 && open->bytes.size() < kept)
            open->bytes.append(bytes, std::min(size_t(length), kept - open->bytes.size()));
    }
}

// Comments and processing instructions carry nothing for the card; the
// default handlers would hang them on the document.
void IgnoreComment(void*, const xmlChar*) {}
void IgnoreInstruction(void*, const xmlChar*, const xmlChar*) {}

// The document's prolog and DTD go through libxml2's own handlers (they keep
// the entities and the attribute defaults); its content comes to the reader
// and no node is built for it.
void StreamIntoReader(xmlSAXHandler* sax)
{
    sax->startElementNs = OnStartElement;
    sax->endElementNs = OnEndElement;
    sax->startElement = nullptr;
    sax->endElement = nullptr;
    sax->characters = OnCharacters;
    sax->ignorableWhitespace = OnCharacters;
    sax->cdataBlock = OnCharacters;
    sax->comment = IgnoreComment;
    sax->processingInstruction = IgnoreInstruction;
    sax->reference = nullptr;
}

// Hands the page to the parser a piece at a time: libxml2 would otherwise
// copy the whole page into a buffer of its own before reading it.
struct PageInput {
    const QByteArray* text = nullptr;
    qsizetype offset = 0;
};

int ReadPage(void* context, char* buffer, int length)
{
    auto* input = static_cast<PageInput*>(context);
    const qsizetype piece = std::min<qsizetype>(length, input->text->size() - input->offset);
    if (piece <= 0)
        return 0;
    std::memcpy(buffer, input->text->constData() + input->offset, size_t(piece));
    input->offset += piece;
    return int(piece);
}

int ClosePage(void*)
{
    return 0;
}

// The page as ReadScorePage hands it to the parser: decoded, then cleaned, a
// piece at a time.
struct CleanedInput {
    CleanedInput(const QByteArray& page, const QByteArray& charset) : decoder(page, charset) {}
    PageDecoder decoder;
    PageCleaner cleaner;
    std::string decoded; // the last piece decoded
    std::string ready;   // cleaned, from `taken` on not handed over yet
    size_t taken = 0;
    bool finished = false;
};

int ReadCleanedPage(void* context, char* buffer, int length)
{
    auto* input = static_cast<CleanedInput*>(context);
    if (input->decoder.failed())
        return -1;
    while (input->ready.size() - input->taken < size_t(length) && !input->finished) {
        input->ready.erase(0, input->taken);
        input->taken = 0;
        input->decoded.clear();
        if (input->decoder.Next(input->decoded)) {
            input->cleaner.Add(input->decoded, input->ready);
        } else if (input->decoder.failed()) {
            return -1;
        } else {
            input->cleaner.Finish(input->ready);
            input->finished = true;
        }
    }
    const size_t piece = std::min(size_t(length), input->ready.size() - input->taken);
    std::memcpy(buffer, input->ready.data() + input->taken, piece);
    input->taken += piece;
    return int(piece);
}

// One left-to-right pass that drops every `pattern` ('<' and three bytes
// that are not '<', so no match can overlap another) from `in` into `out`;
// the start of a match that the end of `in` cuts off is held in `held` for
// the next piece.
void DropPass(std::string_view in, std::string_view pattern, std::string& held, std::string& out)
{
    size_t i = 0;
    while (!held.empty() && i < in.size()) {
        const char c = in[i++];
        held += c;
        if (held == pattern) {
            held.clear();
        } else if (pattern.substr(0, held.size()) != held) {
            // Not a match after all: the held bytes are text, and `c` is
            // looked at again below (it may start a match of its own).
            held.pop_back();
            out += held;
            held.clear();
            --i;
        }
    }
    if (!held.empty())
        return;
    while (i < in.size()) {
        const size_t open = in.find('<', i);
        if (open == std::string_view::npos) {
            out.append(in.substr(i));
            return;
        }
        out.append(in.substr(i, open - i));
        const std::string_view at = in.substr(open, pattern.size());
        if (at == pattern) {
            i = open + pattern.size();
        } else if (at.size() < pattern.size() && pattern.substr(0, at.size()) == at) {
            held.assign(at);
            return;
        } else {
            out += '<';
            i = open + 1;
        }
    }
}

void DropAmpersands(std::string_view in, std::string& out)
{
    for (size_t i = 0; i < in.size();) {
        const size_t amp = in.find('&', i);
        const size_t end = amp == std::string_view::npos ? in.size() : amp;
        out.append(in.substr(i, end - i));
        i = end + 1;
    }
}

// The parse itself: `text` is read as it is, or, `cleaned`, through a
// CleanedInput.
bool Parse(const QByteArray& text, MatchScore* score, QString& error, const QByteArray& charset,
           PageFacts* facts, bool cleaned)
{
    if (facts)
        *facts = PageFacts{false, text.size()};
    xmlParserCtxt* ctxt = FeedParser();
    if (!ctxt) {
        error = FixedText::kNoXmlParser;
        return false;
    }
    if (text.isEmpty() || text.size() > INT_MAX) {
        error = FixedText::kXmlParserError;
        return false;
    }
    CardReader reader;
    reader.completeAttributes = (kParseOptions & XML_PARSE_DTDATTR) != 0;
    tReader = &reader;
    // The context keeps the option from one parse to the next.
    ctxt->options &= ~XML_PARSE_IGNORE_ENC;
    std::unique_ptr<xmlDoc, DocDeleter> doc; // the DTD only: the content went to the reader
    bool readFailed = false;
    if (cleaned) {
        // UTF-8 by now, whatever the page declares.
        CleanedInput input(text, charset);
        doc.reset(xmlCtxtReadIO(ctxt, ReadCleanedPage, ClosePage, &input, nullptr, "UTF-8",
                                kParseOptions | XML_PARSE_IGNORE_ENC));
        readFailed = input.decoder.failed();
    } else {
        const QByteArray encoding = UndeclaredPageEncoding(text, charset);
        PageInput input{&text, 0};
        doc.reset(xmlCtxtReadIO(ctxt, ReadPage, ClosePage, &input, nullptr,
                                encoding.isEmpty() ? nullptr : encoding.constData(),
                                kParseOptions));
    }
    tReader = nullptr;
    if (facts) {
        facts->cardElement = reader.cardElement;
        facts->parsedBytes += reader.handedBytes;
    }
    if (!doc || !ctxt->wellFormed || reader.overBudget || readFailed) {
        error = FixedText::kXmlParserError;
        return false;
    }
    if (!score)
        return true;
    // The element text replaces whatever attribute of the same element
    // landed in the team field.
    if (reader.currentInnings.seen)
        reader.score.currentInnings = ElementCardText(reader.currentInnings.bytes);
    if (reader.teamA.seen)
        reader.score.teamA.team = ElementCardText(reader.teamA.bytes);
    if (reader.teamB.seen)
        reader.score.teamB.team = ElementCardText(reader.teamB.bytes);
    *score = std::move(reader.score);
    return true;
}

} // namespace

void PageCleaner::Add(std::string_view piece, std::string& out)
{
    lower_.clear();
    DropPass(piece, "<br>", heldLower_, lower_);
    upper_.clear();
    DropPass(lower_, "<BR>", heldUpper_, upper_);
    DropAmpersands(upper_, out);
}

void PageCleaner::Finish(std::string& out)
{
    // What the first pass held is its last output.
    const std::string rest = std::move(heldLower_);
    heldLower_.clear();
    upper_.clear();
    DropPass(rest, "<BR>", heldUpper_, upper_);
    upper_ += heldUpper_;
    heldUpper_.clear();
    DropAmpersands(upper_, out);
}

void CleanScorePage(QByteArray& page)
{
    // Line-break tags and ampersands would trouble the parser.
    PageCleaner cleaner;
    std::string out;
    out.reserve(size_t(page.size()));
    cleaner.Add(std::string_view(page.constData(), size_t(page.size())), out);
    cleaner.Finish(out);
    page = QByteArray(out.data(), qsizetype(out.size()));
}

bool ParseScoreXml(const QByteArray& text, MatchScore* score, QString& error,
                   const QByteArray& charset, PageFacts* facts)
{
    return Parse(text, score, error, charset, facts, false);
}

bool ReadScorePage(const QByteArray& page, MatchScore* score, QString& error,
                   const QByteArray& charset, PageFacts* facts)
{
    return Parse(page, score, error, charset, facts, true);
}
