#include "SoundFiles.h"

#include <QFile>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace quavero::testing {

namespace {

void appendBigEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value, int size) {
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void appendLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void appendVariableLength(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    std::uint8_t groups[4];
    int count = 0;
    do {
        groups[count++] = value & 0x7F;
        value >>= 7;
    } while (value != 0 && count < 4);
    for (int i = count - 1; i >= 0; --i)
        bytes.push_back(static_cast<std::uint8_t>(groups[i] | (i > 0 ? 0x80 : 0)));
}

void writeBytes(const QString& path, const std::vector<std::uint8_t>& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the fixture " + path.toStdString());
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

} // namespace

void writeMidiFile(const QString& path, std::int64_t lengthMilliseconds) {
    const auto length = static_cast<std::uint32_t>(lengthMilliseconds);
    std::vector<std::uint8_t> track;
    appendVariableLength(track, 0);
    track.insert(track.end(), {0x90, 60, 100});
    appendVariableLength(track, length / 2);
    track.insert(track.end(), {0x80, 60, 0});
    appendVariableLength(track, length - length / 2);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    std::vector<std::uint8_t> bytes{'M', 'T', 'h', 'd'};
    appendBigEndian(bytes, 6, 4);
    appendBigEndian(bytes, 0, 2);   // format 0
    appendBigEndian(bytes, 1, 2);   // one track
    appendBigEndian(bytes, 500, 2); // ticks per quarter: 1 ms a tick at 120 beats a minute
    bytes.insert(bytes.end(), {'M', 'T', 'r', 'k'});
    appendBigEndian(bytes, static_cast<std::uint32_t>(track.size()), 4);
    bytes.insert(bytes.end(), track.begin(), track.end());
    writeBytes(path, bytes);
}

void writeWaveFile(const QString& path, std::int64_t lengthMilliseconds, int sampleRate) {
    const std::int64_t frames = lengthMilliseconds * sampleRate / 1000;
    const std::uint32_t dataSize = static_cast<std::uint32_t>(frames * 4);
    std::vector<std::uint8_t> bytes{'R', 'I', 'F', 'F'};
    appendLittleEndian(bytes, 36 + dataSize, 4);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    appendLittleEndian(bytes, 16, 4);
    appendLittleEndian(bytes, 1, 2); // PCM
    appendLittleEndian(bytes, 2, 2); // stereo
    appendLittleEndian(bytes, static_cast<std::uint32_t>(sampleRate), 4);
    appendLittleEndian(bytes, static_cast<std::uint32_t>(sampleRate * 4), 4);
    appendLittleEndian(bytes, 4, 2);
    appendLittleEndian(bytes, 16, 2);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    appendLittleEndian(bytes, dataSize, 4);
    for (std::int64_t i = 0; i < frames; ++i) {
        const auto sample = static_cast<std::int16_t>(
            3000.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / sampleRate));
        for (int channel = 0; channel < 2; ++channel)
            appendLittleEndian(bytes, static_cast<std::uint16_t>(sample), 2);
    }
    writeBytes(path, bytes);
}

} // namespace quavero::testing
