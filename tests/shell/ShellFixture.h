#pragma once

#include "ChildProcess.h"
#include "settings/RegistryStore.h"
#include "settings/TRegistry.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

// The class branch's names the tests associate the stand-in program with.
inline const QString testType = QStringLiteral("QuaveroTest.mid");

// Each test has its own registry (a temporary $XDG_CONFIG_HOME, set here and passed on to the
// child) and a folder "files" in which the shell runs and the test's sound files lie.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temporary.isValid());
        // The shell makes paths absolute from the folder the kernel reports, without links.
        root = QDir(temporary.path()).canonicalPath();
        files = root + QStringLiteral("/files");
        configuration = root + QStringLiteral("/config");
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("files")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configuration));
        quavero::settings::RegistryStore::closeShared();
    }
    void TearDown() override {
        quavero::settings::RegistryStore::closeShared();
        // QTemporaryDir cannot remove names that are not valid UTF-8; these go first.
        for (const QByteArray& path : createdPaths)
            ::unlink(path.constData());
    }

    static QString recorder() { return QStringLiteral(QUAVERO_RECORDER_PATH); }

    static void writeDefault(const QString& path, const QString& value) {
        TRegistry registry;
        registry.SetRootKey(HKEY_CLASSES_ROOT);
        ASSERT_TRUE(registry.OpenKey(path, true)) << path.toStdString();
        registry.WriteString(QString(), value);
    }

    // ".mid" with both commands as the player's association writes them, for the recorder.
    void associateRecorder() {
        const QString program =
            QStringLiteral("\"%1\" \"%2\"").arg(recorder(), QStringLiteral("%1"));
        writeDefault(QStringLiteral(".mid"), testType);
        writeDefault(testType + QStringLiteral("\\shell\\open\\command"), program);
        writeDefault(testType + QStringLiteral("\\shell\\play\\command"),
                     program + QStringLiteral(" /close"));
    }

    // A file of the given name (raw bytes, so that any name can be made) in "files"; a "/" in the
    // name makes folders on the way.
    QByteArray createFile(const QByteArray& name, const QByteArray& contents = "MThd") {
        QByteArray path = QFile::encodeName(files) + '/' + name;
        const qsizetype slash = name.lastIndexOf('/');
        if (slash > 0) {
            EXPECT_TRUE(QDir(files).mkpath(QFile::decodeName(name.left(slash))));
        }
        createdPaths << path;
        const int descriptor = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(descriptor, 0) << "cannot create " << path.toStdString();
        if (descriptor >= 0) {
            EXPECT_EQ(::write(descriptor, contents.constData(), contents.size()), contents.size());
            ::close(descriptor);
        }
        return path;
    }

    ChildProcess runShell(const QList<QByteArray>& arguments,
                          QMap<QByteArray, QByteArray> environment = {}) const {
        // Let go of the store, so that the child finds everything written and nothing held.
        quavero::settings::RegistryStore::closeShared();
        environment.insert("XDG_CONFIG_HOME", QFile::encodeName(configuration));
        environment.insert("QUAVERO_RECORDER_OUTPUT", recordPath());
        return ChildProcess::run(QUAVERO_SHELL_PATH, arguments, environment,
                                 QFile::encodeName(files), QFile::encodeName(root));
    }

    QByteArray recordPath() const { return QFile::encodeName(root) + "/argv.record"; }

    // The recorder's argv, argv[0] included; empty when it did not run.
    std::optional<QList<QByteArray>> recordedArguments() const {
        QFile record(QFile::decodeName(recordPath()));
        if (!record.open(QIODevice::ReadOnly))
            return std::nullopt;
        QList<QByteArray> arguments = record.readAll().split('\0');
        if (!arguments.isEmpty() && arguments.last().isEmpty())
            arguments.removeLast(); // after the last terminator
        return arguments;
    }

    QTemporaryDir temporary;
    QString root;
    QString files;
    QString configuration;
    QList<QByteArray> createdPaths;
};

// Readable failures: argv lists and child output as text.
inline std::string describe(const QList<QByteArray>& arguments) {
    std::string text = "{";
    for (const QByteArray& argument : arguments)
        text += " [" + argument.toStdString() + "]";
    return text + " }";
}

inline std::string describe(const ChildProcess& child) {
    return "the shell " + child.outcomeText() + "; stderr: " + child.standardError.toStdString();
}
