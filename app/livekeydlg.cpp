// SPDX-License-Identifier: MIT
#include "livekeydlg.h"

#include "livekey.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the key dialog and takes it through three states. Pressing OK moves Entering to Checking
// and hands the typed key to a LiveListRun. A list that is not ok goes to Refused, which returns
// to Entering; a good one is kept in `checked` and the key goes to LiveKey::Store, whose reply
// sets Stored. From then on OK closes the dialog. Checked is emitted at the end of either path.
CLiveKeyDlg::CLiveKeyDlg(const QString& feedProgram, QWidget* parent)
    : QDialog(parent), program(feedProgram)
{
    setWindowTitle(QStringLiteral("Live scores key"));
    auto* layout = new QVBoxLayout(this);
    auto* about = new QLabel(
        QStringLiteral("StumpWatch follows live matches through CricketData.org, which gives "
                       "each user a key of their own, free for 100 calls a day. Get one at "
                       "https://cricketdata.org and paste it here.\n\n"
                       "The key is kept in your desktop's keyring, never in StumpWatch's "
                       "settings file."),
        this);
    about->setTextFormat(Qt::PlainText);
    about->setWordWrap(true);
    about->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(about);

    auto* label = new QLabel(QStringLiteral("CricketData.org &key:"), this);
    edit = new QLineEdit(this);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(256);
    label->setBuddy(edit);
    layout->addWidget(label);
    layout->addWidget(edit);

    status = new QLabel(this);
    // Plain text, since the status can quote lines from the feed or the keyring, and markup in
    // them must show as written.
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    layout->addWidget(status);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // ResetRole makes the box emit neither accepted nor rejected for this button, so a click
    // leaves the dialog open.
    forget = buttons->addButton(QStringLiteral("&Forget the key"), QDialogButtonBox::ResetRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CLiveKeyDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CLiveKeyDlg::reject);
    connect(forget, &QPushButton::clicked, this, [this] {
        forget->setEnabled(false);
        // With the dialog as context, a reply that comes after it is gone is dropped and `this` is
        // not used.
        LiveKey::Forget(this, [this](const QString& failed) {
            forget->setEnabled(true);
            status->setText(failed.isEmpty()
                                ? QStringLiteral("The key is forgotten.")
                                : QStringLiteral("The keyring could not forget the key: ") +
                                      failed);
        });
    });
    resize(420, sizeHint().height());
}

QPushButton* CLiveKeyDlg::OkButton() const
{
    return buttons->button(QDialogButtonBox::Ok);
}

void CLiveKeyDlg::accept()
{
    if (state == State::Stored) {
        QDialog::accept();
        return;
    }
    // The state stays Checking until Store has replied, so a direct call of accept() cannot start
    // a second check during the save either.
    if (state == State::Checking)
        return;
    const QString key = edit->text().trimmed();
    if (key.isEmpty()) {
        status->setText(QStringLiteral("Paste the key first."));
        return;
    }
    state = State::Checking;
    edit->setEnabled(false);
    OkButton()->setEnabled(false);
    forget->setEnabled(false);
    status->setText(QStringLiteral("Checking the key with CricketData.org..."));
    // One run serves every attempt. Connecting only when it is made keeps a retry from handling
    // Finished twice.
    if (!run) {
        run = new LiveListRun(this);
        connect(run, &LiveListRun::Finished, this, [this](const LiveList& list) {
            // Read again rather than captured: this connection outlives the first attempt, and the
            // disabled field still holds the key just sent.
            const QString tried = edit->text().trimmed();
            if (!list.ok) {
                Refused(list.failure);
                return;
            }
            // Set before Store is called, because its reply reads *checked.
            checked = list;
            LiveKey::Store(this, tried, [this, tried](const LiveKey::Stored& stored) {
                // Reached even when the keyring failed, as Store then holds the key in memory for
                // this run.
                state = State::Stored;
                OkButton()->setEnabled(true);
                OkButton()->setText(QStringLiteral("Close"));
                QString text = QStringLiteral("The key works");
                const QString left = CallsLeftText(*checked);
                text += left.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + left + '.';
                text += stored.inKeyring
                            ? QStringLiteral(" It is kept in the desktop's keyring.")
                            : QStringLiteral(" There is no keyring to keep it in (%1): it is kept "
                                             "until StumpWatch ends.")
                                  .arg(LiveKey::WithoutKey(stored.keyringFailed, tried));
                status->setText(text);
                emit Checked(true);
            });
        });
    }
    run->Start(program, key);
}

// Takes any failed check, a feed that did not start or timed out included. The typed text stays
// for another try, and a key stored earlier is untouched.
void CLiveKeyDlg::Refused(const QString& why)
{
    state = State::Entering;
    edit->setEnabled(true);
    OkButton()->setEnabled(true);
    forget->setEnabled(true);
    status->setText(QStringLiteral("The key was not accepted, and is not stored: ") + why);
    edit->setFocus();
    emit Checked(false);
}
