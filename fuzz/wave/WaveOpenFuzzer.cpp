// Feeds arbitrary bytes to the wave device as a .wav file: open, play a few blocks (through the
// resampler, the output running at another rate than most inputs), seek, play again.
#include "media/device/EMCIDeviceError.h"
#include "media/device/TMediaPlayer.h"
#include "media/engine/ManualClockOutput.h"

#include <QFile>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {
const QString& fuzzFile() {
    static const QString path = [] {
        const auto file = std::filesystem::temp_directory_path() /
                          ("quavero-wave-fuzz-" + std::to_string(::getpid()) + ".wav");
        return QString::fromStdString(file.string());
    }();
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(fuzzFile().toStdString(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto output = std::make_shared<quavero::media::ManualClockOutput>(48000);
    TMediaPlayer player(nullptr, output);
    player.SetFileName(fuzzFile());
    try {
        player.Open();
    } catch (const EMCIDeviceError&) {
        return 0;
    }
    const std::int64_t length = player.Length();
    player.Play();
    output->advanceFrames(3000);
    player.SetPosition(length / 2);
    player.Play();
    output->advanceFrames(3000);
    player.SetPosition(length);
    player.SetPosition(0);
    player.Play();
    output->advanceFrames(600);
    player.Stop();
    return 0;
}
