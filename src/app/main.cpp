#include "app/ApplicationStart.h"
#include "desktop/MprisService.h"
#include "media/engine/DefaultAudioOutput.h"
#include "media/engine/PlaybackSource.h"
#include "media/synth/MidiPlaybackStart.h"
#include "media/synth/SoundFontLocator.h"
#include "playback/CommandLine.h"
#include "settings/TRegistry.h"
#include "ui/TApplication.h"
#include "ui/TForm1.h"
#include "ui/TerminationSignals.h"
#include "ui/TfrmAbout.h"
#include "ui/TfrmDel.h"

#include <exception>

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

} // namespace

int main(int argc, char** argv) {
    // The SoundFont is read while Qt starts and the windows are built.
    quavero::media::setSoundFontSettingReader(soundFontSetting);
    quavero::media::startMidiPlaybackEarly(quavero::media::preferredSampleRate);
    // Every parameter is the player's, read as the bytes the system gave.
    const QStringList parameters = quavero::playback::parametersOfCommandLine(argc, argv);
    if (!quavero::app::displayAvailable())
        return quavero::app::startFailureStatus;
    const std::unique_ptr<TApplication> application =
        quavero::app::startApplication(argc > 0 ? argv[0] : nullptr);
    // A logout, Ctrl+C or kill closes the main window as its close box does.
    quavero::ui::TerminationSignals terminationSignals;
    application->SetTitle(QStringLiteral("Quavero"));

    int status = 0;
    {
        // The main window first (its creation step runs here, before anything is visible),
        // then the two dialogs, hidden until the menu shows them.
        TForm1 mainWindow(parameters);
        TfrmAbout aboutWindow(&mainWindow);
        TfrmDel cleanupWindow(&mainWindow);
        terminationSignals.closeOnSignal(&mainWindow);
        // Media keys and the desktop's sound menu; without a session bus the player runs as
        // before.
        quavero::desktop::MprisService mediaPlayerService(mainWindow);
        mediaPlayerService.registerOn(QDBusConnection::sessionBus());

        if (application->Terminated())
            return 0;
        mainWindow.show();
        status = application->exec();
    }
    // The window is gone and the settings saved; what still sounds (the last notes of a list
    // played with "/close", the fade of a cut) is heard to its end before the process ends.
    quavero::media::waitUntilDefaultOutputIsQuiet(
        std::chrono::milliseconds(quavero::media::PlaybackSource::maximumTailMilliseconds + 500));
    return status;
}
