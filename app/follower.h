// SPDX-License-Identifier: MIT
#pragma once

#include "feedaddress.h"
#include "feedchild.h"
#include "livelist.h"
#include "settings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QMenu;
class QWidget;

// What the program follows and the Follow menu that changes it: the
// simulated match, a bundled real match or a live match of the provider
// (each played by a match feed of its own), or a feed address. The choice
// made in the menu is stored as the "Follow" setting: "sim", a bundled
// match's file name, "cricketdata:" and the live match's id, or the address.
class Follower : public QObject {
    Q_OBJECT

public:
    struct Places {
        QString feedProgram;   // stumpwatch-feed
        QString matchesFolder; // the bundled matches
    };
    // What the command line chose, already running: the address to follow,
    // the feed that serves it (for --match) and its setting's form, which
    // marks the menu's entry.
    struct Chosen {
        QByteArray url;
        std::unique_ptr<FeedChild> child;
        QString setting;
    };

    // Beside this program, as installed or in the build tree.
    static Places InstalledPlaces();

    Follower(QWidget* window, Places places);
    ~Follower() override;

    // Before Start(): where the feed and the matches are.
    void SetPlaces(Places p) { places = std::move(p); }

    // The address the monitor polls.
    std::shared_ptr<const FeedAddress> Address() const { return address; }

    // At start: the command line's choice when there is one, else the
    // environment variable STUMPWATCH_FEED_URL, else the stored choice, else
    // the built-in address when the build has one. A stored bundled match is
    // started here and waited for; a stored live match starts in the
    // background (it needs the key from the keyring first).
    void Start(Chosen fromCommandLine);

    // Not empty while there is nothing to poll yet: nothing chosen (and no
    // address built in), or a stored live match still starting. It is the
    // caption meanwhile; onNewMatch tells when polling may start.
    QString WaitingText() const;

    // Adds the Follow submenu to `menu`; its entries are read when it is
    // first shown.
    QMenu* AddMenu(QMenu* menu);
    void FillMenu();
    QMenu* Menu() const { return menu_; }
    // Its Live matches submenu (once FillMenu has run): the provider's live
    // matches, asked for when it opens, at most once a minute.
    QMenu* LiveMenu() const { return liveMenu_; }
    void FillLiveMenu();

    // Ends the match feed now.
    void End();

    // The feed's address changed: the monitor starts afresh.
    std::function<void()> onNewMatch;
    // The choice was stored, or not.
    std::function<void(ProfileStatus)> onSaved;

    // The match feed at work, if any.
    const FeedChild* Child() const { return child.get(); }

    // The list asked for at most this often; the last one is shown meanwhile.
    static constexpr qint64 kLiveListMs = 60000;
    // A match feed that stopped is started again by the next poll, at most
    // this often (counted from its last start).
    static constexpr std::chrono::milliseconds kRestartSpacing{30000};
    void SetRestartSpacing(std::chrono::milliseconds spacing) { restartSpacing = spacing; }

signals:
    // The Live matches submenu shows a list (or says why there is none).
    void LiveMenuFilled();

private:
    // `remember`: a choice of the menu, stored once it takes effect and told
    // in a box when it fails; otherwise a stored one started again, whose
    // failure fails the polls.
    void ChooseMatch(const QString& setting, const FeedChild::Match& match,
                     const QString& key = QString(), bool remember = true);
    void ChooseLive(const QString& id);
    void ChooseAddress();
    void ChooseKey();
    void Follow(const QByteArray& url, const QString& setting);
    // The address changed without a new choice to store.
    void Announce();
    void MarkChoice();
    void ShowLiveList();
    void SetLiveEntries(const std::function<void()>& add);
    QAction* AddChoice(QMenu* into, const QString& text, const QString& setting,
                       const std::function<void()>& chosen);
    // A stored choice, started: false when it is not one.
    bool StartStored(const QString& setting);
    void StartStoredLive(const QString& setting, const QString& id);
    // The feed of what is followed now, watched from now on for its end.
    void Adopt(std::unique_ptr<FeedChild> feed);
    void FeedStopped(const QString& why);
    // A poll asked for the stopped feed: started again unless it was started
    // less than restartSpacing ago.
    void RestartFeed();
    void StartAgain(const FeedChild::Match& match, const QString& key);

    QWidget* window;
    Places places;
    std::shared_ptr<FeedAddress> address = std::make_shared<FeedAddress>();
    std::unique_ptr<FeedChild> child;
    // A match feed starting for a choice of the menu, until it says where.
    std::unique_ptr<FeedChild> starting;
    // What the feed that stopped was started for, until it serves again.
    std::optional<FeedChild::Match> stopped;
    QElapsedTimer childStarted;
    std::chrono::milliseconds restartSpacing = kRestartSpacing;
    QString followed; // the setting form of what is followed now
    bool nothingChosen = false;
    bool storedStarting = false;
    QMenu* menu_ = nullptr;
    QActionGroup* group = nullptr;
    QMenu* liveMenu_ = nullptr;
    QList<QAction*> liveEntries;
    LiveListRun* liveRun = nullptr;
    bool liveLoading = false;
    std::optional<LiveList> lastList;
    QElapsedTimer listedAt;
};
