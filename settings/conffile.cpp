// SPDX-License-Identifier: MIT
#include "conffile.h"

#include <QList>
#include <QStringDecoder>

namespace {

// Bytes that no text file holds (the control characters other than the
// usual white space, backspace, bell and escape): a file with one of them
// is not a settings file, whatever else it holds.
bool IsBinary(const QByteArray& bytes)
{
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x06 || (u >= 0x0e && u <= 0x1a) || (u >= 0x1c && u <= 0x1f))
            return true;
    }
    return false;
}

// UTF-8, or else 8-bit text of some other code page: the names the program
// looks for are ASCII either way.
QString DecodeLine(const QByteArray& raw)
{
    // Stateless: a sequence cut off at the line's end is an error, not
    // something to finish later.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(raw);
    return utf8.hasError() ? QString::fromLatin1(raw) : text;
}

// A value is written as it is unless reading it back would change it: blanks
// at either end are trimmed by the reader, a leading quote starts a quoted
// value, and a control character could end the line or make the file look
// like binary. Such a value is quoted, with the quote, the backslash and
// every control character escaped. A lone surrogate has no UTF-8 form, so
// it is escaped too.
bool NeedsQuotes(const QString& value)
{
    if (value.isEmpty())
        return false;
    if (value.front().isSpace() || value.back().isSpace() || value.front() == QLatin1Char('"'))
        return true;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
        if (c.isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

// The number written by the four hex digits that `text` starts with, or -1.
int HexCode(QStringView text)
{
    if (text.size() < 4)
        return -1;
    int code = 0;
    for (const QChar c : text.first(4)) {
        const int digit = QStringView(u"0123456789abcdef").indexOf(c, 0, Qt::CaseInsensitive);
        if (digit < 0)
            return -1;
        code = code * 16 + digit;
    }
    return code;
}

} // namespace

bool ConfIsText(const QByteArray& bytes)
{
    return !IsBinary(bytes);
}

// Reads what can be read. A line that is not text, a key without "=" or a
// section header that does not close is passed over, and so is every key up
// to the next good header, since its section is not known.
std::vector<ConfLine> ParseConf(const QByteArray& bytes)
{
    std::vector<ConfLine> lines;
    QString section;
    bool sectionKnown = true;
    for (const QByteArray& raw : bytes.split('\n')) {
        ConfLine line{raw, {}, true, {}, {}};
        if (IsBinary(raw)) {
            // It may have been a header: the keys below it are of a section
            // not known, not of the one before.
            const QByteArray start = raw.trimmed();
            if (start.startsWith('[') || start.startsWith("\xef\xbb\xbf["))
                sectionKnown = false;
        } else {
            const QString text = DecodeLine(raw);
            const QStringView trimmed = QStringView(text).trimmed();
            if (trimmed.startsWith(QLatin1Char('['))) {
                sectionKnown = trimmed.endsWith(QLatin1Char(']')) && trimmed.size() >= 3;
                section = sectionKnown ? trimmed.sliced(1, trimmed.size() - 2).trimmed().toString()
                                       : QString();
            } else if (!trimmed.startsWith(QLatin1Char(';')) &&
                       !trimmed.startsWith(QLatin1Char('#'))) {
                const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
                if (equals > 0) {
                    line.key = trimmed.first(equals).trimmed().toString();
                    line.value = trimmed.sliced(equals + 1).trimmed().toString();
                }
            }
        }
        line.section = section;
        line.sectionKnown = sectionKnown;
        lines.push_back(std::move(line));
    }
    return lines;
}

bool InOurSection(const ConfLine& line)
{
    return line.sectionKnown && line.section == QLatin1String(kConfSection);
}

QByteArray RewriteConf(const QByteArray& bytes, const ConfEntries& entries)
{
    std::vector<ConfLine> lines;
    if (!bytes.isEmpty())
        lines = ParseConf(bytes);
    const bool crlf = !lines.empty() && lines.front().raw.endsWith('\r');
    const QByteArray cr = crlf ? QByteArray("\r") : QByteArray();

    QList<QByteArray> out;
    std::vector<bool> stored(entries.size(), false);
    qsizetype lastOfSection = -1;
    for (const ConfLine& line : lines) {
        QByteArray raw = line.raw;
        if (InOurSection(line)) {
            if (!raw.trimmed().isEmpty())
                lastOfSection = out.size();
            size_t index = 0;
            for (const auto& [entry, value] : entries) {
                if (line.key == QLatin1String(entry)) {
                    raw = QByteArray(entry) + '=' + value + (line.raw.endsWith('\r') ? "\r" : "");
                    stored[index] = true;
                }
                ++index;
            }
        }
        out << raw;
    }

    QList<QByteArray> added;
    size_t index = 0;
    for (const auto& [entry, value] : entries) {
        if (!stored[index++])
            added << QByteArray(entry) + '=' + value + cr;
    }
    if (added.isEmpty())
        return out.join('\n');
    if (lastOfSection >= 0) {
        for (qsizetype i = 0; i < added.size(); ++i)
            out.insert(lastOfSection + 1 + i, added[i]);
        return out.join('\n');
    }
    // A new section at the end, after a blank line, and a final line end.
    // The file's own final line end gives way to the blank line; a last
    // line of blanks without one stays, as every other line does.
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    if (!out.isEmpty())
        out << cr;
    out << QByteArray("[") + kConfSection + "]" + cr;
    out << added;
    out << QByteArray();
    return out.join('\n');
}

QByteArray EncodeConfText(const QString& value)
{
    if (!NeedsQuotes(value))
        return value.toUtf8();
    QString quoted = QStringLiteral("\"");
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        switch (c.unicode()) {
        case '"':
            quoted += QStringLiteral("\\\"");
            break;
        case '\\':
            quoted += QStringLiteral("\\\\");
            break;
        case '\n':
            quoted += QStringLiteral("\\n");
            break;
        case '\r':
            quoted += QStringLiteral("\\r");
            break;
        case '\t':
            quoted += QStringLiteral("\\t");
            break;
        default:
            if (c.isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate()) {
                quoted += c;
                quoted += value[++i];
            } else if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.isSurrogate()) {
                quoted += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            } else {
                quoted += c;
            }
        }
    }
    quoted += QLatin1Char('"');
    return quoted.toUtf8();
}

