// SPDX-License-Identifier: MIT
#include "feedtext.h"

#include "fixedtexts.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace {

constexpr char16_t kFsi = 0x2068;
constexpr char16_t kPdi = 0x2069;

// How far a cluster walk looks into a field: twice what is kept at most. A
// cluster that runs past it ends there.
constexpr qsizetype kScanUnits = 2 * kFeedTextUnits;

// Whether `text` is short and made of clusters of one unit each (or CR LF):
// nothing to cut.
bool PlainAndShort(const QString& text)
{
    if (text.size() > kFeedTextGraphemes)
        return false;
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x0300) // combining marks and everything after them
            return false;
    }
    return true;
}

// `text` cut to the field limits, cluster by cluster.
QString CutToLimits(const QString& text)
{
    if (PlainAndShort(text))
        return text;
    QStringView window = QStringView(text).left(kScanUnits);
    if (window.size() < text.size() && window.back().isHighSurrogate())
        window.chop(1);
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, window);
    QString kept;
    qsizetype start = 0;
    for (qsizetype n = 0; n < kFeedTextGraphemes && start < window.size(); ++n) {
        qsizetype end = clusters.toNextBoundary();
        if (end < 0)
            end = window.size();
        qsizetype take = std::min(end - start, kFeedTextClusterUnits);
        // Never split a surrogate pair.
        if (take < end - start && window.at(start + take - 1).isHighSurrogate())
            --take;
        if (kept.size() + take > kFeedTextUnits)
            break;
        kept.append(window.mid(start, take));
        start = end;
    }
    return kept;
}

// Whether a code point can move the text around it: right-to-left letters,
// Arabic digits, and the embedding, override and isolate controls.
bool MovesText(char32_t c)
{
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return true;
    default:
        return false;
    }
}

} // namespace

QString FeedText(const QString& field)
{
    const QString cut = CutToLimits(field);
    const qsizetype length = cut.size();
    QString text;
    text.reserve(length + 2);
    bool moves = false;
    qsizetype openIsolates = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const QChar ch = cut.at(i);
        char32_t c = ch.unicode();
        if (ch.isHighSurrogate() && i + 1 < length && cut.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(ch, cut.at(i + 1));
        if (c > 0xFFFF) {
            moves = moves || MovesText(c);
            text += ch;
            text += cut.at(++i);
            continue;
        }
        const QChar::Direction dir = ch.direction();
        const QChar::Category cat = ch.category();
        if (dir == QChar::DirB || dir == QChar::DirS || cat == QChar::Separator_Line ||
            cat == QChar::Separator_Paragraph) {
            text += u' '; // a tab or a line break is a blank on one line
            continue;
        }
        if (cat == QChar::Other_Control)
            continue;
        if (dir == QChar::DirLRI || dir == QChar::DirRLI || dir == QChar::DirFSI) {
            ++openIsolates;
        } else if (dir == QChar::DirPDI) {
            // A PDI with no opener here would close our own isolate.
            if (openIsolates == 0)
                continue;
            --openIsolates;
        }
        moves = moves || MovesText(c);
        text += ch;
    }
    if (!moves)
        return text;
    // The closing PDI also ends any embedding or override left open inside.
    text.append(QString(openIsolates, QChar(kPdi)));
    return QChar(kFsi) + text + QChar(kPdi);
}

QString WinnerText(const ScoreRecord& result)
{
    if (result.detail.trimmed().isEmpty())
        return FixedText::kWon.arg(FeedText(result.team));
    return FixedText::kWonBy.arg(FeedText(result.team), FeedText(result.detail));
}
