#include "media/device/TMediaPlayer.h"

#include "base/FileNameBytes.h"
#include "media/device/DeviceTexts.h"
#include "media/device/EMCIDeviceError.h"
#include "media/engine/AudioOutput.h"
#include "media/engine/DefaultAudioOutput.h"
#include "media/engine/EarlyPlayback.h"
#include "media/engine/OpenFailure.h"
#include "media/engine/PlaybackDevice.h"
#include "media/synth/MidiSource.h"
#include "media/wave/WaveSource.h"
#include "playback/CommandLineRule.h"

#include <QMetaObject>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <utility>

using namespace quavero::media;
using quavero::playback::rule::SoundFileKind;
using quavero::playback::rule::soundFileKindOf;

namespace {
[[noreturn]] void fail(const QString& text) {
    throw EMCIDeviceError(text.toStdString());
}

std::int64_t framesToMilliseconds(std::int64_t frames, int rate) {
    return (frames * 1000 + rate / 2) / rate;
}

std::int64_t millisecondsToFrames(std::int64_t milliseconds, int rate) {
    return (milliseconds * rate + 500) / 1000;
}
} // namespace

TMediaPlayer::TMediaPlayer(QObject* parent, std::shared_ptr<AudioOutput> output)
    : QObject(parent), output_(std::move(output)), defaultOutput_(!output_) {}

quavero::media::AudioOutput& TMediaPlayer::output() const {
    // The sound device is opened when the first file is, so that the window of a player
    // started without files appears without waiting on it.
    if (!output_)
        output_ = defaultAudioOutput();
    return *output_;
}

TMediaPlayer::~TMediaPlayer() {
    // No notice can be delivered to an object that is going away; only the sound is cut.
    pendingPlayId_ = 0;
    device_.reset();
}

void TMediaPlayer::requireOpen() const {
    if (!device_) {
        fail(DeviceTexts::noDeviceOpen());
    }
}

void TMediaPlayer::postNotice(TMPNotifyValues value) {
    QMetaObject::invokeMethod(
        this,
        [this, value] {
            notifyValue_ = value;
            if (OnNotify) {
                OnNotify();
            }
        },
        Qt::QueuedConnection);
}

void TMediaPlayer::abortPendingNotice() {
    if (pendingPlayId_ != 0) {
        postNotice(nvAborted);
        pendingPlayId_ = 0;
    }
}

void TMediaPlayer::playbackEnded(std::uint64_t playId, PlaybackOutcome outcome) {
    // A notice of a Play that was stopped, superseded or closed meanwhile has been given as
    // aborted already; this one is stale.
    if (playId == 0 || playId != pendingPlayId_) {
        return;
    }
    pendingPlayId_ = 0;
    switch (outcome) {
    case PlaybackOutcome::reachedEnd:
        notifyValue_ = nvSuccessful;
        break;
    case PlaybackOutcome::outputTakenOver:
        notifyValue_ = nvAborted;
        break;
    case PlaybackOutcome::failed:
        notifyValue_ = nvFailure;
        error_ = errorPlaybackFailed;
        break;
    }
    if (OnNotify) {
        OnNotify();
    }
}

void TMediaPlayer::Open() {
    Close();
    error_ = 0;
    if (outputSuperseded()) {
        output_.reset();
    }
    if (takeOverEarlyPlayback()) {
        return;
    }
    if (fileName_.isEmpty()) {
        fail(DeviceTexts::noFileName());
    }
    std::string ignoredBank;
    device_ = openDevice(fileName_, ignoredBank);
    openFileName_ = fileName_;
    if (!ignoredBank.empty()) {
        // It plays on the General MIDI SoundFont; the program never reads Error, so the reason
        // goes where someone may see it.
        error_ = errorEmbeddedBankIgnored;
        std::fprintf(stderr, "quavero: %s: %s\n",
                     quavero::base::encodeFileName(fileName_).constData(), ignoredBank.c_str());
    }
}

std::unique_ptr<PlaybackDevice> TMediaPlayer::openDevice(const QString& fileName,
                                                         std::string& ignoredBank) {
    // The exact bytes of the name, also where they are not valid UTF-8.
    const std::string bytes = quavero::base::encodeFileName(fileName).toStdString();
    const std::filesystem::path path(bytes);
    // By the suffix, as the command line's rule reads it (the launcher's early start among it).
    const SoundFileKind kind = soundFileKindOf(bytes);
    std::shared_ptr<PlaybackSource> source;
    try {
        if (kind == SoundFileKind::midi) {
            source = MidiSource::open(output(), path, Limiting::on, &ignoredBank);
        } else if (kind == SoundFileKind::wave) {
            source = WaveSource::open(output(), path);
        } else {
            fail(DeviceTexts::noDeviceFor(fileName));
        }
    } catch (const EMCIDeviceError&) {
        throw;
    } catch (const OpenFailure& failure) {
        fail(DeviceTexts::openFailure(failure, fileName));
    } catch (const std::bad_alloc&) {
        fail(DeviceTexts::notEnoughMemory(fileName));
    } catch (const std::exception&) {
        fail(DeviceTexts::unknownError());
    }
    source->setEndHandler(endHandler());
    return std::make_unique<PlaybackDevice>(output_, std::move(source));
}

