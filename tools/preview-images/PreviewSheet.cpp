/*
 * Collects named pictures and draws them onto one image, in rows, each with its label underneath.
 * render works in two passes: the first gives every picture a rectangle and finds the size of the
 * sheet, the second paints into those rectangles in the same order. It changes nothing in the
 * object, so pictures may be added and the sheet rendered again. Pixmaps and font metrics need a
 * running QGuiApplication.
 */
#include "PreviewSheet.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace {

constexpr int margin = 12;
constexpr int maximumRowWidth = 1200;
constexpr int checkerSquare = 4;
const QColor checkerLight(0xb4, 0xb4, 0xb4);
const QColor checkerDark(0x9c, 0x9c, 0x9c);
const QColor sheetBackground(0x50, 0x50, 0x58);

void paintCheckerboard(QPainter& painter, const QRect& area) {
    painter.fillRect(area, checkerLight);
    for (int y = 0; y < area.height(); y += checkerSquare) {
        // Odd rows start one square further right: at y = 4 the first dark square is at x = 4, at
        // y = 0 and y = 8 at x = 0. Squares that stick out at the right or bottom edge are clipped
        // to the area.
        for (int x = (y / checkerSquare) % 2 * checkerSquare; x < area.width();
             x += 2 * checkerSquare) {
            painter.fillRect(
                QRect(area.x() + x, area.y() + y, checkerSquare, checkerSquare).intersected(area),
                checkerDark);
        }
    }
}

} // namespace

PreviewSheet::PreviewSheet(int scale) : m_scale(scale) {}

void PreviewSheet::addPicture(const QString& name, const QPixmap& picture) {
    m_pictures.append({name, picture});
}

QImage PreviewSheet::render() const {
    // Lay the pictures out in rows first, so the sheet can be made just large enough.
    const QFont labelFont;
    const QFontMetrics metrics(labelFont);
    const int labelHeight = metrics.height();
    QList<QRect> places;
    int x = margin;
    int y = margin;
    int rowHeight = 0;
    int sheetWidth = 0;
    for (const Picture& picture : m_pictures) {
        // A label wider than its enlarged picture sets the width, so neighbouring labels do not
        // run into each other.
        const int width =
            std::max(picture.pixmap.width() * m_scale, metrics.horizontalAdvance(picture.name));
        const int height = picture.pixmap.height() * m_scale + labelHeight + 4;
        // The first test keeps a picture wider than the limit from starting a new row when its row
        // is still empty; it gets that row to itself and the sheet grows past the limit.
        if (x > margin && x + width > maximumRowWidth) {
            x = margin;
            y += rowHeight + margin;
            rowHeight = 0;
        }
        places.append(QRect(x, y, width, height));
        x += width + margin;
        rowHeight = std::max(rowHeight, height);
        // x already includes the margin to the right of the picture, so it is the full width
        // needed.
        sheetWidth = std::max(sheetWidth, x);
    }
    const int sheetHeight = y + rowHeight + margin;

    // Without pictures the width would be 0, which makes no valid image; the sheet is then 1 by 24
    // pixels.
    QImage sheet(std::max(sheetWidth, 1), std::max(sheetHeight, 1), QImage::Format_ARGB32);
    sheet.fill(sheetBackground);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setFont(labelFont);
    for (qsizetype index = 0; index < m_pictures.size(); ++index) {
        const Picture& picture = m_pictures[index];
        const QRect place = places[index];
        const QRect pictureArea(place.topLeft(), picture.pixmap.size() * m_scale);
        paintCheckerboard(painter, pictureArea);
        painter.drawPixmap(pictureArea, picture.pixmap);
        painter.setPen(Qt::white);
        // bottom() is the picture's last row, so the label starts 2 pixels below the picture, and
        // 2 of the 4 spare pixels remain under it.
        painter.drawText(QRect(place.x(), pictureArea.bottom() + 3, place.width(), labelHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, picture.name);
    }
    return sheet;
}
