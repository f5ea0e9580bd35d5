#pragma once

#include "PlayerProcess.h"
#include "SoundFiles.h"
#include "settings/RegistryStore.h"
#include "settings/TRegistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

inline void PrintTo(const QString& text, std::ostream* stream) {
    *stream << '"' << text.toStdString() << '"';
}

inline const QString settingsKey = QStringLiteral("SOFTWARE\\Vellumar Inc.\\Quavero");
// What another program had for the two types before any player came.
inline const QString userOpenCommand = QStringLiteral("\"/usr/bin/other\" \"%1\"");
inline const QString userPlayCommand = QStringLiteral("\"/usr/bin/other\" --play \"%1\"");

// Real player processes on a store of the test's own (a temporary $XDG_CONFIG_HOME, passed on
// to every child), whose class branch gives ".wav" and ".mid" to another program.
class LifecycleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temporary.isValid());
        configuration = temporary.path() + QStringLiteral("/config");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configuration));
        quavero::settings::RegistryStore::closeShared();
        for (const auto& [extension, type] : {std::pair{".wav", "soundrec"}, {".mid", "midfile"}}) {
            writeString(HKEY_CLASSES_ROOT, QString::fromLatin1(extension), {},
                        QString::fromLatin1(type));
            writeString(HKEY_CLASSES_ROOT, QString::fromLatin1(type) + "\\shell\\open\\command", {},
                        userOpenCommand);
            writeString(HKEY_CLASSES_ROOT, QString::fromLatin1(type) + "\\shell\\play\\command", {},
                        userPlayCommand);
        }
        quavero::settings::RegistryStore::closeShared();
    }
    void TearDown() override { quavero::settings::RegistryStore::closeShared(); }

    // The children's desktop is the test's own too: associating writes none of the user's
    // files, and what the machine's desktop holds changes no test.
    QProcessEnvironment environment() const {
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        variables.insert(QStringLiteral("XDG_CONFIG_HOME"), configuration);
        variables.insert(QStringLiteral("XDG_CONFIG_DIRS"), temporary.path() + "/config-dirs");
        variables.insert(QStringLiteral("XDG_DATA_HOME"), temporary.path() + "/data");
        variables.insert(QStringLiteral("XDG_DATA_DIRS"), temporary.path() + "/data-dirs");
        variables.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        variables.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        variables.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        return variables;
    }

    // The windows of the program, driven through stdin; it has said "ready" when this returns,
    // and ready holds that line (the window's state after the start).
    std::unique_ptr<PlayerProcess> startScripted(const QStringList& wrapper = {},
                                                 QString* ready = nullptr) {
        // The child finds everything written, and this process holds nothing of the store.
        quavero::settings::RegistryStore::closeShared();
        auto player = std::make_unique<PlayerProcess>(QStringLiteral(QUAVERO_SCRIPTED_PLAYER),
                                                      QStringList{}, environment(), wrapper);
        const std::optional<QString> line = player->waitForLine(QStringLiteral("ready"));
        EXPECT_TRUE(line) << player->transcript();
        if (ready)
            *ready = line.value_or(QString());
        return player;
    }

    // The real program playing a long wave file (with "/close"); it has read its settings and
    // plays when this returns, as the sound output it writes shows.
    std::unique_ptr<PlayerProcess> startPlayer() {
        quavero::settings::RegistryStore::closeShared();
        const QString wave = temporary.path() + QStringLiteral("/long.wav");
        if (!QFile::exists(wave))
            quavero::testing::writeWaveFile(wave, 30000);
        const QString output = temporary.path() + QStringLiteral("/output-%1.raw").arg(++players_);
        QProcessEnvironment variables = environment();
        variables.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
        variables.insert(QStringLiteral("SDL_DISKAUDIOFILE"), output);
        const QStringList arguments{wave, QStringLiteral("/close")};
        auto player =
            std::make_unique<PlayerProcess>(QStringLiteral(QUAVERO_PLAYER), arguments, variables);
        // Sound comes out once the settings are loaded and the first file is open.
        EXPECT_TRUE(waitForSound(output)) << player->transcript();
        return player;
    }

    // Sends one command and answers the "done" line that ends its answer.
    static QString obey(PlayerProcess& player, const QString& command) {
        player.send(command);
        const std::optional<QString> done = player.waitForLine(QStringLiteral("done"));
        EXPECT_TRUE(done) << command.toStdString() << ": " << player.transcript();
        return done.value_or(QString());
    }

    static void expectCleanEnd(PlayerProcess& player, const char* what) {
        const PlayerProcess::End end = player.waitForEnd();
        EXPECT_TRUE(end.finished && !end.signalled && end.code == 0)
            << what << ": ended " << (end.signalled ? "by signal " : "with status ") << end.code
            << "\n"
            << player.transcript();
    }

    // The whole class branch as the tool exports it: what the user's desktop sees.
    QByteArray exported(const QString& key) const {
        quavero::settings::RegistryStore::closeShared();
        const QString file = temporary.path() + QStringLiteral("/export.reg");
        QFile::remove(file);
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(QStringLiteral(QUAVERO_REG_TOOL),
                   {QStringLiteral("export"), key, file, QStringLiteral("/y")});
        if (!tool.waitForFinished(30000) || tool.exitCode() != 0) {
            ADD_FAILURE() << "export of " << key.toStdString()
                          << " failed: " << tool.readAllStandardError().toStdString();
            return {};
        }
        QFile contents(file);
        return contents.open(QIODevice::ReadOnly) ? contents.readAll() : QByteArray();
    }

    static void writeString(HKEY root, const QString& path, const QString& name,
                            const QString& value) {
        TRegistry registry;
        registry.SetRootKey(root);
        ASSERT_TRUE(registry.OpenKey(path, true));
        registry.WriteString(name, value);
    }
    static void writeInteger(HKEY root, const QString& path, const QString& name, int value) {
        TRegistry registry;
        registry.SetRootKey(root);
        ASSERT_TRUE(registry.OpenKey(path, true));
        registry.WriteInteger(name, value);
    }
    // A value of the settings key as text ("5", "/music"), none when missing.
    static std::optional<QString> setting(const QString& name) {
        quavero::settings::RegistryStore::closeShared();
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!registry.OpenKey(settingsKey, false) || !registry.valueExists(name))
            return std::nullopt;
        const quavero::settings::RegistryValue value = *registry.readValue(name);
        if (value.type == quavero::settings::RegistryValueType::DWord)
            return QString::number(static_cast<int>(*value.dword()));
        return value.text();
    }

    QTemporaryDir temporary;
    QString configuration;

private:
    // Waits, up to the hang limit, for the output file to hold some sound.
    static bool waitForSound(const QString& output) {
        QElapsedTimer waited;
        waited.start();
        while (QFileInfo(output).size() == 0) {
            if (waited.elapsed() > 30000)
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    int players_ = 0;
};
