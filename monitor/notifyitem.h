#pragma once

#include <QFont>
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

// Window message number of the alert event posted to the main window.
constexpr int WM_SHOWNOTIFY = 1524; // WM_USER + 500

// A rectangle as the pop-up geometry is specified: right and bottom are
// exclusive edges, so width = right - left.
struct RectL {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool operator==(const RectL&) const = default;
};

// One alert family's template: what a pop-up of that family looks like.
// A copy travels with every posted alert, so each pop-up keeps the text of
// its own alert. QImage and QFont are implicitly shared: copies are cheap.
struct NotifyItem {
    uint32_t textColour = 0;   // COLORREF, 0x00BBGGRR
    QImage picture;            // null: the pop-up shows text only
    std::optional<QFont> font; // none: the painter's default font
    QString text = QStringLiteral("No Comments");
    RectL rect;
    int32_t seconds = 5; // <= 0: never dismissed by time
};
