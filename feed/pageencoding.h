// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <string>

struct _xmlBuffer;
struct _xmlCharEncodingHandler;

// Which character set to read a feed page in. Old feeds were written in an
// 8-bit set and often say nothing about it: one such byte must not cost the
// whole card.

// The name, as libxml2 knows it, of the encoding to read `text` in instead
// of the one the page itself gives; empty to read it as the page says. A page
// that declares its encoding (a byte order mark, an XML declaration with an
// encoding, or UTF-16 or UCS-4 recognisable by its first bytes) or that is
// valid UTF-8 (QByteArray::isValidUtf8: no overlong forms, no surrogates,
// nothing above U+10FFFF) is read as it says. Any other is read in `charset`, the
// charset named by the response's Content-Type, when libxml2 knows it and it
// is not UTF-8, and else as Windows-1252. The labels that browsers read as
// Windows-1252 (ISO-8859-1 and US-ASCII among them) are read so here too.
// Call RegisterPageEncodings() once first.
QByteArray UndeclaredPageEncoding(const QByteArray& text, const QByteArray& charset);

// Registers with libxml2 the lenient Windows-1252 decoder that the above
// names: like Windows itself it reads the five bytes that the code page
// leaves undefined as the control characters of the same number, so no byte
// ever fails. Not thread-safe: call before any parse.
void RegisterPageEncodings();

// A page decoded to UTF-8 a piece at a time, in the encoding the page is
// read in: the one its byte order mark or its first bytes show (UTF-16,
// UCS-4, EBCDIC), else the one its XML declaration names, else the one
// UndeclaredPageEncoding gives (UTF-8 when that is empty). What is done to
// the page's characters before it is read (CleanScorePage) is done to this,
// never to the bytes of an encoding that does not write '&' or '<' as those
// bytes (UTF-16, UTF-7...). A byte order mark is left out. Call
// RegisterPageEncodings() once first.
class PageDecoder {
public:
    // `page` must outlive the decoder.
    PageDecoder(const QByteArray& page, const QByteArray& charset);
    ~PageDecoder();
    PageDecoder(const PageDecoder&) = delete;
    PageDecoder& operator=(const PageDecoder&) = delete;

    // Appends the next piece of the page, about `bytes` of it, decoded to
    // `out`. Returns false once the whole page has been handed over, or when
    // it cannot be: an encoding libxml2 has no decoder for, or bytes the
    // encoding does not allow (failed() tells).
    bool Next(std::string& out, qsizetype bytes = 16 * 1024);
    bool failed() const { return failed_; }

private:
    const QByteArray& page_;
    qsizetype offset_ = 0;
    _xmlCharEncodingHandler* handler_ = nullptr; // null: UTF-8, handed over as it is
    _xmlBuffer* in_ = nullptr;
    _xmlBuffer* out_ = nullptr;
    bool atStart_ = true; // of the decoded text: where a byte order mark is
    bool failed_ = false;
};

// The charset parameter of a Content-Type value ("text/xml; charset=x"),
// without quotes; empty when there is none or no value is given.
QByteArray CharsetOf(const char* contentType);
