// SPDX-License-Identifier: MIT
#include "pageencoding.h"

#include <QList>
#include <algorithm>
#include <cstring>
#include <libxml/encoding.h>
#include <libxml/tree.h>

namespace {

// Registered under a name of our own, so that a page that declares
// Windows-1252 is still read by libxml2's usual (strict) decoder.
constexpr char kWindows1252[] = "STUMPWATCH-WINDOWS-1252";

// Bytes 0x80 to 0x9F of Windows-1252. 0x81, 0x8D, 0x8F, 0x90 and 0x9D are
// undefined there; Windows reads them as U+0081 and so on, and so do we.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

// libxml2's input converter: as many whole characters as fit in `out`. What
// is left of `in` comes again in the next call.
int Windows1252ToUtf8(unsigned char* out, int* outlen, const unsigned char* in, int* inlen)
{
    unsigned char* o = out;
    unsigned char* const outEnd = out + *outlen;
    const unsigned char* i = in;
    const unsigned char* const inEnd = in + *inlen;
    for (; i < inEnd; ++i) {
        const char16_t c = *i < 0x80 ? *i : *i < 0xA0 ? kHighControls[*i - 0x80] : *i;
        if (c < 0x80) {
            if (outEnd - o < 1)
                break;
            *o++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            if (outEnd - o < 2)
                break;
            *o++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            if (outEnd - o < 3)
                break;
            *o++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    *outlen = int(o - out);
    *inlen = int(i - in);
    return *outlen;
}

// The labels of the WHATWG Encoding Standard that mean Windows-1252: pages
// labelled Latin-1 or ASCII are in practice written in it.
constexpr const char* kWindows1252Labels[] = {
    "windows-1252", "cp1252",   "x-cp1252", "iso-8859-1",     "iso8859-1", "iso_8859-1",
    "iso88591",     "latin1",   "l1",       "cp819",          "ibm819",    "iso-ir-100",
    "csisolatin1",  "us-ascii", "ascii",    "ansi_x3.4-1968",
};

bool IsWindows1252Label(const QByteArray& label)
{
    for (const char* known : kWindows1252Labels) {
        if (qstricmp(label.constData(), known) == 0)
            return true;
    }
    return false;
}

bool IsUtf8Label(const QByteArray& label)
{
    return qstricmp(label.constData(), "utf-8") == 0 || qstricmp(label.constData(), "utf8") == 0;
}

// A charset name as RFC 2978 spells them; anything else never reaches the
// converter lookup.
bool IsPlainLabel(const QByteArray& label)
{
    if (label.isEmpty() || label.size() > 40)
        return false;
    for (const char c : label) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || (c != '\0' && std::strchr("-_.:+", c) != nullptr);
        if (!ok)
            return false;
    }
    return true;
}

// libxml2 can convert from `label` (itself or through iconv).
bool IsKnownEncoding(const QByteArray& label)
{
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(label.constData());
    if (handler == nullptr)
        return false;
    xmlCharEncCloseFunc(handler); // frees it unless it is one of libxml2's own
    return true;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The page says what it is: a byte order mark, a byte pattern of UTF-16 or
// UCS-4, or an XML declaration that names an encoding.
bool DeclaresEncoding(const QByteArray& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.constData());
    if (text.startsWith("\xEF\xBB\xBF"))
        return true;
    const xmlCharEncoding detected =
        xmlDetectCharEncoding(bytes, int(qMin<qsizetype>(text.size(), 4)));
    if (detected != XML_CHAR_ENCODING_NONE && detected != XML_CHAR_ENCODING_UTF8)
        return true;
    if (!text.startsWith("<?xml") || text.size() < 6 || !IsSpace(text[5]))
        return false;
    const qsizetype end = text.indexOf("?>", 6);
    if (end < 0)
        return false;
    const qsizetype name = text.left(end).indexOf("encoding", 6);
    if (name < 0)
        return false;
    qsizetype at = name + 8;
    while (at < end && IsSpace(text[at]))
        ++at;
    return at < end && text[at] == '=';
}

// The encoding named by the XML declaration at the start of `text`, as
// written; empty when there is none (or it is not written as one: the
// parse then fails on it).
QByteArray DeclaredName(const QByteArray& text)
{
    if (!text.startsWith("<?xml") || text.size() < 6 || !IsSpace(text[5]))
        return {};
    const qsizetype end = text.indexOf("?>", 6);
    if (end < 0)
        return {};
    const qsizetype name = text.left(end).indexOf("encoding", 6);
    if (name < 0)
        return {};
    qsizetype at = name + 8;
    while (at < end && IsSpace(text[at]))
        ++at;
    if (at >= end || text[at] != '=')
        return {};
    ++at;
    while (at < end && IsSpace(text[at]))
        ++at;
    if (at >= end || (text[at] != '"' && text[at] != '\''))
        return {};
    const qsizetype close = text.indexOf(text[at], at + 1);
    if (close < 0 || close > end)
        return {};
    return text.mid(at + 1, close - at - 1);
}

// The start of an ASCII-compatible page as the parser sees it, cleaned
// (CleanScorePage: here '&' and "<br>" are these bytes), for its
// declaration.
QByteArray CleanedHead(QByteArray head)
{
    head.replace("<br>", "");
    head.replace("<BR>", "");
    head.removeIf([](char c) { return c == '&'; });
    return head;
}

// The first bytes of an EBCDIC page, decoded with libxml2's generic EBCDIC
// decoder: enough to read the code page its XML declaration names.
QByteArray EbcdicHead(const QByteArray& page, xmlCharEncodingHandlerPtr generic)
{
    xmlBufferPtr in = xmlBufferCreate();
    xmlBufferPtr out = xmlBufferCreate();
    QByteArray head;
    if (in && out) {
        xmlBufferAdd(in, reinterpret_cast<const xmlChar*>(page.constData()),
                     int(std::min<qsizetype>(page.size(), 200)));
        xmlCharEncInFunc(generic, out, in);
        head =
            QByteArray(reinterpret_cast<const char*>(xmlBufferContent(out)), xmlBufferLength(out));
    }
    xmlBufferFree(in);
    xmlBufferFree(out);
    return head;
}

} // namespace

PageDecoder::PageDecoder(const QByteArray& page, const QByteArray& charset) : page_(page)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(page.constData());
    const xmlCharEncoding detected =
        xmlDetectCharEncoding(bytes, int(std::min<qsizetype>(page.size(), 4)));
    QByteArray name;
    switch (detected) {
    case XML_CHAR_ENCODING_UTF8:
    case XML_CHAR_ENCODING_NONE:
        // Past a UTF-8 byte order mark, as after none, libxml2 reads the
        // page in the encoding its declaration names.
        if (page.startsWith("\xEF\xBB\xBF"))
            offset_ = 3;
        name = DeclaredName(CleanedHead(page.mid(offset_, 1024)));
        if (name.isEmpty() && offset_ == 0)
            name = UndeclaredPageEncoding(page, charset);
        if (name.isEmpty() || IsUtf8Label(name))
            return;
        handler_ = xmlFindCharEncodingHandler(name.constData());
        break;
    case XML_CHAR_ENCODING_EBCDIC: {
        // As libxml2 does: the declaration, read in any EBCDIC, names the
        // code page.
        xmlCharEncodingHandlerPtr generic = xmlGetCharEncodingHandler(detected);
        if (!generic)
            break;
        name = DeclaredName(EbcdicHead(page, generic));
        if (name.isEmpty()) {
            handler_ = generic;
        } else {
            xmlCharEncCloseFunc(generic);
            handler_ = xmlFindCharEncodingHandler(name.constData());
        }
        break;
    }
    default: // UTF-16 or UCS-4, by a byte order mark or by the bytes of "<?"
        handler_ = xmlGetCharEncodingHandler(detected);
        break;
    }
    in_ = xmlBufferCreate();
    out_ = xmlBufferCreate();
    failed_ = !handler_ || !in_ || !out_;
}

