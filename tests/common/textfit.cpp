// SPDX-License-Identifier: MIT
#include "textfit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>

namespace {

// The ampersand marks a keyboard mnemonic and is not drawn, so it must not count towards the
// width: "&Options" is measured as "Options". The parameter is a copy, so the caller's text keeps
// its mark.
QString Plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// One line of `text` fits in `area` when neither its width nor the font's
// line height is larger than the area.
bool LineFits(const QFontMetrics& metrics, const QString& text, const QRect& area)
{
    return metrics.horizontalAdvance(Plain(text)) <= area.width() &&
           metrics.height() <= area.height();
}

// The text size reported is that of one unwrapped line, so the label branch below appends the
// wrapped size it really compared.
QString Describe(const QWidget* widget, const QString& text, const QRect& area)
{
    const QFontMetrics metrics(widget->font());
    return QStringLiteral("control %1 \"%2\": text %3 x %4 px, room %5 x %6 px")
        .arg(widget->property("controlId").toInt())
        .arg(text)
        .arg(metrics.horizontalAdvance(Plain(text)))
        .arg(metrics.height())
        .arg(area.width())
        .arg(area.height());
}

} // namespace

// Rebuilds, for each kind of control, the style option it would be painted with and asks the
// widget's own style where the text goes. An empty list means that no text checked was clipped; a
// control with an id but of a kind not handled here adds nothing.
QStringList ClippedTexts(const QWidget* dialog, const QSet<int>& skip)
{
    QStringList clipped;
    const auto children = dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const QWidget* widget : children) {
        bool hasId = false;
        // A missing property or one that is no number leaves hasId false; an id of 0 still counts
        // as an id.
        const int id = widget->property("controlId").toInt(&hasId);
        if (!hasId || skip.contains(id))
            continue;
        const QFontMetrics metrics(widget->font());
        const QStyle* style = widget->style();

        if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            // A style may keep extra room around a default button, which leaves less for its text.
            if (button->isDefault())
                option.features |= QStyleOptionButton::DefaultButton;
            const QRect area =
                style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            // The empty check matters because LineFits also compares the font's height: a low
            // button without text would otherwise be reported.
            if (!button->text().isEmpty() && !LineFits(metrics, button->text(), area))
                clipped << Describe(widget, button->text(), area);
        } else if (const auto* box = qobject_cast<const QCheckBox*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            const QRect area = style->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
            if (!box->text().isEmpty() && !LineFits(metrics, box->text(), area))
                clipped << Describe(widget, box->text(), area);
        } else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            // Labels may wrap, so width alone proves nothing. With a line height of 15 px, a text
            // that wraps to three lines needs 45 px and is clipped in an area 30 px high; a single
            // word wider than the area sticks out sideways.
            const QRect area = label->contentsRect();
            const QRect needed = metrics.boundingRect(
                area, int(label->alignment()) | Qt::TextWordWrap, label->text());
            if (!label->text().isEmpty() && !area.contains(needed))
                clipped << Describe(widget, label->text(), area) +
                               QStringLiteral(" (wrapped: %1 x %2)")
                                   .arg(needed.width())
                                   .arg(needed.height());
        } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
            // initFrom fills in only what all widgets share; the title, alignment and parts that
            // place the label are set by hand.
            QStyleOptionGroupBox option;
            option.initFrom(group);
            option.text = group->title();
            option.lineWidth = 1;
            option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            option.textAlignment = group->alignment();
            const QRect area = style->subControlRect(QStyle::CC_GroupBox, &option,
                                                     QStyle::SC_GroupBoxLabel, group);
            // The style may size the label's rectangle from the title itself, so a long title can
            // fit its rectangle while that rectangle leaves the group box.
            if (!group->rect().contains(area) || !LineFits(metrics, group->title(), area))
                clipped << Describe(widget, group->title(), area);
        } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            option.frame = combo->hasFrame();
            const QRect area = style->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, combo);
            // Any entry can become the current one, so each is measured, and one combo box can add
            // several lines.
            for (int i = 0; i < combo->count(); ++i) {
                if (!LineFits(metrics, combo->itemText(i), area))
                    clipped << Describe(widget, combo->itemText(i), area);
            }
        }
    }
    return clipped;
}
