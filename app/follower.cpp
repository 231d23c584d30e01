// SPDX-License-Identifier: MIT
#include "follower.h"

#include "bundledmatches.h"
#include "feedaddressdlg.h"
#include "livekey.h"
#include "livekeydlg.h"

#include <QActionGroup>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QWidget>

#ifndef STUMPWATCH_BUILT_IN_FEED
#error "STUMPWATCH_BUILT_IN_FEED must be defined by the build"
#endif

namespace {

const QString kSimulated = QStringLiteral("sim");
const QString kLivePrefix = QStringLiteral("cricketdata:");
const QString kFeedStopped = QStringLiteral("The match feed stopped: ");

bool IsAddress(const QString& setting)
{
    return setting.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

// An ampersand in a name is not a shortcut.
QString MenuText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString LiveEntryText(const LiveMatch& match)
{
    QString text = match.teams.isEmpty() ? match.id : match.teams;
    if (!match.matchType.isEmpty())
        text += QStringLiteral(" (%1)").arg(match.matchType);
    if (!match.score.isEmpty())
        text += QStringLiteral(": ") + match.score;
    return MenuText(text);
}

} // namespace

Follower::Follower(QWidget* w, Places p) : QObject(w), window(w), places(std::move(p))
{
    // On the monitor thread: the answer comes from the event loop.
    address->SetOnFeedWanted([this] {
        QMetaObject::invokeMethod(
            this, [this] { RestartFeed(); }, Qt::QueuedConnection);
    });
}

Follower::Places Follower::InstalledPlaces()
{
    const QString folder = ProgramFolder();
    return {FeedChild::FindProgram(folder), MatchesFolder(folder)};
}

Follower::~Follower()
{
    address->SetOnFeedWanted({});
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
        if (fromCommandLine.child)
            Adopt(std::move(fromCommandLine.child));
        followed = fromCommandLine.setting;
        address->Set({fromCommandLine.url, {}});
        return;
    }
    if (!qgetenv("STUMPWATCH_FEED_URL").isEmpty())
        return;
    const QString stored = GetProfileString(SETTING_FOLLOW, QString());
    if (!stored.isEmpty() && StartStored(stored))
        return;
    // The build's own address, when it was given one, is followed as
    // before; the default one serves nothing, so the user chooses first.
    nothingChosen = !STUMPWATCH_BUILT_IN_FEED;
}

QString Follower::WaitingText() const
{
    if (nothingChosen)
        return QStringLiteral("Choose a match: right-click, Follow, Live matches");
    if (storedStarting)
        return QStringLiteral("Connecting...");
    return QString();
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
    if (setting.startsWith(kLivePrefix)) {
        // Only an id goes to the feed's command line.
        const QString id = setting.mid(kLivePrefix.size());
        if (!IsLiveMatchId(id))
            return false;
        StartStoredLive(setting, id);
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
        !feed->WaitForAddress(FeedChild::kAddressMs, url, why)) {
        address->Set({{}, why});
        return true;
    }
    Adopt(std::move(feed));
    address->Set({url, {}});
    return true;
}

void Follower::Adopt(std::unique_ptr<FeedChild> feed)
{
    child = std::move(feed);
    stopped.reset();
    childStarted.start();
    FeedChild* adopted = child.get();
    connect(adopted, &FeedChild::Stopped, this, [this, adopted](const QString& why) {
        if (child.get() == adopted)
            FeedStopped(why);
    });
    adopted->WatchForEnd();
}

void Follower::FeedStopped(const QString& why)
{
    // Reaped already; it is telling us now.
    stopped = child->Started();
    child.release()->deleteLater();
    address->Set({{}, kFeedStopped + why, false, true});
}

void Follower::RestartFeed()
{
    if (!stopped || starting || !address->Get().feedStopped)
        return;
    if (childStarted.isValid() && childStarted.elapsed() < restartSpacing.count())
        return;
    childStarted.start();
    const FeedChild::Match match = *stopped;
    if (match.liveId.isEmpty()) {
        StartAgain(match, QString());
        return;
    }
    const QString setting = followed;
    LiveKey::Read(this, [this, match, setting](const LiveKey::Found& found) {
        if (followed != setting || !stopped || starting)
            return;
        if (found.key.isEmpty())
            address->Set({{}, kFeedStopped + QStringLiteral("no live scores key"), false, true});
        else
            StartAgain(match, found.key);
    });
}

