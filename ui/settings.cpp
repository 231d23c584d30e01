#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <cerrno>
#include <sys/stat.h>

namespace {

constexpr char kOrganisation[] = "StumpWatch";
constexpr char kSection[] = "StumpWatch";

// Larger than any settings file of ours could grow: not read at all.
constexpr qint64 kMaxFileSize = 1 << 20;
// Another copy of the program saving at the same moment holds the lock for
// a few milliseconds; a lock held longer is not waited for.
constexpr int kLockWaitMs = 5000;

// The settings file is the INI file QSettings would use, read and saved
// here rather than through QSettings, whose process-wide cache of the file
// lost values: a file it could not parse counted as empty and the next save
// replaced it, and a failed save stayed pending in the cache, so that later
// reads gave defaults or wrote the unsaved values after all. Here each read
// looks at the file itself; a save reads it afresh under the lock, leaves
// alone a file it cannot read in full, and checks the data before renaming
// the temporary file over the old one.

// "Section/key", or just "key" for the General section.
using ConfMap = QMap<QString, QString>;

struct ConfFile {
    ProfileStatus status = ProfileStatus::Ok;
    ConfMap values;
};

// Reads what can be read: a line that is not text, a key without "=" or a
// section header that does not close is skipped, and so is every key up to
// the next good header, since its section is not known.
void ParseConf(const QByteArray& bytes, ConfFile& conf)
{
    QString section;
    bool sectionKnown = true;
    bool anyRead = false;
    bool anyBad = false;
    const auto bad = [&anyBad] { anyBad = true; };
    for (const QByteArray& raw : bytes.split('\n')) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(raw);
        if (decoder.hasError() || raw.contains('\0')) {
            // It may have been a header: the keys below it are of a section
            // not known, not of the one before.
            const QByteArray start = raw.trimmed();
            if (start.startsWith('[') || start.startsWith("\xef\xbb\xbf["))
                sectionKnown = false;
            bad();
            continue;
        }
        const QStringView line = QStringView(text).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            sectionKnown = line.endsWith(QLatin1Char(']')) && line.size() >= 3;
            if (!sectionKnown) {
                bad();
                continue;
            }
            section = line.sliced(1, line.size() - 2).trimmed().toString();
            anyRead = true;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0 || !sectionKnown) {
            bad();
            continue;
        }
        const QString key = line.first(equals).trimmed().toString();
        const QString value = line.sliced(equals + 1).trimmed().toString();
        const bool general = section.isEmpty() || section == QLatin1String("General");
        conf.values.insert(general ? key : section + QLatin1Char('/') + key, value);
        anyRead = true;
    }
    if (anyBad)
        conf.status = anyRead ? ProfileStatus::BadLines : ProfileStatus::Unreadable;
}

// Only a file that is not there is empty. One that is there but cannot be
// opened (no permission, a folder in its place, a folder that cannot be
// searched) is unreadable.
ConfFile ReadConf(const QString& path)
{
    ConfFile conf;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            conf.status = ProfileStatus::Unreadable;
        return conf;
    }
    QFile file(path);
    if (!S_ISREG(info.st_mode) || info.st_size > kMaxFileSize || !file.open(QIODevice::ReadOnly)) {
        conf.status = ProfileStatus::Unreadable;
        return conf;
    }
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > kMaxFileSize) {
        conf.status = ProfileStatus::Unreadable;
        return conf;
    }
    ParseConf(bytes, conf);
    return conf;
}

bool WriteConf(QFileDevice& device, const ConfMap& map)
{
    // Keys of one section are adjacent: the map is sorted and the section
    // is the key's prefix.
    QByteArray text;
    QString section;
    bool first = true;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const qsizetype slash = it.key().lastIndexOf(QLatin1Char('/'));
        const QString keySection = slash < 0 ? QStringLiteral("General") : it.key().first(slash);
        const QString key = slash < 0 ? it.key() : it.key().sliced(slash + 1);
        if (first || keySection != section) {
            if (!first)
                text += '\n';
            text += '[' + keySection.toUtf8() + "]\n";
            section = keySection;
            first = false;
        }
        text += key.toUtf8() + '=' + it.value().toUtf8() + '\n';
    }
    // QSaveFile notices a failed write only while the data is handed to it,
    // not when its buffer is flushed at commit.
    return device.write(text) == text.size() && device.flush();
}

QString EntryKey(const char* entry)
{
    return QString::fromLatin1(kSection) + QLatin1Char('/') + QString::fromLatin1(entry);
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

ProfileStatus ProfileReadStatus()
{
    return ReadConf(ProfileFileName()).status;
}

int32_t GetProfileInt(const char* entry, int32_t defaultValue)
{
    bool ok = false;
    const int value = ReadConf(ProfileFileName()).values.value(EntryKey(entry)).toInt(&ok);
    return ok ? value : defaultValue;
}

ProfileStatus WriteProfileInts(std::initializer_list<std::pair<const char*, int32_t>> entries)
{
    const QString path = ProfileFileName();
    // Looked at before the lock as well: a file that cannot be read is
    // left alone whether or not its folder may be written.
    if (const ProfileStatus status = ReadConf(path).status; status != ProfileStatus::Ok)
        return status;
    if (!QDir().mkpath(QFileInfo(path).path()))
        return ProfileStatus::NotSaved;
    // The lock file QSettings uses, so that saves from a copy of the
    // program that still goes through QSettings do not interleave with ours.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs))
        return ProfileStatus::NotSaved;

    ConfFile conf = ReadConf(path);
    if (conf.status != ProfileStatus::Ok)
        return conf.status;
    for (const auto& [entry, value] : entries)
        conf.values.insert(EntryKey(entry), QString::number(value));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !WriteConf(file, conf.values) || !file.commit())
        return ProfileStatus::NotSaved;
    return ProfileStatus::Ok;
}
