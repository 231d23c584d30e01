// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

// Which character set to read a feed page in. Old feeds were written in an
// 8-bit set and often say nothing about it: one such byte must not cost the
// whole card.

// The name, as libxml2 knows it, of the encoding to read `text` in instead
// of the one the page itself gives; empty to read it as the page says. A page
// that declares its encoding (a byte order mark, an XML declaration with an
// encoding, or UTF-16 or UCS-4 recognisable by its first bytes) or that is
// valid UTF-8 is read as it says. Any other is read in `charset`, the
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

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(const QByteArray& text);

// The charset parameter of a Content-Type value ("text/xml; charset=x"),
// without quotes; empty when there is none or no value is given.
QByteArray CharsetOf(const char* contentType);
