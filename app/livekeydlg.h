// SPDX-License-Identifier: MIT
#pragma once

#include "livelist.h"

#include <QDialog>
#include <optional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Live scores key...": takes the user's own CricketData.org key. OK checks
// it with one call to the provider (the match feed's list of live matches,
// run in the background with a deadline) and says how many of the day's
// calls are left; only a key that works is stored, in the desktop's keyring
// (or, without one, for this run). The field never shows what is typed.
class CLiveKeyDlg : public QDialog {
    Q_OBJECT

public:
    CLiveKeyDlg(const QString& feedProgram, QWidget* parent = nullptr);

    // First OK: checks the key; once it is stored, OK closes the dialog.
    void accept() override;

    // The list of the check that succeeded, if one did.
    const std::optional<LiveList>& CheckedList() const { return checked; }

    QLineEdit* Edit() const { return edit; }
    QLabel* Status() const { return status; }
    QPushButton* OkButton() const;
    QPushButton* ForgetButton() const { return forget; }

signals:
    // The check has ended, the key stored or refused; the text is Status()'s.
    void Checked(bool stored);

private:
    enum class State { Entering, Checking, Stored };
    void Refused(const QString& why);

    QString program;
    QLineEdit* edit = nullptr;
    QLabel* status = nullptr;
    QDialogButtonBox* buttons = nullptr;
    QPushButton* forget = nullptr;
    LiveListRun* run = nullptr;
    State state = State::Entering;
    std::optional<LiveList> checked;
};
