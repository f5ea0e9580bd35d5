// The association as the desktop sees it: the class branch reflects the desktop's default
// applications for audio/midi and audio/x-wav, associating makes the player their default
// (as xdg-mime reads it), restoring gives the desktop back byte for byte, and a desktop file
// that cannot be changed changes nothing at all.
#include "AssociationFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <functional>

namespace {

QString folder(const char* variable) {
    return qEnvironmentVariable(variable);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path())) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

std::optional<QByteArray> fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// What xdg-utils says the desktop opens the type with, on the tests' private desktop.
QString xdgDefault(const QString& mimeType) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The generic reading of the files, whatever desktop the tests run in.
    for (const char* desktop : {"DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
                                "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID"})
        environment.remove(QString::fromLatin1(desktop));
    QProcess query;
    query.setProcessEnvironment(environment);
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(30000) || query.exitCode() != 0) {
        ADD_FAILURE() << "xdg-mime (xdg-utils) did not answer: "
                      << query.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

// A fresh store (an empty class branch) on a desktop where another player opens MIDI files
// (the user's choice, or the system's where the user made none) and a third one opens waves
// (the system's choice).
class DesktopAssociation : public AssociationFixture {
protected:
    void SetUp() override {
        AssociationFixture::SetUp();
        for (const char* key : {".wav", ".mid", ".rmi", "soundrec", "midfile", "rmifile"})
            removeKey(HKEY_CLASSES_ROOT, key);
        const QString system = folder("XDG_DATA_DIRS") + "/applications";
        otherPlayer = program("other-player");
        writeFile(system + "/other-player.desktop",
                  "[Desktop Entry]\nType=Application\nName=Other\nExec=" + otherPlayer.toUtf8() +
                      " --open %U\nMimeType=audio/midi;audio/x-wav;audio/x-rmi;\n");
        writeFile(system + "/wave-player.desktop",
                  "[Desktop Entry]\nType=Application\nName=Waves\nExec=" +
                      program("wave-player").toUtf8() + " %f\nMimeType=audio/x-wav;\n");
        writeFile(system + "/mimeinfo.cache",
                  "[MIME Cache]\naudio/midi=other-player.desktop;\n"
                  "audio/x-rmi=other-player.desktop;\naudio/x-wav=other-player.desktop;"
                  "wave-player.desktop;\n");
        writeFile(system + "/mimeapps.list",
                  "[Default Applications]\naudio/x-wav=wave-player.desktop\n");
    }
    void TearDown() override {
        for (const auto& [variable, value] : changedVariables)
            qputenv(variable.constData(), value);
        changedVariables.clear();
        AssociationFixture::TearDown();
    }

public:
    QString program(const QString& name) {
        QString path = folder("XDG_DATA_DIRS") + "/bin/" + name;
        writeFile(path, "#!/bin/sh\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

public:
    // Set until the end of the test.
    void setVariable(const char* variable, const QByteArray& value) {
        changedVariables.emplace_back(variable, qgetenv(variable));
        qputenv(variable, value);
    }

protected:
    static QString userList(const QString& name = QStringLiteral("mimeapps.list")) {
        return folder("XDG_CONFIG_HOME") + "/" + name;
    }
    static QString playerEntry() {
        return folder("XDG_DATA_HOME") + "/applications/quavero.desktop";
    }
    QString otherOpenCommand() const { return "\"" + otherPlayer + "\" --open \"%1\""; }
    // The user's files of the desktop and the class branch, to compare before and after.
    QString desktopAndClassBranch() const {
        QString text = classBranch() + settings();
        for (const QString& name :
             {QStringLiteral("mimeapps.list"), QStringLiteral("test-mimeapps.list")})
            text += name + ": " +
                    QString::fromUtf8(fileBytes(userList(name)).value_or("<absent>")) + "\n";
        return text + "entry: " + (QFileInfo::exists(playerEntry()) ? "present" : "absent");
    }

    QString otherPlayer;
    std::vector<std::pair<QByteArray, QByteArray>> changedVariables;
};

struct UsersDesktop {
    const char* name;
    const char* currentDesktop; // XDG_CURRENT_DESKTOP, empty for none
    const char* listName;       // the user's file that holds the lines
    std::optional<QByteArray> list;
    bool installed = false; // the player's entry is installed in the system's folder
};

TEST_F(DesktopAssociation, HandsBothTypesToThePlayerAndGivesTheDesktopBackByteForByte) {
    const UsersDesktop desktops[] = {
        {"no choice of the user's", "", "mimeapps.list", std::nullopt},
        {"the user's own file", "", "mimeapps.list",
         "# kept by hand\n[Default Applications]\ntext/plain=editor.desktop\n"
         "audio/midi=other-player.desktop\naudio/x-rmi=other-player.desktop\n\n"
         "[Added Associations]\naudio/midi=other-player.desktop;\n"},
        {"CRLF, no final end of line, a player that is gone first", "", "mimeapps.list",
         "[Default Applications]\r\naudio/midi=gone.desktop;other-player.desktop;\r\n"
         "audio/x-wav=gone.desktop"},
        {"the running desktop's own file", "test", "test-mimeapps.list",
         "[Default Applications]\naudio/midi=other-player.desktop;\n"},
        {"the player's entry installed", "", "mimeapps.list",
         "[Default Applications]\naudio/midi=other-player.desktop;\n", true},
    };
    for (const UsersDesktop& desktop : desktops) {
        SetUp();
        setVariable("XDG_CURRENT_DESKTOP", desktop.currentDesktop);
        if (desktop.list)
            writeFile(userList(desktop.listName), *desktop.list);
        if (desktop.installed)
            writeFile(folder("XDG_DATA_DIRS") + "/applications/quavero.desktop",
                      "[Desktop Entry]\nType=Application\nName=Quavero\nExec=" +
                          program("installed-quavero").toUtf8() + " %F\n");
        const QString rmiBefore = xdgDefault("audio/x-rmi");
        ASSERT_EQ(xdgDefault("audio/midi"), "other-player.desktop") << desktop.name;
        start();
        EXPECT_FALSE(form->mnuOptAs->Checked()) << desktop.name;

        form->mnuOptAs->trigger();
        EXPECT_TRUE(form->mnuOptAs->Checked()) << desktop.name;
        EXPECT_TRUE(dialogs->errors().empty()) << desktop.name;
        EXPECT_EQ(xdgDefault("audio/midi"), "quavero.desktop") << desktop.name;
        EXPECT_EQ(xdgDefault("audio/x-wav"), "quavero.desktop") << desktop.name;
        EXPECT_EQ(xdgDefault("audio/x-rmi"), rmiBefore) << desktop.name << ": .rmi is not ours";
        // The class branch holds the player's commands, and the commands the desktop had as
        // the previous ones.
        EXPECT_EQ(readDefault(HKEY_CLASSES_ROOT, ".mid"), "audio/midi") << desktop.name;
        EXPECT_EQ(command("audio/midi", "open"), openCommand()) << desktop.name;
        EXPECT_EQ(command("audio/x-wav", "play"), openCommand() + " /close") << desktop.name;
        EXPECT_EQ(readDefault(HKEY_LOCAL_MACHINE, settingsKey, "OldOpenString.mid"),
                  otherOpenCommand())
            << desktop.name;
        EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, ".rmi")) << desktop.name;
        if (desktop.installed) {
            EXPECT_FALSE(QFileInfo::exists(playerEntry())) << "the installed entry serves";
            form->mnuOptAs->trigger();
            EXPECT_EQ(fileBytes(userList(desktop.listName)), desktop.list);
            TearDown();
            continue;
        }
        // The player's own entry, for the desktop to start it by its full path; the desktop's
        // cache of the folder was brought up to date.
        EXPECT_TRUE(QFileInfo::exists(folder("XDG_DATA_HOME") + "/applications/mimeinfo.cache"));
        const QString entry = QString::fromUtf8(fileBytes(playerEntry()).value_or("<absent>"));
        EXPECT_TRUE(entry.contains("\nExec=" + QCoreApplication::applicationFilePath() + " %F\n"))
            << entry.toStdString();
        EXPECT_TRUE(
            entry.contains("\nExec=" + QCoreApplication::applicationFilePath() + " %f /close"))
            << entry.toStdString();
        EXPECT_FALSE(entry.contains("MimeType=")) << entry.toStdString();

        form->mnuOptAs->trigger();
        EXPECT_FALSE(form->mnuOptAs->Checked()) << desktop.name;
        EXPECT_TRUE(dialogs->errors().empty()) << desktop.name;
        EXPECT_EQ(xdgDefault("audio/midi"), "other-player.desktop") << desktop.name;
        EXPECT_EQ(xdgDefault("audio/x-wav"), "wave-player.desktop") << desktop.name;
        EXPECT_EQ(fileBytes(userList(desktop.listName)), desktop.list)
            << desktop.name << ": no file where there was none";
        EXPECT_EQ(command("audio/midi", "open"), otherOpenCommand()) << desktop.name;
        TearDown();
    }
}

// The desktop may already open MIDI files with the player: its installed entry, or an entry of
// the user's that starts this very program. Either is the player's, never a previous command.
TEST_F(DesktopAssociation, ThePlayerOnTheDesktopIsThePlayersOwnCommandNeverAPreviousOne) {
    const struct {
        const char* name;
        const char* id;
        std::function<QString(DesktopAssociation&)> exec;
    } entries[] = {
        {"the installed entry", "quavero.desktop",
         [](DesktopAssociation& test) { return test.program("installed-quavero") + " %F"; }},
        {"an entry that starts this program", "my-player.desktop",
         [](DesktopAssociation&) { return QCoreApplication::applicationFilePath() + " %u"; }},
    };
    for (const auto& entry : entries) {
        SetUp();
        dialogs->clear();
        writeFile(folder("XDG_DATA_DIRS") + "/applications/" + entry.id,
                  "[Desktop Entry]\nType=Application\nName=Q\nExec=" + entry.exec(*this).toUtf8() +
                      "\n");
        const QByteArray list = QByteArray("[Default Applications]\naudio/midi=") + entry.id + "\n";
        writeFile(userList(), list);
        start(); // the first start writes the settings key; the next one reads the desktop
        start();
        EXPECT_TRUE(form->mnuOptAs->Checked()) << entry.name;
        EXPECT_EQ(command("audio/midi", "open"), openCommand()) << entry.name;
        EXPECT_EQ(command("audio/midi", "play"), openCommand() + " /close") << entry.name;

        // Nothing earlier is known: the player keeps the files, and says so.
        form->mnuOptAs->trigger();
        EXPECT_TRUE(form->mnuOptAs->Checked()) << entry.name;
        ASSERT_EQ(dialogs->errors().size(), 1u) << entry.name;
        EXPECT_TRUE(dialogs->errors()[0].message.startsWith(
            "Неизвестно, какая программа открывала файлы .mid до Quavero"))
            << entry.name;
        EXPECT_FALSE(readDefault(HKEY_LOCAL_MACHINE, settingsKey, "OldOpenString.mid"))
            << entry.name;
        EXPECT_EQ(fileBytes(userList()), list) << entry.name;
        EXPECT_EQ(xdgDefault("audio/midi"), entry.id) << entry.name;
        TearDown();
    }
}

// The user chose another player for both types in a file manager while the player held them:
// the next start finds the types not associated, and associating keeps that player's command.
TEST_F(DesktopAssociation, AChoiceMadeOnTheDesktopIsWhatTheNextClickKeeps) {
    start();
    form->mnuOptAs->trigger();
    ASSERT_TRUE(form->mnuOptAs->Checked());
    writeFile(userList(), "[Default Applications]\naudio/midi=wave-player.desktop;\n"
                          "audio/x-wav=wave-player.desktop;\n");
    start();
    EXPECT_FALSE(form->mnuOptAs->Checked());
    const QString wavePlayer = "\"" + folder("XDG_DATA_DIRS") + "/bin/wave-player\" \"%1\"";
    EXPECT_EQ(command("audio/midi", "open"), wavePlayer);

    form->mnuOptAs->trigger();
    EXPECT_TRUE(form->mnuOptAs->Checked());
    EXPECT_EQ(readDefault(HKEY_LOCAL_MACHINE, settingsKey, "OldOpenString.mid"), wavePlayer);
    EXPECT_EQ(xdgDefault("audio/midi"), "quavero.desktop");
    EXPECT_EQ(fileBytes(userList()),
              "[Default Applications]\naudio/midi=quavero.desktop;wave-player.desktop;\n"
              "audio/x-wav=quavero.desktop;wave-player.desktop;\n");

    // The cleanup gives the desktop back before the settings key goes.
    dialogs->messageAnswers = {quavero::ui::MessageResult::Ok, quavero::ui::MessageResult::Ok};
    cleanup->btnRegistry->click();
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, settingsKey));
    EXPECT_EQ(xdgDefault("audio/midi"), "wave-player.desktop");
    EXPECT_EQ(fileBytes(userList()), "[Default Applications]\naudio/midi=wave-player.desktop;\n"
                                     "audio/x-wav=wave-player.desktop;\n");
}

