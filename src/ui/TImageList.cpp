/*
 * Loads numbered pictures once, in the constructor, and hands them out by index; a picture that
 * fails to load is replaced by a transparent one, so later indexes keep matching their file
 * numbers.
 */
#include "ui/TImageList.h"

namespace quavero::ui {

QPixmap resourcePicture(const QString& name, QSize fallbackSize) {
    QPixmap picture(QStringLiteral(":/images/") + name);
    if (picture.isNull()) {
        picture = QPixmap(fallbackSize);
        picture.fill(Qt::transparent);
    }
    return picture;
}

} // namespace quavero::ui

TImageList::TImageList(const QString& resourcePrefix, int count) {
    for (int i = 0; i < count; ++i)
        images_.push_back(quavero::ui::resourcePicture(
            QStringLiteral("%1%2.xpm").arg(resourcePrefix).arg(i), QSize(16, 16)));
}

QPixmap TImageList::Image(int index) const {
    // With three pictures, -1 and 3 both give the blank one.
    if (index < 0 || index >= Count()) {
        QPixmap blank(16, 16);
        blank.fill(Qt::transparent);
        return blank;
    }
    return images_[index];
}
