/*
 * Checks TMediaPlayer on wave files: which it refuses and with what text, its lengths, positions,
 * modes and notices, and the samples it puts out. A test writes a small file or takes one from the
 * shared corpus, opens it, and either moves a manual output's clock or waits in real time on a
 * null output or SDL's disk driver. On the manual clock the position moves only when the test
 * advances it, and a notice arrives only once the event loop has run. Captured samples are
 * interleaved stereo, and taking them empties the capture, so a later take holds what was played
 * since.
 */
#include "MediaTestSupport.h"
#include "fixtures/RiffChunk.h"
#include "media/device/EMCIDeviceError.h"
#include "media/device/TMediaPlayer.h"
#include "media/engine/NullAudioOutput.h"
#include "media/engine/PlaybackDevice.h"
#include "media/engine/SdlAudioOutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mediatest;
using namespace quavero::fixtures;

namespace {

class WaveDeviceTest : public ManualPlayerFixture {
public:
    // The format comes from the wave and not from the name, so a test can ask for a tune.mp3 or
    // for FLAC data under a .wav name. Returns the full path, ready to be opened.
    QString sine(const QString& name, const SineWave& wave = {}) {
        QString file = path(name);
        writeSineWave(file, wave);
        return file;
    }
};

// --- The device with nothing open -------------------------------------------------------------

TEST_F(WaveDeviceTest, EveryOperationNeedsAnOpenDevice) {
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"Play", [&] { player->Play(); }},
        {"Stop", [&] { player->Stop(); }},
        {"Length", [&] { (void)player->Length(); }},
        {"SetPosition", [&] { player->SetPosition(10); }},
    };
    for (const auto& [name, operation] : operations) {
        try {
            operation();
            // Reached only when the operation returned normally; an exception of another type is
            // not caught here and fails the test by itself.
            ADD_FAILURE() << name << " did not raise";
        } catch (const EMCIDeviceError& error) {
            EXPECT_STREQ(error.what(), "No MCI device open") << name;
        }
    }
    // Mode and Position answer without an open device instead of raising.
    EXPECT_EQ(player->Mode(), mpNotReady);
    EXPECT_EQ(player->Position(), 0);
}

// The good file is opened first to show that a failed open does not fall back to it: the player
// ends with nothing open, and Play raises as it does on a new player.
TEST_F(WaveDeviceTest, AFailedOpenLeavesNoDeviceOpen) {
    openOrFail(sine("good.wav"));
    EXPECT_EQ(player->Mode(), mpStopped);
    EXPECT_NE(openFile(path("missing.wav")), "");
    EXPECT_EQ(player->Mode(), mpNotReady);
    EXPECT_THROW(player->Play(), EMCIDeviceError);
}

// --- Open errors -------------------------------------------------------------------------------

struct OpenErrorCase {
    const char* what;
    // Called when the case's turn comes, so the file is made in the running test's folder just
    // before it is opened. Returns the path to open, which need not exist.
    std::function<QString(WaveDeviceTest&)> makeFile;
    // A piece of the message that must occur somewhere in it; the whole text is not compared.
    const char* expectedText;
};

