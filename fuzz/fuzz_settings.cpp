// SPDX-License-Identifier: MIT
// Any bytes as a settings file, and any values to store in it: the rewrite
// keeps every line it does not own byte for byte and in order, adds only
// the entries' lines (with the section header and a blank line before a new
// section), reads back every value as given, and changes nothing when done
// again.

#include "conffile.h"
#include "scorecheck.h"
#include "settingkeys.h"

#include <QByteArrayList>
#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

namespace {

bool IsEntryLine(const ConfLine& line, const ConfEntries& entries)
{
    if (!InOurSection(line))
        return false;
    for (const auto& [name, value] : entries) {
        if (line.key == QLatin1String(name))
            return true;
    }
    return false;
}

QByteArray WithoutCr(const QByteArray& raw)
{
    return raw.endsWith('\r') ? raw.chopped(1) : raw;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const uint8_t which = input.ConsumeIntegral<uint8_t>();
    const int32_t notify = input.ConsumeIntegral<int32_t>();
    const int32_t secs = input.ConsumeIntegral<int32_t>();
    // Any UTF-16, lone surrogates and controls included.
    const std::string units = input.ConsumeRandomLengthString(256);
    const QString follow = QString::fromUtf16(reinterpret_cast<const char16_t*>(units.data()),
                                              qsizetype(units.size() / 2));
    const std::string rest = input.ConsumeRemainingBytesAsString();
    QByteArray file(rest.data(), qsizetype(rest.size()));
    // The saver starts afresh from a file that is not text.
    if (!ConfIsText(file))
        file.clear();

    ConfEntries entries;
    if (which & 1)
        entries.emplace_back(SETTING_NOTIFY, QByteArray::number(notify));
    if (which & 2)
        entries.emplace_back(SETTING_SECS, QByteArray::number(secs));
    if ((which & 4) || entries.empty())
        entries.emplace_back(SETTING_FOLLOW, EncodeConfText(follow));

    const QByteArray out = RewriteConf(file, entries);
    FUZZ_CHECK(ConfIsText(out));

    // Every value reads back as given.
    for (const auto& [name, stored] : entries) {
        const std::optional<QString> read = ConfValue(out, name);
        FUZZ_CHECK(read.has_value());
        if (qstrcmp(name, SETTING_FOLLOW) == 0) {
            FUZZ_CHECK(!stored.contains('\n'));
            FUZZ_CHECK(DecodeConfText(*read) == follow);
        } else {
            bool ok = false;
            FUZZ_CHECK(read->toInt(&ok) == (qstrcmp(name, SETTING_NOTIFY) == 0 ? notify : secs) &&
                       ok);
        }
    }

    // Every line of the file that is not one of the entries' stays, in
    // order, byte for byte; the only lines added are the entries', our
    // section's header and blank lines. The file's final line end may give
    // way to the blank line before a new section.
    QByteArrayList kept;
    if (!file.isEmpty()) {
        for (const ConfLine& line : ParseConf(file)) {
            if (!IsEntryLine(line, entries))
                kept << line.raw;
        }
    }
    qsizetype matched = 0;
    for (const ConfLine& line : ParseConf(out)) {
        if (matched < kept.size() && line.raw == kept[matched]) {
            ++matched;
            continue;
        }
        const QByteArray bare = WithoutCr(line.raw);
        FUZZ_CHECK(IsEntryLine(line, entries) || bare.isEmpty() ||
                   bare == QByteArray("[") + kConfSection + "]");
    }
    FUZZ_CHECK(matched == kept.size() || (matched + 1 == kept.size() && kept.last().isEmpty()));

    // Done again, nothing changes.
    FUZZ_CHECK(RewriteConf(out, entries) == out);
    return 0;
}
