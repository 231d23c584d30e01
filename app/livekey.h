// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <functional>

// The live scores provider's key (CricketData.org), kept in the desktop's
// keyring (the Secret Service of GNOME Keyring, KWallet or KeePassXC, through
// QtKeychain) and never in the settings file. Where there is no keyring, a
// key given in this run is kept in memory until the program ends. Each call
// is an asynchronous job: `done` is called once, from the event loop, unless
// `context` has gone first. Interface thread only.
namespace LiveKey {

// The environment variable the match feed reads the key from: the only way
// the key reaches a child, and a key of the user's own for this run.
inline constexpr char kEnvironment[] = "CRICKETDATA_API_KEY";

struct Found {
    QString key;           // empty: none
    QString keyringFailed; // the keyring could not be asked, in a line
};
// The key given in this run, else the one in the environment, else the one
// in the keyring.
void Read(QObject* context, std::function<void(const Found&)> done);

struct Stored {
    bool inKeyring = false;
    QString keyringFailed; // not stored there: kept for this run only, and why
};
// Keeps `key` for this run and stores it in the keyring.
void Store(QObject* context, const QString& key, std::function<void(const Stored&)> done);

// Forgets the key of this run and deletes the one in the keyring; `done`
// gets what went wrong, or nothing.
void Forget(QObject* context, std::function<void(const QString& failed)> done);

// Forgets the key of this run only, so that the next Read asks the keyring
// again (what a new start does).
void ForgetRunCopy();

// `text` with every occurrence of `key` blanked out: a text shown to the
// user never carries it, whatever a program or library put into it.
QString WithoutKey(QString text, const QString& key);

} // namespace LiveKey
