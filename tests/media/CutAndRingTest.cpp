// What the listener hears around a cut (Stop, a seek, winding, Close, another file) and after
// the end of a file: no cut clicks, and the last notes ring out under whatever comes next.
#include "MediaTestSupport.h"
#include "media/engine/PlaybackSource.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <sndfile.h>

using namespace mediatest;
using quavero::media::ManualClockOutput;

namespace {

constexpr int rate = 44100;

// The largest difference between neighbouring samples of either channel.
double largestStep(const std::vector<float>& samples) {
    double largest = 0;
    for (std::size_t i = 2; i < samples.size(); ++i) {
        largest = std::max(largest, static_cast<double>(std::fabs(samples[i] - samples[i - 2])));
    }
    return largest;
}

std::vector<float> lastFrames(const std::vector<float>& samples, int frames) {
    const std::size_t kept = std::min(samples.size(), static_cast<std::size_t>(frames) * 2);
    return std::vector<float>(samples.end() - static_cast<std::ptrdiff_t>(kept), samples.end());
}

std::vector<float> framesBetween(const std::vector<float>& samples, std::int64_t first,
                                 std::int64_t last) {
    return std::vector<float>(samples.begin() + first * 2, samples.begin() + last * 2);
}

class CutAndRingTest : public ManualPlayerFixture {
public:
    void SetUp() override {
        ManualPlayerFixture::SetUp();
        output->setCapture(ManualClockOutput::Capture::on);
    }
    QString tone(const QString& name, double frequency, double seconds = 4) {
        SineWave wave;
        wave.frequency = frequency;
        wave.amplitude = 0.9;
        wave.frames = static_cast<std::int64_t>(seconds * rate);
        wave.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        QString file = path(name);
        writeSineWave(file, wave);
        return file;
    }
    QString midi(const QString& name, const MidiTrack& track) {
        QString file = path(name);
        writeBytes(file, midiBytes(track));
        return file;
    }
    std::vector<float> capture(std::int64_t milliseconds) {
        output->takeCapturedSamples();
        advance(milliseconds);
        return output->takeCapturedSamples();
    }
};

// 480 ticks a quarter at 480000 µs a quarter: one tick is a millisecond.
MidiTrack millisecondTrack() {
    MidiTrack track;
    track.event(0, {0xFF, 0x51, 0x03, 0x07, 0x53, 0x00});
    return track;
}

struct Cut {
    const char* what;
    std::function<void(CutAndRingTest&)> make;
    bool soundsAfter;
};

// The cuts as the window makes them (its seek and wind steps, the open of another file).
std::vector<Cut> cuts(const QString& other) {
    return {
        {"Stop", [](CutAndRingTest& t) { t.player->Stop(); }, false},
        {"a seek while playing",
         [](CutAndRingTest& t) {
             t.player->SetPosition(1002);
             t.player->Play();
         },
         true},
        {"winding forward",
         [](CutAndRingTest& t) {
             t.player->Stop(); // the press
             t.player->SetPosition(t.player->Position() + 1000);
             t.advance(100);
             t.player->SetPosition(t.player->Position() + 1000);
             t.player->Play(); // the release
         },
         true},
        {"winding back",
         [](CutAndRingTest& t) {
             t.player->Stop();
             t.player->SetPosition(t.player->Position() - 1000);
             t.player->Play();
         },
         true},
        {"Close", [](CutAndRingTest& t) { t.player->Close(); }, false},
        {"opening another file",
         [other](CutAndRingTest& t) {
             t.player->SetFileName(other);
             t.player->Open();
             t.player->Play();
         },
         true},
    };
}

// Each cut is made at a peak of the sound, where a cut without a fade would jump by almost
// full scale. Around it no step may exceed what the sound itself makes plus what fading it
// out (and the new sound in) over the fade's frames adds.
void expectNoClickAt(CutAndRingTest& test, const QString& file, const Cut& cut) {
    test.openOrFail(file);
    test.player->Play();
    test.output->takeCapturedSamples();
    test.output->advanceFrames(13340); // 302.5 ms: a peak of the 100 Hz tone
    const std::vector<float> before = lastFrames(test.output->takeCapturedSamples(), rate / 100);
    cut.make(test);
    test.output->advanceFrames(rate / 50);
    const std::vector<float> after = test.output->takeCapturedSamples();
    std::vector<float> around = before;
    around.insert(around.end(), after.begin(), after.end());

    const double peak = peakOf(before);
    const double ownStep = largestStep(before);
    ASSERT_GT(peak, 0.5) << cut.what << ": the cut is not at a peak";
    const double allowed = 2 * (ownStep + peak / fadeFrames()) + 1e-3;
    EXPECT_LE(largestStep(around), allowed) << cut.what;
    const std::vector<float> settled = lastFrames(after, rate / 100);
    if (cut.soundsAfter) {
        EXPECT_GT(peakOf(settled), 0.5) << cut.what << ": nothing sounds after it";
    } else {
        EXPECT_LT(peakOf(settled), 1e-6) << cut.what << ": it goes on sounding";
    }
}

TEST_F(CutAndRingTest, NoCutClicks) {
    const QString low = tone("low.wav", 100);
    const QString other = tone("other.wav", 150);
    for (const Cut& cut : cuts(other)) {
        expectNoClickAt(*this, low, cut);
        player->Close();
        advance(10);
    }
}

TEST_F(CutAndRingTest, StopStillStopsAtOnceWhereTheListenerIs) {
    openOrFail(tone("stop.wav", 100));
    player->Play();
    advance(300);
    player->Stop();
    EXPECT_EQ(player->Position(), 300);
    EXPECT_EQ(player->Mode(), mpStopped);
    const std::vector<float> after = capture(50);
    // The fade, a few milliseconds long, and nothing after it.
    EXPECT_GT(peakOf(std::vector<float>(after.begin(), after.begin() + 20)), 0.1);
    EXPECT_LT(peakOf(afterFrames(after, fadeFrames())), 1e-6);
    EXPECT_LE(fadeFrames(), rate * 5 / 1000);
    // Play goes on from the stop, fading in.
    player->Play();
    const std::vector<float> resumed = capture(100);
    EXPECT_LT(std::fabs(resumed[0]), 0.05);
    EXPECT_EQ(player->Position(), 400);
}

// The synthesizer's own sound: held organ notes, cut at an arbitrary point. Over the fade it
// falls away, and after it nothing sounds (the chord was struck before the seek's target).
TEST_F(CutAndRingTest, AMidiCutFadesItsHeldNotes) {
    if (!soundFontAvailable()) {
        GTEST_SKIP() << "no General MIDI SoundFont installed (fluid-soundfont-gm)";
    }
    MidiTrack track = millisecondTrack();
    track
        .event(0, {0xC0, 19}) // church organ: a steady sound to cut into
        .noteOn(0, 0, 48, 127)
        .noteOn(0, 0, 55, 127)
        .noteOn(0, 0, 60, 127)
        .noteOff(2000, 0, 48)
        .endOfTrack(0);
    const std::vector<std::pair<const char*, std::function<void()>>> cuts = {
        {"Stop", [&] { player->Stop(); }},
        {"a seek",
         [&] {
             player->SetPosition(1000);
             player->Play();
         }},
        {"Close", [&] { player->Close(); }},
    };
    for (const auto& [what, cut] : cuts) {
        openOrFail(midi("organ.mid", track));
        player->Play();
        const std::vector<float> before = lastFrames(capture(400), rate / 100);
        cut();
        const std::vector<float> after = capture(20);
        std::vector<float> around = before;
        around.insert(around.end(), after.begin(), after.end());
        const double peak = peakOf(before);
        ASSERT_GT(peak, 0.05) << what;
        EXPECT_LE(largestStep(around), 2 * (largestStep(before) + peak / fadeFrames()) + 1e-3)
            << what;
        const std::vector<float> endOfFade =
            framesBetween(after, fadeFrames() * 3 / 4, fadeFrames());
        EXPECT_LT(peakOf(endOfFade), 0.35 * peak) << what << ": the sound did not fade";
        EXPECT_LT(peakOf(afterFrames(after, fadeFrames())), 1e-3) << what;
        player->Close();
        advance(10);
    }
}

// The end of a file with a chord whose release and echo last: its ring goes on, and decays
// smoothly, under the next file, which starts at once (its own sound 400 ms into it, on time).
TEST_F(CutAndRingTest, TheLastNotesRingOutUnderTheNextFile) {
    if (!soundFontAvailable()) {
        GTEST_SKIP() << "no General MIDI SoundFont installed (fluid-soundfont-gm)";
    }
    MidiTrack chord = millisecondTrack();
    chord
        .event(0, {0xC0, 48}) // strings
        .noteOn(0, 0, 60, 110)
        .noteOn(0, 0, 64, 110)
        .noteOn(0, 0, 67, 110)
        .noteOff(400, 0, 60)
        .noteOff(0, 0, 64)
        .noteOff(0, 0, 67)
        .endOfTrack(0);
    // The next file: 400 ms of silence, then a loud tone.
    const QString nextFile = path("next.wav");
    std::vector<float> samples(static_cast<std::size_t>(rate) * 2, 0.0f);
    const int toneStart = rate * 4 / 10;
    for (int frame = toneStart; frame < rate; ++frame) {
        const float value = static_cast<float>(
            0.9 * std::sin(2 * std::numbers::pi * 1000 * (frame - toneStart) / double{rate}));
        samples[static_cast<std::size_t>(frame) * 2] = value;
        samples[static_cast<std::size_t>(frame) * 2 + 1] = value;
    }
    writeWaveSamples(nextFile, rate, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, samples);

    openOrFail(midi("chord.mid", chord));
    player->Play();
    advance(400);
    ASSERT_EQ(notices, std::vector<TMPNotifyValues>{nvSuccessful});
    // What the end of a track does: the next entry is opened and played at once.
    openOrFail(nextFile);
    player->Play();
    const std::vector<float> heard = capture(600);

    // The next file's tone comes 400 ms into it (it needs a few frames to pass the threshold).
    const std::int64_t onset = firstFrameAbove(heard, 0.6f);
    EXPECT_GE(onset, rate * 4 / 10);
    EXPECT_LE(onset, rate * 4 / 10 + 8);
    // Before it, the chord's ring alone: present for at least 300 ms, decaying without a step.
    const std::vector<float> ring = framesBetween(heard, 0, rate * 4 / 10 - 1);
    EXPECT_LT(peakOf(ring), 0.6);
    double previous = 0;
    for (int window = 0; window < 30; ++window) {
        const double level =
            rmsOf(framesBetween(heard, window * rate / 100, (window + 1) * rate / 100));
        EXPECT_GT(level, 1e-4) << "the ring stopped " << window * 10 << " ms after the end";
        if (window > 0) {
            EXPECT_GT(level, previous * 0.5) << "the ring fell at " << window * 10 << " ms";
        }
        previous = level;
    }
    EXPECT_LT(largestStep(ring), 0.05);
}

// A note held beyond the end of its file (no note-off) does not ring for ever: its ring fades
// out smoothly over its last part and ends within the bound.
TEST_F(CutAndRingTest, ARingEndsWithinItsBoundAndFadesOut) {
    if (!soundFontAvailable()) {
        GTEST_SKIP() << "no General MIDI SoundFont installed (fluid-soundfont-gm)";
    }
    MidiTrack held = millisecondTrack();
    held.event(0, {0xC0, 19}).noteOn(0, 0, 60, 127).endOfTrack(300);
    openOrFail(midi("held.mid", held));
    player->Play();
    advance(300);
    ASSERT_EQ(notices, std::vector<TMPNotifyValues>{nvSuccessful});
    player->Close();
    const std::int64_t bound = quavero::media::PlaybackSource::maximumTailMilliseconds;
    const std::vector<float> ring = capture(bound + 100);
    EXPECT_GT(rmsOf(framesBetween(ring, 0, rate / 10)), 0.01) << "the held note was cut";
    EXPECT_LT(peakOf(framesBetween(ring, bound * rate / 1000, (bound + 100) * rate / 1000)), 1e-6);
    EXPECT_FALSE(output->ringing());
    const std::vector<float> fading =
        framesBetween(ring, (bound - 600) * rate / 1000, bound * rate / 1000);
    EXPECT_LT(largestStep(fading), 2 * largestStep(framesBetween(ring, 0, rate / 10)) + 1e-3);
}

} // namespace
