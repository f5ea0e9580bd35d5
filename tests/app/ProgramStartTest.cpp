// The real player run with exact argv bytes: every parameter reaches the playlist, none is
// taken by Qt, names that are not UTF-8 and file URIs open, a start without a display ends with
// a message instead of an abort, and a start maps no library that only playing needs.
#include "ChildProcess.h"
#include "SoundFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// How a run ends: played its list and closed (status 0), or stopped at the error box whose
// echo on stderr begins with this text (the box's caption names the entry that failed).
struct RunCase {
    const char* label;
    QList<QByteArray> arguments; // "ROOT" stands for the folder the player runs in
    QList<QByteArray> waves;     // files to create there, 200 ms each
    QByteArray errorEcho;        // empty: the run must end by itself with status 0
};

void PrintTo(const RunCase& runCase, std::ostream* out) {
    *out << runCase.label;
}

class ProgramStart : public ::testing::TestWithParam<RunCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(temporary.isValid());
        root = QFile::encodeName(QDir(temporary.path()).canonicalPath());
        ASSERT_TRUE(QDir(temporary.path()).mkpath(QStringLiteral("config")));
    }
    void TearDown() override {
        // QTemporaryDir cannot remove names that are not valid UTF-8; these go first.
        for (const QByteArray& path : created)
            std::remove(path.constData());
    }

    // A short wave under any name: written under a plain one, then renamed to the exact bytes.
    void createWave(const QByteArray& name) {
        const QString plain = temporary.filePath(QStringLiteral("plain.wav"));
        quavero::testing::writeWaveFile(plain, 200);
        const QByteArray path = root + '/' + name;
        ASSERT_EQ(std::rename(QFile::encodeName(plain).constData(), path.constData()), 0)
            << name.constData();
        created << path;
    }

    ChildProcess runPlayer(const QList<QByteArray>& arguments,
                           const QMap<QByteArray, QByteArray>& environment,
                           const QByteArray& stopAtError = {}) const {
        QMap<QByteArray, QByteArray> variables = environment;
        variables.insert("XDG_CONFIG_HOME", root + "/config");
        variables.insert("SDL_AUDIODRIVER", "dummy");
        // Twenty seconds bound only a player that never ends; they are no measure of its speed.
        return ChildProcess::run(QUAVERO_PLAYER_PATH, arguments, variables, root, root, 20,
                                 stopAtError);
    }

    QTemporaryDir temporary;
    QByteArray root;
    QList<QByteArray> created;
};

TEST_P(ProgramStart, EveryParameterIsThePlayersOwn) {
    const RunCase& runCase = GetParam();
    for (const QByteArray& wave : runCase.waves)
        createWave(wave);
    QList<QByteArray> arguments;
    for (const QByteArray& argument : runCase.arguments)
        arguments << QByteArray(argument).replace("ROOT", root);

    const ChildProcess child =
        runPlayer(arguments, {{"QT_QPA_PLATFORM", "offscreen"}}, runCase.errorEcho);

    if (runCase.errorEcho.isEmpty()) {
        ASSERT_EQ(child.outcome, ChildProcess::Outcome::Exited)
            << child.outcomeText() << "; stderr: " << child.standardError.constData();
        EXPECT_EQ(child.exitCode, 0) << child.standardError.constData();
    } else {
        EXPECT_EQ(child.outcome, ChildProcess::Outcome::StoppedAtError)
            << child.outcomeText() << "; stderr: " << child.standardError.constData();
    }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ProgramStart,
    ::testing::Values(
        // Options of Qt's are file names here; one that is no sound file is reported by name.
        RunCase{"StyleIsAFile",
                {"-style", "a.wav", "/close"},
                {"a.wav"},
                "quavero: -style - Quavero: "},
        RunCase{"ReverseIsAFile", {"-reverse", "/close"}, {}, "quavero: -reverse - Quavero: "},
        RunCase{"PlatformIsAFile",
                {"-platform", "xcb", "/close"},
                {},
                "quavero: -platform - Quavero: "},
        // "/close" after "-style" is still the switch: the first file plays, the next is reported.
        RunCase{"CloseAfterStyleIsTheSwitch",
                {"a.wav", "-style", "/close"},
                {"a.wav"},
                "quavero: -style - Quavero: "},
        RunCase{"StyleWithItsValueIsAFile", {"-style=a.wav", "/close"}, {"-style=a.wav"}, {}},
        RunCase{"DoubleDashStyleIsAFile", {"--style=b.wav", "/close"}, {"--style=b.wav"}, {}},
        RunCase{"NameThatIsNotUtf8", {"\xff\xfe.wav", "/close"}, {"\xff\xfe.wav"}, {}},
        RunCase{"Latin1NameByItsFullPath", {"ROOT/caf\xe9.wav", "/close"}, {"caf\xe9.wav"}, {}},
        RunCase{"FileUri", {"file://ROOT/my%20song.wav", "/close"}, {"my song.wav"}, {}},
        RunCase{"FileUriOfANameThatIsNotUtf8",
                {"file://localhost/ROOT/%FF.wav", "/close"},
                {"\xff.wav"},
                {}},
        RunCase{"MissingFileIsEchoedOnStderr",
                {"missing.wav", "/close"},
                {},
                "quavero: missing.wav - Quavero: "}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.label); });

