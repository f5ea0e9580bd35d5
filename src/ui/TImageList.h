#pragma once

#include <QPixmap>
#include <QString>
#include <QVector>

// Pictures of one size, addressed by index, as the toolbar's buttons use them.
class TImageList {
public:
    // Loads the pictures "<prefix>0.xpm", "<prefix>1.xpm", ... from the resources.
    TImageList(const QString& resourcePrefix, int count);

    int Count() const { return static_cast<int>(images_.size()); }
    // A transparent picture for an index the list lacks or a picture that could not be loaded.
    QPixmap Image(int index) const;

private:
    QVector<QPixmap> images_;
};

namespace quavero::ui {
// A picture from the resources; a transparent one of the fallback size when it is missing.
QPixmap resourcePicture(const QString& name, QSize fallbackSize);
} // namespace quavero::ui
