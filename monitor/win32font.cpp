// SPDX-License-Identifier: MIT
#include "win32font.h"

#include <QFontMetricsF>
#include <QRawFont>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace {

// Weights per mille of the letters a to z and the blank, as used for the
// average character width of version 1 of the OS/2 font table.
constexpr int kWeights[27] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6,  35, 20, 56,
                              56, 17, 4,  49, 56,  71, 31, 10, 18, 3, 18, 2,  166};

// The pixel size the cell height is measured at.
constexpr int kReferencePixelSize = 100;

QFont BaseFont(const QString& face)
{
    QFont font(face);
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Normal);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

qreal ClassicAverage(const QRawFont& raw)
{
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz ");
    const QList<quint32> glyphs = raw.glyphIndexesForString(letters);
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
    if (advances.size() != 27)
        return 0;
    qreal sum = 0;
    for (int i = 0; i < 27; ++i)
        sum += kWeights[i] * advances[i].x();
    return sum / 1000.0;
}

struct Measure {
    int pixelSize = 0;
    int stretch = 0; // 0: none
};

// Every face, height and width is measured once for the whole program: the
// board and the pop-ups (made on the monitor thread) ask for the same fonts.
// Only the numbers are shared; each caller gets a QFont of its own, since a
// QFont's private data must not be resolved from two threads at once.
std::mutex cacheMutex;
std::map<std::tuple<QString, int, int>, Measure>& MeasureCache()
{
    static auto* cache = new std::map<std::tuple<QString, int, int>, Measure>;
    return *cache;
}

Measure MeasureFont(const QString& face, int height, int width)
{
    // One font engine per face and thread, through fontconfig, at the
    // reference size; every other size is a copy of it scaled by FreeType,
    // which gives the same metrics as a font made for that size without
    // matching the face again. The engine stays in this thread's font cache.
    QFont reference = BaseFont(face);
    reference.setPixelSize(kReferencePixelSize);
    QRawFont raw = QRawFont::fromFont(reference);
    Measure measure;
    const qreal cellPerPixel = (raw.ascent() + raw.descent()) / kReferencePixelSize;
    measure.pixelSize = cellPerPixel > 0 ? std::max(1, int(std::lround(height / cellPerPixel))) : 1;
    if (width > 0) {
        raw.setPixelSize(measure.pixelSize);
        const qreal natural = ClassicAverage(raw);
        if (natural > 0)
            measure.stretch = std::clamp(int(std::lround(100.0 * width / natural)), 1, 4000);
    }
    return measure;
}

} // namespace

qreal ClassicAverageCharWidth(const QFont& font)
{
    const QFontMetricsF metrics(font);
    qreal sum = 0;
    for (int i = 0; i < 26; ++i)
        sum += kWeights[i] * metrics.horizontalAdvance(QChar('a' + i));
    sum += kWeights[26] * metrics.horizontalAdvance(QChar(' '));
    return sum / 1000.0;
}

QFont CreateWin32Font(const QString& face, int height, int width)
{
    Measure measure;
    {
        const std::lock_guard lock(cacheMutex);
        auto& cache = MeasureCache();
        const auto key = std::make_tuple(face, height, width);
        const auto found = cache.find(key);
        if (found != cache.end()) {
            measure = found->second;
        } else {
            measure = MeasureFont(face, height, width);
            cache.emplace(key, measure);
        }
    }
    QFont font = BaseFont(face);
    font.setPixelSize(measure.pixelSize);
    if (measure.stretch > 0)
        font.setStretch(measure.stretch);
    return font;
}