// The user made the player the default on the desktop, away from the player (a file manager's
// "open with"): what the class branch named until then becomes the previous command, which the
// next click gives back to the desktop.
TEST_F(DesktopAssociation, ThePlayerChosenOnTheDesktopKeepsWhatItTookOver) {
    start();
    start(); // the first start writes the settings key; this one reads the desktop
    ASSERT_EQ(command("audio/midi", "open"), otherOpenCommand());
    writeFile(folder("XDG_DATA_DIRS") + "/applications/quavero.desktop",
              "[Desktop Entry]\nType=Application\nName=Q\nExec=" +
                  program("installed-quavero").toUtf8() + " %F\n");
    writeFile(userList(), "[Default Applications]\naudio/midi=quavero.desktop;\n");

    start();
    EXPECT_TRUE(form->mnuOptAs->Checked());
    EXPECT_EQ(command("audio/midi", "open"), openCommand());
    EXPECT_EQ(readDefault(HKEY_LOCAL_MACHINE, settingsKey, "OldOpenString.mid"),
              otherOpenCommand());

    form->mnuOptAs->trigger();
    EXPECT_FALSE(form->mnuOptAs->Checked());
    EXPECT_TRUE(dialogs->errors().empty());
    EXPECT_EQ(command("audio/midi", "open"), otherOpenCommand());
    EXPECT_EQ(xdgDefault("audio/midi"), "other-player.desktop");
    EXPECT_EQ(fileBytes(userList()), "[Default Applications]\naudio/midi=\n")
        << "the line the file manager wrote, without the player";
}

