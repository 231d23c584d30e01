// SPDX-License-Identifier: MIT
#include "feedaddressdlg.h"

#include "feedurl.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CFeedAddressDlg::CFeedAddressDlg(const QByteArray& current, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Feed address"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Follow the score feed at this &address:"), this);
    edit = new QLineEdit(QString::fromUtf8(current), this);
    edit->setPlaceholderText(QStringLiteral("http://host:port/cricketcard/aspfiles/coke.asp"));
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(edit->placeholderText()) + 24);
    label->setBuddy(edit);
    problem = new QLabel(this);
    problem->setTextFormat(Qt::PlainText);
    problem->setWordWrap(true);
    problem->setStyleSheet(QStringLiteral("color: #b00000"));
    problem->hide();
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CFeedAddressDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFeedAddressDlg::reject);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(problem);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CFeedAddressDlg::accept()
{
    const QByteArray typed = edit->text().trimmed().toUtf8();
    QString why;
    if (!CheckFollowAddress(typed, why)) {
        problem->setText(why);
        problem->show();
        edit->setFocus();
        edit->selectAll();
        return;
    }
    address = typed;
    QDialog::accept();
}
