// SPDX-License-Identifier: MIT
#pragma once

#include "feedaddress.h"
#include "feedchild.h"
#include "settings.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QMenu;
class QWidget;

// What the program follows and the Follow menu that changes it: the
// simulated match or a bundled real match (each played by a match feed of
// its own), or a feed address. The choice made in the menu is stored as the
// "Follow" setting: "sim", a bundled match's file name, or the address.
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
    // the built-in address. A stored match is started here and waited for.
    void Start(Chosen fromCommandLine);

    // Adds the Follow submenu to `menu`; its entries are read when it is
    // first shown.
    QMenu* AddMenu(QMenu* menu);
    void FillMenu();
    QMenu* Menu() const { return menu_; }

    // Ends the match feed now.
    void End();

    // The feed's address changed: the monitor starts afresh.
    std::function<void()> onNewMatch;
    // The choice was stored, or not.
    std::function<void(ProfileStatus)> onSaved;

    // The match feed at work, if any.
    const FeedChild* Child() const { return child.get(); }

private:
    void ChooseMatch(const QString& setting, const FeedChild::Match& match);
    void ChooseAddress();
    void Follow(const QByteArray& url, const QString& setting);
    void MarkChoice();
    // A stored choice, started: false when it is not one.
    bool StartStored(const QString& setting);

    QWidget* window;
    Places places;
    std::shared_ptr<FeedAddress> address = std::make_shared<FeedAddress>();
    std::unique_ptr<FeedChild> child;
    // A match feed starting for a choice of the menu, until it says where.
    std::unique_ptr<FeedChild> starting;
    QString followed; // the setting form of what is followed now
    QMenu* menu_ = nullptr;
    QActionGroup* group = nullptr;
};
