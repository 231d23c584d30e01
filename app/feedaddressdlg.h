// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDialog>

class QLabel;
class QLineEdit;

// Asks for the address of a score feed to follow. OK takes only an http
// address with a server; anything else is refused with a line that says
// what is wrong, and the dialog stays open.
class CFeedAddressDlg : public QDialog {
    Q_OBJECT

public:
    explicit CFeedAddressDlg(const QByteArray& current, QWidget* parent = nullptr);

    // The address taken by OK.
    QByteArray Address() const { return address; }

    void accept() override;

    QLineEdit* Edit() const { return edit; }
    QLabel* Problem() const { return problem; }

private:
    QLineEdit* edit = nullptr;
    QLabel* problem = nullptr;
    QByteArray address;
};
