#include "app/ApplicationStart.h"

#include "media/engine/EarlyPlayback.h"
#include "ui/TApplication.h"

#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace quavero::app {

namespace {

QtMessageHandler previousHandler = nullptr;

QByteArray variable(const char* name) {
    return qgetenv(name);
}

// Qt ends the program with abort() when no platform can start; its own words then suggest
// reinstalling, which would not help. The display is what is missing.
void reportPlatformFailure(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    if (type != QtFatalMsg) {
        previousHandler(type, context, message);
        return;
    }
    const QByteArray platform = variable("QT_QPA_PLATFORM");
    std::fprintf(stderr,
                 "quavero: окна не могут быть показаны: дисплей не открывается (DISPLAY=\"%s\", "
                 "WAYLAND_DISPLAY=\"%s\", QT_QPA_PLATFORM=\"%s\"). Без дисплея программу "
                 "запускают с QT_QPA_PLATFORM=offscreen.\n",
                 variable("DISPLAY").constData(), variable("WAYLAND_DISPLAY").constData(),
                 platform.constData());
    std::fflush(stderr);
    // A wave the launcher began has no window to play in: it stops before the program ends.
    quavero::media::dropEarlyPlayback();
    std::_Exit(startFailureStatus);
}

} // namespace

bool displayAvailable() {
    if (!variable("QT_QPA_PLATFORM").isEmpty() || !variable("DISPLAY").isEmpty() ||
        !variable("WAYLAND_DISPLAY").isEmpty())
        return true;
    std::fputs("quavero: нет дисплея: не заданы ни DISPLAY, ни WAYLAND_DISPLAY. Без дисплея "
               "программу запускают с QT_QPA_PLATFORM=offscreen.\n",
               stderr);
    return false;
}

std::unique_ptr<TApplication> startApplication(const char* programPath) {
    // Qt keeps a reference to the count and the array for the life of the application.
    static int argumentCount = 1;
    static char programName[] = "quavero";
    static char* arguments[] = {programName, nullptr};
    if (programPath != nullptr)
        arguments[0] = const_cast<char*>(programPath);

    previousHandler = qInstallMessageHandler(reportPlatformFailure);
    auto application = std::make_unique<TApplication>(argumentCount, arguments);
    qInstallMessageHandler(previousHandler);
    return application;
}

} // namespace quavero::app
