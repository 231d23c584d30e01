#include "win32font.h"

#include <QFontMetricsF>

#include <cmath>

namespace {

// Weights per mille of the letters a to z and the blank, as used for the
// average character width of version 1 of the OS/2 font table.
constexpr int kWeights[27] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3,  6,  35, 20, 56,
                              56, 17, 4,  49, 56, 71,  31, 10, 18, 3,  18, 2,  166};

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
    QFont font(face);
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Normal);
    font.setHintingPreference(QFont::PreferNoHinting);

    // Cell height: pick the pixel size whose ascent + descent is `height`.
    font.setPixelSize(100);
    const QFontMetricsF ref(font);
    const qreal cellPerPixel = (ref.ascent() + ref.descent()) / 100.0;
    const int pixelSize = std::max(1, int(std::lround(height / cellPerPixel)));
    font.setPixelSize(pixelSize);

    if (width > 0) {
        const qreal natural = ClassicAverageCharWidth(font);
        if (natural > 0) {
            const int stretch = int(std::lround(100.0 * width / natural));
            font.setStretch(std::clamp(stretch, 1, 4000));
        }
    }
    return font;
}
