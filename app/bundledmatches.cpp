// SPDX-License-Identifier: MIT
#include "bundledmatches.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {

// Far above any real match (a five-day Test is under a megabyte).
constexpr qint64 kMaxMatchFile = 64 << 20;

} // namespace

QString ProgramFolder()
{
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

QString MatchesFolder(const QString& programFolder)
{
    const QDir program(programFolder);
    for (const QString& relative :
         {QStringLiteral("../share/stumpwatch/matches"), QStringLiteral("matches")}) {
        const QFileInfo folder(program.filePath(relative));
        if (folder.isDir())
            return QDir::cleanPath(folder.absoluteFilePath());
    }
    return QString();
}

bool ReadMatchInfo(const QString& path, MatchInfo& match, QString& why)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        why = QStringLiteral("no such file: %1").arg(path);
        return false;
    }
    // A pipe or a device would be read without end.
    if (!info.isFile() || info.size() > kMaxMatchFile) {
        why = QStringLiteral("not a match file: %1").arg(path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaxMatchFile), &error);
    const QJsonObject about = document.object().value(QStringLiteral("info")).toObject();
    const QJsonArray teams = about.value(QStringLiteral("teams")).toArray();
    if (error.error != QJsonParseError::NoError || teams.size() != 2 ||
        !document.object().value(QStringLiteral("innings")).isArray()) {
        why = QStringLiteral("not a Cricsheet match file: %1").arg(path);
        return false;
    }
    match.fileName = info.fileName();
    match.path = info.absoluteFilePath();
    match.teams = {teams.at(0).toString(), teams.at(1).toString()};
    match.matchType = about.value(QStringLiteral("match_type")).toString();
    match.venue = about.value(QStringLiteral("venue")).toString();
    match.date = about.value(QStringLiteral("dates")).toArray().at(0).toString();
    match.women = about.value(QStringLiteral("gender")).toString() == QLatin1String("female");
    return true;
}

std::vector<MatchInfo> BundledMatches(const QString& folder)
{
    std::vector<MatchInfo> matches;
    if (folder.isEmpty())
        return matches;
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        MatchInfo match;
        QString why;
        if (ReadMatchInfo(QDir(folder).filePath(name), match, why))
            matches.push_back(std::move(match));
    }
    // Oldest first, as a list of matches is read.
    std::stable_sort(matches.begin(), matches.end(),
                     [](const MatchInfo& a, const MatchInfo& b) { return a.date < b.date; });
    return matches;
}

QString FindMatch(const QString& name, const QString& folder)
{
    if (name.isEmpty())
        return QString();
    // A file of the current folder is given as ./NAME: a bare name is a
    // bundled match, whatever the folder the program was started in holds.
    if (name.contains(QLatin1Char('/')))
        return QFileInfo::exists(name) ? QFileInfo(name).absoluteFilePath() : QString();
    if (folder.isEmpty())
        return QString();
    for (const QString& candidate : {name, name + QStringLiteral(".json")}) {
        const QFileInfo file(QDir(folder).filePath(candidate));
        if (file.isFile())
            return file.absoluteFilePath();
    }
    return QString();
}

QString MatchMenuText(const MatchInfo& match)
{
    QString text = match.teams.join(QStringLiteral(" v "));
    if (match.women)
        text += QStringLiteral(" (women)");
    // Two matches of the same sides are told apart by their kind.
    if (!match.matchType.isEmpty())
        text += QStringLiteral(", ") + match.matchType;
    if (!match.date.isEmpty())
        text += QStringLiteral(", ") + match.date.left(4);
    return text;
}

QStringList MatchListLines(const std::vector<MatchInfo>& matches)
{
    std::vector<QStringList> rows;
    std::vector<qsizetype> widths(5, 0);
    for (const MatchInfo& match : matches) {
        QString teams = match.teams.join(QStringLiteral(" v "));
        if (match.women)
            teams += QStringLiteral(" (women)");
        QStringList row{match.fileName, teams, match.matchType, match.venue, match.date};
        for (size_t i = 0; i < widths.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
        rows.push_back(std::move(row));
    }
    QStringList lines;
    for (const QStringList& row : rows) {
        QString line;
        for (size_t i = 0; i < widths.size(); ++i)
            line += i + 1 < widths.size() ? row[i].leftJustified(widths[i] + 2) : row[i];
        lines << line;
    }
    return lines;
}
