// SPDX-License-Identifier: MIT
#include "gdipaint.h"
#include "notifypicture.h"
#include "win32font.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {

// Both colours are used as exact values: any pixel that is not kFill counts as ink, the frame's
// included.
const QColor kFrame(0, 0, 0);
const QColor kFill(255, 255, 255);

// A solid picture with distinct corner pixels.
QImage Picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    // Two odd corners let a test tell an exact copy from a picture that is shifted, stretched or
    // cut.
    image.setPixelColor(0, 0, QColor(1, 2, 3));
    image.setPixelColor(width - 1, height - 1, QColor(4, 5, 6));
    return image;
}

NotifyItem Item(const QImage& picture, const QString& text)
{
    NotifyItem item;
    // Red is in the low byte here, the reverse of Qt's 0xRRGGBB order.
    item.textColour = 0x000000FF; // red
    item.picture = picture;
    item.font = CreateWin32Font(QStringLiteral("Arial"), 20, 10);
    item.text = text;
    item.rect = {0, 0, 210, 82};
    return item;
}

// Draws straight into an image through DrawNotification, without showing a widget. The item
// outlives the local widget, so the address handed over stays valid while it is used.
QImage Render(const NotifyItem& item, const QSize& size = QSize(210, 82))
{
    CNotifyPicture picture;
    picture.resize(size);
    picture.SetNotifyItem(&item);
    QImage image(size, QImage::Format_RGB32);
    // Magenta is neither frame nor fill, so a pixel the drawing leaves out shows up in the checks.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    picture.DrawNotification(painter);
    return image;
}

// Returns the colour as text such as "#0ac81e", which a failed comparison can print readably.
QString Pixel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y).name();
}

// Leftmost column in `area` holding a pixel other than white, or -1.
int FirstInkColumn(const QImage& image, const QRect& area)
{
    // Columns form the outer loop, so the first hit is the leftmost one whatever its row. The area
    // must leave out the frame, which would count as ink.
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (image.pixelColor(x, y) != kFill)
                return x;
    return -1;
}

bool HasInk(const QImage& image, const QRect& area)
{
    return FirstInkColumn(image, area) >= 0;
}

// A failed comparison marks the test as failed but returns only from this function; the calling
// test goes on.
void CheckFrame(const QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    for (int x = 0; x < w; ++x) {
        QCOMPARE(Pixel(image, x, 0), kFrame.name());
        QCOMPARE(Pixel(image, x, h - 1), kFrame.name());
    }
    for (int y = 0; y < h; ++y) {
        QCOMPARE(Pixel(image, 0, y), kFrame.name());
        QCOMPARE(Pixel(image, w - 1, y), kFrame.name());
    }
}

} // namespace

// Each test renders an item to an image and compares pixels, or calls WrapWords directly. Expected
// text is measured or drawn with the same font, so the checks do not rest on fixed glyph sizes.
class TestNotifyPicture : public QObject {
    Q_OBJECT

private slots:
    void withPicture();
    void withoutPicture();
    void pictureLargerThanBox();
    void textWrapsFromTopAndIsClipped();
    void noTemplateDrawsEmptyBox();
    void wrapWords_data();
    void wrapWords();
    void hugeTextsWrapInBoundedTime_data();
    void hugeTextsWrapInBoundedTime();
};