struct DesktopFailure {
    const char* name;
    bool associated; // the click restores rather than associates
    std::function<void(DesktopAssociation&)> inject;
    std::function<QString()> message;
};

// A desktop file that cannot be read or written: the error box says which and why, and the
// class branch, the saved commands, the flag, the check mark and the desktop's files stay as
// they were.
TEST_F(DesktopAssociation, AFileOfTheDesktopThatCannotBeChangedChangesNothing) {
    const DesktopFailure failures[] = {
        {"the user's list is a folder", false,
         [](DesktopAssociation&) { ASSERT_TRUE(QDir().mkpath(userList())); },
         [] { return "Не удалось прочитать файл «" + userList() + "»: на этом месте папка."; }},
        {"the data home cannot be made", false,
         [](DesktopAssociation& test) {
             const QString blocked = folder("XDG_CONFIG_DIRS") + "/not-a-folder";
             writeFile(blocked, "a file");
             test.setVariable("XDG_DATA_HOME", QFile::encodeName(blocked + "/data"));
         },
         [] {
             return "Не удалось создать папку «" + folder("XDG_CONFIG_DIRS") +
                    "/not-a-folder/data»: часть пути — не папка.";
         }},
        {"a folder where the player's entry goes", false,
         [](DesktopAssociation&) { ASSERT_TRUE(QDir().mkpath(playerEntry())); },
         [] { return "Не удалось записать файл «" + playerEntry() + "»: на этом месте папка."; }},
        {"restoring, the user's list is a folder", true,
         [](DesktopAssociation&) {
             QFile::remove(userList());
             ASSERT_TRUE(QDir().mkpath(userList()));
         },
         [] { return "Не удалось прочитать файл «" + userList() + "»: на этом месте папка."; }},
    };
    for (const DesktopFailure& failure : failures) {
        SetUp();
        start();
        if (failure.associated) {
            form->mnuOptAs->trigger();
            ASSERT_TRUE(form->mnuOptAs->Checked()) << failure.name;
        }
        failure.inject(*this);
        const QString before = desktopAndClassBranch();
        dialogs->clear();

        form->mnuOptAs->trigger();

        EXPECT_EQ(form->mnuOptAs->Checked(), failure.associated) << failure.name;
        ASSERT_EQ(dialogs->errors().size(), 1u) << failure.name;
        EXPECT_EQ(dialogs->errors()[0].message, failure.message()) << failure.name;
        EXPECT_EQ(desktopAndClassBranch(), before) << failure.name;
        TearDown();
    }
}

} // namespace
