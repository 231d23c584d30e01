// SPDX-License-Identifier: MIT
#include "notifyitem.h"

#include "win32font.h"

#include <QImageReader>
#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace. The pictures live in
// this static library, so nothing registers them unless asked to.
static void InitPictureResources()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(pictures); });
}

QFont CreateArialFont(int height)
{
    return CreateWin32Font(QStringLiteral("Arial"), height, height / 2);
}

QImage LoadJpegPicture(int resource)
{
    InitPictureResources();
    // Without format detection only the JPEG plugin is loaded, not every
    // image plugin to ask each whether it reads JPEG.
    QImageReader reader(QStringLiteral(":/JPEG/%1").arg(resource), "jpeg");
    reader.setAutoDetectImageFormat(false);
    return reader.read(); // null when missing or undecodable: the pop-up shows text only
}

DeferredPicture::DeferredPicture(const QImage& image) : shared(std::make_shared<Shared>())
{
    shared->image = image;
}

DeferredPicture::DeferredPicture(QImage (*load)(int), int resource)
    : shared(std::make_shared<Shared>())
{
    shared->load = load;
    shared->resource = resource;
}

const QImage& DeferredPicture::image() const
{
    static const QImage none;
    if (!shared)
        return none;
    std::call_once(shared->decoded, [this] {
        if (shared->load)
            shared->image = shared->load(shared->resource);
    });
    return shared->image;
}

NotifyTemplates BuildNotifyTemplates(const RectL& defaultRect, QImage (*loadPicture)(int))
{
    NotifyTemplates templates;
    for (const AlertKind& kind : kAlertKinds) {
        if (!kind.look)
            continue;
        const AlertLook& look = *kind.look;
        NotifyItem& item = templates[*kind.family];
        item.picture = DeferredPicture(loadPicture, look.picture);
        item.textColour = look.textColour;
        item.font = CreateArialFont(look.fontHeight);
        item.rect = defaultRect;
        item.rect.right += look.extraRight;
        item.rect.bottom += look.extraBottom;
        item.seconds = look.seconds;
        item.family = kind.family;
    }
    return templates;
}
