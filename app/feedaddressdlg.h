// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDialog>

class QLabel;
class QLineEdit;

// Asks for the address of a score feed to follow. OK takes only an http
// address with a server, of at most kMaxLength characters (the Follow
// setting keeps every one of those); anything else is refused with a line
// that says what is wrong, and the dialog stays open. A password in the
// current address is shown masked, and kept when the mask is left as it is.
class CFeedAddressDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr qsizetype kMaxLength = 2000;
    // Stands for the current password in the field.
    static constexpr char kPasswordMask[] = "********";

    explicit CFeedAddressDlg(const QByteArray& current, QWidget* parent = nullptr);

    // The address taken by OK, with the current password when its mask was
    // kept.
    QByteArray Address() const { return address; }

    void accept() override;

    QLineEdit* Edit() const { return edit; }
    QLabel* Problem() const { return problem; }

private:
    QLineEdit* edit = nullptr;
    QLabel* problem = nullptr;
    QByteArray address;
    QString password; // the current address's, as written in it
};
