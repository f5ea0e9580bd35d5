/*
 * Runs a player window and a D-Bus client of it in one process, so that a test can act on either
 * side and look at the other. A test calls start() first, which builds the window, registers it on
 * the bus and attaches the recorder; calls then go out through client() and end in settle(), which
 * runs the work they left queued. Playing time moves only through play(), so positions can be
 * compared exactly. Signals come back over the bus later, and waitFor() is there for them.
 */
#pragma once

#include "BusRecorder.h"
#include "ScriptedDialogs.h"
#include "SoundFiles.h"
#include "desktop/MprisService.h"
#include "media/device/TMediaPlayer.h"
#include "media/engine/ManualClockOutput.h"
#include "settings/TRegistry.h"
#include "ui/TApplication.h"
#include "ui/TForm1.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// The real main window on a manual-clock output, offered on the session bus of the test's own
// (dbus-run-session), and a second connection that calls it as a desktop's sound menu would.
class MprisFixture : public ::testing::Test {
protected:
    static constexpr const char* service = "org.mpris.MediaPlayer2.quavero";
    static constexpr const char* path = "/org/mpris/MediaPlayer2";
    static constexpr const char* player = "org.mpris.MediaPlayer2.Player";
    static constexpr const char* root = "org.mpris.MediaPlayer2";

    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "no session bus: run the test under dbus-run-session";
        // Application outlives a single test, and a Quit leaves it terminated, so the mark is
        // cleared before the next window is built.
        Application->clearTermination();
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        // A closing window saves its settings under this key; without the deletion, the loop
        // option saved by one test could be found by the next.
        registry.DeleteKey(QStringLiteral("SOFTWARE\\Vellumar Inc.\\Quavero"));
        output = std::make_shared<quavero::media::ManualClockOutput>();
    }
    void TearDown() override {
        // The service was built on a reference to the form, so it has to go before the form does.
        recorder.reset();
        mpris.reset();
        form.reset();
    }

    QString midi(const QString& name, std::int64_t lengthMilliseconds) {
        QString file = folder.filePath(name);
        quavero::testing::writeMidiFile(file, lengthMilliseconds);
        return file;
    }
    QString wave(const QString& name, std::int64_t lengthMilliseconds) {
        QString file = folder.filePath(name);
        quavero::testing::writeWaveFile(file, lengthMilliseconds);
        return file;
    }

    // A window offered on the bus; its parameters as on the command line.
    void start(const QStringList& parameters = {}) {
        // Assigning to form below destroys the previous window, so the service that refers to it
        // is released first. A test may therefore call start() more than once.
        mpris.reset();
        recorder.reset();
        form = std::make_unique<TForm1>(parameters, nullptr, output);
        mpris = std::make_unique<quavero::desktop::MprisService>(*form);
        ASSERT_TRUE(mpris->registerOn(QDBusConnection::sessionBus()));
        recorder = std::make_unique<BusRecorder>(client(), QString::fromLatin1(service),
                                                 QString::fromLatin1(path));
        settle();
    }

    // Asking again for a connection name already in use gives back the same connection, so the
    // recorder and all calls share one client, separate from the player's own connection.
    static QDBusConnection client() {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                             QStringLiteral("mpris-test-client"));
    }

    // A call as a client makes it; the window's handler runs once the answer is given.
    QDBusMessage call(const char* interface, const char* method,
                      const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interface),
            QString::fromLatin1(method));
        message.setArguments(arguments);
        // The service answers from this same thread. BlockWithGui keeps events running during the
        // wait; a plain blocking call would keep the service from answering until the 10 s ran
        // out.
        const QDBusMessage reply = client().call(message, QDBus::BlockWithGui, 10000);
        settle();
        return reply;
    }
    QVariant property(const char* interface, const char* name) {
        const QDBusMessage reply =
            call("org.freedesktop.DBus.Properties", "Get",
                 {QString::fromLatin1(interface), QString::fromLatin1(name)});
        // An error reply gives an invalid QVariant, so a comparison in the test fails instead of
        // reading a missing argument.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }
    // Writes to the Player interface only. The D-Bus Set method takes its value as a variant,
    // hence the QDBusVariant wrapping, the reverse of the unwrapping in property().
    QDBusMessage setProperty(const char* name, const QVariant& value) {
        return call("org.freedesktop.DBus.Properties", "Set",
                    {QString::fromLatin1(player), QString::fromLatin1(name),
                     QVariant::fromValue(QDBusVariant(value))});
    }
    // Metadata arrives as a D-Bus map.
    QVariantMap metadata() { return qdbus_cast<QVariantMap>(property(player, "Metadata")); }

    // Runs what the calls left for later: the window's handlers and the announcements.
    static void settle() {
        // A handler may queue further work, so one pass might not be enough. The passes do not
        // wait for anything still on its way over the bus.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Until the condition holds or the deadline passes; signals cross the bus in their time.
    static bool waitFor(const std::function<bool()>& condition) {
        // The condition is tested before the deadline, so one that already holds returns true
        // without processing events.
        const QDeadlineTimer deadline(10000);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        return true;
    }

    // Lets time pass on the device and delivers what it posted.
    void play(std::int64_t milliseconds) {
        // The clock moves first, which posts the device's notices; several rounds then deliver
        // them, as handling one may post another.
        output->advanceMilliseconds(milliseconds);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
        settle();
    }
    void choose(const QStringList& files) {
        // The answer is queued before the action is triggered, because the dialog asks for it
        // during the trigger.
        dialogs->openAnswers.push_back(files);
        form->mnuFileOpen->trigger();
        settle();
    }
    void pick(int index) {
        // QComboBox sends activated only for a user's choice, not for setCurrentIndex, so the
        // signal is emitted by hand after the index is set.
        form->cmbFiles->setCurrentIndex(index);
        Q_EMIT form->cmbFiles->activated(index);
        settle();
    }
    // Judged by the buttons, not by the device: after a file is opened during playback both are
    // enabled, and this is false.
    bool playing() const { return !form->btnBarPlay->isEnabled() && form->btnBarStop->isEnabled(); }
    std::int64_t position() const { return form->MediaPlayer->Position(); }

    QTemporaryDir folder;
    quavero::testing::ScopedScriptedDialogs dialogs;
    std::shared_ptr<quavero::media::ManualClockOutput> output;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<quavero::desktop::MprisService> mpris;
    std::unique_ptr<BusRecorder> recorder;
};