TEST_F(WaveDeviceTest, EachOpenFailureHasItsOwnClearText) {
    const std::vector<OpenErrorCase> cases = {
        {"empty path", [](WaveDeviceTest&) { return QString(); },
         "Не указано имя файла, который нужно открыть."},
        {"missing file", [](WaveDeviceTest& t) { return t.path("nothing.wav"); },
         "nothing.wav» не найден."},
        {"missing folder", [](WaveDeviceTest& t) { return t.path("none/x.wav"); },
         "x.wav» не найден."},
        {"a folder",
         [](WaveDeviceTest& t) {
             // The folder's name ends in .wav, so its extension cannot be what gets it refused.
             QDir(t.folder.path()).mkdir("folder.wav");
             return t.path("folder.wav");
         },
         "folder.wav» — папка, а не звуковой файл."},
        {"unknown extension", [](WaveDeviceTest& t) { return t.sine("tune.mp3"); },
         "Нет устройства, чтобы проиграть «tune.mp3»: проигрываются только файлы MIDI (.mid, "
         ".rmi) и WAV (.wav)."},
        {"no extension", [](WaveDeviceTest& t) { return t.sine("tune"); },
         "Нет устройства, чтобы проиграть «tune»"},
        {"a FIFO",
         [](WaveDeviceTest& t) {
             ::mkfifo(QFile::encodeName(t.path("pipe.wav")).constData(), 0600);
             // Nobody writes to this pipe, and a plain blocking open for reading would wait for a
             // writer without end. The player therefore has to see what kind of file it is before
             // it opens it.
             return t.path("pipe.wav");
         },
         "pipe.wav» — не обычный файл (это устройство, канал или сокет), его нельзя проиграть."},
        {"/dev/zero",
         [](WaveDeviceTest& t) {
             // The link gives the device a .wav name, so the refusal has to rest on what the link
             // leads to. Read as a file, /dev/zero would never come to an end.
             QFile::link("/dev/zero", t.path("zero.wav"));
             return t.path("zero.wav");
         },
         "zero.wav» — не обычный файл"},
        {"empty file",
         [](WaveDeviceTest& t) {
             writeBytes(t.path("empty.wav"), {});
             return t.path("empty.wav");
         },
         "empty.wav» — не файл WAV, который можно проиграть"},
        {"text",
         [](WaveDeviceTest& t) {
             writeBytes(t.path("text.wav"),
                        {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
             return t.path("text.wav");
         },
         "text.wav» — не файл WAV, который можно проиграть"},
        {"FLAC under a .wav name",
         [](WaveDeviceTest& t) {
             // The name passes as a wave and libsndfile can read the data, so only a check of the
             // format found inside the file can refuse it.
             SineWave flac;
             flac.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
             return t.sine("flac.wav", flac);
         },
         "flac.wav» — не файл WAV: в нём звук формата FLAC"},
        {"AIFF under a .wav name",
         [](WaveDeviceTest& t) {
             SineWave aiff;
             aiff.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
             return t.sine("aiff.wav", aiff);
         },
         "aiff.wav» — не файл WAV: в нём звук формата AIFF"},
    };
    for (const OpenErrorCase& testCase : cases) {
        const QString file = testCase.makeFile(*this);
        const std::string error = openFile(file);
        EXPECT_NE(error.find(testCase.expectedText), std::string::npos)
            << testCase.what << ": got \"" << error << "\"";
        // One player goes through the cases in turn, and after each refusal it must have nothing
        // open.
        EXPECT_EQ(player->Mode(), mpNotReady) << testCase.what;
    }
}

TEST_F(WaveDeviceTest, AnUnreadableFileIsRefused) {
    // Root reads a file whatever its permission bits say, so the open would succeed and the test
    // would fail for no fault of the player.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "running as root: file permissions do not stop reads";
    }
    // Written while it still has its permissions; they are taken away afterwards.
    const QString file = sine("locked.wav");
    ::chmod(QFile::encodeName(file).constData(), 0);
    EXPECT_NE(openFile(file).find("locked.wav» не читается: нет прав доступа."), std::string::npos);
}

TEST_F(WaveDeviceTest, TheExtensionIsComparedWithoutCase) {
    for (const char* name : {"upper.WAV", "mixed.Wav"}) {
        openOrFail(sine(name));
        EXPECT_EQ(player->Mode(), mpStopped) << name;
    }
}

// Malformed waves, built byte by byte: each is refused clearly, none hangs or crashes.
const std::vector<std::uint8_t> pcmFormat = {1,    0,    1, 0, 0x44, 0xAC, 0,  0,
                                             0x88, 0x58, 1, 0, 2,    0,    16, 0};

TEST_F(WaveDeviceTest, MalformedWavesAreRefusedClearly) {
    // riffChunkClaiming takes the size the chunk's header states apart from the bytes that follow
    // it, and the last argument of riffFile is likewise the stated RIFF size. So a header can
    // promise more than the file holds: the fmt chunk beyond the end claims 4000 bytes and has 4.
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
        {"truncated header", {'R', 'I', 'F', 'F', 0x24, 0, 0}},
        {"no fmt chunk",
         riffFile("WAVE", {riffChunkClaiming("data", 8, {0, 0, 0, 0, 0, 0, 0, 0})}, 20)},
        {"no data chunk", riffFile("WAVE", {riffChunkClaiming("fmt ", 16, pcmFormat)}, 28)},
        {"fmt chunk beyond the end",
         riffFile("WAVE", {riffChunkClaiming("fmt ", 4000, {1, 0, 1, 0})}, 28)},
        {"zero channels",
         riffFile("WAVE",
                  {riffChunkClaiming("fmt ", 16,
                                     {1, 0, 0, 0, 0x44, 0xAC, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0}),
                   riffChunkClaiming("data", 0, {})},
                  36)},
        {"absurd sample rate",
         riffFile("WAVE",
                  {riffChunkClaiming("fmt ", 16, {1, 0, 1, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 16, 0}),
                   riffChunkClaiming("data", 2, {0, 0})},
                  36)},
    };
    for (const auto& [what, bytes] : cases) {
        // The case's description becomes the file's name, as in no-fmt-chunk.wav, so the cases do
        // not overwrite each other.
        const QString file = path(QString::fromLatin1(what).replace(' ', '-') + ".wav");
        writeBytes(file, bytes);
        const std::string error = openFile(file);
        EXPECT_NE(error, "") << what << " was accepted";
        // Either text will do, the one for a file that is no wave or the one about the sample
        // rate, so the test does not depend on which check refuses a case first.
        EXPECT_TRUE(error.find("— не файл WAV") != std::string::npos ||
                    error.find("частотой дискретизации") != std::string::npos)
            << what << ": " << error;
    }
}

