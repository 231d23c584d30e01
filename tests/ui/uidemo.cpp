// Shows the scoreboard with a score card and, optionally, one pop-up of an
// alert family, for looking at them under a real window manager:
//   uidemo [card.xml] [family 0-5]
// Families: 0 bowler, 1 batsman, 2 four, 3 six, 4 result, 5 match.

#include "notifydlg.h"
#include "scoreboard.h"
#include "scorexml.h"
#include "win32font.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QScreen>

namespace {

struct Family {
    int resource;
    QSize pictureSize;
    uint32_t textColour;
    int fontHeight;
    RectL rect;
    int seconds;
    const char* text;
};

const Family kFamilies[] = {
    {141, {50, 75}, 0x00FF6400, 15, {0, 0, 210, 82}, 5, "current bowler Bowler One"},
    {147, {52, 104}, 0x000000FF, 15, {0, 0, 210, 82}, 5, "Batter One hits century "},
    {145, {54, 75}, 0x00408000, 15, {0, 0, 210, 82}, 5, "Batter One ' FOUR ' "},
    {144, {77, 100}, 0x00400080, 15, {0, 0, 210, 102}, 5, "Batter One ' SIXER' "},
    {151,
     {110, 82},
     0x001A6F44,
     20,
     {0, 0, 510, 82},
     0,
     "Team North won by 4 wickets  Team North won the final with two overs to spare"},
    {152,
     {80, 85},
     0x001A6F44,
     20,
     {0, 0, 410, 82},
     7,
     "2 Innings  , Toss won by : Team North , Batting : Team North"},
};

// The family's picture from the resources when they are linked in,
// otherwise a labelled placeholder of the same size.
QImage Picture(const Family& family)
{
    QImage image(QStringLiteral(":/JPEG/%1").arg(family.resource));
    if (!image.isNull())
        return image;
    image = QImage(family.pictureSize, QImage::Format_RGB32);
    image.fill(QColor(170, 190, 210));
    QPainter painter(&image);
    painter.setPen(Qt::darkBlue);
    painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    painter.drawLine(0, 0, image.width() - 1, image.height() - 1);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(family.resource));
    return image;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();

    MatchScore score;
    if (args.size() > 1) {
        QFile file(args.at(1));
        QString error;
        if (!file.open(QIODevice::ReadOnly) || !ParseScoreXml(file.readAll(), &score, error)) {
            qWarning("cannot read %s", qPrintable(args.at(1)));
            return 1;
        }
    }

    // A grey desktop, so that the pop-up's black frame shows on screenshots.
    QWidget backdrop(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
    backdrop.setPalette(QPalette(QColor(128, 128, 128)));
    backdrop.setAutoFillBackground(true);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        backdrop.setGeometry(screen->geometry());
    backdrop.show();

    QWidget window;
    window.setWindowTitle(QStringLiteral("Team North 187/4 (38.2)"));
    window.resize(447, 158);
    window.move(40, 40);
    auto* board = new CScoreBoard(&window);
    board->setGeometry(0, 0, 447, 156);
    board->SetSnapshot(score);
    window.show();

    if (args.size() > 2) {
        const int index = args.at(2).toInt();
        if (index < 0 || index > 5)
            return 1;
        const Family& family = kFamilies[index];
        NotifyItem item;
        item.textColour = family.textColour;
        item.picture = Picture(family);
        item.font =
            CreateWin32Font(QStringLiteral("Arial"), family.fontHeight, family.fontHeight / 2);
        item.text = QString::fromUtf8(family.text);
        item.rect = family.rect;
        item.seconds = family.seconds;
        CNotifyDlg::ShowNotify(item, &window);
    }
    return app.exec();
}