TEST_F(ProgramStart, WithoutASessionBusItPlaysAsBefore) {
    createWave("a.wav");
    const ChildProcess child =
        runPlayer({"a.wav", "/close"}, {{"QT_QPA_PLATFORM", "offscreen"},
                                        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}});
    ASSERT_EQ(child.outcome, ChildProcess::Outcome::Exited)
        << child.outcomeText() << "; stderr: " << child.standardError.constData();
    EXPECT_EQ(child.exitCode, 0) << child.standardError.constData();
}

TEST_F(ProgramStart, WithoutADisplayItSaysSoAndEndsWithAFailureStatus) {
    const QMap<QByteArray, QByteArray> noDisplay{{"DISPLAY", QByteArray()},
                                                 {"WAYLAND_DISPLAY", QByteArray()},
                                                 {"QT_QPA_PLATFORM", QByteArray()}};
    const ChildProcess child = runPlayer({"a.wav"}, noDisplay);
    ASSERT_EQ(child.outcome, ChildProcess::Outcome::Exited) << child.outcomeText();
    EXPECT_EQ(child.exitCode, 1);
    EXPECT_TRUE(child.standardError.contains("DISPLAY")) << child.standardError.constData();
    EXPECT_TRUE(child.standardError.contains("QT_QPA_PLATFORM=offscreen"))
        << child.standardError.constData();
}

TEST_F(ProgramStart, ADisplayThatCannotBeOpenedEndsWithAFailureStatusNotAnAbort) {
    // No X server listens on so high a display number.
    const QMap<QByteArray, QByteArray> unreachable{{"DISPLAY", ":64999"},
                                                   {"WAYLAND_DISPLAY", QByteArray()},
                                                   {"QT_QPA_PLATFORM", QByteArray()}};
    const ChildProcess child = runPlayer({"a.wav"}, unreachable);
    ASSERT_EQ(child.outcome, ChildProcess::Outcome::Exited)
        << child.outcomeText() << "; stderr: " << child.standardError.constData();
    EXPECT_EQ(child.exitCode, 1);
    EXPECT_TRUE(child.standardError.contains("DISPLAY=\":64999\""))
        << child.standardError.constData();
}

TEST_F(ProgramStart, TheStartMapsNeitherTheSynthesizerNorSdlNorTheResampler) {
    // The dynamic loader lists every library a program or library maps as it starts, and runs
    // nothing: the launcher's, then those of the rest of the program, which the launcher loads
    // next. FluidSynth, SDL and libsoxr (with the OpenMP runtime), with all they pull in, wait
    // until a MIDI file, SDL's output or a wave at another rate than the output's needs them.
    const ChildProcess launcher = runPlayer({}, {{"LD_TRACE_LOADED_OBJECTS", "1"}});
    ASSERT_EQ(launcher.outcome, ChildProcess::Outcome::Exited) << launcher.outcomeText();
    const ChildProcess program =
        ChildProcess::run("/usr/bin/ldd", {QUAVERO_PROGRAM_LIBRARY_PATH}, {}, root, root);
    ASSERT_EQ(program.outcome, ChildProcess::Outcome::Exited) << program.outcomeText();
    EXPECT_TRUE(launcher.standardOutput.contains("libquavero_engine.so"))
        << launcher.standardOutput.constData();
    EXPECT_TRUE(program.standardOutput.contains("libQt6Widgets.so"))
        << program.standardOutput.constData();
    for (const QByteArray& mapped : {launcher.standardOutput, program.standardOutput}) {
        EXPECT_FALSE(mapped.contains("libfluidsynth")) << mapped.constData();
        EXPECT_FALSE(mapped.contains("libSDL2")) << mapped.constData();
        EXPECT_FALSE(mapped.contains("libsoxr")) << mapped.constData();
    }
    // Qt's own libraries pull in the OpenMP runtime (through libb2), but only once the wave has
    // started: the launcher's start must not map it.
    EXPECT_FALSE(launcher.standardOutput.contains("libgomp"))
        << launcher.standardOutput.constData();
}

} // namespace
