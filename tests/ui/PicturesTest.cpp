// The program's pictures are compiled in: each one is the picture its XPM file draws, and a name
// the program lacks gives a transparent picture of the size asked for.
#include "ui/TImageList.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

namespace {

TEST(Pictures, EachIsThePictureItsFileDraws) {
    const QDir folder(QStringLiteral(QUAVERO_PICTURES_DIR));
    const QStringList names = folder.entryList({QStringLiteral("*.xpm")}, QDir::Files);
    ASSERT_FALSE(names.isEmpty()) << QUAVERO_PICTURES_DIR;
    for (const QString& name : names) {
        const QImage drawn(folder.filePath(name), "XPM");
        ASSERT_FALSE(drawn.isNull()) << name.toStdString();
        const QImage compiled = quavero::ui::resourcePicture(name, {1, 1}).toImage();
        EXPECT_EQ(compiled.convertToFormat(QImage::Format_ARGB32),
                  drawn.convertToFormat(QImage::Format_ARGB32))
            << name.toStdString();
    }
    const QImage missing =
        quavero::ui::resourcePicture(QStringLiteral("missing.xpm"), {16, 16}).toImage();
    ASSERT_EQ(missing.size(), QSize(16, 16));
    EXPECT_EQ(missing.convertToFormat(QImage::Format_ARGB32).pixel(8, 8), 0u);
}

} // namespace
