// The program past the launcher: Qt, the windows, the desktop's services.
#include "app/ApplicationStart.h"
#include "app/ProgramEntry.h"
#include "app/StartTrace.h"
#include "app/WhenShown.h"
#include "desktop/MprisService.h"
#include "media/engine/DefaultAudioOutput.h"
#include "media/engine/EarlyPlayback.h"
#include "media/engine/PlaybackSource.h"
#include "media/synth/MidiPlaybackStart.h"
#include "media/synth/SoundFontLocator.h"
#include "playback/CommandLine.h"
#include "playback/CommandLineRule.h"
#include "settings/TRegistry.h"
#include "ui/TApplication.h"
#include "ui/TForm1.h"
#include "ui/TerminationSignals.h"
#include "ui/TfrmAbout.h"
#include "ui/TfrmDel.h"

#include <exception>
#include <memory>
#include <string_view>

namespace {

// Where this platform keeps what a system MIDI mapper would: the General MIDI SoundFont to use.
std::string soundFontSetting() {
    try {
        TRegistry registry;
        registry.SetRootKey(HKEY_CURRENT_USER);
        if (!registry.OpenKey(QStringLiteral("Software\\Multimedia\\MIDI"), false))
            return {};
        return registry.ReadString(QStringLiteral("SoundFont")).toStdString();
    } catch (const std::exception&) {
        return {}; // an unreadable setting falls back to the installed SoundFonts
    }
}

// Whether the window's creation step opens a MIDI file: the first parameter names one.
bool opensMidiFileFirst(int argc, char** argv) {
    namespace rule = quavero::playback::rule;
    return argc > 1 &&
           rule::soundFileKindOf(rule::pathOfParameter(argv[1])) == rule::SoundFileKind::midi;
}

int runProgram(int argc, char** argv) {
    using quavero::app::traceStartStep;
    traceStartStep("program loaded");
    // Every parameter is the player's, read as the bytes the system gave.
    const QStringList parameters = quavero::playback::parametersOfCommandLine(argc, argv);
    // Where the window opens a MIDI file before it shows, the SoundFont is read and a
    // synthesizer made while Qt starts and the window is built, so that the first note waits for
    // neither. Otherwise both wait until the window has been shown: running beside its building
    // slows that by several milliseconds, and nothing plays before the user picks a file.
    quavero::media::setSoundFontSettingReader(soundFontSetting);
    const bool opensMidiFirst = opensMidiFileFirst(argc, argv);
    if (opensMidiFirst)
        quavero::media::startMidiPlaybackEarly(quavero::media::preferredSampleRate);
    traceStartStep("parameters read");
    if (!quavero::app::displayAvailable())
        return quavero::app::startFailureStatus;
    const std::unique_ptr<TApplication> application =
        quavero::app::startApplication(argc > 0 ? argv[0] : nullptr);
    traceStartStep("application object");
    // A logout, Ctrl+C or kill closes the main window as its close box does.
    quavero::ui::TerminationSignals terminationSignals;
    application->SetTitle(QStringLiteral("Quavero"));

    int status = 0;
    {
        // The main window first: its creation step runs here, before anything is visible.
        TForm1 mainWindow(parameters);
        traceStartStep("main window built");
        // The window's first Open took over the launcher's playback or dropped it; one that is
        // still kept (the window failed before it opened a file) is not heard on.
        quavero::media::dropEarlyPlayback();
        terminationSignals.closeOnSignal(&mainWindow);
        if (application->Terminated())
            return 0;

        // What the window does not need in order to be seen is made once it has been painted:
        // the two dialogs, hidden until the menu shows them, the desktop's media keys and sound
        // menu (without a session bus the player runs as before), the SoundFont where it waited.
        std::unique_ptr<TfrmAbout> aboutWindow;
        std::unique_ptr<TfrmDel> cleanupWindow;
        std::unique_ptr<quavero::desktop::MprisService> mediaPlayerService;
        quavero::app::whenShown(mainWindow, [&] {
            traceStartStep("after the window: dialogs, desktop service, SoundFont begin");
            aboutWindow = std::make_unique<TfrmAbout>(&mainWindow);
            cleanupWindow = std::make_unique<TfrmDel>(&mainWindow);
            mediaPlayerService = std::make_unique<quavero::desktop::MprisService>(mainWindow);
            mediaPlayerService->registerOn(QDBusConnection::sessionBus());
            if (!opensMidiFirst)
                quavero::media::startMidiPlaybackEarly(quavero::media::preferredSampleRate);
            traceStartStep("after the window: dialogs, desktop service, SoundFont done");
        });
        quavero::app::traceFirstPaintOf(mainWindow);
        mainWindow.show();
        traceStartStep("main window shown");
        status = application->exec();
    }
    // The window is gone and the settings saved; what still sounds (the last notes of a list
    // played with "/close", the fade of a cut) is heard to its end before the process ends.
    quavero::media::waitUntilDefaultOutputIsQuiet(
        std::chrono::milliseconds(quavero::media::PlaybackSource::maximumTailMilliseconds + 500));
    return status;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int quavero_program_main(int argc, char** argv) {
    // The name the launcher looks up.
    static_assert(std::string_view(quavero::app::programEntry) == "quavero_program_main");
    return runProgram(argc, argv);
}
