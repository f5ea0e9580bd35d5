// MPRIS 2 as a desktop's sound menu and media keys use it: the window's own controls behind
// every method, the window's state in every property, and changes announced as they happen.
#include "MprisFixture.h"

#include <QDBusConnectionInterface>
#include <QUrl>
#include <ostream>

namespace {

using Mpris = MprisFixture;

// What the window and its device show; two ways of doing a thing must leave the same.
struct WindowState {
    // The enabled states of the controls. state() fills the struct by position, so a field added
    // or moved here needs the same change there; two swapped bools would still compile.
    bool play, stop, back, forward, track, list;
    bool refresh;
    bool closeAfterPlay;
    int current;
    QString caption;
    QString device;
    TMPModes mode;
    std::int64_t position;
    int errorBoxes;
    // The defaulted comparison takes in every field, so a new one counts in the test without
    // further code. PrintTo has to be extended by hand.
    bool operator==(const WindowState&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it must stay in
// the namespace of WindowState; without it the failure would print raw bytes.
void PrintTo(const WindowState& state, std::ostream* out) {
    *out << "{play " << state.play << ", stop " << state.stop << ", back " << state.back
         << ", forward " << state.forward << ", track " << state.track << ", list " << state.list
         << ", refresh " << state.refresh << ", close after play " << state.closeAfterPlay
         << ", entry " << state.current << " '" << state.caption.toStdString() << "', device '"
         << state.device.toStdString() << "' mode " << state.mode << " at " << state.position
         << ", " << state.errorBoxes << " error boxes}";
}

// The starting states that arrange() builds. The first and last entries matter because Previous
// and Next have nowhere to go there.
enum class Before { NothingOpened, StoppedOnFirst, PlayingFirst, PlayingLast, PlayingToClose };
// What the user does in the window for the same as a method; nothing where the method does
// nothing.
enum class Control { Nothing, ClickPlay, ClickStop, PickSecond };

// One row of the table. The label becomes the end of the test's name, so it must be unique and
// made of letters, digits or underscores.
struct MethodCase {
    const char* label;
    const char* method;
    Before before;
    Control control;
};

void PrintTo(const MethodCase& methodCase, std::ostream* out) {
    *out << methodCase.label;
}

// Runs each row twice from the same starting state, once over the bus and once through the
// window's own controls, and compares the two resulting states.
class MethodIsTheWindowsControl : public MprisFixture,
                                  public ::testing::WithParamInterface<MethodCase> {
protected:
    WindowState state() {
        return {form->btnBarPlay->isEnabled(),  form->btnBarStop->isEnabled(),
                form->btnBarBack->isEnabled(),  form->btnBarFor->isEnabled(),
                form->Track->isEnabled(),       form->cmbFiles->isEnabled(),
                form->Timer2->Enabled(),        CloseAfterPlay,
                form->cmbFiles->currentIndex(), form->windowTitle(),
                form->MediaPlayer->FileName(),  form->MediaPlayer->Mode(),
                form->MediaPlayer->Position(),  static_cast<int>(dialogs->errors().size())};
    }

    // Three entries of 3 s, in the given state, 1 s into the current one where one plays.
    void arrange(Before before) {
        // Both runs of a row write the same names into the same folder, so the caption and the
        // device's file name can be compared as they are.
        const QStringList files{midi("one.mid", 3000), midi("two.mid", 3000),
                                midi("three.mid", 3000)};
        switch (before) {
        case Before::NothingOpened:
            start();
            break;
        case Before::StoppedOnFirst:
            start(files);
            break;
        case Before::PlayingFirst:
            start(files);
            form->btnBarPlay->click();
            play(1000);
            break;
        case Before::PlayingLast:
            start(files);
            // The third entry is picked while stopped and only then played, so that the second of
            // play lands on it.
            pick(2);
            form->btnBarPlay->click();
            play(1000);
            break;
        case Before::PlayingToClose:
            // No click on Play here: the window gets /close as one more parameter after the files.
            start(files + QStringList{QStringLiteral("/close")});
            play(1000);
            break;
        }
        // Leaves out error boxes shown while arranging, so state() counts only those of the step
        // under test.
        dialogs->clear();
    }

    void useTheWindow(Control control) {
        switch (control) {
        case Control::Nothing:
            break;
        case Control::ClickPlay:
            form->btnBarPlay->click();
            break;
        case Control::ClickStop:
            form->btnBarStop->click();
            break;
        case Control::PickSecond:
            pick(1);
            break;
        }
        // call() settles after its reply, and this does the same for the window's side, so both
        // states are read with the queued work done.
        settle();
    }
};

TEST_P(MethodIsTheWindowsControl, AndLeavesWhatTheControlLeaves) {
    const MethodCase& methodCase = GetParam();
    arrange(methodCase.before);
    const QDBusMessage reply = call(player, methodCase.method);
    // A method that has nothing to do must still answer normally; the rows with Control::Nothing
    // would fail here on an error reply.
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // Lets a difference in the playing state show as a position. For PlayWhilePlaying, 1000 ms
    // from arrange() and 500 ms here make 1500, while a Play that began the entry again would show
    // 500.
    play(500);
    const WindowState byBus = state();

    // Builds a new window, so nothing the bus call did carries over into the second run.
    arrange(methodCase.before);
    useTheWindow(methodCase.control);
    play(500);
    EXPECT_EQ(byBus, state());
}

// Pause and Stop both answer to the Stop button. PickSecond serves both directions: Next goes from
// index 0 to 1, and Previous from PlayingLast goes from index 2 to 1.
INSTANTIATE_TEST_SUITE_P(
    Transport, MethodIsTheWindowsControl,
    ::testing::Values(
        MethodCase{"PlayWhileStopped", "Play", Before::StoppedOnFirst, Control::ClickPlay},
        MethodCase{"PlayWhilePlaying", "Play", Before::PlayingFirst, Control::Nothing},
        MethodCase{"PlayWithNothingOpened", "Play", Before::NothingOpened, Control::Nothing},
        MethodCase{"PauseWhilePlaying", "Pause", Before::PlayingFirst, Control::ClickStop},
        MethodCase{"PauseWhileStopped", "Pause", Before::StoppedOnFirst, Control::Nothing},
        MethodCase{"StopWhilePlaying", "Stop", Before::PlayingFirst, Control::ClickStop},
        MethodCase{"StopClearsCloseAfterPlay", "Stop", Before::PlayingToClose, Control::ClickStop},
        MethodCase{"PlayPauseWhileStopped", "PlayPause", Before::StoppedOnFirst,
                   Control::ClickPlay},
        MethodCase{"PlayPauseWhilePlaying", "PlayPause", Before::PlayingFirst, Control::ClickStop},
        MethodCase{"NextWhilePlaying", "Next", Before::PlayingFirst, Control::PickSecond},
        MethodCase{"NextWhileStopped", "Next", Before::StoppedOnFirst, Control::PickSecond},
        MethodCase{"NextAtTheLastEntry", "Next", Before::PlayingLast, Control::Nothing},
        MethodCase{"PreviousAtTheFirstEntry", "Previous", Before::PlayingFirst, Control::Nothing},
        MethodCase{"PreviousWhilePlaying", "Previous", Before::PlayingLast, Control::PickSecond}),
    [](const ::testing::TestParamInfo<MethodCase>& info) { return std::string(info.param.label); });

TEST_F(Mpris, IsOfferedOnTheSessionBusAsAMediaPlayer) {
    start();
    EXPECT_TRUE(client().interface()->isServiceRegistered(QString::fromLatin1(service)));
    const std::pair<const char*, QVariant> properties[] = {
        {"Identity", QStringLiteral("Quavero")},
        {"DesktopEntry", QStringLiteral("quavero")},
        {"CanQuit", true},
        {"CanRaise", true},
        {"HasTrackList", false},
        {"SupportedUriSchemes", QStringList{QStringLiteral("file")}},
    };
    for (const auto& [name, value] : properties)
        EXPECT_EQ(property(root, name), value) << name;
    // Only membership is checked, so the player may list further types.
    const QStringList types = property(root, "SupportedMimeTypes").toStringList();
    for (const char* type : {"audio/midi", "audio/x-rmi", "audio/x-wav"})
        EXPECT_TRUE(types.contains(QString::fromLatin1(type))) << type;
    EXPECT_EQ(property(player, "CanControl"), true);
    EXPECT_EQ(property(player, "Rate"), 1.0);
}

TEST_F(Mpris, ASecondPlayerTakesANameOfItsOwnAndNoBusLeavesThePlayerAsItWas) {
    start();
    TForm1 second({}, nullptr, output);
    quavero::desktop::MprisService secondService(second);
    // A bus name belongs to a connection. The second service needs one of its own to find the
    // plain name taken by the first.
    const QDBusConnection otherConnection =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second"));
    ASSERT_TRUE(secondService.registerOn(otherConnection));
    // The fallback is the plain name with the process ID added: process 1234 would get
    // org.mpris.MediaPlayer2.quavero.instance1234.
    EXPECT_EQ(secondService.serviceName(), QStringLiteral("%1.instance%2")
                                               .arg(QString::fromLatin1(service))
                                               .arg(QCoreApplication::applicationPid()));

    TForm1 third({}, nullptr, output);
    quavero::desktop::MprisService notOffered(third);
    // A QDBusConnection made from a name nobody connected is not connected, so registerOn must
    // return false; the window's option has to work all the same.
    EXPECT_FALSE(notOffered.registerOn(QDBusConnection(QStringLiteral("no such bus"))));
    third.mnuOptRound->trigger();
    EXPECT_TRUE(third.mnuOptRound->Checked());
}

TEST_F(Mpris, PropertiesAreWhatTheWindowShows) {
    const QString one = midi("one.mid", 3000);
    start();
    // Stopped is reported while nothing is opened. Once an entry is open, a window that is not
    // playing reports Paused, as checked after choose().
    EXPECT_EQ(property(player, "PlaybackStatus"), QStringLiteral("Stopped"));
    EXPECT_EQ(property(player, "CanPlay"), false);
    EXPECT_EQ(property(player, "CanSeek"), false);
    // The whole map is compared: with nothing opened it holds the track ID alone, with no title,
    // address or length.
    EXPECT_EQ(metadata(), (QVariantMap{{QStringLiteral("mpris:trackid"),
                                        QVariant::fromValue(QDBusObjectPath(QStringLiteral(
                                            "/org/mpris/MediaPlayer2/TrackList/NoTrack")))}}));

    choose({one, wave("two.wav", 1500)});
    EXPECT_EQ(property(player, "PlaybackStatus"), QStringLiteral("Paused"));
    EXPECT_EQ(property(player, "CanPlay"), true);
    EXPECT_EQ(property(player, "CanPause"), true);
    EXPECT_EQ(property(player, "CanSeek"), true);
    EXPECT_EQ(property(player, "CanGoNext"), true);
    EXPECT_EQ(property(player, "CanGoPrevious"), false);
    QVariantMap data = metadata();
    EXPECT_EQ(data.value(QStringLiteral("xesam:title")), QStringLiteral("one.mid"));
    EXPECT_EQ(data.value(QStringLiteral("xesam:url")),
              QUrl::fromLocalFile(one).toString(QUrl::FullyEncoded));
    // MPRIS counts in microseconds and the window in milliseconds, so the 3000 ms file reads as
    // 3000 * 1000 = 3000000.
    EXPECT_EQ(data.value(QStringLiteral("mpris:length")), qlonglong(3000000));
    // The track ID ends in the entry's index in the list, counted from 0. SetPosition compares
    // against it.
    EXPECT_EQ(qdbus_cast<QDBusObjectPath>(data.value(QStringLiteral("mpris:trackid"))).path(),
              QStringLiteral("/org/quavero/track/0"));

    form->btnBarPlay->click();
    play(1250);
    EXPECT_EQ(property(player, "PlaybackStatus"), QStringLiteral("Playing"));
    EXPECT_EQ(property(player, "Position"), qlonglong(1250000));
    EXPECT_EQ(property(player, "LoopStatus"), QStringLiteral("None"));
    form->mnuOptRound->trigger();
    EXPECT_EQ(property(player, "LoopStatus"), QStringLiteral("Playlist"));
}

TEST_F(Mpris, LoopStatusIsTheLoopOption) {
    start();
    // Repeated values show that the option is set and not toggled: the second Playlist must leave
    // it on, the second None off. Track also turns it on, since the window has a single loop
    // option.
    const std::pair<const char*, bool> settings[] = {
        {"Playlist", true}, {"Playlist", true}, {"Track", true}, {"None", false}, {"None", false}};
    for (const auto& [status, checked] : settings) {
        setProperty("LoopStatus", QString::fromLatin1(status));
        EXPECT_EQ(form->mnuOptRound->Checked(), checked) << status;
    }
}

TEST_F(Mpris, SeekAndSetPositionMoveTheDeviceAsTheTrackBarDoes) {
    start({midi("one.mid", 5000), midi("two.mid", 5000)});
    form->btnBarPlay->click();
    play(1000);
    const QDBusObjectPath first(QStringLiteral("/org/quavero/track/0"));
    struct Step {
        const char* method;
        QVariantList arguments;
        std::int64_t position; // where the device stands after the step
        int entry;
    };
    // Each step starts where the one before it ended. Arguments are in microseconds, results in
    // milliseconds: 1000 + 2000 = 3000, then 3000 - 500 = 2500, then 2500 - 9000 falls below zero
    // and gives 0. The last, 4000 + 9000 = 13000, passes the 5000 ms length and starts entry 1 at
    // 0.
    const Step steps[] = {
        {"Seek", {qlonglong(2000000)}, 3000, 0},
        {"Seek", {qlonglong(-500000)}, 2500, 0},
        {"Seek", {qlonglong(-9000000)}, 0, 0}, // before the start is the start
        {"SetPosition", {QVariant::fromValue(first), qlonglong(4000000)}, 4000, 0},
        {"SetPosition", {QVariant::fromValue(first), qlonglong(6000000)}, 4000, 0}, // beyond
        {"SetPosition", {QVariant::fromValue(first), qlonglong(-1)}, 4000, 0},
        {"SetPosition",
         {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/quavero/track/1"))),
          qlonglong(1000000)},
         4000,
         0},                                  // another track's position
        {"Seek", {qlonglong(9000000)}, 0, 1}, // beyond the end is the next entry
    };
    for (const Step& step : steps) {
        const QDBusMessage reply = call(player, step.method, step.arguments);
        // A SetPosition that is ignored, for its range or its track, is still answered normally;
        // only the unchanged position tells.
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << step.method;
        // The clock is not advanced between steps, so the position is exactly what the step set,
        // although the device is playing.
        EXPECT_EQ(position(), step.position) << step.method << " " << step.position;
        EXPECT_EQ(form->cmbFiles->currentIndex(), step.entry) << step.method;
        EXPECT_TRUE(playing()) << "a seek while playing plays on";
        EXPECT_EQ(form->Track->Position(), step.position);
        EXPECT_TRUE(form->Timer2->Enabled());
    }
    // Each move of the position was announced where it happened.
    ASSERT_TRUE(waitFor([&] { return recorder->seeks.size() >= 4; }));
    // The first four steps give one announcement each, in microseconds, so index 3 belongs to the
    // fourth step, the SetPosition to 4000 ms.
    EXPECT_EQ(recorder->seeks[0], 3000000);
    EXPECT_EQ(recorder->seeks[3], 4000000);

    // While stopped the device moves and stays stopped, as after a release of the thumb.
    form->btnBarStop->click();
    // The last step of the table moved to the second entry, so track/1, ignored there, is now the
    // current track and is accepted.
    call(player, "SetPosition",
         {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/quavero/track/1"))),
          qlonglong(2000000)});
    EXPECT_EQ(position(), 2000);
    EXPECT_EQ(form->MediaPlayer->Mode(), mpStopped);
}

TEST_F(Mpris, OpenUriIsOneFileChosenInTheOpenDialog) {
    const QString other = wave("other song.wav", 1500);
    start({midi("one.mid", 3000)});
    form->btnBarPlay->click();
    play(1000);

    // The space in the file name travels as %20, so the service must decode the address before the
    // path can match.
    const QDBusMessage reply =
        call(player, "OpenUri", {QUrl::fromLocalFile(other).toString(QUrl::FullyEncoded)});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // The opened file replaces the list: one.mid is gone and the only entry is the new one.
    EXPECT_EQ(form->cmbPaths->count(), 1);
    EXPECT_EQ(form->cmbPaths->itemText(0), other);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("other song.wav - Quavero"));
    EXPECT_EQ(form->dlgOpenDialog.FileName(), other);
    // Opened while playing, as the dialog leaves it: both buttons enabled, nothing plays.
    EXPECT_TRUE(form->btnBarPlay->isEnabled());
    EXPECT_TRUE(form->btnBarStop->isEnabled());
    EXPECT_EQ(form->MediaPlayer->Mode(), mpStopped);

    // Three kinds of refusal: a scheme other than file, a local file with an extension that is no
    // sound type, and text without a scheme. Each must leave the list untouched.
    for (const char* refused : {"http://example.org/a.mid", "file:///tmp/notes.txt", "a.mid"}) {
        const QDBusMessage error = call(player, "OpenUri", {QString::fromLatin1(refused)});
        EXPECT_EQ(error.type(), QDBusMessage::ErrorMessage) << refused;
        EXPECT_EQ(error.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        EXPECT_EQ(form->cmbPaths->itemText(0), other) << refused;
    }
}

TEST_F(Mpris, AFailingHandlerShowsTheErrorBoxAfterTheCallHasItsAnswer) {
    start({midi("one.mid", 3000)});
    choose({folder.filePath(QStringLiteral("gone.mid"))}); // leaves Play enabled, no device
    dialogs->clear();
    // The reply is a success although playing fails, since the handler runs after the answer.
    // call() has settled by the time it returns, so the box is already recorded.
    const QDBusMessage reply = call(player, "Play");
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    ASSERT_EQ(dialogs->errors().size(), 1u);
    EXPECT_EQ(dialogs->errors()[0].caption, QStringLiteral("gone.mid - Quavero"));
    EXPECT_TRUE(form->btnBarPlay->isEnabled());
}

TEST_F(Mpris, ChangesAreAnnouncedWithWhatChanged) {
    start({midi("one.mid", 1000), midi("two.mid", 1000)});
    // Searches from the newest message back, because a message carries only the properties that
    // changed. A property not announced yet gives an invalid QVariant, which the waits below test
    // for.
    const auto lastChange = [&](const char* name) -> QVariant {
        for (auto it = recorder->changes.rbegin(); it != recorder->changes.rend(); ++it) {
            if (it->changed.contains(QString::fromLatin1(name)))
                return it->changed.value(QString::fromLatin1(name));
        }
        return {};
    };

    form->btnBarPlay->click();
    ASSERT_TRUE(waitFor([&] { return lastChange("PlaybackStatus").isValid(); }));
    EXPECT_EQ(lastChange("PlaybackStatus"), QStringLiteral("Playing"));
    EXPECT_EQ(recorder->changes.back().interface, QString::fromLatin1(player));
    EXPECT_FALSE(recorder->changes.back().changed.contains(QStringLiteral("LoopStatus")))
        << "only what changed is announced";

    // The end of the first entry: the next one is announced, with the list's ends.
    play(1000);
    ASSERT_TRUE(waitFor([&] { return lastChange("CanGoNext").isValid(); }));
    EXPECT_EQ(lastChange("CanGoNext"), false);
    EXPECT_EQ(lastChange("CanGoPrevious"), true);
    // A map nested in the signal's map arrives still packed as a QDBusArgument, so it needs
    // qdbus_cast before its keys can be read.
    EXPECT_EQ(qdbus_cast<QVariantMap>(lastChange("Metadata")).value(QStringLiteral("xesam:title")),
              QStringLiteral("two.mid"));

    form->mnuOptRound->trigger();
    ASSERT_TRUE(waitFor([&] { return lastChange("LoopStatus").isValid(); }));
    EXPECT_EQ(lastChange("LoopStatus"), QStringLiteral("Playlist"));

    form->btnBarStop->click();
    // Waits for the value itself: PlaybackStatus is already valid from the earlier Playing, so an
    // isValid() test would pass at once on the old announcement.
    ASSERT_TRUE(waitFor([&] { return lastChange("PlaybackStatus") == QStringLiteral("Paused"); }));
}

TEST_F(Mpris, RaiseBringsTheWindowBackAndQuitIsTheExitButton) {
    start();
    form->showMinimized();
    settle();
    call(root, "Raise");
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->windowState().testFlag(Qt::WindowMinimized));

    // Turned on before Quit so that there is a changed setting to find in the registry afterwards.
    form->mnuOptRound->trigger();
    call(root, "Quit");
    EXPECT_TRUE(Application->Terminated());
    EXPECT_FALSE(form->isVisible());
    // Closing saved the settings on the way, as the exit button's closing does.
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // The false means the key is not created on opening. SetUp deleted it, so this succeeds only
    // if it was written during the test.
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("SOFTWARE\\Vellumar Inc.\\Quavero"), false));
    EXPECT_TRUE(registry.ReadBool(QStringLiteral("Round")));
}

} // namespace
