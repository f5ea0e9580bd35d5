// A player on the default output whose sound server goes away while it plays and comes back on
// the same socket, as a desktop's sound server restarts: the next Play or Open is heard on the
// new server, without restarting the player, also where it was played while none answered. Skipped
// where the server or its tools are not installed.
#include "MediaTestSupport.h"
#include "PrivatePulseServer.h"
#include "media/engine/AudioOutput.h"
#include "media/engine/DefaultAudioOutput.h"
#include "media/engine/PulseAudioOutput.h"

#include <QCoreApplication>
#include <cstdlib>
#include <memory>
#include <ostream>

using namespace mediatest;

namespace {

constexpr int rate = 44100;

class ServerRestartTest : public PrivatePulseServerTest {
public:
    void SetUp() override {
        PrivatePulseServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // Where no server answers, SDL must not find another way to a device of this machine.
        ::setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        player = std::make_unique<TMediaPlayer>();
        player->OnNotify = [this] { notices.push_back(player->NotifyValue()); };
    }

    void TearDown() override {
        player.reset();
        ::unsetenv("SDL_AUDIODRIVER");
        PrivatePulseServerTest::TearDown();
    }

    QString tone(const QString& name, double frequency, int seconds) {
        SineWave wave;
        wave.frequency = frequency;
        wave.amplitude = 0.5;
        wave.frames = static_cast<std::int64_t>(rate) * seconds;
        writeSineWave(folder.filePath(name), wave);
        return folder.filePath(name);
    }

    // Plays the file on the first server for a moment, then ends that server as a crash would,
    // and returns once the player's output knows.
    void playWhileTheServerGoesAway(const QString& file) {
        player->SetFileName(file);
        player->Open();
        // The default output is the process's own: made once, here on this server. These tests
        // each need a process of their own, as ctest runs them.
        ASSERT_NE(dynamic_cast<quavero::media::PulseAudioOutput*>(&player->output()), nullptr)
            << "the process's default output was made before this test's server";
        player->Play();
        ASSERT_TRUE(eventually([&] { return server->sinkInputs().contains("Corked: no"); }));
        pauseFor(300);
        firstOutput = quavero::media::defaultAudioOutput();
        ASSERT_EQ(firstOutput.lock().get(), &player->output());
        server->kill();
        ASSERT_TRUE(eventually([&] { return player->output().lost(); }));
    }

    std::unique_ptr<TMediaPlayer> player;
    std::vector<TMPNotifyValues> notices;
    std::weak_ptr<quavero::media::AudioOutput> firstOutput;
};

enum class Resume { stopThenPlay, openThenPlay };

struct ResumeCase {
    const char* name;
    Resume resume;
    double heardFrequency;
    // Stop and Play while no server answers (the output that stands in is not lost), before
    // the server comes back.
    bool playedWhileDown = false;
};

void PrintTo(const ResumeCase& resume, std::ostream* out) {
    *out << resume.name;
}

class ServerRestartResumeTest : public ServerRestartTest,
                                public ::testing::WithParamInterface<ResumeCase> {};

// After the restart, a Stop and Play of the same file goes on where it stopped, and a newly
// opened file plays; both are heard on the new server, and the lost output is let go. So also
// where the player was played meanwhile, while no server answered.
TEST_P(ServerRestartResumeTest, TheNextPlayIsHeardOnTheNewServer) {
    const ResumeCase& resume = GetParam();
    playWhileTheServerGoesAway(tone("first.wav", 100, 8));
    ASSERT_FALSE(HasFatalFailure());
    if (resume.playedWhileDown) {
        player->Stop();
        player->Play();
        ASSERT_FALSE(player->output().lost());
        pauseFor(200);
    }
    std::string failure;
    ASSERT_TRUE(server->start(failure)) << failure;
    ASSERT_TRUE(server->startRecording());

    std::int64_t stoppedAt = 0;
    if (resume.resume == Resume::stopThenPlay) {
        player->Stop();
        stoppedAt = player->Position();
        ASSERT_GT(stoppedAt, 200) << "the first server played too little";
    } else {
        player->SetFileName(tone("second.wav", 150, 3));
        player->Open();
    }
    player->Play();
    pauseFor(600);
    const std::int64_t position = player->Position();
    const std::vector<float> heard = server->stopRecording();

    EXPECT_TRUE(server->sinkInputs().contains("Quavero")) << "no stream on the new server";
    ASSERT_GT(heard.size(), static_cast<std::size_t>(rate / 2)) << "the server recorded too little";
    const std::vector<float> end(heard.end() - rate / 2, heard.end()); // the last 250 ms
    EXPECT_GT(rmsOf(end), 0.25) << "silent on the new server";
    EXPECT_NEAR(zeroCrossingFrequency(end, rate), resume.heardFrequency, 5);
    // It goes on from where it stopped (or from the new file's start), by what has been heard.
    EXPECT_GE(position, stoppedAt + 300);
    EXPECT_LE(position, stoppedAt + 2000);
    EXPECT_EQ(player->Mode(), mpPlaying);
    EXPECT_FALSE(player->output().lost());
    EXPECT_TRUE(firstOutput.expired()) << "the lost output is still kept";
}

INSTANTIATE_TEST_SUITE_P(Resumes, ServerRestartResumeTest,
                         ::testing::Values(ResumeCase{"StopThenPlay", Resume::stopThenPlay, 100},
                                           ResumeCase{"OpenThenPlay", Resume::openThenPlay, 150},
                                           ResumeCase{"PlayedWhileDownThenStopThenPlay",
                                                      Resume::stopThenPlay, 100, true},
                                           ResumeCase{"PlayedWhileDownThenOpenThenPlay",
                                                      Resume::openThenPlay, 150, true}),
                         [](const ::testing::TestParamInfo<ResumeCase>& info) {
                             return std::string(info.param.name);
                         });

// With no server to come back to, Play falls back to the other outputs (here none: a real-time
// null output) at once, and the file plays on silently to its end, notice and position as ever.
TEST_F(ServerRestartTest, WithNoServerLeftPlayGoesOnSilentlyToTheEnd) {
    playWhileTheServerGoesAway(tone("short.wav", 100, 2));
    ASSERT_FALSE(HasFatalFailure());
    player->Stop();
    waitForNotice(notices);
    notices.clear();
    const std::int64_t stoppedAt = player->Position();
    player->Play();
    EXPECT_FALSE(player->output().lost());
    pauseFor(100);
    EXPECT_GE(player->Position(), stoppedAt) << "the play started again from the beginning";
    waitForNotice(notices);
    EXPECT_EQ(notices, std::vector<TMPNotifyValues>{nvSuccessful});
    EXPECT_EQ(player->Position(), player->Length());
}

} // namespace
