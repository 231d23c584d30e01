// SPDX-License-Identifier: MIT
#include "follower.h"

#include "bundledmatches.h"
#include "feedaddressdlg.h"

#include <QActionGroup>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QWidget>

namespace {

const QString kSimulated = QStringLiteral("sim");
// Starting a match feed reads its whole match first: well under a second.
constexpr int kFeedStartMs = 30000;

bool IsAddress(const QString& setting)
{
    return setting.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

} // namespace

Follower::Follower(QWidget* w, Places p) : QObject(w), window(w), places(std::move(p)) {}

Follower::Places Follower::InstalledPlaces()
{
    const QString folder = ProgramFolder();
    return {FeedChild::FindProgram(folder), MatchesFolder(folder)};
}

Follower::~Follower()
{
    End();
}

void Follower::End()
{
    starting.reset();
    child.reset();
}

void Follower::Start(Chosen fromCommandLine)
{
    if (!fromCommandLine.url.isEmpty()) {
        child = std::move(fromCommandLine.child);
        followed = fromCommandLine.setting;
        address->Set({fromCommandLine.url, {}});
        return;
    }
    if (!qgetenv("STUMPWATCH_FEED_URL").isEmpty())
        return;
    const QString stored = GetProfileString(SETTING_FOLLOW, QString());
    if (!stored.isEmpty())
        StartStored(stored);
}

bool Follower::StartStored(const QString& setting)
{
    if (IsAddress(setting)) {
        // Checked by the monitor before each poll: one that cannot be
        // followed says why in the caption.
        followed = setting;
        address->Set({setting.toUtf8(), {}, true});
        return true;
    }
    FeedChild::Match match;
    if (setting != kSimulated) {
        // Only a bundled match, by its file name, is ever stored.
        if (setting.contains(QLatin1Char('/')) || places.matchesFolder.isEmpty())
            return false;
        match.file = FindMatch(setting, places.matchesFolder);
        if (match.file.isEmpty()) {
            followed = setting;
            address->Set({{}, QStringLiteral("the match %1 is not installed").arg(setting)});
            return true;
        }
    }
    followed = setting;
    auto feed = std::make_unique<FeedChild>();
    QString why;
    QByteArray url;
    if (!feed->Start(places.feedProgram, match, why) ||
        !feed->WaitForAddress(kFeedStartMs, url, why)) {
        address->Set({{}, why});
        return true;
    }
    child = std::move(feed);
    address->Set({url, {}});
    return true;
}

QMenu* Follower::AddMenu(QMenu* parentMenu)
{
    menu_ = parentMenu->addMenu(QStringLiteral("&Follow"));
    connect(menu_, &QMenu::aboutToShow, this, &Follower::FillMenu);
    return menu_;
}

void Follower::FillMenu()
{
    if (!menu_->isEmpty()) {
        MarkChoice();
        return;
    }
    group = new QActionGroup(menu_);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    const auto add = [this](const QString& text, const QString& setting,
                            const std::function<void()>& chosen) {
        QAction* action = menu_->addAction(text);
        action->setCheckable(true);
        action->setData(setting);
        group->addAction(action);
        // The mark moves only once the choice has taken effect.
        connect(action, &QAction::triggered, this, [this, chosen] {
            MarkChoice();
            chosen();
        });
    };
    add(QStringLiteral("&Simulated match"), kSimulated,
        [this] { ChooseMatch(kSimulated, FeedChild::Match{}); });
    for (const MatchInfo& match : BundledMatches(places.matchesFolder)) {
        // An ampersand in a name is not a shortcut.
        QString text = MatchMenuText(match);
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        add(text, match.fileName, [this, match] {
            ChooseMatch(match.fileName, FeedChild::Match{match.path, -1});
        });
    }
    menu_->addSeparator();
    add(QStringLiteral("Feed &address..."), QStringLiteral("http://"), [this] { ChooseAddress(); });
    MarkChoice();
}

void Follower::MarkChoice()
{
    if (!group)
        return;
    for (QAction* action : group->actions()) {
        const QString setting = action->data().toString();
        action->setChecked(setting == QLatin1String("http://") ? IsAddress(followed)
                                                               : setting == followed);
    }
}

void Follower::ChooseMatch(const QString& setting, const FeedChild::Match& match)
{
    // The old feed serves on until the new one says where it is.
    starting = std::make_unique<FeedChild>();
    FeedChild* feed = starting.get();
    const auto failed = [this, feed](const QString& why) {
        if (starting.get() != feed)
            return;
        starting.release()->deleteLater(); // it may be telling us now
        QMessageBox box(QMessageBox::Warning, QStringLiteral("StumpWatch"),
                        QStringLiteral("StumpWatch could not start the match feed:\n%1").arg(why),
                        QMessageBox::Ok, window);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    QString why;
    if (!feed->Start(places.feedProgram, match, why)) {
        failed(why);
        return;
    }
    connect(feed, &FeedChild::Failed, this, failed);
    connect(feed, &FeedChild::Ready, this, [this, feed, setting](const QByteArray& url) {
        if (starting.get() != feed)
            return;
        child.reset(starting.release());
        Follow(url, setting);
    });
    feed->WatchForAddress();
}

void Follower::ChooseAddress()
{
    CFeedAddressDlg dialog(IsAddress(followed) ? followed.toUtf8() : QByteArray(), window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    starting.reset();
    child.reset();
    Follow(dialog.Address(), QString::fromUtf8(dialog.Address()));
}

void Follower::Follow(const QByteArray& url, const QString& setting)
{
    followed = setting;
    address->Set({url, {}});
    MarkChoice();
    if (onNewMatch)
        onNewMatch();
    const ProfileStatus status = WriteProfileString(SETTING_FOLLOW, setting);
    if (onSaved)
        onSaved(status);
}
