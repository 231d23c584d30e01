// SPDX-License-Identifier: MIT
#include "optionsdlg.h"

#include "dialogtemplate.h"
#include "framecentre.h"
#include "settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <array>
#include <utility>

namespace {

using Kind = DialogControl::Kind;

constexpr char kNote[] =
    "StumpWatch follows a cricket match through score data that it reads from a web site "
    "which it does not own or control. That site may change or stop at any time, so the "
    "program may not always work properly.";

constexpr char kBatsmanLabel[] = "When bats man changed or out";
constexpr char kIntervalLabel[] = "Update score each";
constexpr char kIntervalUnit[] = "secs once";

// Template 148, in template order (which is also the tab order).
constexpr DialogControl kTemplate[] = {
    {IDOK, Kind::DefPushButton, "OK", 56, 160, 50, 14},
    {IDCANCEL, Kind::PushButton, "Cancel", 118, 160, 50, 14},
    {1008, Kind::AutoCheckBox, "When bowler changes", 16, 66, 84, 10},
    {IDC_STATIC, Kind::GroupBox, "Notify me", 4, 54, 108, 98},
    // Too narrow for its own text: the static text at 28, 77 labels it.
    {1009, Kind::AutoCheckBox, "When Batsman changed or out", 16, 76, 10, 14},
    {1010, Kind::AutoCheckBox, "When score four", 16, 96, 84, 10},
    {1011, Kind::AutoCheckBox, "When score six", 16, 108, 84, 10},
    {1012, Kind::AutoCheckBox, "Hits century", 16, 120, 84, 10},
    {1014, Kind::DropDownListCombo, nullptr, 126, 77, 33, 80},
    {IDC_STATIC, Kind::Text, kIntervalLabel, 126, 62, 84, 11},
    {IDC_STATIC, Kind::Text, kIntervalUnit, 163, 78, 36, 12},
    {1015, Kind::AutoCheckBox, nullptr, 126, 99, 9, 9, DialogControl::Hidden},
    {IDC_STATIC, Kind::Text, "Display score in working window.", 138, 99, 69, 19,
     DialogControl::Hidden},
    {IDC_STATIC, Kind::Text, kBatsmanLabel, 28, 77, 70, 18},
    {1016, Kind::AutoCheckBox, "when ever run changes", 16, 134, 86, 8},
    {IDC_STATIC, Kind::Text, kNote, 4, 1, 224, 49},
};

constexpr int kIntervalCombo = 1014;
constexpr int kBatsmanBox = 1009;

// The check boxes and their bits, in the order both handlers visit them.
constexpr std::array<std::pair<int, int32_t>, 7> kBoxes = {{
    {1008, NOTIFY_BOWLER},
    {1009, NOTIFY_BATSMAN},
    {1010, NOTIFY_FOUR},
    {1011, NOTIFY_SIX},
    {1012, NOTIFY_CENTURY},
    {1015, NOTIFY_WORKWINDOW},
    {1016, NOTIFY_RUNS},
}};

QCheckBox* CheckBox(const QWidget* dialog, int id)
{
    return qobject_cast<QCheckBox*>(GetDlgItem(dialog, id));
}

// Makes the static text `text` the label of `control` for assistive
// technology. The texts carry no mnemonic, so no shortcut comes of it.
void LabelControl(const QWidget* dialog, const char* text, QWidget* control)
{
    const QString wanted = QString::fromUtf8(text);
    for (QLabel* label : dialog->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label->text() == wanted)
            label->setBuddy(control);
    }
}

QComboBox* IntervalCombo(const QWidget* dialog)
{
    return qobject_cast<QComboBox*>(GetDlgItem(dialog, kIntervalCombo));
}

} // namespace

COptionsDlg::COptionsDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Options"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(DialogFont());
    setFixedSize(DluToPixelsX(231), DluToPixelsY(181));
    CreateDialogControls(this, kTemplate);

    QComboBox* combo = IntervalCombo(this);
    for (const int32_t secs : Setting(SETTING_SECS).choices)
        combo->addItem(QString::number(secs), secs);
    combo->setCurrentIndex(-1);

    // The interval is one sentence: the label, the number, the unit.
    LabelControl(this, kIntervalLabel, combo);
    LabelControl(this, kIntervalUnit, combo);
    combo->setAccessibleName(QString::fromUtf8(kIntervalLabel));
    // 1009 is too narrow to show its own text; it is read by the text that
    // stands beside it, as it is seen.
    QWidget* batsmanBox = GetDlgItem(this, kBatsmanBox);
    LabelControl(this, kBatsmanLabel, batsmanBox);
    batsmanBox->setAccessibleName(QString::fromUtf8(kBatsmanLabel));
}

int COptionsDlg::DoModal()
{
    return exec();
}

void COptionsDlg::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        if (!initialised) {
            initialised = true;
            OnInitDialog();
        }
        // Centred over a visible owner; centred on the screen when the owner
        // is hidden or minimised, as at the first start.
        const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        if (owner && !testAttribute(Qt::WA_Moved))
            CentreFrameOverOwner(this);
    }
    QDialog::setVisible(visible);
}

bool COptionsDlg::OnInitDialog()
{
    alertMask = GetProfileInt(SETTING_NOTIFY, Setting(SETTING_NOTIFY).optionsDefault);
    storedSecs = GetProfileInt(SETTING_SECS, Setting(SETTING_SECS).optionsDefault);

    for (const auto& [id, bit] : kBoxes)
        CheckBox(this, id)->setChecked((alertMask & bit) != 0);

    // Only the item of the stored value itself: 1 is not 10. A value the
    // list does not offer is shown greyed, with nothing selected.
    QComboBox* combo = IntervalCombo(this);
    combo->setCurrentIndex(combo->findData(storedSecs));
    combo->setPlaceholderText(QString::number(storedSecs));
    return true;
}

void COptionsDlg::accept()
{
    OnOK();
}

void COptionsDlg::OnOK()
{
    alertMask = 0;
    for (const auto& [id, bit] : kBoxes) {
        if (CheckBox(this, id)->isChecked())
            alertMask |= bit;
    }
    // Nothing selected: the stored value the list does not offer stays.
    const QComboBox* combo = IntervalCombo(this);
    intervalSecs = combo->currentIndex() < 0 ? storedSecs : combo->currentData().toInt();

    // The caller takes these values for the rest of the run even when the
    // save failed.
    saveStatus = WriteProfileInts({{SETTING_NOTIFY, alertMask}, {SETTING_SECS, intervalSecs}});
    QDialog::accept();
}
