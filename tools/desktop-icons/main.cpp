// quavero-desktop-icons SOURCE OUTPUT_DIR SIZE...
// Writes OUTPUT_DIR/<SIZE>x<SIZE>/apps/quavero.png for each size, drawn from SOURCE (the
// program's 32 px picture). Sizes that are whole multiples of the picture keep its pixels
// exactly; others are the next larger whole multiple scaled down smoothly, so that no pixel of
// the drawing is doubled in one place and dropped in another.
#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>

namespace {

int usage() {
    std::fputs("usage: quavero-desktop-icons SOURCE OUTPUT_DIR SIZE...\n", stderr);
    return 2;
}

QImage drawnAt(const QImage& source, int size) {
    const int multiple = (size + source.width() - 1) / source.width();
    QImage enlarged = source.scaled(source.width() * multiple, source.height() * multiple,
                                    Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (enlarged.width() == size)
        return enlarged;
    return enlarged.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 4)
        return usage();
    const QImage source =
        QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_ARGB32);
    if (source.isNull() || source.width() != source.height()) {
        std::fprintf(stderr, "quavero-desktop-icons: %s is no square picture\n", argv[1]);
        return 1;
    }
    const QDir output(QString::fromLocal8Bit(argv[2]));
    for (int i = 3; i < argc; ++i) {
        bool isNumber = false;
        const int size = QString::fromLatin1(argv[i]).toInt(&isNumber);
        if (!isNumber || size < 1 || size > 1024)
            return usage();
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        const QString path = output.filePath(folder + QStringLiteral("/quavero.png"));
        if (!output.mkpath(folder) || !drawnAt(source, size).save(path, "PNG")) {
            std::fprintf(stderr, "quavero-desktop-icons: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
