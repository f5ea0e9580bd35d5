#pragma once

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QString>

// One sheet showing pictures side by side, each enlarged by a whole factor without smoothing
// so that every pixel stays a sharp square, on a checkerboard that makes transparency visible.
class PreviewSheet {
public:
    explicit PreviewSheet(int scale);

    void addPicture(const QString& name, const QPixmap& picture);
    QImage render() const;

private:
    struct Picture {
        QString name;
        QPixmap pixmap;
    };

    int m_scale;
    QList<Picture> m_pictures;
};