// The text of a stored value: a quoted one loses its quotes and escapes; an
// escape that is not one of ours stands for itself, backslash and all.
QString DecodeConfText(const QString& stored)
{
    if (stored.size() < 2 || !stored.startsWith(QLatin1Char('"')) ||
        !stored.endsWith(QLatin1Char('"')))
        return stored;
    const QStringView inner = QStringView(stored).sliced(1, stored.size() - 2);
    QString text;
    text.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        if (c != QLatin1Char('\\') || i + 1 == inner.size()) {
            text += c;
            continue;
        }
        const QChar next = inner[i + 1];
        switch (next.unicode()) {
        case '"':
        case '\\':
            text += next;
            ++i;
            break;
        case 'n':
            text += QLatin1Char('\n');
            ++i;
            break;
        case 'r':
            text += QLatin1Char('\r');
            ++i;
            break;
        case 't':
            text += QLatin1Char('\t');
            ++i;
            break;
        case 'u':
            if (const int code = HexCode(inner.sliced(i + 2)); code >= 0) {
                text += QChar(char16_t(code));
                i += 5;
            } else {
                text += c;
            }
            break;
        default:
            text += c;
        }
    }
    return text;
}

std::optional<QString> ConfValue(const QByteArray& bytes, const char* entry)
{
    // The last line stored for the entry counts, as with QSettings.
    std::optional<QString> stored;
    for (const ConfLine& line : ParseConf(bytes)) {
        if (InOurSection(line) && line.key == QLatin1String(entry))
            stored = line.value;
    }
    return stored;
}
