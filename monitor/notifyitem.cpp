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

namespace {

struct TemplateLook {
    NotifyItem NotifyTemplates::*item;
    int picture;
    uint32_t textColour; // 0x00BBGGRR
    int fontHeight;
    int32_t extraRight;
    int32_t extraBottom;
};

// In the order the templates are built.
constexpr TemplateLook kLooks[] = {
    {&NotifyTemplates::bowlerItem, 141, 0x00FF6400, 15, 0, 0},
    {&NotifyTemplates::batsmanItem, 147, 0x000000FF, 15, 0, 0},
    {&NotifyTemplates::fourItem, 145, 0x00408000, 15, 0, 0},
    {&NotifyTemplates::sixItem, 144, 0x00400080, 15, 0, 20},
    {&NotifyTemplates::resultItem, 151, 0x001A6F44, 20, 300, 0},
    {&NotifyTemplates::matchItem, 152, 0x001A6F44, 20, 200, 0},
};

} // namespace

NotifyTemplates BuildNotifyTemplates(const RectL& defaultRect, QImage (*loadPicture)(int))
{
    NotifyTemplates templates;
    for (const TemplateLook& look : kLooks) {
        NotifyItem& item = templates.*look.item;
        item.picture = DeferredPicture(loadPicture, look.picture);
        item.textColour = look.textColour;
        item.font = CreateArialFont(look.fontHeight);
        item.rect = defaultRect;
        item.rect.right += look.extraRight;
        item.rect.bottom += look.extraBottom;
    }
    templates.matchItem.seconds = 7;
    return templates;
}
