// The floor for exec → main window mapped: a plain Qt Widgets program whose window holds the
// same widgets as the player's main window (menu bar with its three menus and six items, a tool
// row of seven icon buttons with four dividers, the file list, the position label, the track
// bar, the two length labels, the hidden path list), in the same sizes and fonts, and nothing
// else: no settings store, no translations, no sound, no dialogs created in advance. Where
// QUAVERO_START_TRACE is set it traces its steps as the player does.
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int clientWidth = 453;
constexpr int clientHeight = 85;
constexpr int buttonSize = 23;

// Draws a coloured disc on a transparent square as a stand-alone icon, so the program needs no
// image files. The hue moves 40 degrees per index and wraps at 360: index 1 gives 40, index 10
// gives 400 % 360 = 40 again.
QPixmap picture(int size, int index) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setBrush(QColor::fromHsv(index * 40 % 360, 200, 160));
    painter.drawEllipse(2, 2, size - 4, size - 4);
    return pixmap;
}

// Writes to standard error only when the variable is set. The monotonic clock is shared by all
// processes of the machine, so a caller can subtract its own reading from these times.
void traceStartStep(const char* step) {
    if (std::getenv("QUAVERO_START_TRACE") == nullptr)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Microseconds are padded to six digits: 5,000,000 ns become 5000 and print as .005000.
    std::fprintf(stderr, "quavero start: %lld.%06ld %s\n", static_cast<long long>(now.tv_sec),
                 now.tv_nsec / 1000, step);
}

// A size in pixels keeps the text the same height whatever the display's DPI.
QFont windowFont(int pixelHeight) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(pixelHeight);
    return font;
}

class ReferenceWindow : public QMainWindow {
public:
    ReferenceWindow() {
        setWindowTitle(QStringLiteral("Quavero"));
        setWindowIcon(QIcon(picture(32, 0)));
        // CustomizeWindowHint drops the default decorations, so just the ones named here remain;
        // there is no maximize button, in keeping with the fixed size.
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                       Qt::WindowCloseButtonHint);
        setFont(windowFont(11));

        QMenu* file = menuBar()->addMenu(QStringLiteral("&Файл"));
        file->addAction(QStringLiteral("&Открыть..."));
        file->addSeparator();
        file->addAction(QStringLiteral("&Выход"));
        QMenu* options = menuBar()->addMenu(QStringLiteral("&Параметры"));
        options->addAction(QStringLiteral("По &кругу"))->setCheckable(true);
        options->addSeparator();
        options->addAction(QStringLiteral("&Ассоциировать"))->setCheckable(true);
        options->addSeparator();
        options->addAction(QStringLiteral("&Удалить настройки"));
        QMenu* help = menuBar()->addMenu(QStringLiteral("&?"));
        help->addAction(QStringLiteral("&О программе..."));
        for (QMenu* menu : {file, options, help})
            menu->setFont(menuBar()->font());

        auto* client = new QWidget(this);
        client->setFixedSize(clientWidth, clientHeight);
        setCentralWidget(client);
        auto* tools = new QWidget(client);
        tools->setGeometry(0, 0, clientWidth, buttonSize + 6);
        // The left edge of the next tool, moved on by each step below. It goes 2, 25, 49, 171,
        // 191, 306, 327, 397, 418 and ends at 441, inside the 453 pixels of the client area.
        // Changing one width shifts everything to its right.
        int x = 2;
        const auto addButton = [&](int index) {
            auto* button = new QToolButton(tools);
            button->setAutoRaise(true);
            button->setIconSize(QSize(16, 16));
            QIcon icon;
            icon.addPixmap(picture(16, index), QIcon::Normal);
            icon.addPixmap(picture(16, index + 7), QIcon::Disabled);
            button->setIcon(icon);
            button->setGeometry(x, 3, buttonSize, buttonSize);
            x += buttonSize;
            return button;
        };
        const auto addDivider = [&](int width) {
            auto* divider = new QWidget(tools);
            divider->setGeometry(x, 3, width, buttonSize);
            x += width;
        };
        addButton(0);
        addDivider(24);
        auto* files = new QComboBox(tools);
        files->setGeometry(x, 4, 122, 21);
        files->setEnabled(false);
        x += 122;
        addDivider(20);
        // Picture 4 is left out here because its button comes last in the row, after the position
        // label.
        for (int index : {1, 2, 3, 5, 6})
            addButton(index)->setEnabled(false);
        addDivider(21);
        auto* position = new QLabel(QStringLiteral("0:00:00"), tools);
        position->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        position->setFont(windowFont(13));
        position->setGeometry(x, 4, 70, 17);
        x += 70;
        addDivider(21);
        addButton(4);

        auto* track = new QSlider(Qt::Horizontal, client);
        // The tool row is 29 pixels high, so the slider covers 29 to 62 and the labels below start
        // at 62, leaving 23 of the 85 pixels.
        track->setGeometry(0, tools->height(), clientWidth, 33);
        track->setRange(0, 10);
        track->setEnabled(false);
        auto* start = new QLabel(QStringLiteral("0"), client);
        start->move(10, track->y() + track->height());
        auto* length = new QLabel(client);
        length->move(clientWidth - 10, track->y() + track->height());
        auto* paths = new QComboBox(client);
        // These coordinates lie below the 85-pixel client area, and the box is hidden as well.
        paths->setGeometry(16, 104, 337, 21);
        paths->hide();

        // The menus must already be filled, since the bar's size hint depends on them; its height
        // is added so that the client area keeps its full 85 pixels.
        setFixedSize(clientWidth, clientHeight + menuBar()->sizeHint().height());
        move(213, 111);
    }
};

} // namespace

int main(int argc, char** argv) {
    traceStartStep("main");
    QApplication application(argc, argv);
    traceStartStep("application object");
    ReferenceWindow window;
    traceStartStep("main window built");
    window.show();
    traceStartStep("main window shown");
    return application.exec();
}
