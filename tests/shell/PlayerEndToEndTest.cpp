// The whole way from a file's type to the real player: quavero-shell play on a short MIDI file.
#include "ShellFixture.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

class PlayerEndToEndTest : public ShellFixture {};

// Format 0, 500 ticks a quarter note at the default 120 beats a minute (a tick is a
// millisecond), one note, and the end of the track at tick 300: 300 ms of music.
QByteArray shortMidiFile() {
    const QByteArray track = QByteArray::fromHex("00903c64"   // note on at tick 0
                                                 "822c803c00" // note off 300 ticks later
                                                 "00ff2f00"); // end of track
    QByteArray file = QByteArray::fromHex("4d546864"
                                          "00000006"
                                          "0000"
                                          "0001"
                                          "01f4");
    file += QByteArray::fromHex("4d54726b");
    const auto length = static_cast<quint32>(track.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        file += static_cast<char>((length >> shift) & 0xff);
    return file + track;
}

TEST_F(PlayerEndToEndTest, PlayVerbPlaysTheFileAndThePlayerCloses) {
    const QString command = QStringLiteral("\"%1\" \"%2\" /close")
                                .arg(QStringLiteral(QUAVERO_PLAYER_PATH), QStringLiteral("%1"));
    writeDefault(QStringLiteral(".mid"), testType);
    writeDefault(testType + QStringLiteral("\\shell\\play\\command"), command);
    createFile("short.mid", shortMidiFile());

    // Twenty seconds bound only a player that never ends; it is no measure of its speed.
    const ChildProcess child = runShell(
        {"play", "short.mid"}, {{"QT_QPA_PLATFORM", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}});

    ASSERT_EQ(child.outcome, ChildProcess::Outcome::Exited) << describe(child);
    EXPECT_EQ(child.exitCode, 0) << describe(child);
}

// Division 500 at the default tempo (a tick is a millisecond): a string chord struck at 0 and
// released at 400 ms, where the file ends; its release and echo go on after that.
QByteArray ringingChordFile() {
    const QByteArray track = QByteArray::fromHex("00c030"               // strings
                                                 "00903c6e00406e00436e" // the chord at 0
                                                 "8310803c00"           // released at 400
                                                 "0080400000804300"     // the others
                                                 "00ff2f00");           // the end
    QByteArray file = QByteArray::fromHex("4d546864000000060000000101f4");
    file += QByteArray::fromHex("4d54726b");
    const auto length = static_cast<quint32>(track.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        file += static_cast<char>((length >> shift) & 0xff);
    return file + track;
}

// With "/close" the window closes at the end, and the process ends only once the last notes
// have rung out: SDL's disk driver records every frame the player played, the ring included.
TEST_F(PlayerEndToEndTest, WithCloseTheLastNotesRingOutBeforeTheProcessEnds) {
    if (!QFile::exists(QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2")) &&
        !QFile::exists(QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2")))
        GTEST_SKIP() << "no General MIDI SoundFont installed (fluid-soundfont-gm)";
    const QByteArray file = createFile("ring.mid", ringingChordFile());
    const QByteArray heard = QFile::encodeName(root) + "/heard.raw";
    const ChildProcess child =
        ChildProcess::run(QUAVERO_PLAYER_PATH, {file, "/close"},
                          {{"QT_QPA_PLATFORM", "offscreen"},
                           {"SDL_AUDIODRIVER", "disk"},
                           {"SDL_DISKAUDIOFILE", heard},
                           {"XDG_CONFIG_HOME", QFile::encodeName(configuration)}},
                          QFile::encodeName(files), QFile::encodeName(root));
    ASSERT_EQ(child.outcome, ChildProcess::Outcome::Exited) << child.outcomeText();
    EXPECT_EQ(child.exitCode, 0) << child.standardError.toStdString();

    QFile recording(QFile::decodeName(heard));
    ASSERT_TRUE(recording.open(QIODevice::ReadOnly));
    const QByteArray bytes = recording.readAll();
    std::vector<float> samples(static_cast<std::size_t>(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    const auto framesOf = [](int milliseconds) { return std::size_t{44100} * milliseconds / 1000; };
    std::size_t start = 0;
    while (start < samples.size() / 2 && std::fabs(samples[start * 2]) < 1e-3f)
        ++start;
    ASSERT_LT(start, samples.size() / 2) << "nothing was played";
    // The 100 ms from 20 ms after the end of the file still sound.
    const std::size_t ringStart = start + framesOf(420);
    ASSERT_GE(samples.size() / 2, ringStart + framesOf(100)) << "the ring was not played";
    double energy = 0;
    for (std::size_t frame = ringStart; frame < ringStart + framesOf(100); ++frame)
        energy += static_cast<double>(samples[frame * 2]) * samples[frame * 2];
    EXPECT_GT(std::sqrt(energy / static_cast<double>(framesOf(100))), 1e-3)
        << "the last notes were cut when the window closed";
}

} // namespace
