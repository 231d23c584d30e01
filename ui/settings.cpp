#include "settings.h"

#include <QCoreApplication>
#include <QFileDevice>
#include <QFileInfo>
#include <QIODevice>
#include <QSettings>
#include <QStringDecoder>
#include <memory>

namespace {

constexpr char kOrganisation[] = "StumpWatch";
constexpr char kSection[] = "StumpWatch";

// The settings file is a plain INI file, read and written here rather than
// by QSettings' own INI code. Qt's save file only notices a failed write
// while the data is handed to it, not when its buffer is flushed at commit,
// so a short write (a full disk, a file-size limit) used to be committed: the
// truncated temporary file replaced the good one. Here the data is flushed
// and checked before the commit; a failure makes QSettings throw the
// temporary file away.

bool ReadConf(QIODevice& device, QSettings::SettingsMap& map)
{
    const QByteArray bytes = device.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError() || bytes.contains('\0'))
        return false;

    QString section;
    const auto lines = QStringView(text).split(QLatin1Char('\n'));
    for (QStringView line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')) || line.size() < 3)
                return false;
            section = line.sliced(1, line.size() - 2).trimmed().toString();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            return false;
        const QString key = line.first(equals).trimmed().toString();
        const QString value = line.sliced(equals + 1).trimmed().toString();
        const bool general = section.isEmpty() || section == QLatin1String("General");
        map.insert(general ? key : section + QLatin1Char('/') + key, value);
    }
    return true;
}

bool WriteConf(QIODevice& device, const QSettings::SettingsMap& map)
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
        text += key.toUtf8() + '=' + it.value().toString().toUtf8() + '\n';
    }
    if (device.write(text) != text.size())
        return false;
    auto* file = qobject_cast<QFileDevice*>(&device);
    return !file || file->flush();
}

QSettings::Format ConfFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("conf"), ReadConf, WriteConf);
    return format;
}

std::unique_ptr<QSettings> OpenProfile()
{
    auto settings =
        std::make_unique<QSettings>(ConfFormat(), QSettings::UserScope,
                                    QString::fromLatin1(kOrganisation), ProfileApplicationName());
    // Only the user's own file counts: no system-wide or organisation-wide
    // file may supply a value the user never stored.
    settings->setFallbacksEnabled(false);
    // Write through a temporary file and a rename; never fall back to
    // rewriting the file in place.
    settings->setAtomicSyncRequired(true);
    settings->beginGroup(QString::fromLatin1(kSection));
    return settings;
}

} // namespace

QString ProfileApplicationName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

int32_t GetProfileInt(const char* entry, int32_t defaultValue)
{
    const auto settings = OpenProfile();
    if (settings->status() != QSettings::NoError)
        return defaultValue;
    bool ok = false;
    const int value = settings->value(QString::fromLatin1(entry)).toString().toInt(&ok);
    return ok ? value : defaultValue;
}

bool WriteProfileInts(std::initializer_list<std::pair<const char*, int32_t>> entries)
{
    const auto settings = OpenProfile();
    for (const auto& [entry, value] : entries)
        settings->setValue(QString::fromLatin1(entry), value);
    settings->sync();
    return settings->status() == QSettings::NoError;
}
