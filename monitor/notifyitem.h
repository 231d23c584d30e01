// SPDX-License-Identifier: MIT
#pragma once

#include "alertkinds.h"
#include "fixedtexts.h"

#include <QFont>
#include <QImage>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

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

// A picture that is decoded the first time it is looked at, on whichever
// thread that is, and then shared by every copy: most pop-up families are
// never shown in a run, and the monitor's copies travel to the interface
// thread with every alert.
class DeferredPicture {
public:
    DeferredPicture() = default;
    DeferredPicture(const QImage& image); // implicit: a decoded picture is one too
    DeferredPicture(QImage (*load)(int), int resource);

    // Decodes on the first call; a null image when there is none.
    const QImage& image() const;
    operator const QImage&() const { return image(); } // reads as the image it stands for
    bool isNull() const { return image().isNull(); }
    QSize size() const { return image().size(); }
    int width() const { return image().width(); }
    int height() const { return image().height(); }

private:
    struct Shared {
        QImage (*load)(int) = nullptr;
        int resource = 0;
        std::once_flag decoded;
        QImage image;
    };
    std::shared_ptr<Shared> shared;
};

// One alert family's template: what a pop-up of that family looks like.
// A copy travels with every posted alert, so each pop-up keeps the text of
// its own alert. The picture and QFont are shared: copies are cheap.
struct NotifyItem {
    uint32_t textColour = 0;   // COLORREF, 0x00BBGGRR
    DeferredPicture picture;   // null: the pop-up shows text only
    std::optional<QFont> font; // none: the painter's default font
    // A template's text until an alert fills it.
    QString text = FixedText::kNoComments;
    RectL rect;
    int32_t seconds = 5; // <= 0: never dismissed by time
    // The family whose template this is; none for a bare item. A desktop
    // notification replaces the last one of its family.
    std::optional<AlertFamily> family;
};

// Arial (Liberation Sans here) as GDI makes it for a cell height `height`
// and an average character width of height / 2.
QFont CreateArialFont(int height);

// Picture number `resource` of the built-in pictures (":/JPEG/<n>"); a null
// image when it is missing or cannot be decoded.
QImage LoadJpegPicture(int resource);

// The alert templates the monitor raises alerts on for the whole run, one per
// family, as the rows of kAlertKinds (alertkinds.h) describe them.
struct NotifyTemplates {
    std::array<NotifyItem, kAlertFamilyCount> items;

    NotifyItem& operator[](AlertFamily family) { return items[std::size_t(family)]; }
    const NotifyItem& operator[](AlertFamily family) const { return items[std::size_t(family)]; }
};

// Builds the templates; every pop-up size derives from `defaultRect` (the
// pop-ups' own is kDefaultPopupRect, ui/notifydlg.h).
// `loadPicture` stands in for LoadJpegPicture (tests use it to lose one).
NotifyTemplates BuildNotifyTemplates(const RectL& defaultRect,
                                     QImage (*loadPicture)(int) = LoadJpegPicture);
