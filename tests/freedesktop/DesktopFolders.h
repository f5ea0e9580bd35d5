#pragma once

#include "freedesktop/XdgDirectories.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* stream) {
    *stream << '"' << text.toStdString() << '"';
}

// A desktop of the test's own: a config home, one config directory, a data home and two data
// directories ("local" before "system"), all empty at first, and programs to start.
// Public, so that the rows of a table can make their desktop through it.
class DesktopFolders : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(temporary.isValid());
        useFolder("desktop");
    }

    // Starts over on an empty desktop in a folder of that name.
    void useFolder(const QString& name) {
        root = temporary.path() + "/" + name;
        directories.currentDesktops.clear();
        directories.configHome = root + "/config";
        directories.configDirs = {root + "/etc-xdg"};
        directories.dataHome = root + "/data";
        directories.dataDirs = {root + "/local", root + "/system"};
    }

    static void writeFile(const QString& path, const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path())) << path.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(bytes);
    }
    static std::optional<QByteArray> fileBytes(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }

    // An executable that does nothing, for entries whose program must exist.
    QString program(const QString& name) {
        QString path = root + "/bin/" + name;
        writeFile(path, "#!/bin/sh\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // An application's entry in an applications folder ("data", "local", "system" or another
    // folder under the root), at the path the ID names there.
    void writeEntry(const QString& folder, const QString& relativePath, const QString& exec,
                    const QString& mimeTypes = {}, const QString& extra = {}) {
        QString text =
            "[Desktop Entry]\nType=Application\nName=" + relativePath + "\nExec=" + exec + "\n";
        if (!mimeTypes.isEmpty())
            text += "MimeType=" + mimeTypes + "\n";
        writeFile(root + "/" + folder + "/applications/" + relativePath, (text + extra).toUtf8());
    }

    QTemporaryDir temporary;
    QString root;
    quavero::freedesktop::XdgDirectories directories;
};
