// Opens one MIDI file, in this process, the way one side does, and prints two numbers: the
// milliseconds the open took and the kilobytes the process's peak resident memory grew by
// meanwhile.
//   quavero_open_compare ours FILE        TMediaPlayer::Open (read, parse, merge, set up)
//   quavero_open_compare fluidsynth FILE  FluidSynth's own player: the file added, play, and
//                                         the first block rendered (its player reads and
//                                         parses the whole file in that block's callback)
// Each run is a process of its own so that each side's peak is its own. Neither side counts
// process start or the SoundFont: ours waits for the SoundFont on a small file first, and
// FluidSynth's player needs none to read a file.
#include "fixtures/GeneralMidiPieces.h"
#include "media/device/TMediaPlayer.h"
#include "media/engine/NullAudioOutput.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fluidsynth.h>
#include <fstream>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

long statusKilobytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::strlen(key)));
    }
    return 0;
}

// Makes the peak resident memory start again from what is resident now.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int openOurs(int argc, char** argv, const char* path) {
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const QString small = folder.filePath(QStringLiteral("small.mid"));
    quavero::fixtures::writeFile(small.toStdString(), quavero::fixtures::typicalGeneralMidiFile(2));
    TMediaPlayer player(nullptr, std::make_shared<quavero::media::NullAudioOutput>(44100));
    player.SetFileName(small);
    player.Open();
    player.SetPosition(0); // waits for the SoundFont
    player.Close();

    resetPeak();
    const long before = statusKilobytes("VmRSS:");
    player.SetFileName(QString::fromLocal8Bit(path));
    const auto start = Clock::now();
    player.Open();
    const double milliseconds = millisecondsSince(start);
    std::printf("%.2f %ld\n", milliseconds, statusKilobytes("VmHWM:") - before);
    return player.Length() > 0 ? 0 : 1;
}

int openFluidSynth(const char* path) {
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", 44100);
    fluid_synth_t* synth = new_fluid_synth(settings);
    float left[64];
    float right[64];
    fluid_synth_write_float(synth, 64, left, 0, 1, right, 0, 1);

    resetPeak();
    const long before = statusKilobytes("VmRSS:");
    const auto start = Clock::now();
    fluid_player_t* player = new_fluid_player(synth);
    fluid_player_add(player, path);
    fluid_player_play(player);
    fluid_synth_write_float(synth, 64, left, 0, 1, right, 0, 1);
    const double milliseconds = millisecondsSince(start);
    std::printf("%.2f %ld\n", milliseconds, statusKilobytes("VmHWM:") - before);
    const int ticks = fluid_player_get_total_ticks(player);
    fluid_player_stop(player);
    delete_fluid_player(player);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return ticks > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quavero_open_compare ours|fluidsynth FILE\n");
        return 2;
    }
    if (std::strcmp(argv[1], "ours") == 0)
        return openOurs(argc, argv, argv[2]);
    if (std::strcmp(argv[1], "fluidsynth") == 0)
        return openFluidSynth(argv[2]);
    std::fprintf(stderr, "quavero_open_compare: no side called %s\n", argv[1]);
    return 2;
}
