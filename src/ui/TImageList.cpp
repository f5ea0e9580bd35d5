/*
 * Finds pictures compiled into the program by file name and serves them as numbered images. A
 * TImageList resolves its names once, in its constructor, through resourcePicture; Image then only
 * hands out the stored pixmaps. A picture that cannot be supplied becomes a transparent one at
 * both stages, so a gap shows as an empty spot, not an error.
 */
#include "ui/TImageList.h"

#include <algorithm>
#include <iterator>

namespace {

// The pictures are compiled in as the XPM source they are: Qt decodes such an array directly,
// where reading a file (or a resource) first probes the image format plugins, which loads
// several of them while the application starts.
#include "bar-0.xpm"
#include "bar-1.xpm"
#include "bar-2.xpm"
#include "bar-3.xpm"
#include "bar-4.xpm"
#include "bar-5.xpm"
#include "bar-6.xpm"
#include "bar-disabled-0.xpm"
#include "bar-disabled-1.xpm"
#include "bar-disabled-2.xpm"
#include "bar-disabled-3.xpm"
#include "bar-disabled-4.xpm"
#include "bar-disabled-5.xpm"
#include "bar-disabled-6.xpm"
#include "close-glyph.xpm"
#include "quavero.xpm"
#include "skull.xpm"

struct Picture {
    const char* name;
    const char* const* xpm;
};

// A new picture needs its include above and a row here; without the row its name still compiles
// but yields the transparent fallback.
const Picture pictures[] = {
    {"bar-0.xpm", bar_0_xpm},
    {"bar-1.xpm", bar_1_xpm},
    {"bar-2.xpm", bar_2_xpm},
    {"bar-3.xpm", bar_3_xpm},
    {"bar-4.xpm", bar_4_xpm},
    {"bar-5.xpm", bar_5_xpm},
    {"bar-6.xpm", bar_6_xpm},
    {"bar-disabled-0.xpm", bar_disabled_0_xpm},
    {"bar-disabled-1.xpm", bar_disabled_1_xpm},
    {"bar-disabled-2.xpm", bar_disabled_2_xpm},
    {"bar-disabled-3.xpm", bar_disabled_3_xpm},
    {"bar-disabled-4.xpm", bar_disabled_4_xpm},
    {"bar-disabled-5.xpm", bar_disabled_5_xpm},
    {"bar-disabled-6.xpm", bar_disabled_6_xpm},
    {"close-glyph.xpm", close_glyph_xpm},
    {"quavero.xpm", quavero_xpm},
    {"skull.xpm", skull_xpm},
};

} // namespace

namespace quavero::ui {

QPixmap resourcePicture(const QString& name, QSize fallbackSize) {
    // The match is exact, including case and the ".xpm" ending.
    const auto* found = std::find_if(std::begin(pictures), std::end(pictures),
                                     [&](const Picture& picture) { return name == picture.name; });
    QPixmap picture = found != std::end(pictures) ? QPixmap(found->xpm) : QPixmap();
    // Null covers both an unknown name and an array that Qt could not decode.
    if (picture.isNull()) {
        picture = QPixmap(fallbackSize);
        // A pixmap made from a size starts with undefined content, so it must be filled.
        picture.fill(Qt::transparent);
    }
    return picture;
}

} // namespace quavero::ui

TImageList::TImageList(const QString& resourcePrefix, int count) {
    // Prefix "bar-" with count 7 loads "bar-0.xpm" to "bar-6.xpm"; a count of 8 would add a
    // transparent picture at index 7.
    for (int i = 0; i < count; ++i)
        images_.push_back(quavero::ui::resourcePicture(
            QStringLiteral("%1%2.xpm").arg(resourcePrefix).arg(i), QSize(16, 16)));
}

QPixmap TImageList::Image(int index) const {
    if (index < 0 || index >= Count()) {
        QPixmap blank(16, 16);
        blank.fill(Qt::transparent);
        return blank;
    }
    return images_[index];
}
