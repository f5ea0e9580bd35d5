#pragma once

#include "media/engine/PlaybackSource.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quavero::media {
class AudioOutput;
class PlaybackDevice;
} // namespace quavero::media

enum TMPTimeFormats {
    tfMilliseconds,
    tfHMS,
    tfMSF,
    tfFrames,
    tfSMPTE24,
    tfSMPTE25,
    tfSMPTE30,
    tfSMPTE30Drop,
    tfBytes,
    tfSamples,
    tfTMSF
};

// Device modes, with fixed values that callers may store and compare. Mode() reports only
// mpNotReady (no device open), mpStopped and mpPlaying; the others are never reported.
enum TMPModes {
    mpNotReady = 0,
    mpStopped = 1,
    mpPlaying = 2,
    mpRecording = 3,
    mpSeeking = 4,
    mpPaused = 5,
    mpOpen = 6
};

enum TMPNotifyValues { nvSuccessful = 1, nvSuperseded = 2, nvAborted = 4, nvFailure = 8 };

// The media device the windows play through. All members are called on the UI thread.
// Every operation but Play has completed when it returns. Play returns at once; exactly one
// notice follows it, posted to the UI thread and delivered after the running handler returns:
// nvSuccessful when playback reached the end, nvAborted when a Stop, a seek, a new Play or the
// closing of the device came first, nvFailure when the render side failed (out of memory, say)
// and stopped the sound.
class TMediaPlayer : public QObject {
    Q_OBJECT
public:
    // output: where the sound goes; nullptr picks the default output (the sound server, SDL, or
    // a real-time null output where no audio device can be opened), asked for again at the next
    // Open or Play once the one in use is lost. Tests pass a manual-clock output.
    explicit TMediaPlayer(QObject* parent = nullptr,
                          std::shared_ptr<quavero::media::AudioOutput> output = nullptr);
    ~TMediaPlayer() override;

    QString FileName() const { return fileName_; }
    void SetFileName(const QString& path) { fileName_ = path; }

    // Closes the open device, then opens FileName. Raises EMCIDeviceError with a clear text on
    // failure and leaves no device open. The first Open takes over the playback the launcher
    // began early (media/engine/EarlyPlayback.h) where it plays this file on this output: the
    // device is open and playing, and the Play that follows goes on with it instead of starting
    // anew. Any other Open drops such a playback first, silently.
    void Open();
    void Close();

    TMPTimeFormats TimeFormat() const { return timeFormat_; }
    void SetTimeFormat(TMPTimeFormats format);

    // Milliseconds. Raises "No MCI device open" with no device open.
    std::int64_t Length() const;
    // What has been heard so far; 0 with no device open.
    std::int64_t Position() const;
    // Seeks and leaves the device stopped there; a target outside 0..Length moves to the nearer
    // end.
    void SetPosition(std::int64_t milliseconds);

    void Play();
    void Stop();
    TMPModes Mode() const;

    bool AutoRewind() const { return autoRewind_; }
    void SetAutoRewind(bool on) { autoRewind_ = on; }

    // The last error code of an operation that does not raise; 0 for none.
    int Error() const { return error_; }
    TMPNotifyValues NotifyValue() const { return notifyValue_; }

    std::function<void()> OnNotify;

    // The output the device renders into; tests reach the manual clock through it.
    quavero::media::AudioOutput& output() const;
    // The open device, nullptr when none is open; for tests and diagnostics.
    quavero::media::PlaybackDevice* playbackDevice() const { return device_.get(); }

    // Codes kept in Error().
    static constexpr int errorUnsupportedTimeFormat = 1; // lengths stay in milliseconds
    static constexpr int errorSeekFailed = 2;            // the source could not move there
    static constexpr int errorPlaybackFailed = 3; // the render side failed and stopped the sound
    // The instrument bank inside a RIFF MIDI file was damaged: the General MIDI set plays it.
    static constexpr int errorEmbeddedBankIgnored = 4;

private:
    void requireOpen() const;
    // Takes the kept early playback; returns whether it is this file's on this output and
    // became the open device.
    bool takeOverEarlyPlayback();
    quavero::media::PlaybackEndHandler endHandler();
    // Opens the file on output_; raises EMCIDeviceError as Open does.
    std::unique_ptr<quavero::media::PlaybackDevice> openDevice(const QString& fileName,
                                                               std::string& ignoredBank);
    // Whether this player is on the default output and that is now another: lost, or a stand-in
    // for a sound server that answers now.
    bool outputSuperseded() const;
    // Where the output is superseded, moves the open file to the new one, at the same position.
    void moveToNewOutputIfSuperseded();
    void postNotice(TMPNotifyValues value);
    void abortPendingNotice();
    void playbackEnded(std::uint64_t playId, quavero::media::PlaybackOutcome outcome);

    QString fileName_;
    QString openFileName_; // the file device_ plays
    TMPTimeFormats timeFormat_ = tfMilliseconds;
    bool autoRewind_ = true;
    int error_ = 0;
    TMPNotifyValues notifyValue_ = nvSuccessful;
    mutable std::shared_ptr<quavero::media::AudioOutput> output_; // opened on first use
    const bool defaultOutput_; // output_ comes from the default, not from the creator
    std::unique_ptr<quavero::media::PlaybackDevice> device_;
    std::uint64_t pendingPlayId_ = 0; // the Play whose notice is still to come; 0 for none
    std::uint64_t lastPlayId_ = 0;
    // The play a taken-over playback is running, which the next Play claims; 0 for none.
    std::uint64_t takenOverPlayId_ = 0;
};
