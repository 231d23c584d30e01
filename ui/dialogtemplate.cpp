// SPDX-License-Identifier: MIT
#include "dialogtemplate.h"

#include "dialogstyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace {

constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;

// MulDiv: the product over the divisor, rounded half away from zero.
int MulDiv(int number, int numerator, int denominator)
{
    const long long product = static_cast<long long>(number) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

QWidget* CreateControl(QWidget* dialog, const DialogControl& control)
{
    const QString text = control.text ? QString::fromUtf8(control.text) : QString();
    const QRect rect = DialogUnitsToPixels(control.x, control.y, control.cx, control.cy);
    QWidget* widget = nullptr;
    switch (control.kind) {
    case DialogControl::Kind::PushButton:
    case DialogControl::Kind::DefPushButton: {
        auto* button = new QPushButton(text, dialog);
        button->setDefault(control.kind == DialogControl::Kind::DefPushButton);
        // The dialog manager's commands: OK accepts, Cancel rejects.
        if (auto* owner = qobject_cast<QDialog*>(dialog)) {
            if (control.id == IDOK)
                QObject::connect(button, &QPushButton::clicked, owner, &QDialog::accept);
            else if (control.id == IDCANCEL)
                QObject::connect(button, &QPushButton::clicked, owner, &QDialog::reject);
        }
        widget = button;
        break;
    }
    case DialogControl::Kind::AutoCheckBox: {
        auto* box = new QCheckBox(text, dialog);
        auto* style = dialog->findChild<CDialogStyle*>(QString(), Qt::FindDirectChildrenOnly);
        box->setStyle(style ? style : new CDialogStyle(dialog));
        widget = box;
        break;
    }
    case DialogControl::Kind::GroupBox: {
        auto* box = new QGroupBox(text, dialog);
        box->setFocusPolicy(Qt::NoFocus);
        widget = box;
        break;
    }
    case DialogControl::Kind::Text: {
        auto* label = new QLabel(dialog);
        // Texts in dialogs are never markup.
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        widget = label;
        break;
    }
    case DialogControl::Kind::DropDownListCombo: {
        auto* combo = new QComboBox(dialog);
        combo->setEditable(false);
        widget = combo;
        break;
    }
    }
    widget->setProperty("controlId", control.id);
    widget->setFont(dialog->font());
    if (control.kind == DialogControl::Kind::DropDownListCombo) {
        // The template's height includes the dropped list; the closed box
        // is as tall as its font needs.
        widget->setGeometry(rect.x(), rect.y(), rect.width(),
                            std::min(rect.height(), widget->sizeHint().height()));
    } else {
        widget->setGeometry(rect);
    }
    if (control.kind == DialogControl::Kind::Text ||
        control.kind == DialogControl::Kind::GroupBox) {
        // Like their Windows namesakes, frames and labels let clicks through
        // to the controls they surround.
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (control.flags & DialogControl::Hidden)
        widget->hide();
    return widget;
}

} // namespace

int DluToPixelsX(int dlu)
{
    return MulDiv(dlu, kBaseUnitX, 4);
}

int DluToPixelsY(int dlu)
{
    return MulDiv(dlu, kBaseUnitY, 8);
}

QRect DialogUnitsToPixels(int x, int y, int cx, int cy)
{
    return QRect(DluToPixelsX(x), DluToPixelsY(y), DluToPixelsX(cx), DluToPixelsY(cy));
}

QFont DialogFont()
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.0);
    return font;
}

void CreateDialogControls(QWidget* dialog, std::span<const DialogControl> controls)
{
    QWidget* previousStop = nullptr;
    for (const DialogControl& control : controls) {
        QWidget* widget = CreateControl(dialog, control);
        if (widget->focusPolicy() == Qt::NoFocus)
            continue;
        if (previousStop)
            QWidget::setTabOrder(previousStop, widget);
        previousStop = widget;
    }
    // Frames are drawn beneath the controls they surround.
    for (QGroupBox* box : dialog->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
        box->lower();
}

QWidget* GetDlgItem(const QWidget* dialog, int id)
{
    const auto children = dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        bool ok = false;
        if (child->property("controlId").toInt(&ok) == id && ok)
            return child;
    }
    return nullptr;
}