void TestNotifyPicture::withPicture()
{
    const NotifyItem item = Item(Picture(50, 75), QStringLiteral("HHHH"));
    const QImage image = Render(item);
    CheckFrame(image);

    // The picture starts at (1, 1), inside the frame, so at 50 by 75 its last pixel is at (50,
    // 75), and column 51 and row 76 are white again.
    QCOMPARE(Pixel(image, 1, 1), QColor(1, 2, 3).name());
    QCOMPARE(Pixel(image, 50, 75), QColor(4, 5, 6).name());
    QCOMPARE(Pixel(image, 25, 40), QColor(10, 200, 30).name());
    QCOMPARE(Pixel(image, 25, 76), kFill.name()); // below the picture
    QCOMPARE(Pixel(image, 51, 40), kFill.name()); // between picture and text

    // The text starts at pw + 2 instead of 2: the same glyphs, 50 pixels on.
    const QImage plain = Render(Item(QImage(), QStringLiteral("HHHH")));
    const int plainFirst = FirstInkColumn(plain, QRect(1, 1, 208, 80));
    QCOMPARE(FirstInkColumn(image, QRect(51, 1, 158, 80)), plainFirst + 50);
    // Comparing whole areas shows that the glyphs themselves are the same, not just their first
    // column.
    QCOMPARE(image.copy(52, 3, 100, 40), plain.copy(2, 3, 100, 40));

    // In the template's colour.
    bool red = false;
    // Smoothed glyph edges are blends of red and white, so one clearly red pixel is enough; both
    // loops stop once it is found.
    for (int y = 3; y < 79 && !red; ++y)
        for (int x = 52; x < 208 && !red; ++x) {
            const QColor c = image.pixelColor(x, y);
            red = c.red() > 200 && c.green() < 90 && c.blue() < 90;
        }
    QVERIFY(red);
}

void TestNotifyPicture::withoutPicture()
{
    const NotifyItem item = Item(QImage(), QStringLiteral("HHHH"));
    const QImage image = Render(item);
    CheckFrame(image);
    QCOMPARE(Pixel(image, 1, 1), kFill.name());

    // The same text drawn plainly with its top left corner at (2, 3).
    QImage expected(210, 82, QImage::Format_RGB32);
    expected.fill(Qt::white);
    QPainter painter(&expected);
    painter.setFont(*item.font);
    painter.setPen(QColor(255, 0, 0));
    painter.drawText(QRect(2, 3, 200, 40), Qt::AlignLeft | Qt::AlignTop, item.text);
    painter.end();
    // The compared area starts at (1, 1), so it also covers the white margin around the text, but
    // not the frame.
    QCOMPARE(image.copy(1, 1, 150, 40), expected.copy(1, 1, 150, 40));
}

void TestNotifyPicture::pictureLargerThanBox()
{
    // Wider than the box: copied W - 2 wide, so the right frame line stays,
    // and the text would start at W, so none shows.
    const QImage wide = Render(Item(Picture(300, 40), QStringLiteral("HHHH")));
    for (int x = 2; x <= 208; ++x)
        QCOMPARE(Pixel(wide, x, 10), QColor(10, 200, 30).name());
    // In a box 210 wide the picture may fill columns 1 to 208; column 209 belongs to the frame.
    QCOMPARE(Pixel(wide, 209, 10), kFrame.name());
    // The picture is 40 high and ends at row 40, so any ink between row 41 and the frame would be
    // text.
    QVERIFY(!HasInk(wide, QRect(1, 41, 208, 40)));

    // Taller than the box: copied H - 2 high.
    const QImage tall = Render(Item(Picture(50, 100), QStringLiteral("HHHH")));
    for (int y = 2; y <= 80; ++y)
        QCOMPARE(Pixel(tall, 10, y), QColor(10, 200, 30).name());
    QCOMPARE(Pixel(tall, 10, 81), kFrame.name());
}

void TestNotifyPicture::textWrapsFromTopAndIsClipped()
{
    // Forty words are far too wide for one line and too many for the box, so both wrapping and
    // clipping are put to use.
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("word ");
    const QImage image = Render(Item(QImage(), text));
    const int lineHeight = qRound(QFontMetricsF(*Item(QImage(), text).font).height());
    QVERIFY(HasInk(image, QRect(2, 3, 206, lineHeight)));
    QVERIFY(HasInk(image, QRect(2, 3 + lineHeight, 206, lineHeight)));
    // The text rectangle ends 3 pixels above the bottom: clipped there.
    QVERIFY(!HasInk(image, QRect(1, 79, 208, 2)));
    // Column 208 lies between the text and the frame and must stay white.
    QVERIFY(!HasInk(image, QRect(208, 1, 1, 80)));
}

