// SPDX-License-Identifier: MIT
#pragma once

#include <QProxyStyle>

// The application's style with the check box metrics of classic dialogs: a
// 13-pixel box and a narrow gap before the text. The dialog templates size
// their check boxes for those metrics, so that their texts fit.
class CDialogStyle : public QProxyStyle {
    Q_OBJECT

public:
    explicit CDialogStyle(QObject* owner);

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};
