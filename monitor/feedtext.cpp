#include "feedtext.h"

#include <QTextBoundaryFinder>

namespace {

constexpr char16_t kFsi = 0x2068;
constexpr char16_t kPdi = 0x2069;

// The length of `text` cut to the field limits, at a cluster boundary.
qsizetype CutLength(const QString& text)
{
    if (text.size() <= kFeedTextGraphemes)
        return text.size(); // the usual case: nothing to count
    const QStringView window = QStringView(text).left(kFeedTextUnits);
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, window);
    qsizetype cut = 0;
    for (qsizetype n = 0; n < kFeedTextGraphemes; ++n) {
        const qsizetype next = clusters.toNextBoundary();
        if (next < 0)
            break;
        // The window's end is not a boundary when the text goes on.
        if (next == window.size() && window.size() < text.size())
            break;
        cut = next;
    }
    if (cut == 0) {
        // One cluster longer than the window: cut between code points.
        cut = window.size();
        if (cut < text.size() && text.at(cut - 1).isHighSurrogate())
            --cut;
    }
    return cut;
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
    const qsizetype length = CutLength(field);
    QString text;
    text.reserve(length + 2);
    bool moves = false;
    qsizetype openIsolates = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const QChar ch = field.at(i);
        char32_t c = ch.unicode();
        if (ch.isHighSurrogate() && i + 1 < length && field.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(ch, field.at(i + 1));
        if (c > 0xFFFF) {
            moves = moves || MovesText(c);
            text += ch;
            text += field.at(++i);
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
