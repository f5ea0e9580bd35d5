/*
 * Draws the .xpm pictures built into the program's resources onto one PreviewSheet and saves it as
 * a PNG. Options are read first, then the names are filtered and sorted, and each picture that
 * loads is listed on stdout and added to the sheet. A picture that cannot be read does not stop
 * the run, but it does change the exit code.
 */
#include "PreviewSheet.h"

#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QPixmap>
#include <QStringList>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int defaultScale = 8;

int usage() {
    std::fprintf(stderr, "usage: quavero-preview-images [--scale N] [--only TEXT] OUTPUT.png\n"
                         "Renders the pictures of the /images resources, enlarged N times"
                         " (8 unless told), into OUTPUT.png;\n"
                         "with --only, just those whose name contains TEXT.\n");
    // 2 stands for a wrong command line, 1 for a failure with the pictures or the output file.
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    // The sheet is only ever written to a file, so no display is needed unless one is asked for.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        // Must come before the QApplication is made, which is when the platform plugin is chosen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    // QApplication has by now taken out the options Qt itself understands, such as -platform;
    // mid(1) drops the program name.
    QStringList arguments = application.arguments().mid(1);

    int scale = defaultScale;
    QString nameFilter;
    // An option is read only while something remains after it and its value. `--scale 4 out.png`
    // leaves out.png, while `--scale 4` alone is not read and fails the count below with two
    // arguments left. An option given twice takes its last value.
    while (arguments.size() > 2 && arguments[0].startsWith("--")) {
        const QString option = arguments[0];
        const QString value = arguments[1];
        arguments = arguments.mid(2);
        if (option == "--scale") {
            bool isNumber = false;
            scale = value.toInt(&isNumber);
            if (!isNumber || scale < 1 || scale > 64) {
                std::fprintf(stderr, "quavero-preview-images: the scale must be a whole number"
                                     " from 1 to 64\n");
                return usage();
            }
        } else if (option == "--only") {
            nameFilter = value;
        } else {
            std::fprintf(stderr, "quavero-preview-images: unknown option %s\n", qPrintable(option));
            return usage();
        }
    }
    // Refusing a leading dash keeps a stray option from becoming the name of the output file.
    if (arguments.size() != 1 || arguments[0].startsWith("-")) {
        return usage();
    }
    const QString outputPath = arguments[0];

    // Natural order keeps bar-2 before bar-10 and each set together.
    QStringList names = QDir(":/images").entryList({"*.xpm"}, QDir::Files);
    if (!nameFilter.isEmpty()) {
        // Plain text search, in which upper and lower case differ.
        names = names.filter(nameFilter);
    }
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(names.begin(), names.end(), collator);
    // Checked after the filter, so it covers both empty resources and a filter that matches
    // nothing.
    if (names.isEmpty()) {
        std::fprintf(stderr, "quavero-preview-images: no pictures found in the resources%s\n",
                     nameFilter.isEmpty() ? "" : " with that name");
        return 1;
    }

    PreviewSheet sheet(scale);
    int unreadable = 0;
    for (const QString& name : names) {
        const QPixmap picture(":/images/" + name);
        if (picture.isNull()) {
            std::fprintf(stderr, "quavero-preview-images: cannot read the picture %s\n",
                         qPrintable(name));
            ++unreadable;
            continue;
        }
        std::printf("%-24s %3d x %-3d\n", qPrintable(name), picture.width(), picture.height());
        sheet.addPicture(QString("%1 (%2x%3)").arg(name).arg(picture.width()).arg(picture.height()),
                         picture);
    }
    // The sheet is written even if some pictures were unreadable; the exit code then tells that it
    // is incomplete.
    if (!sheet.render().save(outputPath, "PNG")) {
        std::fprintf(stderr, "quavero-preview-images: cannot write %s\n", qPrintable(outputPath));
        return 1;
    }
    return unreadable == 0 ? 0 : 1;
}
