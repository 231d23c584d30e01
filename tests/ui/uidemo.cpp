// SPDX-License-Identifier: MIT
// Shows the scoreboard with a score card and, optionally, one pop-up of an
// alert family, for looking at them under a real window manager:
//   uidemo [card.xml] [family]
// Families are numbered as AlertFamily counts them: 0 bowler, 1 batsman,
// 2 four, 3 six, 4 result, 5 match, and so on.

#include "notifydlg.h"
#include "scoreboard.h"
#include "scorexml.h"

#include <QApplication>
#include <QFile>
#include <QScreen>

namespace {

// An alert text for each of the first families, like the alert rules write
// them; a family after those shows its template's name.
const char* const kTexts[] = {
    "current bowler Bowler One",
    "Batter One hits century ",
    "Batter One ' FOUR ' ",
    "Batter One ' SIXER' ",
    "Team North won by 4 wickets  Team North won the final with two overs to spare",
    "2 Innings  , Toss won by : Team North , Batting : Team North",
};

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
        if (index < 0 || index >= int(kAlertFamilyCount))
            return 1;
        const auto family = AlertFamily(index);
        const NotifyTemplates templates = PopupTemplates();
        NotifyItem item = templates[family];
        item.text =
            QString::fromUtf8(index < int(std::size(kTexts)) ? kTexts[index] : LookOf(family).item);
        if (LookOf(family).staysOnceRaised)
            item.seconds = 0; // as its first alert sets it
        CNotifyDlg::ShowNotify(item, &window);
    }
    return app.exec();
}
