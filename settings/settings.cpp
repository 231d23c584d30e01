// SPDX-License-Identifier: MIT
#include "settings.h"

#include "conffile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kOrganisation[] = "StumpWatch";

// Larger than any settings file of ours could grow: not a settings file.
constexpr qint64 kMaxFileSize = 1 << 20;
// Another copy of the program saving at the same moment holds the lock for
// a few milliseconds; a lock held longer is not waited for.
constexpr int kLockWaitMs = 5000;
// Links that lead on further than this are taken to go round.
constexpr int kMaxLinks = 40;
// Files set aside as not text: a file that keeps turning to binary fills
// these up, and then saves fail rather than lose any of them.
constexpr int kMaxKeptFiles = 100;

// The settings file is the INI file QSettings would use, read and saved
// here rather than through QSettings, whose process-wide cache of the file
// lost values, and whose save rewrites the whole file from what it
// understood: a line it could not read was gone after the next save. Here
// each read looks at the file itself, and a save reads it afresh under the
// lock and changes only the lines of the values it stores.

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
    conf.state = ConfIsText(conf.bytes) ? ConfBytes::Text : ConfBytes::NotText;
    return conf;
}

std::optional<QString> StoredValue(const char* entry)
{
    return ConfValue(ReadConfBytes(ProfileFileName()).bytes, entry);
}

// The file a save writes: the settings file itself or, when that is a
// symbolic link, the file at the end of its links, which need not exist
// yet. Empty when the links go round or on for too long.
QString SaveTarget(const QString& path, bool& linked)
{
    linked = false;
    QFileInfo info(path);
    for (int hops = 0; hops < kMaxLinks; ++hops) {
        if (!info.isSymLink())
            return info.filePath();
        linked = true;
        info.setFile(info.symLinkTarget());
    }
    return {};
}

// Keeps the file `name` also as the first of "<name>.bad", "<name>.bad.1",
// ... that is free; a file already kept is never replaced. A hard link
// keeps the settings file in place meanwhile; where the file system has
// none, the file is moved. Returns the name used and whether the file was
// moved; an empty name when it could not be kept.
std::pair<QByteArray, bool> KeepAside(const QByteArray& name)
{
    for (int i = 0; i < kMaxKeptFiles; ++i) {
        const QByteArray aside = name + ".bad" + (i ? "." + QByteArray::number(i) : "");
        if (::link(name.constData(), aside.constData()) == 0)
            return {aside, false};
        if (errno == EEXIST)
            continue;
        if (::renameat2(AT_FDCWD, name.constData(), AT_FDCWD, aside.constData(),
                        RENAME_NOREPLACE) == 0)
            return {aside, true};
        if (errno != EEXIST)
            return {};
    }
    return {};
}

ProfileStatus WriteEntries(const ConfEntries& entries)
{
    const QString path = ProfileFileName();
    if (!QDir().mkpath(QFileInfo(path).path()))
        return ProfileStatus::NotSaved;
    // The lock file QSettings uses, so that saves from a copy of the
    // program that still goes through QSettings do not interleave with ours.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs))
        return ProfileStatus::NotSaved;

    // A link is the user's: it stays, and only a text file at its end is
    // written. What it points at may be anything of theirs.
    bool linked = false;
    const QString target = SaveTarget(path, linked);
    if (target.isEmpty())
        return ProfileStatus::NotSaved;
    const ConfBytes conf = ReadConfBytes(target);
    if (conf.state == ConfBytes::Unreadable || (linked && conf.state == ConfBytes::NotText))
        return ProfileStatus::NotSaved;
    // Not a settings file: the new one starts afresh, and the old one is
    // kept beside it for whoever wants to look at it.
    const bool setAside = conf.state == ConfBytes::NotText;
    const QByteArray text = RewriteConf(setAside ? QByteArray() : conf.bytes, entries);

    // QSaveFile notices a failed write only while the data is handed to it,
    // not when its buffer is flushed at commit.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush())
        return ProfileStatus::NotSaved;
    const QByteArray name = QFile::encodeName(target);
    std::pair<QByteArray, bool> aside;
    if (setAside) {
        aside = KeepAside(name);
        if (aside.first.isEmpty()) {
            file.cancelWriting();
            return ProfileStatus::NotSaved;
        }
    }
    if (!file.commit()) {
        if (aside.second)
            ::rename(aside.first.constData(), name.constData());
        else if (!aside.first.isEmpty())
            ::unlink(aside.first.constData());
        return ProfileStatus::NotSaved;
    }
    return ProfileStatus::Ok;
}

// The longest text stored for `entry`; no bound for a name not in the
// table.
qsizetype MaxLength(const char* entry)
{
    const SettingKey* key = FindSettingKey(entry);
    return key && key->kind == SettingKey::Text ? key->maxLength : kMaxFileSize;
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
    if (!stored)
        return defaultValue;
    const QString text = DecodeConfText(*stored);
    return text.size() <= MaxLength(entry) ? text : defaultValue;
}

ProfileStatus WriteProfileInts(std::initializer_list<std::pair<const char*, int32_t>> entries)
{
    ConfEntries encoded;
    for (const auto& [entry, value] : entries)
        encoded.emplace_back(entry, QByteArray::number(value));
    return WriteEntries(encoded);
}

ProfileStatus WriteProfileString(const char* entry, const QString& value)
{
    if (value.size() > MaxLength(entry))
        return ProfileStatus::NotSaved;
    return WriteEntries({{entry, EncodeConfText(value)}});
}
