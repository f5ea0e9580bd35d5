// How closely the position the window shows follows the sound: plays a wave through the real
// output (SDL, whichever driver SDL_AUDIODRIVER picks) and, at every 100 ms refresh, compares the
// device's Position with the time since Play. Prints the spread; the refresh itself adds up to
// one period (100 ms) on top, and the sound device its own buffer.
#include "fixtures/Sine.h"
#include "fixtures/WaveFile.h"
#include "media/device/TMediaPlayer.h"
#include "media/engine/AudioOutput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("tone.wav"));
    const quavero::fixtures::Sine tone{44100, 2, 440.0, 0.2, 44100 * 6};
    quavero::fixtures::writeFile(path.toStdString(),
                                 quavero::fixtures::waveFile({.sampleRate = 44100, .channels = 2},
                                                             quavero::fixtures::samplesOf(tone)));
    TMediaPlayer player;
    player.SetFileName(path);
    player.Open();
    player.SetTimeFormat(tfMilliseconds);

    std::vector<double> lags;
    QElapsedTimer clock;
    QTimer refresh;
    refresh.setInterval(100);
    refresh.setTimerType(Qt::PreciseTimer);
    QObject::connect(&refresh, &QTimer::timeout, [&] {
        lags.push_back(static_cast<double>(clock.elapsed() - player.Position()));
        if (lags.size() == 50)
            application.quit();
    });
    player.Play();
    clock.start();
    refresh.start();
    application.exec();

    std::sort(lags.begin(), lags.end());
    const double median = lags[lags.size() / 2];
    std::printf("position lag behind wall clock over %zu refreshes: min %.0f ms, median %.0f ms, "
                "max %.0f ms; underruns %lld\n",
                lags.size(), lags.front(), median, lags.back(),
                static_cast<long long>(player.output().underrunCount()));
    return 0;
}