TEST_F(WaveDeviceTest, ALyingSizeIsClampedToWhatTheFileHolds) {
    // A RIFF size and a data size far beyond the file: what is there plays.
    std::vector<std::uint8_t> body(4410 * 2, 0); // 4410 mono 16-bit frames: 100 ms
    // The data chunk states 0x7FFFFF00 bytes but holds 8820. Taken at its word, it would last more
    // than six hours; the length has to come from the bytes that are there.
    auto bytes =
        riffFile("WAVE",
                 {riffChunkClaiming("fmt ", 16,
                                    {1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0}),
                  riffChunkClaiming("data", 0x7FFFFF00, body)},
                 0x7FFFFFF0);
    writeBytes(path("lying.wav"), bytes);
    openOrFail(path("lying.wav"));
    EXPECT_EQ(player->Length(), 100);
}

// --- Lengths, positions and notices ------------------------------------------------------------

TEST_F(WaveDeviceTest, LengthIsTheFramesAndPositionFollowsThePlayedFrames) {
    SineWave wave;
    // 88641 frames at 44100 a second. The 441 extra frames show that the length is not rounded to
    // whole seconds.
    wave.frames = 44100 * 2 + 441; // 2010 ms
    openOrFail(sine("two.wav", wave));
    EXPECT_EQ(player->Length(), 2010);
    EXPECT_EQ(player->Position(), 0);
    player->Play();
    EXPECT_EQ(player->Mode(), mpPlaying);
    advance(700);
    EXPECT_EQ(player->Position(), 700);
    // At 44100 frames a second a millisecond is 44.1 frames. If each step dropped its fraction,
    // 100 steps would lose 10 frames and the position would stay below 800.
    for (int i = 0; i < 100; ++i) {
        advance(1); // short steps add up exactly
    }
    EXPECT_EQ(player->Position(), 800);
}

