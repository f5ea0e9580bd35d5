#pragma once

#include "ScriptedDialogs.h"
#include "SoundFiles.h"
#include "media/device/TMediaPlayer.h"
#include "media/engine/ManualClockOutput.h"
#include "settings/TRegistry.h"
#include "ui/TApplication.h"
#include "ui/TForm1.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>

// The real main window on a manual-clock output: time passes only when a test says so, and the
// device's notices arrive when the test lets the event loop run.
class PlayerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        Application->clearTermination();
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        registry.DeleteKey(QStringLiteral("SOFTWARE\\Vellumar Inc.\\Quavero"));
        output = std::make_shared<quavero::media::ManualClockOutput>();
    }
    void TearDown() override { form.reset(); }

    // A MIDI file of the given length in the fixture's folder.
    QString midi(const QString& name, std::int64_t lengthMilliseconds) {
        QString path = folder.filePath(name);
        quavero::testing::writeMidiFile(path, lengthMilliseconds);
        return path;
    }
    QString wave(const QString& name, std::int64_t lengthMilliseconds) {
        QString path = folder.filePath(name);
        quavero::testing::writeWaveFile(path, lengthMilliseconds);
        return path;
    }
    QString missing(const QString& name) const { return folder.filePath(name); }

    void start(const QStringList& parameters = {}) {
        form = std::make_unique<TForm1>(parameters, nullptr, output);
    }

    // Lets time pass on the device and delivers what it posted.
    void play(std::int64_t milliseconds) {
        output->advanceMilliseconds(milliseconds);
        deliverNotices();
    }
    // Only what was posted: the window's timers are run by the tests themselves, so a real one
    // that comes due on a slow machine must not tick in between.
    static void deliverNotices() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
    }

    void choose(const QStringList& files) {
        dialogs->openAnswers.push_back(files);
        form->mnuFileOpen->trigger();
    }
    void pick(int index) {
        form->cmbFiles->setCurrentIndex(index);
        Q_EMIT form->cmbFiles->activated(index);
    }

    bool playing() const { return !form->btnBarPlay->isEnabled() && form->btnBarStop->isEnabled(); }
    bool stopped() const { return form->btnBarPlay->isEnabled() && !form->btnBarStop->isEnabled(); }
    QString name(int index) const { return form->cmbFiles->itemText(index); }
    std::int64_t position() const { return form->MediaPlayer->Position(); }
    // A time as the window shows it, in the user's long time format.
    QString shown(std::int64_t milliseconds) const { return form->FormatPlayTime(milliseconds); }

    QTemporaryDir folder;
    quavero::testing::ScopedScriptedDialogs dialogs;
    std::shared_ptr<quavero::media::ManualClockOutput> output;
    std::unique_ptr<TForm1> form;
};