PageDecoder::~PageDecoder()
{
    if (handler_)
        xmlCharEncCloseFunc(handler_); // frees it unless it is one of libxml2's own
    xmlBufferFree(in_);
    xmlBufferFree(out_);
}

bool PageDecoder::Next(std::string& out, qsizetype bytes)
{
    if (failed_)
        return false;
    const qsizetype piece = std::min(bytes, page_.size() - offset_);
    if (piece <= 0) // a character that the end of the page cuts off is dropped, as libxml2 does
        return false;
    const char* raw = page_.constData() + offset_;
    offset_ += piece;
    if (!handler_) {
        out.append(raw, size_t(piece));
        return true;
    }
    if (xmlBufferAdd(in_, reinterpret_cast<const xmlChar*>(raw), int(piece)) != 0) {
        failed_ = true;
        return false;
    }
    // The converter stops when its output is full, and before a character
    // whose bytes have not all come yet.
    for (int left = xmlBufferLength(in_); left > 0;) {
        if (xmlCharEncInFunc(handler_, out_, in_) == -2) {
            failed_ = true;
            return false;
        }
        const auto* decoded = reinterpret_cast<const char*>(xmlBufferContent(out_));
        int length = xmlBufferLength(out_);
        if (atStart_ && length >= 3 && std::memcmp(decoded, "\xEF\xBB\xBF", 3) == 0)
            decoded += 3, length -= 3;
        atStart_ = atStart_ && length == 0;
        out.append(decoded, size_t(length));
        xmlBufferEmpty(out_);
        const int now = xmlBufferLength(in_);
        if (now == left)
            break;
        left = now;
    }
    return true;
}

void RegisterPageEncodings()
{
    // libxml2 keeps the handler in its table until the process ends.
    xmlNewCharEncodingHandler(kWindows1252, Windows1252ToUtf8, nullptr);
}

QByteArray UndeclaredPageEncoding(const QByteArray& text, const QByteArray& charset)
{
    if (DeclaresEncoding(text) || text.isValidUtf8())
        return {};
    QByteArray label = charset.trimmed();
    if (IsPlainLabel(label) && !IsUtf8Label(label) && !IsWindows1252Label(label) &&
        IsKnownEncoding(label)) {
        return label;
    }
    return QByteArray(kWindows1252);
}

QByteArray CharsetOf(const char* contentType)
{
    if (contentType == nullptr) {
        return {};
    }
    const QList<QByteArray> parts = QByteArray(contentType).split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || qstricmp(parameter.left(equals).trimmed().constData(), "charset") != 0) {
            continue;
        }
        QByteArray value = parameter.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
            value = value.mid(1, value.size() - 2);
        }
        return value;
    }
    return {};
}
