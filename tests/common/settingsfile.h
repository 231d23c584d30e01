// SPDX-License-Identifier: MIT
#pragma once

#include "settings.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>
#include <optional>

// The test program's settings file, looked at from outside the program.
// Built by hand: a QSettings object on it would share Qt's in-process cache
// of the file and could flush changes that a failed save left pending.
inline QString SettingsFile()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/StumpWatch/") +
           ProfileApplicationName() + QStringLiteral(".conf");
}

inline QByteArray ReadSettingsFile()
{
    QFile file(SettingsFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Qt keeps the settings it read in a cache that it trusts while the file's
// size and modification time stay the same; a test may rewrite the file
// with the same size within a millisecond, so each write gets a modification
// time of its own.
inline bool WriteSettingsFile(const QByteArray& contents)
{
    static qint64 writes = 0;
    QDir().mkpath(QFileInfo(SettingsFile()).path());
    QFile file(SettingsFile());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(contents) == contents.size() && file.flush() &&
           file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000 + ++writes),
                            QFileDevice::FileModificationTime);
}

// Stores the values given (an invalid QVariant stores nothing).
inline bool Store(const QVariant& notify, const QVariant& secs)
{
    QByteArray text = "[StumpWatch]\n";
    if (notify.isValid())
        text += "Notify=" + notify.toString().toUtf8() + "\n";
    if (secs.isValid())
        text += "Secs=" + secs.toString().toUtf8() + "\n";
    return WriteSettingsFile(text);
}

// The stored value as an independent reader sees it; nullopt when absent.
inline std::optional<int> Stored(const QString& key)
{
    QSettings file(SettingsFile(), QSettings::IniFormat);
    const QVariant value = file.value(QStringLiteral("StumpWatch/") + key);
    if (!value.isValid())
        return std::nullopt;
    return value.toInt();
}

// Removes the file (a link, not what it leads to), the files set aside
// beside it, and a folder in its place.
inline void RemoveSettingsFile()
{
    QFile::remove(SettingsFile());
    const QFileInfo file(SettingsFile());
    QDir folder = file.dir();
    for (const QString& kept : folder.entryList({file.fileName() + QStringLiteral(".bad*")},
                                                QDir::Files | QDir::System | QDir::Hidden))
        folder.remove(kept);
    QDir(SettingsFile()).removeRecursively();
}
