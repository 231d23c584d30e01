// SPDX-License-Identifier: MIT
#include "notifyitem.h"
#include "win32font.h"

#include <QFontMetricsF>
#include <QTest>
#include <algorithm>
#include <cmath>

namespace {

// The template of that name.
const NotifyItem& Pick(const NotifyTemplates& t, const QByteArray& name)
{
    // Alert kinds without a look are skipped, and the first kind whose look carries the name
    // decides the family. Several alert kinds can share one template. An unknown name ends the
    // program, so a misspelled data row cannot pass by checking some other template.
    for (const AlertKind& kind : kAlertKinds) {
        if (kind.look && name == kind.look->item)
            return t[*kind.family];
    }
    qFatal("no template %s", name.constData());
}

QImage AllButBatsmanPicture(int resource)
{
    return resource == 147 ? QImage() : LoadJpegPicture(resource);
}

// The font as made by asking Qt for a font at each size it measures.
QFont FontMeasuredAtEachSize(const QString& face, int height, int width)
{
    QFont font(face);
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Normal);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setPixelSize(100);
    // The cell height per pixel is taken at 100 px, where rounding weighs little. If ascent plus
    // descent came to 115 there, a cell of 15 would give 15 / 1.15 = 13.04, so 13 px. The lower
    // bound of 1 matters because Qt accepts only positive pixel sizes.
    const QFontMetricsF ref(font);
    const qreal cellPerPixel = (ref.ascent() + ref.descent()) / 100.0;
    font.setPixelSize(std::max(1, int(std::lround(height / cellPerPixel))));
    // A width of 0 asks for the natural width and leaves the stretch alone. Otherwise the average
    // is measured at the pixel size just set, so the order matters: width 7 over a natural 6.5
    // gives a stretch of 108 percent. Qt takes stretches from 1 to 4000.
    if (width > 0) {
        const qreal natural = ClassicAverageCharWidth(font);
        if (natural > 0)
            font.setStretch(std::clamp(int(std::lround(100.0 * width / natural)), 1, 4000));
    }
    return font;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// test of the same name.
class TestNotifyItem : public QObject {
    Q_OBJECT

private slots:
    void templates_data();
    void templates();
    void rectsFollowDefaultRect();
    void arialFont_data();
    void arialFont();
    void win32FontMatchesSizeBySizeMeasure_data();
    void win32FontMatchesSizeBySizeMeasure();
    void missingPicture();
};

void TestNotifyItem::templates_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("resource");
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<uint>("colour");
    QTest::addColumn<int>("fontHeight");
    QTest::addColumn<QSize>("popupSize");
    QTest::addColumn<int>("seconds");

    // The name column must match an item name in kAlertKinds, since Pick looks the template up by
    // it. The pop-up sizes hold only for the 210 by 82 default rectangle that templates() passes
    // in.
    QTest::newRow("bowler") << QByteArray("bowlerItem") << 141 << QSize(50, 75) << 0x00FF6400u << 15
                            << QSize(210, 82) << 5;
    QTest::newRow("batsman") << QByteArray("batsmanItem") << 147 << QSize(52, 104) << 0x000000FFu
                             << 15 << QSize(210, 82) << 5;
    QTest::newRow("four") << QByteArray("fourItem") << 145 << QSize(54, 75) << 0x00408000u << 15
                          << QSize(210, 82) << 5;
    // The pop-up for a six is 20 taller than the default: 82 + 20 = 102.
    QTest::newRow("six") << QByteArray("sixItem") << 144 << QSize(77, 100) << 0x00400080u << 15
                         << QSize(210, 102) << 5;
    // Result and match pop-ups keep the default height but are wider, by 300 and 200: 210 + 300 =
    // 510 and 210 + 200 = 410.
    QTest::newRow("result") << QByteArray("resultItem") << 151 << QSize(110, 82) << 0x001A6F44u
                            << 20 << QSize(510, 82) << 5;
    QTest::newRow("match") << QByteArray("matchItem") << 152 << QSize(80, 85) << 0x001A6F44u << 20
                           << QSize(410, 82) << 7;
}

void TestNotifyItem::templates()
{
    QFETCH(QByteArray, name);
    QFETCH(int, resource);
    QFETCH(QSize, pictureSize);
    QFETCH(uint, colour);
    QFETCH(int, fontHeight);
    QFETCH(QSize, popupSize);
    QFETCH(int, seconds);

    const NotifyTemplates templates = BuildNotifyTemplates(RectL{0, 0, 210, 82});
    const NotifyItem& item = Pick(templates, name);
    QCOMPARE(item.picture.size(), pictureSize);
    // The resource is also loaded by number, which ties the size in the row to that picture. Only
    // sizes are compared, not pixels.
    QCOMPARE(LoadJpegPicture(resource).size(), pictureSize);
    QCOMPARE(item.textColour, colour);
    // QVERIFY returns from the test on failure, so the optional is not dereferenced when empty.
    QVERIFY(item.font.has_value());
    QCOMPARE(*item.font, CreateArialFont(fontHeight));
    QCOMPARE(item.rect.left, 0);
    QCOMPARE(item.rect.top, 0);
    QCOMPARE(QSize(item.rect.width(), item.rect.height()), popupSize);
    QCOMPARE(item.seconds, seconds);
    QCOMPARE(item.text, QStringLiteral("No Comments"));
}

