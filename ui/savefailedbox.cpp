// SPDX-License-Identifier: MIT
#include "savefailedbox.h"

#include "framecentre.h"
#include "settings.h"

#include <QDir>
#include <QMessageBox>

namespace {

QString SaveFailedText()
{
    return QStringLiteral("StumpWatch could not save its settings to\n%1\n\nThe settings "
                          "chosen apply until StumpWatch closes.")
        .arg(QDir::toNativeSeparators(ProfileFileName()));
}

// The box that tells of a settings problem. It is centred over its owner,
// or on the screen while the owner is hidden (at the first start) or
// minimised, as the Options dialog is.
class SettingsWarningBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event); // settles the size first
        CentreFrameOverOwner(this);
    }
};

} // namespace

void ShowSaveFailedBox(QWidget* owner)
{
    SettingsWarningBox box(QMessageBox::Warning, QStringLiteral("StumpWatch"), SaveFailedText(),
                           QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
