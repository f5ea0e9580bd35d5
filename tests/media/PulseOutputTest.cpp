// The PulseAudio output against a real server of the test's own (a null sink on a socket in a
// temporary folder), whose monitor records what a listener would hear. Skipped where the
// server or its tools are not installed.
#include "MediaTestSupport.h"
#include "PrivatePulseServer.h"
#include "media/engine/PulseAudioOutput.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <sndfile.h>

using namespace mediatest;
using quavero::media::PulseAudioOutput;

namespace {

constexpr int rate = 44100;

// Lets the event loop run for this long.
void pause(int milliseconds) {
    pauseFor(milliseconds);
}

// The largest difference between neighbouring samples of either channel, and where it lies.
struct Step {
    double size = 0;
    std::size_t frame = 0;
};
Step largestStep(const std::vector<float>& samples) {
    Step largest;
    for (std::size_t i = 2; i < samples.size(); ++i) {
        const double size = std::fabs(samples[i] - samples[i - 2]);
        if (size > largest.size) {
            largest = {size, i / 2};
        }
    }
    return largest;
}

class PulseOutputTest : public PrivatePulseServerTest {
public:
    void SetUp() override {
        PrivatePulseServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        std::string failure;
        output = PulseAudioOutput::open(rate, failure);
        ASSERT_NE(output, nullptr) << failure;
        player = std::make_unique<TMediaPlayer>(nullptr, output);
        player->OnNotify = [this] { notices.push_back(player->NotifyValue()); };
    }

    void TearDown() override {
        player.reset();
        output.reset();
        PrivatePulseServerTest::TearDown();
    }

    // Records the null sink's monitor from now on; once the server delivers, the test goes on.
    void startRecording() { ASSERT_TRUE(server->startRecording()); }
    std::vector<float> stopRecording() { return server->stopRecording(); }

    // The server's own view: "Corked: yes" for our stream.
    bool serverSaysCorked() { return server->sinkInputs().contains(QStringLiteral("Corked: yes")); }

    QString tones(const QString& name) {
        // 100 Hz for two seconds, then 150 Hz for one, at a level where a cut would jump far.
        std::vector<float> samples(static_cast<std::size_t>(rate) * 3 * 2);
        for (int frame = 0; frame < rate * 3; ++frame) {
            const double frequency = frame < rate * 2 ? 100 : 150;
            const auto value =
                static_cast<float>(0.9 * std::sin(2 * std::numbers::pi * frequency * frame / rate));
            samples[static_cast<std::size_t>(frame) * 2] = value;
            samples[static_cast<std::size_t>(frame) * 2 + 1] = value;
        }
        QString file = folder.filePath(name);
        writeWaveSamples(file, rate, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, samples);
        return file;
    }

    std::shared_ptr<PulseAudioOutput> output;
    std::unique_ptr<TMediaPlayer> player;
    std::vector<TMPNotifyValues> notices;
};

// Nothing open, stopped, at the end: the stream is corked, in the server's view too, so the
// server has nothing to mix for it; playing uncorks it.
TEST_F(PulseOutputTest, TheStreamIsCorkedWheneverNothingPlays) {
    EXPECT_TRUE(output->corked());
    EXPECT_TRUE(eventually([&] { return serverSaysCorked(); }));
    SineWave wave;
    wave.frames = rate; // a second
    writeSineWave(folder.filePath("a.wav"), wave);
    player->SetFileName(folder.filePath("a.wav"));
    player->Open();
    EXPECT_TRUE(output->corked()) << "opening a file uncorked the stream";
    player->Play();
    EXPECT_TRUE(eventually([&] { return !output->corked(); }));
    pause(200);
    player->Stop();
    EXPECT_TRUE(eventually([&] { return output->corked() && serverSaysCorked(); }));
    EXPECT_EQ(notices, std::vector<TMPNotifyValues>{nvAborted});
    notices.clear();
    player->Play();
    waitForNotice(notices);
    ASSERT_EQ(notices, std::vector<TMPNotifyValues>{nvSuccessful});
    EXPECT_EQ(player->Position(), player->Length());
    EXPECT_TRUE(eventually([&] { return output->corked() && serverSaysCorked(); }));
}

// Through the server and its device, as a listener hears it: a Stop, a Play, a seek into the
// second tone and a Close, each at whatever phase the sound had, hold no step beyond what the
// tones and their fades make; the seek is heard at its target.
TEST_F(PulseOutputTest, WhatTheServerPlaysHasNoClickAtACutAndTheSeekIsHeard) {
    player->SetFileName(tones("tones.wav"));
    player->Open();
    startRecording();
    player->Play();
    pause(300);
    player->Stop();
    pause(200);
    player->Play();
    pause(300);
    player->SetPosition(2100);
    player->Play();
    pause(300);
    player->Close();
    const std::vector<float> heard = stopRecording();
    ASSERT_GT(heard.size(), static_cast<std::size_t>(rate)) << "the server recorded too little";

    const double ownStep = 0.9 * 2 * std::numbers::pi * 150 / rate;
    const double allowed = 2 * (ownStep + 0.9 / fadeFrames()) + 1e-3;
    const Step step = largestStep(heard);
    EXPECT_LE(step.size, allowed) << "at " << static_cast<double>(step.frame) * 1000 / rate
                                  << " ms of " << static_cast<double>(heard.size()) * 500 / rate
                                  << " ms recorded; underruns " << output->underrunCount()
                                  << ", late rewrites " << output->lateRewriteCount();
    // The seek's target sounds: the last loud stretch is the 150 Hz tone.
    std::int64_t last = static_cast<std::int64_t>(heard.size() / 2) - 1;
    while (last > 0 && std::fabs(heard[static_cast<std::size_t>(last) * 2]) < 0.1f) {
        --last;
    }
    ASSERT_GT(last, rate / 5);
    const std::vector<float> end(heard.begin() + (last - rate / 5) * 2, heard.begin() + last * 2);
    EXPECT_NEAR(zeroCrossingFrequency(end, rate), 150, 5);
}

} // namespace