void Follower::StartAgain(const FeedChild::Match& match, const QString& key)
{
    starting = std::make_unique<FeedChild>();
    FeedChild* feed = starting.get();
    const auto failed = [this, feed, key](const QString& text) {
        if (starting.get() != feed)
            return;
        starting.release()->deleteLater(); // it may be telling us now
        address->Set({{}, kFeedStopped + LiveKey::WithoutKey(text, key), false, true});
    };
    QString why;
    if (!feed->Start(places.feedProgram, match, why, key)) {
        failed(why);
        return;
    }
    connect(feed, &FeedChild::Failed, this, failed);
    connect(feed, &FeedChild::Ready, this, [this, feed](const QByteArray& url) {
        if (starting.get() != feed)
            return;
        Adopt(std::unique_ptr<FeedChild>(starting.release()));
        address->Set({url, {}});
        Announce();
    });
    feed->WatchForAddress();
}

void Follower::StartStoredLive(const QString& setting, const QString& id)
{
    // The key comes from the keyring, and the live feed may take a call to
    // the provider before it serves: neither is waited for here. The monitor
    // starts once the feed has said where it is, or why it is not.
    followed = setting;
    storedStarting = true;
    LiveKey::Read(this, [this, setting, id](const LiveKey::Found& found) {
        if (!storedStarting || followed != setting)
            return;
        if (found.key.isEmpty()) {
            address->Set({{},
                          QStringLiteral("no live scores key: choose Live scores key... in the "
                                         "Follow menu")});
            Announce();
            return;
        }
        FeedChild::Match match;
        match.liveId = id;
        ChooseMatch(setting, match, found.key, false);
    });
}

QMenu* Follower::AddMenu(QMenu* parentMenu)
{
    menu_ = parentMenu->addMenu(QStringLiteral("&Follow"));
    connect(menu_, &QMenu::aboutToShow, this, &Follower::FillMenu);
    return menu_;
}

QAction* Follower::AddChoice(QMenu* into, const QString& text, const QString& setting,
                             const std::function<void()>& chosen)
{
    QAction* action = into->addAction(text);
    action->setCheckable(true);
    action->setData(setting);
    group->addAction(action);
    // The mark moves only once the choice has taken effect.
    connect(action, &QAction::triggered, this, [this, chosen] {
        MarkChoice();
        chosen();
    });
    return action;
}

void Follower::FillMenu()
{
    if (!menu_->isEmpty()) {
        MarkChoice();
        return;
    }
    group = new QActionGroup(menu_);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    AddChoice(menu_, QStringLiteral("&Simulated match"), kSimulated,
              [this] { ChooseMatch(kSimulated, FeedChild::Match{}); });
    for (const MatchInfo& match : BundledMatches(places.matchesFolder)) {
        AddChoice(menu_, MenuText(MatchMenuText(match)), match.fileName, [this, match] {
            ChooseMatch(match.fileName, FeedChild::Match{match.path, -1, {}});
        });
    }
    menu_->addSeparator();
    liveMenu_ = menu_->addMenu(QStringLiteral("&Live matches"));
    // Its entries come when it opens; until then it must not look empty, or
    // a menu would not offer to open it.
    SetLiveEntries(
        [this] { liveMenu_->addAction(QStringLiteral("Loading..."))->setEnabled(false); });
    connect(liveMenu_, &QMenu::aboutToShow, this, &Follower::FillLiveMenu);
    AddChoice(menu_, QStringLiteral("Feed &address..."), QStringLiteral("http://"),
              [this] { ChooseAddress(); });
    MarkChoice();
}

void Follower::SetLiveEntries(const std::function<void()>& add)
{
    for (QAction* action : std::as_const(liveEntries)) {
        if (group)
            group->removeAction(action);
        liveMenu_->removeAction(action);
        action->deleteLater(); // it may be the one being triggered
    }
    liveEntries.clear();
    const QList<QAction*> before = liveMenu_->actions();
    add();
    for (QAction* action : liveMenu_->actions()) {
        if (!before.contains(action))
            liveEntries << action;
    }
}