void TestNotifyItem::rectsFollowDefaultRect()
{
    // An origin other than zero shows that the extra size is added to the right and bottom edges
    // while left and top stay put: 90 + 20 = 110 for the six, 250 + 300 = 550 for the result, 250
    // + 200 = 450 for the match.
    const NotifyTemplates t = BuildNotifyTemplates(RectL{3, 4, 250, 90});
    QCOMPARE(t[AlertFamily::Bowler].rect, (RectL{3, 4, 250, 90}));
    QCOMPARE(t[AlertFamily::Batsman].rect, (RectL{3, 4, 250, 90}));
    QCOMPARE(t[AlertFamily::Four].rect, (RectL{3, 4, 250, 90}));
    QCOMPARE(t[AlertFamily::Six].rect, (RectL{3, 4, 250, 110}));
    QCOMPARE(t[AlertFamily::Result].rect, (RectL{3, 4, 550, 90}));
    QCOMPARE(t[AlertFamily::Match].rect, (RectL{3, 4, 450, 90}));
}

void TestNotifyItem::arialFont_data()
{
    QTest::addColumn<int>("height");
    // The two heights the templates use.
    QTest::newRow("15") << 15;
    QTest::newRow("20") << 20;
}

void TestNotifyItem::arialFont()
{
    QFETCH(int, height);
    const QFont font = CreateArialFont(height);
    QCOMPARE(font.weight(), QFont::Normal);
    QVERIFY(!font.italic() && !font.underline() && !font.strikeOut());
    // GDI semantics: cell height h, classic average width h / 2 (within a
    // pixel of rounding).
    const QFontMetricsF metrics(font);
    QVERIFY2(qAbs(metrics.ascent() + metrics.descent() - height) <= 1.0,
             qPrintable(QString::number(metrics.ascent() + metrics.descent())));
    const qreal average = ClassicAverageCharWidth(font);
    // The division is between integers, so height 15 expects an average of 7 and accepts 6.5 to
    // 7.5.
    QVERIFY2(qAbs(average - height / 2) <= 0.5, qPrintable(QString::number(average)));
}

void TestNotifyItem::win32FontMatchesSizeBySizeMeasure_data()
{
    QTest::addColumn<QString>("face");
    // The board's and the pop-ups' faces, and others of other proportions.
    for (const char* face : {"Arial", "Verdana", "Times New Roman", "Courier New", "DejaVu Serif"})
        QTest::newRow(face) << QString::fromLatin1(face);
}

void TestNotifyItem::win32FontMatchesSizeBySizeMeasure()
{
    QFETCH(QString, face);
    int compared = 0;
    // Heights 1 to 39 go one by one, then 40 to 120 in steps of 8, which makes 39 + 11 heights.
    // The final count depends on these bounds and on the four widths, so change them together.
    for (int height = 1; height <= 120; height += height < 40 ? 1 : 8) {
        // Half the height is the classic average, 0 the natural width, and the other two ask for
        // different proportions, the last one wider than the cell is high.
        for (const int width : {height / 2, 0, height / 3 + 1, height + 3}) {
            const QFont expected = FontMeasuredAtEachSize(face, height, width);
            const QFont font = CreateWin32Font(face, height, width);
            const QString where = QStringLiteral("height %1, width %2").arg(height).arg(width);
            QVERIFY2(font.pixelSize() == expected.pixelSize(), qPrintable(where));
            QVERIFY2(font.stretch() == expected.stretch(), qPrintable(where));
            QVERIFY2(font == expected, qPrintable(where));
            ++compared;
        }
    }
    QCOMPARE(compared, 4 * (39 + 11));
}

void TestNotifyItem::missingPicture()
{
    // A number without a picture gives a null image instead of ending the program.
    QVERIFY(LoadJpegPicture(999).isNull());

    const NotifyTemplates t = BuildNotifyTemplates(RectL{0, 0, 210, 82}, AllButBatsmanPicture);
    QVERIFY(t[AlertFamily::Batsman].picture.isNull());
    // Everything else of that family is there: its pop-up shows the text alone.
    QCOMPARE(t[AlertFamily::Batsman].textColour, 0x000000FFu);
    QVERIFY(t[AlertFamily::Batsman].font.has_value());
    QCOMPARE(t[AlertFamily::Batsman].rect, (RectL{0, 0, 210, 82}));
    QCOMPARE(t[AlertFamily::Batsman].seconds, 5);
    // One picture that fails to load leaves the other families' pictures in place.
    QVERIFY(!t[AlertFamily::Bowler].picture.isNull());
    QVERIFY(!t[AlertFamily::Match].picture.isNull());
}

QTEST_MAIN(TestNotifyItem)
#include "tst_notifyitem.moc"
