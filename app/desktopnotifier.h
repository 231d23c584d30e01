// SPDX-License-Identifier: MIT
#pragma once

#include "notifyitem.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>

class QDBusPendingCallWatcher;

// Sends alerts to the desktop's notification server (org.freedesktop.Notifications). Never blocks:
// every call is asynchronous. Interface thread only.
class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    explicit DesktopNotifier(QObject* parent = nullptr);
    ~DesktopNotifier() override;

    // `item` is the alert's template copy (monitor/notifyitem.h): item.text is the alert's text,
    // item.picture its picture, item.seconds how long it stays (<= 0: until dismissed),
    // item.family its family. `score` is the score in short form, plain text.
    void Notify(const NotifyItem& item, const QString& score);

signals:
    // The user chose the notification's default action.
    void activated();
    // The server is missing or refused: the caller shows the painted pop-up instead.
    void failed(const NotifyItem& item);

private slots:
    void OnClosed(uint id, uint reason);
    void OnActionInvoked(uint id, const QString& action);

private:
    // Whether the server reads the body as markup; asked once per server.
    // Unanswered: no server answered, so the body is escaped until one starts.
    enum class BodyMarkup { Unknown, Asking, Unanswered, Yes, No };

    struct Waiting {
        NotifyItem item;
        QString score;
    };
    // What is known of one family's notification.
    struct FamilyState {
        uint id = 0;          // the server's id of its last one; 0: none shown
        bool sending = false; // a Notify is waiting for its reply
        // Alerts raised meanwhile: each replaces the one before it, so it
        // goes once that one's id is known.
        std::deque<Waiting> waiting;
    };

    void Keep(std::deque<Waiting>& list, Waiting waiting);
    void Send(const NotifyItem& item, const QString& score);
    void AskCapabilities();
    void Answered(BodyMarkup answer);
    void Sent(QDBusPendingCallWatcher* call, const NotifyItem& item);
    void Fail(const NotifyItem& item, const QString& why);
    void ServerChanged();
    FamilyState* StateOf(const NotifyItem& item);

    // Never false once the program runs: there is a bus to try.
    const bool busExpected;
    std::array<FamilyState, kAlertFamilyCount> families;
    QSet<uint> ours;          // every id of ours the server still shows
    std::deque<Waiting> held; // raised before the server said how it reads the body
    BodyMarkup bodyMarkup = BodyMarkup::Unknown;
    int servers = 0; // owners the service has had since this was made
};