void Follower::FillLiveMenu()
{
    if (!liveMenu_ || liveLoading)
        return;
    if (lastList && listedAt.isValid() && listedAt.elapsed() < kLiveListMs) {
        ShowLiveList();
        return;
    }
    liveLoading = true;
    SetLiveEntries(
        [this] { liveMenu_->addAction(QStringLiteral("Loading..."))->setEnabled(false); });
    LiveKey::Read(this, [this](const LiveKey::Found& found) {
        if (found.key.isEmpty()) {
            liveLoading = false;
            lastList.reset();
            SetLiveEntries([this] {
                connect(liveMenu_->addAction(QStringLiteral("Live scores &key...")),
                        &QAction::triggered, this, &Follower::ChooseKey);
            });
            emit LiveMenuFilled();
            return;
        }
        if (!liveRun) {
            liveRun = new LiveListRun(this);
            connect(liveRun, &LiveListRun::Finished, this, [this](const LiveList& list) {
                liveLoading = false;
                lastList = list;
                listedAt.start();
                ShowLiveList();
            });
        }
        liveRun->Start(places.feedProgram, found.key);
    });
}

void Follower::ShowLiveList()
{
    SetLiveEntries([this] {
        const LiveList& list = *lastList;
        if (!list.ok) {
            liveMenu_->addAction(MenuText(list.failure))->setEnabled(false);
        } else if (list.matches.empty()) {
            liveMenu_->addAction(QStringLiteral("No live matches now"))->setEnabled(false);
        }
        for (const LiveMatch& match : list.matches) {
            const QString id = match.id;
            AddChoice(liveMenu_, LiveEntryText(match), kLivePrefix + id,
                      [this, id] { ChooseLive(id); });
        }
        liveMenu_->addSeparator();
        connect(liveMenu_->addAction(QStringLiteral("Live scores &key...")), &QAction::triggered,
                this, &Follower::ChooseKey);
    });
    MarkChoice();
    emit LiveMenuFilled();
}

void Follower::ChooseKey()
{
    CLiveKeyDlg dialog(places.feedProgram, window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The check listed the matches with the new key: that list is the one
    // to show.
    if (dialog.CheckedList()) {
        lastList = *dialog.CheckedList();
        listedAt.start();
    } else {
        lastList.reset();
    }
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

void Follower::ChooseLive(const QString& id)
{
    LiveKey::Read(this, [this, id](const LiveKey::Found& found) {
        if (found.key.isEmpty()) {
            ChooseKey();
            return;
        }
        FeedChild::Match match;
        match.liveId = id;
        ChooseMatch(kLivePrefix + id, match, found.key);
    });
}

void Follower::ChooseMatch(const QString& setting, const FeedChild::Match& match,
                           const QString& key, bool remember)
{
    // The old feed serves on until the new one says where it is.
    starting = std::make_unique<FeedChild>();
    if (remember)
        storedStarting = false;
    FeedChild* feed = starting.get();
    const auto failed = [this, feed, key, remember](const QString& text) {
        if (starting.get() != feed)
            return;
        starting.release()->deleteLater(); // it may be telling us now
        const QString why = LiveKey::WithoutKey(text, key);
        if (!remember) {
            address->Set({{}, why});
            Announce();
            return;
        }
        QMessageBox box(QMessageBox::Warning, QStringLiteral("StumpWatch"),
                        QStringLiteral("StumpWatch could not start the match feed:\n%1").arg(why),
                        QMessageBox::Ok, window);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    QString why;
    if (!feed->Start(places.feedProgram, match, why, key)) {
        failed(why);
        return;
    }
    connect(feed, &FeedChild::Failed, this, failed);
    connect(feed, &FeedChild::Ready, this, [this, feed, setting, remember](const QByteArray& url) {
        if (starting.get() != feed)
            return;
        Adopt(std::unique_ptr<FeedChild>(starting.release()));
        if (remember) {
            Follow(url, setting);
        } else {
            address->Set({url, {}});
            Announce();
        }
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
    stopped.reset();
    Follow(dialog.Address(), QString::fromUtf8(dialog.Address()));
}

void Follower::Announce()
{
    nothingChosen = false;
    storedStarting = false;
    MarkChoice();
    if (onNewMatch)
        onNewMatch();
}

void Follower::Follow(const QByteArray& url, const QString& setting)
{
    followed = setting;
    address->Set({url, {}});
    Announce();
    const ProfileStatus status = WriteProfileString(SETTING_FOLLOW, setting);
    if (onSaved)
        onSaved(status);
}