void TestNotifyPicture::noTemplateDrawsEmptyBox()
{
    // No item is ever set here. The box must still get its frame and a white inside, with no
    // magenta left.
    CNotifyPicture picture;
    picture.resize(40, 20);
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    picture.DrawNotification(painter);
    painter.end();
    CheckFrame(image);
    QVERIFY(!HasInk(image, QRect(1, 1, 38, 18)));
}

void TestNotifyPicture::wrapWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fitting"); // the width is this text's width
    // Giving the width as a text keeps the rows independent of the real size of the font's
    // letters.
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("fits") << "one two"
                          << "one two three" << QStringList{"one two"};
    QTest::newRow("breaks at blanks") << "one two three"
                                      << "one two" << QStringList{"one two", "three"};
    QTest::newRow("blanks inside a line kept") << "one  two"
                                               << "one  two" << QStringList{"one  two"};
    // A carriage return with a line feed is a single break and leaves no empty line.
    QTest::newRow("line breaks") << "one\r\ntwo\nthree"
                                 << "one two three" << QStringList{"one", "two", "three"};
    // A word wider than the line is cut and not carried on. The cut word fills the line, so "b"
    // goes to the next one.
    QTest::newRow("long word cut with ellipsis")
        << "a abcdefghijklmnop b"
        << "abcdef..." << QStringList{"a", "abcdef...", "b"};
    QTest::newRow("long word at the start")
        << QString(5000, u'x') + QStringLiteral(" b") << "xxxx..." << QStringList{"xxxx...", "b"};
    // Tags and entities are neither interpreted nor removed.
    QTest::newRow("markup stays text") << "<b>&amp;</b>"
                                       << "<b>&amp;</b>" << QStringList{"<b>&amp;</b>"};
}

void TestNotifyPicture::wrapWords()
{
    QFETCH(QString, text);
    QFETCH(QString, fitting);
    QFETCH(QStringList, expected);
    const QFontMetricsF metrics(CreateWin32Font(QStringLiteral("Arial"), 15, 7));
    QCOMPARE(WrapWords(text, metrics, metrics.horizontalAdvance(fitting)), expected);
}

void TestNotifyPicture::hugeTextsWrapInBoundedTime_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("no blanks") << QString(100000, u'W');
    QTest::newRow("short words") << QStringLiteral("Wi ").repeated(100000);
    QTest::newRow("line breaks") << QStringLiteral("W\n").repeated(100000);
    // U+0301 is a combining accent, so all 100000 of them join the W into one character on screen,
    // with no place inside to break.
    QTest::newRow("one endless cluster") << QStringLiteral("W") + QString(100000, QChar(0x0301));
}

void TestNotifyPicture::hugeTextsWrapInBoundedTime()
{
    // Only the lines that show are wrapped, and only what can show of each
    // is measured: milliseconds. Wrapping everything took minutes.
    QFETCH(QString, text);
    Render(Item(QImage(), QStringLiteral("W")), QSize(510, 82)); // loads the font
    QElapsedTimer timer;
    timer.start();
    const QImage image = Render(Item(QImage(), text), QSize(510, 82));
    QVERIFY(HasInk(image, QRect(2, 3, 506, 20)));
    const QFontMetricsF metrics(CreateWin32Font(QStringLiteral("Arial"), 20, 10));
    // The last argument limits the result to four lines, and 506 is the text width of a box 510
    // wide, with 2 pixels off each side.
    const qsizetype lines = WrapWords(text, metrics, 506, 4).size();
    QVERIFY(lines >= 1 && lines <= 4);
    // The time covers drawing as well as the separate wrapping, but not the first loading of the
    // font.
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
}

QTEST_MAIN(TestNotifyPicture)
#include "tst_notifypicture.moc"
