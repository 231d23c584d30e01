// SPDX-License-Identifier: MIT
#include "feedaddressdlg.h"

#include "feedurl.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Where the password of an address is, as written: after the first ':' of
// the user part, which ends at the last '@' before the path. Empty (at -1)
// when it has none. Read as text rather than parsed, so that the field
// keeps the address exactly as it was written.
struct PasswordSpan {
    qsizetype at = -1;
    qsizetype length = 0;
};

PasswordSpan FindPassword(const QString& url)
{
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return {};
    const qsizetype start = scheme + 3;
    qsizetype end = start;
    while (end < url.size() && !QStringView(u"/?#").contains(url[end]))
        ++end;
    const qsizetype userEnd = url.lastIndexOf(QLatin1Char('@'), end - 1);
    if (userEnd < start)
        return {};
    const qsizetype colon = url.indexOf(QLatin1Char(':'), start);
    if (colon < 0 || colon > userEnd)
        return {};
    return {colon + 1, userEnd - colon - 1};
}

} // namespace

CFeedAddressDlg::CFeedAddressDlg(const QByteArray& current, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Feed address"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Follow the score feed at this &address:"), this);
    // The password is never shown: a mask stands for it.
    QString shown = QString::fromUtf8(current);
    if (const PasswordSpan span = FindPassword(shown); span.length > 0) {
        password = shown.mid(span.at, span.length);
        shown.replace(span.at, span.length, QLatin1String(kPasswordMask));
    }
    edit = new QLineEdit(shown, this);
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
    QString typed = edit->text().trimmed();
    // The mask left as it was: the current password.
    if (const PasswordSpan span = FindPassword(typed);
        !password.isEmpty() && span.at >= 0 &&
        QStringView(typed).mid(span.at, span.length) == QLatin1String(kPasswordMask))
        typed.replace(span.at, span.length, password);
    QString why;
    if (typed.size() > kMaxLength) {
        why = QStringLiteral("This address is %1 characters long: an address can have at most "
                             "%2.")
                  .arg(typed.size())
                  .arg(kMaxLength);
    }
    if (!why.isEmpty() || !CheckFollowAddress(typed.toUtf8(), why)) {
        problem->setText(why);
        problem->show();
        edit->setFocus();
        edit->selectAll();
        return;
    }
    address = typed.toUtf8();
    QDialog::accept();
}
