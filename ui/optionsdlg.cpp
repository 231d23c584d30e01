// SPDX-License-Identifier: MIT
#include "optionsdlg.h"

#include "dialogtemplate.h"
#include "framecentre.h"
#include "settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <array>
#include <cstddef>

namespace {

using Kind = DialogControl::Kind;

constexpr char kNote[] =
    "StumpWatch follows a cricket match through score data that it reads from a web site "
    "which it does not own or control. That site may change or stop at any time, so the "
    "program may not always work properly.";

constexpr char kBatsmanLabel[] = "When bats man changed or out";
constexpr char kIntervalLabel[] = "Update score each";
constexpr char kIntervalUnit[] = "secs once";

// Template 148 but for the alert check boxes, in template order (which is
// also the tab order). Each check box comes from its row of kAlertKinds,
// which gives its place in this order.
constexpr DialogControl kOtherControls[] = {
    {IDOK, Kind::DefPushButton, "OK", 56, 160, 50, 14},
    {IDCANCEL, Kind::PushButton, "Cancel", 118, 160, 50, 14},
    {IDC_STATIC, Kind::GroupBox, "Notify me", 4, 54, 108, 98},
    {1014, Kind::DropDownListCombo, nullptr, 126, 77, 33, 80},
    {IDC_STATIC, Kind::Text, kIntervalLabel, 126, 62, 84, 11},
    {IDC_STATIC, Kind::Text, kIntervalUnit, 163, 78, 36, 12},
    {IDC_STATIC, Kind::Text, "Display score in working window.", 138, 99, 69, 19,
     DialogControl::Hidden},
    {IDC_STATIC, Kind::Text, kBatsmanLabel, 28, 77, 70, 18},
    {IDC_STATIC, Kind::Text, kNote, 4, 1, 224, 49},
};

constexpr std::size_t kCheckBoxCount = [] {
    std::size_t count = 0;
    for (const AlertKind& kind : kAlertKinds)
        count += kind.box.has_value();
    return count;
}();

// The whole template: each check box at its place, the other controls in
// their order around them. A place beyond the end, or taken twice, does not
// compile.
constexpr auto kTemplate = [] {
    std::array<DialogControl, std::size(kOtherControls) + kCheckBoxCount> controls{};
    std::array<bool, controls.size()> placed{};
    for (const AlertKind& kind : kAlertKinds) {
        if (!kind.box)
            continue;
        const OptionsCheckBox& box = *kind.box;
        const unsigned flags = box.hidden ? DialogControl::Hidden : DialogControl::None;
        controls.at(box.order) = {
            box.id, Kind::AutoCheckBox, box.text, box.x, box.y, box.cx, box.cy, flags};
        placed.at(box.order) = true;
    }
    std::size_t next = 0;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (!placed[i])
            controls[i] = kOtherControls[next++];
    }
    return controls;
}();

constexpr int kIntervalCombo = 1014;
// The batsman's check box is too narrow for its own text; kBatsmanLabel
// labels it.
constexpr int kBatsmanBox = [] {
    for (const AlertKind& kind : kAlertKinds) {
        if (kind.bit == NOTIFY_BATSMAN)
            return kind.box->id;
    }
    throw "no check box for the batsman";
}();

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

    for (const AlertKind& kind : kAlertKinds) {
        if (kind.box)
            CheckBox(this, kind.box->id)->setChecked((alertMask & kind.bit) != 0);
    }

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
    for (const AlertKind& kind : kAlertKinds) {
        if (kind.box && CheckBox(this, kind.box->id)->isChecked())
            alertMask |= kind.bit;
    }
    // Nothing selected: the stored value the list does not offer stays.
    const QComboBox* combo = IntervalCombo(this);
    intervalSecs = combo->currentIndex() < 0 ? storedSecs : combo->currentData().toInt();

    // The caller takes these values for the rest of the run even when the
    // save failed.
    saveStatus = WriteProfileInts({{SETTING_NOTIFY, alertMask}, {SETTING_SECS, intervalSecs}});
    QDialog::accept();
}
