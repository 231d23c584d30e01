#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr char kOrganisation[] = "StumpWatch";
constexpr char kSection[] = "StumpWatch";

// Larger than any settings file of ours could grow: not a settings file.
constexpr qint64 kMaxFileSize = 1 << 20;
// Another copy of the program saving at the same moment holds the lock for
// a few milliseconds; a lock held longer is not waited for.
constexpr int kLockWaitMs = 5000;

// The settings file is the INI file QSettings would use, read and saved
// here rather than through QSettings, whose process-wide cache of the file
// lost values, and whose save rewrites the whole file from what it
// understood: a line it could not read was gone after the next save. Here
// each read looks at the file itself, and a save reads it afresh under the
// lock and changes only the lines of the values it stores.

// One line of the file, as the reader understands it.
struct ConfLine {
    QByteArray raw;           // as in the file, without its '\n'
    QString section;          // the section it lies in
    bool sectionKnown = true; // false below a header that could not be read
    QString key;              // empty unless the line is key=value
    QString value;
};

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
    return line.sectionKnown && line.section == QLatin1String(kSection);
}

struct ConfBytes {
    enum State {
        Absent,     // no file: nothing stored
        Text,       // a settings file
        NotText,    // binary, or too large to be ours
        Unreadable, // there, but it cannot be read: no permission, a folder
    } state = Absent;
    QByteArray bytes;
};

// Only a file that is not there is empty. One that is there but cannot be
// opened (no permission, a folder in its place, a folder that cannot be
// searched) is unreadable.
ConfBytes ReadConfBytes(const QString& path)
{
    ConfBytes conf;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            conf.state = ConfBytes::Unreadable;
        return conf;
    }
    conf.state = ConfBytes::Unreadable;
    if (!S_ISREG(info.st_mode))
        return conf;
    if (info.st_size > kMaxFileSize) {
        conf.state = ConfBytes::NotText;
        return conf;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return conf;
    conf.bytes = file.read(kMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
        conf.bytes.clear();
        return conf;
    }
    if (conf.bytes.size() > kMaxFileSize) {
        conf.bytes.clear();
        conf.state = ConfBytes::NotText;
        return conf;
    }
    conf.state = IsBinary(conf.bytes) ? ConfBytes::NotText : ConfBytes::Text;
    return conf;
}

// `bytes` with the entries' values in place. Every line stored for an entry
// in our section gets the new value; an entry not stored yet goes below the
// last line of our section, or into a new section at the end. All other
// lines stay as they are, line ends included.
using Entries = std::vector<std::pair<const char*, QByteArray>>;

QByteArray Rewrite(const QByteArray& bytes, const Entries& entries)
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
    if (!out.isEmpty() && out.last().trimmed().isEmpty())
        out.removeLast();
    if (!out.isEmpty())
        out << cr;
    out << QByteArray("[") + kSection + "]" + cr;
    out << added;
    out << QByteArray();
    return out.join('\n');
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

QByteArray EncodeString(const QString& value)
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

// The text of a stored value: a quoted one loses its quotes and escapes; an
// escape that is not one of ours stands for itself, backslash and all.
QString DecodeString(const QString& stored)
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

// The last line stored for the entry counts, as with QSettings.
std::optional<QString> StoredValue(const char* entry)
{
    std::optional<QString> stored;
    for (const ConfLine& line : ParseConf(ReadConfBytes(ProfileFileName()).bytes)) {
        if (InOurSection(line) && line.key == QLatin1String(entry))
            stored = line.value;
    }
    return stored;
}

ProfileStatus WriteEntries(const Entries& entries)
{
    const QString path = ProfileFileName();
    if (!QDir().mkpath(QFileInfo(path).path()))
        return ProfileStatus::NotSaved;
    // The lock file QSettings uses, so that saves from a copy of the
    // program that still goes through QSettings do not interleave with ours.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs))
        return ProfileStatus::NotSaved;

    const ConfBytes conf = ReadConfBytes(path);
    if (conf.state == ConfBytes::Unreadable)
        return ProfileStatus::NotSaved;
    // Not a settings file: the new one starts afresh, and the old one is
    // kept beside it for whoever wants to look at it.
    const bool setAside = conf.state == ConfBytes::NotText;
    const QByteArray text = Rewrite(setAside ? QByteArray() : conf.bytes, entries);

    // QSaveFile notices a failed write only while the data is handed to it,
    // not when its buffer is flushed at commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush())
        return ProfileStatus::NotSaved;
    const QByteArray name = QFile::encodeName(path);
    const QByteArray aside = name + ".bad";
    if (setAside && ::rename(name.constData(), aside.constData()) != 0) {
        file.cancelWriting();
        return ProfileStatus::NotSaved;
    }
    if (!file.commit()) {
        if (setAside)
            ::rename(aside.constData(), name.constData());
        return ProfileStatus::NotSaved;
    }
    return ProfileStatus::Ok;
}

} // namespace

QString ProfileApplicationName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QString ProfileFileName()
{
    // Where QSettings puts a user's files.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.config");
    return folder + QLatin1Char('/') + QString::fromLatin1(kOrganisation) + QLatin1Char('/') +
           ProfileApplicationName() + QStringLiteral(".conf");
}

int32_t GetProfileInt(const char* entry, int32_t defaultValue)
{
    // Nothing stored reads as "", which is no number.
    bool ok = false;
    const int value = StoredValue(entry).value_or(QString()).toInt(&ok);
    return ok ? value : defaultValue;
}

QString GetProfileString(const char* entry, const QString& defaultValue)
{
    const std::optional<QString> stored = StoredValue(entry);
    return stored ? DecodeString(*stored) : defaultValue;
}

ProfileStatus WriteProfileInts(std::initializer_list<std::pair<const char*, int32_t>> entries)
{
    Entries encoded;
    for (const auto& [entry, value] : entries)
        encoded.emplace_back(entry, QByteArray::number(value));
    return WriteEntries(encoded);
}

ProfileStatus WriteProfileString(const char* entry, const QString& value)
{
    return WriteEntries({{entry, EncodeString(value)}});
}