TEST_F(WaveDeviceTest, PlayGivesOneSuccessfulNoticeAtTheEndAfterTheEventLoopRuns) {
    SineWave wave;
    wave.frames = 44100 / 2;
    openOrFail(sine("half.wav", wave));
    player->Play();
    // Moves the output's clock directly, without the event loop that advance also runs, so that
    // reaching the end and delivering the notice can be checked apart. The file lasts 500 ms, so
    // this stops one millisecond short.
    output->advanceMilliseconds(499);
    deliverNotices();
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(player->Mode(), mpPlaying);
    output->advanceMilliseconds(1);
    EXPECT_TRUE(notices.empty()) << "delivered before the event loop ran";
    deliverNotices();
    ASSERT_EQ(notices, std::vector<TMPNotifyValues>{nvSuccessful});
    EXPECT_EQ(player->NotifyValue(), nvSuccessful);
    EXPECT_EQ(player->Mode(), mpStopped);
    EXPECT_EQ(player->Position(), 500);
    // Another second on the clock must not bring a second notice for the same play.
    advance(1000);
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(WaveDeviceTest, WhatEndsPlayEarlyGivesAnAbortedNoticeAndNeverASuccessfulOne) {
    // Each of these is called 200 ms into a file of 500 ms, while it still plays. Open acts on the
    // file name that is already set.
    const std::vector<std::pair<const char*, std::function<void()>>> interruptions = {
        {"Stop", [&] { player->Stop(); }},     {"seek", [&] { player->SetPosition(100); }},
        {"Close", [&] { player->Close(); }},   {"Open", [&] { player->Open(); }},
        {"new Play", [&] { player->Play(); }},
    };
    SineWave wave;
    wave.frames = 44100 / 2;
    const QString file = sine("interrupted.wav", wave);
    for (const auto& [what, interrupt] : interruptions) {
        notices.clear();
        // Opened anew for each interruption, since Close leaves nothing open and the others leave
        // the position in different places.
        openOrFail(file);
        player->Play();
        advance(200);
        interrupt();
        EXPECT_TRUE(notices.empty()) << what << ": the notice came before the event loop";
        deliverNotices();
        ASSERT_FALSE(notices.empty()) << what;
        EXPECT_EQ(notices.front(), nvAborted) << what;
        // Only Close leaves the player with no device. After the other interruptions the clock
        // goes on, so that a wrongly surviving first play would show itself by a successful
        // notice.
        if (player->Mode() != mpNotReady) {
            advance(1000); // whatever still runs (the new Play) ends
        }
        const auto successes = std::count(notices.begin(), notices.end(), nvSuccessful);
        // The new Play aborts the first one and then runs the remaining 300 ms to the end: one
        // aborted notice and one successful, two in all. The other interruptions start nothing, so
        // the aborted notice stays alone.
        EXPECT_EQ(successes, std::string(what) == "new Play" ? 1 : 0) << what;
        EXPECT_EQ(notices.size(), std::string(what) == "new Play" ? 2u : 1u) << what;
    }
}

TEST_F(WaveDeviceTest, APlayWhilePlayingGoesOnFromWhereItIs) {
    SineWave wave;
    wave.frames = 44100;
    openOrFail(sine("on.wav", wave));
    player->Play();
    advance(300);
    player->Play();
    EXPECT_EQ(player->Position(), 300);
    // 300 ms and 700 ms make up exactly the one second of the file. Had the second Play begun
    // again at the start, it would not have ended by now and its successful notice would be
    // absent.
    advance(700);
    ASSERT_EQ(notices, (std::vector<TMPNotifyValues>{nvAborted, nvSuccessful}));
}

TEST_F(WaveDeviceTest, AutoRewindStartsAgainFromTheBeginningAtTheEnd) {
    SineWave wave;
    wave.frames = 44100 / 10;
    openOrFail(sine("short.wav", wave));
    player->Play();
    // Goes 100 ms past the end of a file of 100 ms; the position stays at the file's length.
    advance(200);
    ASSERT_EQ(player->Position(), 100);
    // Nothing has been set on the player before this, so the rewind seen here is its default.
    player->Play();
    advance(50);
    EXPECT_EQ(player->Position(), 50);
    EXPECT_EQ(player->Mode(), mpPlaying);

    player->Stop();
    player->SetAutoRewind(false);
    // The stop above gives an aborted notice. It is delivered and cleared here, so that what is
    // found after the next Play belongs to that play alone.
    player->SetPosition(100);
    deliverNotices();
    notices.clear();
    player->Play(); // at the end with no rewind: the end is reached at once
    // Moves the clock by nothing and only lets the waiting notice through.
    advance(0);
    EXPECT_EQ(notices, std::vector<TMPNotifyValues>{nvSuccessful});
    EXPECT_EQ(player->Position(), 100);
}

TEST_F(WaveDeviceTest, ASeekClampsToTheFileAndLeavesThePlayerStopped) {
    SineWave wave;
    wave.frames = 44100;
    openOrFail(sine("seek.wav", wave));
    // Pairs of a target and the position it must give, in milliseconds, for a file of 1000 ms. The
    // two extreme values would overflow if they were multiplied into frames before being clamped.
    const std::vector<std::pair<std::int64_t, std::int64_t>> targets = {
        {-5, 0}, {0, 0}, {250, 250}, {1000, 1000}, {1001, 1000}, {INT64_MAX, 1000}, {INT64_MIN, 0}};
    for (const auto& [target, expected] : targets) {
        // Played before each seek, so that the seek has to stop a running play and not merely move
        // a stopped one. From the end, where some targets leave the position, this starts at the
        // beginning again.
        player->Play();
        advance(10);
        player->SetPosition(target);
        EXPECT_EQ(player->Mode(), mpStopped) << target;
        EXPECT_EQ(player->Position(), expected) << target;
        // Time goes on after the seek; a player still running in spite of its reported mode would
        // be caught by its position.
        advance(100);
        EXPECT_EQ(player->Position(), expected)
            << "moved while stopped after seeking to " << target;
    }
}

TEST_F(WaveDeviceTest, StopIsSilentAtOnceAndPlayResumesWhereItStopped) {
    SineWave wave;
    wave.frames = 44100;
    openOrFail(sine("stop.wav", wave));
    output->setCapture(quavero::media::ManualClockOutput::Capture::on);
    player->Play();
    advance(300);
    // Shows that sound was there before the stop, and empties the capture, so that the check below
    // sees just what came after it.
    EXPECT_GT(peakOf(output->takeCapturedSamples()), 0.4);
    player->Stop();
    EXPECT_EQ(player->Mode(), mpStopped);
    EXPECT_EQ(player->Position(), 300);
    advance(100);
    // A fade of a few milliseconds, then silence.
    EXPECT_LT(peakOf(afterFrames(output->takeCapturedSamples(), fadeFrames())), 0.001);
    player->Play();
    advance(100);
    // 300 ms before the stop and 100 ms after it; the 100 ms spent stopped do not count.
    EXPECT_EQ(player->Position(), 400);
}

// --- Content ------------------------------------------------------------------------------------

struct ContentCase {
    // Names the case in failure messages and, with its spaces replaced by hyphens, its file.
    const char* what;
    SineWave wave;
    // The rate the manual output runs at; where it differs from the wave's own, the player has to
    // resample.
    int outputRate;
    int lengthTolerance = 1; // ms; block-coded encodings round up to whole blocks
};

// Each wave has as many frames as its sample rate, so it lasts one second, and one expected length
// of 1000 ms serves all the cases.
TEST_F(WaveDeviceTest, PlaysTheSineAtItsFrequencyAndLevel) {
    const std::vector<ContentCase> cases = {
        {"16-bit stereo", {44100, 2, 440, 0.5, 44100, 0}, 44100},
        {"mono is doubled", {44100, 1, 1000, 0.25, 44100, 0}, 44100},
        {"22050 Hz resampled", {22050, 2, 440, 0.5, 22050, 0}, 44100},
        {"48000 Hz resampled down", {48000, 1, 3000, 0.5, 48000, 0}, 44100},
        {"float at 48000 out", {44100, 2, 440, 0.5, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT}, 48000},
        {"24-bit extensible",
         {44100, 2, 440, 0.5, 44100, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24},
         44100},
        {"8-bit", {44100, 1, 440, 0.5, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_U8}, 44100},
        {"IMA ADPCM", {44100, 1, 440, 0.5, 44100, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM}, 44100, 25},
        {"MS ADPCM", {44100, 2, 440, 0.5, 44100, SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM}, 44100, 25},
        {"u-law", {8000, 1, 440, 0.5, 8000, SF_FORMAT_WAV | SF_FORMAT_ULAW}, 44100},
        {"A-law", {8000, 1, 440, 0.5, 8000, SF_FORMAT_WAV | SF_FORMAT_ALAW}, 44100},
        {"RF64", {44100, 2, 440, 0.5, 44100, SF_FORMAT_RF64 | SF_FORMAT_PCM_16}, 44100},
        {"four channels", {44100, 4, 440, 0.5, 44100, 0}, 44100},
    };
    for (const ContentCase& testCase : cases) {
        // The fixture's player is not used here: an output has its rate from its construction, and
        // the cases need different ones.
        auto manual = std::make_shared<quavero::media::ManualClockOutput>(
            testCase.outputRate, quavero::media::ManualClockOutput::Capture::on);
        TMediaPlayer device(nullptr, manual);
        const QString file = path(QString::fromLatin1(testCase.what).replace(' ', '-') + ".wav");
        writeSineWave(file, testCase.wave);
        device.SetFileName(file);
        ASSERT_NO_THROW(device.Open()) << testCase.what;
        EXPECT_NEAR(device.Length(), 1000, testCase.lengthTolerance) << testCase.what;
        device.Play();
        // The second of sound and 100 ms beyond it, so that the capture also holds the silence
        // after the end.
        manual->advanceMilliseconds(1100);
        const std::vector<float> all = manual->takeCapturedSamples();
        // The middle of the file, away from the edges.
        const std::size_t frame = static_cast<std::size_t>(testCase.outputRate) / 10;
        // From 100 ms to 800 ms. The factor of 2 turns frames into interleaved samples: at 44100
        // Hz a tenth of a second is 4410 frames, so the range runs from sample 8820 to 70560.
        const std::vector<float> middle(all.begin() + static_cast<std::ptrdiff_t>(frame * 2),
                                        all.begin() + static_cast<std::ptrdiff_t>(frame * 2 * 8));
        const double expectedPeak = testCase.wave.amplitude;
        // Both output channels are measured, as a mono file has to sound at its full level on
        // each, and four channels have to keep the level when they are brought down to two.
        for (int channel = 0; channel < 2; ++channel) {
            EXPECT_NEAR(peakOf(middle, channel), expectedPeak, expectedPeak * 0.05)
                << testCase.what << " channel " << channel;
            EXPECT_NEAR(zeroCrossingFrequency(middle, testCase.outputRate, channel),
                        testCase.wave.frequency, testCase.wave.frequency * 0.01)
                << testCase.what << " channel " << channel;
        }
        // Past the end: silence.
        const std::vector<float> after(
            all.end() - static_cast<std::ptrdiff_t>(testCase.outputRate / 20) * 2, all.end());
        // The last 50 ms of the capture, from 1050 ms on. A block-coded file may end as late as
        // 1025 ms and is still over by then.
        EXPECT_LT(peakOf(after), 1e-6) << testCase.what;
    }
}

TEST_F(WaveDeviceTest, ResamplingASeekLandsOnTheSameSamplesAsPlayingThrough) {
    auto manual = std::make_shared<quavero::media::ManualClockOutput>(
        44100, quavero::media::ManualClockOutput::Capture::on);
    TMediaPlayer device(nullptr, manual);
    // Half the output's rate, so what is heard is resampled and a seek has to land on the right
    // output frame, not just on the right frame of the file.
    SineWave wave{22050, 1, 330, 0.5, 22050, 0};
    writeSineWave(path("r.wav"), wave);
    device.SetFileName(path("r.wav"));
    device.Open();
    device.Play();
    // Far enough to cover the 1000 frames from frame 22050 that are compared below.
    manual->advanceFrames(30000);
    const std::vector<float> through = manual->takeCapturedSamples();
    device.SetPosition(500); // frame 22050 of the output
    device.Play();
    manual->advanceFrames(1000);
    const std::vector<float> seeked = manual->takeCapturedSamples();
    // After the fade that starts sound picked up inside the file.
    for (int i = fadeFrames() * 2; i < 1000 * 2; ++i) {
        // Compares the sound after the seek with the same stretch played through. A shift by a
        // single output frame would change this sine by up to about 0.02, far beyond the
        // tolerance.
        ASSERT_NEAR(seeked[i], through[22050 * 2 + i], 1e-5) << "sample " << i;
    }
}

TEST_F(WaveDeviceTest, GsmCannotSeekSoItIsDecodedForwardToTheTarget) {
    SineWave wave{8000, 1, 400, 0.5, 8000 * 2, SF_FORMAT_WAV | SF_FORMAT_GSM610};
    // The output runs at the file's own 8000 Hz, so no resampling blurs the comparison and the
    // tolerance below can be tight.
    auto manual = std::make_shared<quavero::media::ManualClockOutput>(
        8000, quavero::media::ManualClockOutput::Capture::on);
    TMediaPlayer device(nullptr, manual);
    writeSineWave(path("gsm.wav"), wave);
    device.SetFileName(path("gsm.wav"));
    ASSERT_NO_THROW(device.Open());
    EXPECT_NEAR(device.Length(), 2000, 40); // GSM frames come in blocks of 320
    device.Play();
    manual->advanceFrames(12000);
    const std::vector<float> through = manual->takeCapturedSamples();
    // The first play stands at 1500 ms, so 1000 is a step back. Each round then plays 100 ms,
    // which makes 200 a step back from 1100 and 1200 a step forward from 300.
    for (std::int64_t target : {1000, 200, 1200}) { // backwards as well as forwards
        device.SetPosition(target);
        EXPECT_EQ(device.Error(), 0);
        device.Play();
        manual->advanceFrames(800);
        const std::vector<float> seeked = manual->takeCapturedSamples();
        // At 8000 Hz a millisecond is 8 frames of two samples: target 200 starts at sample 3200.
        // The last target needs frames up to 10400, within the 12000 captured.
        const std::size_t start = static_cast<std::size_t>(target * 8) * 2;
        // After the fades (the sound before the seek out, the new sound in).
        for (std::size_t i = static_cast<std::size_t>(fadeFrames(8000)) * 2; i < 800 * 2; ++i) {
            ASSERT_NEAR(seeked[i], through[start + i], 1e-6)
                << "target " << target << " sample " << i;
        }
        // The 800 frames played since the seek are 100 ms.
        EXPECT_EQ(device.Position(), target + 100);
    }
}

// --- Real time ------------------------------------------------------------------------------

TEST(WaveDeviceRealTimeTest, ANullOutputPlaysToTheEndOnItsOwnThreads) {
    QTemporaryDir folder;
    SineWave wave;
    wave.frames = 44100 * 3 / 10; // 300 ms
    writeSineWave(folder.filePath("rt.wav"), wave);
    auto output = std::make_shared<quavero::media::NullAudioOutput>(44100);
    TMediaPlayer device(nullptr, output);
    std::vector<TMPNotifyValues> notices;
    device.OnNotify = [&] { notices.push_back(device.NotifyValue()); };
    device.SetFileName(folder.filePath("rt.wav"));
    device.Open();
    device.Play();
    // No clock is moved by hand here; the test runs the event loop until the output's own threads
    // have brought the file to its end.
    waitForNotice(notices);
    ASSERT_EQ(notices, std::vector<TMPNotifyValues>{nvSuccessful});
    // The position is the file's length exactly, however long after the end the notice was
    // handled.
    EXPECT_EQ(device.Position(), 300);
    EXPECT_EQ(device.Mode(), mpStopped);
}

// Plays through SDL on its disk driver, which writes what the callback was given to a file: the
// file must hold the sine, at its level and frequency.
TEST(WaveDeviceRealTimeTest, SdlsDiskDriverRecordsExactlyWhatIsPlayed) {
    QTemporaryDir folder;
    const QString recording = folder.filePath("sdl.raw");
    // SDL opens the device again whenever sound starts, and reads the file's name then.
    struct DiskDriver {
        explicit DiskDriver(const QString& file) {
            ::setenv("SDL_AUDIODRIVER", "disk", 1);
            ::setenv("SDL_DISKAUDIOFILE", QFile::encodeName(file).constData(), 1);
        }
        // Also runs when a skip or a failed ASSERT leaves the test early, so later tests in this
        // process do not inherit the disk driver.
        ~DiskDriver() {
            ::unsetenv("SDL_AUDIODRIVER");
            ::unsetenv("SDL_DISKAUDIOFILE");
        }
    } diskDriver(recording);
    std::string failure;
    std::shared_ptr<quavero::media::AudioOutput> output =
        quavero::media::SdlAudioOutput::open(44100, failure);
    if (!output) {
        GTEST_SKIP() << "SDL's disk driver could not be opened: " << failure;
    }
    SineWave wave;
    wave.frames = output->sampleRate() * 3 / 10;
    // The wave is written at the rate the output really got. Nothing is resampled then, and the
    // recording can be compared with the file sample for sample.
    wave.sampleRate = output->sampleRate();
    writeSineWave(folder.filePath("sdl.wav"), wave);
    {
        // The enclosing scope ends the player before the output is reset, so that no hold it has
        // on the output keeps the recording open.
        TMediaPlayer device(nullptr, output);
        std::vector<TMPNotifyValues> notices;
        device.OnNotify = [&] { notices.push_back(device.NotifyValue()); };
        device.SetFileName(folder.filePath("sdl.wav"));
        device.Open();
        device.Play();
        waitForNotice(notices);
        ASSERT_EQ(notices, std::vector<TMPNotifyValues>{nvSuccessful});
    }
    output.reset(); // closes the device and the recording
    QFile file(recording);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    std::vector<float> samples(static_cast<std::size_t>(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    // An underrun on a loaded machine puts silence between the frames, but loses none: with the
    // silent frames left out on both sides, the recording is the file, sample for sample.
    auto withoutSilentFrames = [](const std::vector<float>& stereo) {
        std::vector<float> sounding;
        for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
            // A frame goes only if both channels are exactly zero. The sine has such frames of its
            // own, which cannot be told from an underrun's silence; that is why the file's samples
            // pass through the same filter.
            if (stereo[i] != 0.0f || stereo[i + 1] != 0.0f) {
                sounding.insert(sounding.end(), {stereo[i], stereo[i + 1]});
            }
        }
        return sounding;
    };
    SF_INFO info{};
    SNDFILE* source =
        sf_open(QFile::encodeName(folder.filePath("sdl.wav")).constData(), SFM_READ, &info);
    ASSERT_NE(source, nullptr);
    // Room for two channels. sf_readf_float fills frames times channels, so the wave written above
    // must not have more than two.
    std::vector<float> expected(static_cast<std::size_t>(info.frames) * 2);
    sf_readf_float(source, expected.data(), info.frames);
    sf_close(source);
    const std::vector<float> played = withoutSilentFrames(samples);
    expected = withoutSilentFrames(expected);
    // Has to come before the comparison: std::mismatch is given no end for the expected samples
    // and would read past them if more had been played.
    ASSERT_EQ(played.size(), expected.size()) << "frames were lost or added";
    const auto mismatch = std::mismatch(played.begin(), played.end(), expected.begin());
    EXPECT_TRUE(mismatch.first == played.end())
        << "sample " << (mismatch.first - played.begin()) << " differs";
}

// --- The shared corpus --------------------------------------------------------------------------

TEST_F(WaveDeviceTest, CorpusWavesPlayToTheEndOrAreRefusedClearly) {
    std::vector<std::string> folders;
    for (const char* name : {"wave-hound", "wave-go-audio"}) {
        const std::string folder = corpusDirectory(name);
        // An empty name means that this folder is absent. One folder is enough to go on with; the
        // test is skipped only when both are missing.
        if (!folder.empty()) {
            folders.push_back(folder);
        }
    }
    if (folders.empty()) {
        GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent";
    }
    int played = 0;
    for (const std::string& folder : folders) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            // Compared with case, so a file ending in .WAV is passed over.
            if (entry.path().extension() != ".wav") {
                continue;
            }
            const std::string name = entry.path().filename().string();
            notices.clear();
            const std::string error = openFile(QString::fromStdString(entry.path().string()));
            // A refusal is a valid outcome for a corpus file, provided that the message names the
            // file and nothing is left open.
            if (!error.empty()) {
                EXPECT_NE(error.find(name), std::string::npos) << name << ": " << error;
                EXPECT_EQ(player->Mode(), mpNotReady) << name;
                continue;
            }
            const std::int64_t length = player->Length();
            EXPECT_GE(length, 0) << name;
            EXPECT_LT(length, 60000) << name;
            output->setCapture(quavero::media::ManualClockOutput::Capture::on);
            player->Play();
            // The 10 ms beyond the length make sure that the end is passed even where the length
            // in milliseconds was rounded down.
            advance(length + 10);
            EXPECT_EQ(notices, std::vector<TMPNotifyValues>{nvSuccessful}) << name;
            EXPECT_EQ(player->Position(), length) << name;
            // Two of them hold float samples far beyond full scale (up to 16411).
            const std::vector<float> sound = output->takeCapturedSamples();
            // Such samples must reach the output limited to full scale.
            EXPECT_LE(std::max(peakOf(sound, 0), peakOf(sound, 1)), 1.0) << name;
            ++played;
        }
    }
    // Fails a run in which folders were found but no file in them could be played, which the loop
    // alone would let pass.
    EXPECT_GT(played, 0);
}

} // namespace
