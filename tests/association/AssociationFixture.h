#pragma once

#include "ScriptedDialogs.h"
#include "settings/RegistryStore.h"
#include "settings/TRegistry.h"
#include "ui/TApplication.h"
#include "ui/TForm1.h"
#include "ui/TfrmDel.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <ostream>

const QString settingsKey = QStringLiteral("SOFTWARE\\Vellumar Inc.\\Quavero");

// Lets gtest print texts of failed comparisons.
inline void PrintTo(const QString& text, std::ostream* stream) {
    *stream << '"' << text.toStdString() << '"';
}

// Reads and writes the store directly, the way a test sets up a situation and looks at it.
inline std::optional<QString> readDefault(HKEY root, const QString& path,
                                          const QString& name = QString()) {
    TRegistry registry;
    registry.SetRootKey(root);
    if (!registry.OpenKey(path, false) || !registry.valueExists(name))
        return std::nullopt;
    return registry.ReadString(name);
}

inline void writeDefault(HKEY root, const QString& path, const QString& value,
                         const QString& name = QString()) {
    TRegistry registry;
    registry.SetRootKey(root);
    registry.OpenKey(path, true);
    registry.WriteString(name, value);
}

inline bool keyExists(HKEY root, const QString& path) {
    TRegistry registry;
    registry.SetRootKey(root);
    return registry.KeyExists(path);
}

inline void removeKey(HKEY root, const QString& path) {
    TRegistry registry;
    registry.SetRootKey(root);
    registry.DeleteKey(path);
}

// The "As" flag as stored; none when it is missing or not a number.
inline std::optional<std::uint32_t> storedFlag() {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(settingsKey, false))
        return std::nullopt;
    const std::optional<quavero::settings::RegistryValue> value = registry.readValue("As");
    return value ? value->dword() : std::nullopt;
}

// Everything under a key, as text, to compare a branch before and after.
inline QString dump(HKEY root, const QString& path) {
    TRegistry registry;
    registry.SetRootKey(root);
    if (!registry.OpenKey(path, false))
        return QStringLiteral("<absent>");
    QString text = QStringLiteral("[") + path + QStringLiteral("]\n");
    QStringList values = registry.valueNames();
    values.sort(Qt::CaseInsensitive);
    for (const QString& name : values)
        text += name + QStringLiteral("=") +
                QString::fromLatin1(registry.readValue(name)->data.toHex()) + u'\n';
    QStringList keys = registry.keyNames();
    keys.sort(Qt::CaseInsensitive);
    registry.CloseKey();
    for (const QString& key : keys)
        text += dump(root, path.isEmpty() ? key : path + u'\\' + key);
    return text;
}

// Takes the private desktop of the tests back to nothing: no defaults, no desktop entries.
inline void clearDesktop() {
    for (const char* folder : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"})
        QDir(qEnvironmentVariable(folder)).removeRecursively();
    QDir configHome(qEnvironmentVariable("XDG_CONFIG_HOME"));
    for (const QString& list :
         configHome.entryList({QStringLiteral("*mimeapps.list")}, QDir::AllEntries | QDir::System))
        configHome.remove(list) || QDir(configHome.filePath(list)).removeRecursively();
}

// The main window and the cleanup dialog over a class branch with two types that have both
// commands, and ".rmi" with a type of its own, on a desktop without defaults.
class AssociationFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Application->clearTermination();
        clearDesktop();
        quavero::settings::RegistryStore::shared()->setReadOnly(false);
        removeKey(HKEY_CLASSES_ROOT, QString());
        removeKey(HKEY_LOCAL_MACHINE, settingsKey);
        for (const auto& [extension, type] : std::map<QString, QString>{
                 {".wav", "soundrec"}, {".mid", "midfile"}, {".rmi", "rmifile"}}) {
            writeDefault(HKEY_CLASSES_ROOT, extension, type);
            writeDefault(HKEY_CLASSES_ROOT, type + "\\shell\\open\\command",
                         "\"/usr/bin/other\" \"%1\" " + type);
            writeDefault(HKEY_CLASSES_ROOT, type + "\\shell\\play\\command",
                         "/usr/bin/other --play \"%1\" " + type);
        }
    }
    void TearDown() override {
        quavero::settings::RegistryStore::shared()->setReadOnly(false);
        cleanup.reset();
        form.reset();
    }

    void start() {
        cleanup.reset(); // the dialog is the window's child
        form.reset();
        form = std::make_unique<TForm1>(QStringList{});
        cleanup = std::make_unique<TfrmDel>(form.get());
    }

    QString command(const QString& type, const char* verb) const {
        return readDefault(HKEY_CLASSES_ROOT, type + QStringLiteral("\\shell\\") +
                                                  QString::fromLatin1(verb) +
                                                  QStringLiteral("\\command"))
            .value_or(QStringLiteral("<absent>"));
    }
    QString classBranch() const { return dump(HKEY_CLASSES_ROOT, QString()); }
    QString settings() const { return dump(HKEY_LOCAL_MACHINE, settingsKey); }

    static QString openCommand() {
        return QStringLiteral("\"%1\" \"%2\"")
            .arg(QCoreApplication::applicationFilePath(), QStringLiteral("%1"));
    }

    quavero::testing::ScopedScriptedDialogs dialogs;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TfrmDel> cleanup;
};
