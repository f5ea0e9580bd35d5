#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace mediatest {

// A PulseAudio server of a test's own: a null sink named "heard" on a socket in a folder the test
// owns, whose monitor records what a listener would hear. It can be killed (as a crash) and
// started again on the same socket, as a desktop's sound server restarts.
class PrivatePulseServer {
public:
    // The folder holds the socket and the server's state; it outlives the server.
    explicit PrivatePulseServer(const QString& folder);
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    // The tool of pulseaudio/pulseaudio-utils that is not installed; empty when all are.
    static std::string missingTool();

    // Starts the server and returns once it answers, or false with its output in failure.
    bool start(std::string& failure);
    // Ends it at once, as a crash would; what was connected to it sees the server go away.
    void kill();
    QString socket() const { return socket_; }
    // "unix:" and the socket, as PULSE_SERVER names it.
    std::string address() const;

    // Records the null sink's monitor from now on; returns once the server delivers.
    bool startRecording();
    // Interleaved stereo at 44100 Hz, from startRecording on.
    std::vector<float> stopRecording();
    // `pactl list sink-inputs` as the server answers it.
    QString sinkInputs();

private:
    void end(QProcess& process);

    QString folder_;
    QString socket_;
    QProcess server_;
    QProcess recorder_;
};

// A test with a server of its own, named by PULSE_SERVER for the test's time. Skipped where the
// tools are missing; a subclass's SetUp calls this one first and returns if it skipped or failed.
class PrivatePulseServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    // After the subclass has let go of what played on the server.
    void TearDown() override;

    QTemporaryDir folder;
    std::unique_ptr<PrivatePulseServer> server;
};

// Lets the event loop run until the condition holds or 20 s have passed. The bound only keeps a
// broken build from hanging; it is no measure of speed.
bool eventually(const std::function<bool()>& condition);
// Lets the event loop run for this long.
void pauseFor(int milliseconds);

} // namespace mediatest
