// How closely the position the window shows follows the sound: plays a wave through the real
// output (SDL, whichever driver SDL_AUDIODRIVER picks) and, at every 100 ms refresh, compares the
// device's Position with the time since Play. Prints the spread; the refresh itself adds up to
// one period (100 ms) on top, and the sound device its own buffer.
#include "media/device/TMediaPlayer.h"
#include "media/engine/AudioOutput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sndfile.h>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("tone.wav"));
    {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
        std::vector<float> frames(44100 * 2 * 6);
        for (std::size_t i = 0; i < frames.size(); ++i)
            frames[i] = 0.2f * std::sin(static_cast<float>(i / 2) * 0.0627f);
        sf_writef_float(file, frames.data(), 44100 * 6);
        sf_close(file);
    }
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