PlaybackEndHandler TMediaPlayer::endHandler() {
    // The end arrives on the render side; it is handed to the UI thread as a posted event.
    // The destructor takes the source off the output (and waits for the render side) before
    // this object goes, so the pointer is valid whenever the handler runs; events still queued
    // for a destroyed player are dropped by Qt.
    return [this](std::uint64_t playId, PlaybackOutcome outcome) {
        QMetaObject::invokeMethod(
            this, [this, playId, outcome] { playbackEnded(playId, outcome); },
            Qt::QueuedConnection);
    };
}

bool TMediaPlayer::takeOverEarlyPlayback() {
    // Taken whatever it plays, so that an Open of another file drops it here, before that file
    // is opened: nothing of it is heard after.
    std::optional<EarlyPlayback> early = takeEarlyPlayback();
    if (!early || fileName_.isEmpty()) {
        return false;
    }
    // Only the first play of this player can be the early one, whose id it then counts on from.
    if (lastPlayId_ != 0 || early->output.get() != &output() ||
        early->path != quavero::base::encodeFileName(fileName_).toStdString()) {
        return false;
    }
    early->ends->forwardTo(endHandler());
    device_ = std::move(early->device);
    openFileName_ = fileName_;
    lastPlayId_ = early->playId;
    takenOverPlayId_ = early->playId;
    return true;
}

bool TMediaPlayer::outputSuperseded() const {
    return defaultOutput_ && output_ && (output_->lost() || output_ != defaultAudioOutput());
}

void TMediaPlayer::moveToNewOutputIfSuperseded() {
    if (!device_ || !outputSuperseded()) {
        return;
    }
    const std::int64_t position = device_->positionFrames();
    const int oldRate = device_->sampleRate();
    std::shared_ptr<AudioOutput> oldOutput = std::move(output_);
    try {
        std::string ignoredBank; // said when the file was opened
        // The file that is open, whatever FileName says since.
        std::unique_ptr<PlaybackDevice> moved = openDevice(openFileName_, ignoredBank);
        const std::int64_t frame =
            std::min(position * moved->sampleRate() / oldRate, moved->lengthFrames());
        if (frame > 0) {
            moved->seek(frame);
        }
        device_ = std::move(moved);
        takenOverPlayId_ = 0; // the new device plays nothing yet
    } catch (const EMCIDeviceError& error) {
        // The file went away or changed meanwhile: it plays on silently, as before.
        std::fprintf(stderr, "quavero: %s\n", error.what());
        output_ = std::move(oldOutput);
    }
}

void TMediaPlayer::Close() {
    takenOverPlayId_ = 0;
    if (!device_) {
        return;
    }
    abortPendingNotice();
    device_.reset();
}

void TMediaPlayer::SetTimeFormat(TMPTimeFormats format) {
    // Lengths and positions are always milliseconds; another format is remembered but the
    // device keeps answering in milliseconds, and says so in Error().
    timeFormat_ = format;
    error_ = format == tfMilliseconds ? 0 : errorUnsupportedTimeFormat;
}

std::int64_t TMediaPlayer::Length() const {
    requireOpen();
    return framesToMilliseconds(device_->lengthFrames(), device_->sampleRate());
}

std::int64_t TMediaPlayer::Position() const {
    if (!device_) {
        return 0;
    }
    return framesToMilliseconds(device_->positionFrames(), device_->sampleRate());
}

void TMediaPlayer::SetPosition(std::int64_t milliseconds) {
    requireOpen();
    abortPendingNotice();
    takenOverPlayId_ = 0;
    const std::int64_t length = device_->lengthFrames();
    std::int64_t frame = 0;
    if (milliseconds > 0) {
        // Far beyond any length: no overflow on the way to the clamp.
        frame = milliseconds >= framesToMilliseconds(length, device_->sampleRate())
                    ? length
                    : millisecondsToFrames(milliseconds, device_->sampleRate());
    }
    const SeekResult result = device_->seek(std::min(frame, length));
    error_ = result == SeekResult::reached ? 0 : errorSeekFailed;
}

void TMediaPlayer::Play() {
    requireOpen();
    // A Play while playing supersedes the previous one: its notice comes as aborted.
    abortPendingNotice();
    moveToNewOutputIfSuperseded();
    if (takenOverPlayId_ != 0) {
        // The play of a taken-over playback is this one: what was heard goes on, and its end
        // (perhaps come already, and posted) is this Play's notice.
        pendingPlayId_ = std::exchange(takenOverPlayId_, 0);
        return;
    }
    pendingPlayId_ = ++lastPlayId_;
    device_->play(pendingPlayId_, autoRewind_ ? AutoRewindMode::on : AutoRewindMode::off);
}

void TMediaPlayer::Stop() {
    requireOpen();
    abortPendingNotice();
    takenOverPlayId_ = 0;
    device_->stop();
}

TMPModes TMediaPlayer::Mode() const {
    if (!device_) {
        return mpNotReady;
    }
    return device_->isPlaying() ? mpPlaying : mpStopped;
}
