// The whole way from a file's type to the real player: quavero-shell play on a short MIDI file.
#include "ShellFixture.h"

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

} // namespace
