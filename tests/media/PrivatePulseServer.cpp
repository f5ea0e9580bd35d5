/*
 * Runs a pulseaudio process of a test's own on a Unix socket in a given folder, with parec as its
 * recorder and pactl as its probe, all child processes held by QProcess. The fixture's SetUp
 * checks for the tools, starts the server and sets PULSE_SERVER, and TearDown undoes this. The
 * server and its clients are given the same socket path, so a server started again after kill is
 * reached at the same address. A recording is taken by startRecording and then stopRecording,
 * which returns what parec wrote in between.
 */
#include "PrivatePulseServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <cstring>

namespace mediatest {

// The condition is tested before the clock, so one that already holds returns true without running
// events. The limit is looked at only between two tests: a condition that blocks, as the pactl
// call in start can, may carry the wait past it.
bool eventually(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 20000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void pauseFor(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
}

PrivatePulseServer::PrivatePulseServer(const QString& folder)
    : folder_(folder), socket_(QDir(folder).filePath(QStringLiteral("pulse"))) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These paths lead into the test's folder, which keeps the server's state apart from that of
    // the user's own sound server.
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "PULSE_STATE_PATH", "PULSE_RUNTIME_PATH"}) {
        environment.insert(QString::fromLatin1(name), folder_);
    }
    for (QProcess* process : {&server_, &recorder_}) {
        process->setProcessEnvironment(environment);
    }
    // With both channels merged, the failure text from start also holds what the server wrote to
    // standard error. The recorder is left unmerged, because its standard output is sample data.
    server_.setProcessChannelMode(QProcess::MergedChannels);
}

PrivatePulseServer::~PrivatePulseServer() {
    end(recorder_);
    end(server_);
}

std::string PrivatePulseServer::missingTool() {
    for (const char* tool : {"pulseaudio", "parec", "pactl"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            return tool;
        }
    }
    return {};
}

std::string PrivatePulseServer::address() const {
    return "unix:" + socket_.toStdString();
}

bool PrivatePulseServer::start(std::string& failure) {
    // Without the default script (-n) the server loads just the two modules named here. It stays
    // in the foreground, so that server_ is the server itself, and does not exit while no client
    // is connected.
    server_.start(
        QStringLiteral("pulseaudio"),
        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
         QStringLiteral("--use-pid-file=no"), QStringLiteral("--exit-idle-time=-1"),
         QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=heard"),
         QStringLiteral("-L"),
         QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket_});
    if (!server_.waitForStarted()) {
        failure = "pulseaudio does not start";
        return false;
    }
    const bool answers = eventually([&] {
        // A server that has already exited ends the wait at once; the state is looked at again
        // below to tell this from an answer.
        if (server_.state() != QProcess::Running) {
            return true;
        }
        QProcess pactl;
        pactl.setProcessEnvironment(server_.processEnvironment());
        pactl.start(QStringLiteral("pactl"),
                    {QStringLiteral("--server=unix:") + socket_, QStringLiteral("info")});
        return pactl.waitForFinished() && pactl.exitCode() == 0;
    });
    if (!answers || server_.state() != QProcess::Running) {
        failure = "pulseaudio does not answer: " + server_.readAll().toStdString();
        return false;
    }
    return true;
}

void PrivatePulseServer::kill() {
    end(recorder_);
    server_.kill();
    // Waiting for the exit leaves server_ not running, so that start can use it again.
    server_.waitForFinished();
}

void PrivatePulseServer::end(QProcess& process) {
    // A process that never started or has already ended is left alone, so the destructor can
    // follow kill.
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
    }
}

bool PrivatePulseServer::startRecording() {
    recorder_.start(QStringLiteral("parec"),
                    {QStringLiteral("--server=unix:") + socket_, QStringLiteral("-d"),
                     QStringLiteral("heard.monitor"), QStringLiteral("--format=float32le"),
                     QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"),
                     QStringLiteral("--latency-msec=10")});
    if (!recorder_.waitForStarted()) {
        return false;
    }
    // An idle null sink first plays out a long block of silence; the recording counts from its
    // first frames.
    if (!eventually([&] { return recorder_.bytesAvailable() > 0; })) {
        return false;
    }
    pauseFor(300);
    recorder_.readAllStandardOutput();
    return true;
}

std::vector<float> PrivatePulseServer::stopRecording() {
    // Gives sound still on its way through the server time to reach parec.
    pauseFor(300);
    const QByteArray bytes = recorder_.readAllStandardOutput();
    // The division drops an incomplete last sample: 10 bytes give 2 floats.
    std::vector<float> samples(static_cast<std::size_t>(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    end(recorder_);
    return samples;
}

QString PrivatePulseServer::sinkInputs() {
    QProcess pactl;
    pactl.setProcessEnvironment(server_.processEnvironment());
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("--server=unix:") + socket_,
                                          QStringLiteral("list"), QStringLiteral("sink-inputs")});
    pactl.waitForFinished();
    return QString::fromUtf8(pactl.readAllStandardOutput());
}

void PrivatePulseServerTest::SetUp() {
    if (const std::string missing = PrivatePulseServer::missingTool(); !missing.empty()) {
        GTEST_SKIP() << missing << " is not installed (pulseaudio, pulseaudio-utils)";
    }
    ASSERT_TRUE(folder.isValid());
    server = std::make_unique<PrivatePulseServer>(folder.path());
    std::string failure;
    ASSERT_TRUE(server->start(failure)) << failure;
    ::setenv("PULSE_SERVER", server->address().c_str(), 1);
}

void PrivatePulseServerTest::TearDown() {
    ::unsetenv("PULSE_SERVER");
    // TearDown also runs after a skipped SetUp, where there is no server and this does nothing.
    server.reset();
}

} // namespace mediatest
