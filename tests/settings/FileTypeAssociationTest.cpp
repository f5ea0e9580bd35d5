/*
 * Checks how the program recognises its own commands and what it concludes from the class branch
 * of the registry. A program file and a link to it are made in the test's folder, because commands
 * are compared by the file they lead to and not by their text. writeCommand fills extensions,
 * types and commands under HKEY_CLASSES_ROOT, and classBranchState follows them from .wav and .mid
 * to a verdict.
 */
#include "settings/FileTypeAssociation.h"

#include "RegistryTestFixture.h"
#include "settings/TRegistry.h"

#include <QFile>
#include <functional>

using quavero::settings::FileTypeAssociation;
using ClassBranchState = quavero::settings::FileTypeAssociation::ClassBranchState;

namespace {

class FileTypeAssociationTest : public RegistryTestFixture {
protected:
    // The base comes first, as the files made here lie in its folder. The program has to exist on
    // disk, or the link and the path with ".." would have nothing to lead to.
    void SetUp() override {
        RegistryTestFixture::SetUp();
        program = configFolder() + "/bin/quavero";
        writeFile(program, "#!/bin/true\n");
        QFile::link(program, configFolder() + "/quavero-link");
    }

    // Sets the default value of a key, creating the key if needed, so it serves for an extension's
    // type as well as for a command. It is static so that the lambdas without a capture can call
    // it.
    static void writeCommand(const QString& path, const QString& command) {
        TRegistry registry;
        registry.SetRootKey(HKEY_CLASSES_ROOT);
        ASSERT_TRUE(registry.OpenKey(path, true));
        registry.WriteString(QString(), command);
    }

    QString program;
};

TEST_F(FileTypeAssociationTest, TellsTheProgramsOwnCommandsHoweverTheyAreWritten) {
    const FileTypeAssociation association(program);
    // Just the first word of a command counts: another program that gets this one as its argument
    // is not a match, nor is a longer file name that begins with the same path. Blank commands
    // start nothing.
    const struct {
        QString command;
        bool startsProgram;
    } rows[] = {
        {association.openCommand(), true},
        {association.playCommand(), true},
        {program + " %1", true},
        {"\"" + configFolder() + "/quavero-link\" \"%1\"", true},
        {"\"" + configFolder() + "/bin/../bin/quavero\" \"%1\"", true},
        {"\"/usr/bin/other\" \"%1\"", false},
        {"\"/usr/bin/other\" \"" + program + "\"", false},
        {"\"" + program + "-old\" \"%1\"", false},
        {"", false},
        {"   ", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(association.startsProgram(row.command), row.startsProgram)
            << row.command.toStdString();
    // The rows above compare these two commands with the object that made them, so their exact
    // text is pinned here.
    EXPECT_EQ(association.openCommand(), "\"" + program + "\" \"%1\"");
    EXPECT_EQ(association.playCommand(), "\"" + program + "\" \"%1\" /close");
}

TEST_F(FileTypeAssociationTest, TheClassBranchTellsWhetherTheProgramHoldsEitherExtension) {
    const FileTypeAssociation association(program);
    const QString other = "\"/usr/bin/other\" \"%1\"";
    // One extension naming the program, by its open or its play command, is enough for
    // NamesProgram even if the other names another program. A type whose key exists but holds no
    // command gives NamesOthers, and one without a key gives NoType. .rmi is not looked at.
    const struct {
        const char* name;
        std::function<void()> setUp;
        ClassBranchState state;
    } rows[] = {
        {"no types", [] {}, ClassBranchState::NoType},
        {"a type without a key", [] { writeCommand(".wav", "soundrec"); },
         ClassBranchState::NoType},
        {"types without commands",
         [] {
             writeCommand(".wav", "soundrec");
             writeCommand("soundrec", "Sound");
         },
         ClassBranchState::NamesOthers},
        {"another program's commands",
         [&] {
             writeCommand(".mid", "midfile");
             writeCommand("midfile\\shell\\open\\command", other);
         },
         ClassBranchState::NamesOthers},
        {"the program's play command alone",
         [&] {
             writeCommand(".mid", "midfile");
             writeCommand("midfile\\shell\\open\\command", other);
             writeCommand("midfile\\shell\\play\\command", association.playCommand());
         },
         ClassBranchState::NamesProgram},
        {"the program through a link, for one extension of two",
         [&] {
             writeCommand(".wav", "soundrec");
             writeCommand("soundrec\\shell\\open\\command", other);
             writeCommand(".mid", "midfile");
             writeCommand("midfile\\shell\\open\\command",
                          "\"" + configFolder() + "/quavero-link\" \"%1\"");
         },
         ClassBranchState::NamesProgram},
        {"the program for .rmi only",
         [&] {
             writeCommand(".rmi", "rmifile");
             writeCommand("rmifile\\shell\\open\\command", association.openCommand());
         },
         ClassBranchState::NoType},
    };
    for (const auto& row : rows) {
        TRegistry registry;
        registry.SetRootKey(HKEY_CLASSES_ROOT);
        // Removes the extensions but not the types, so soundrec and midfile stay behind with their
        // commands. The order of the rows therefore matters: the row with a type without a key has
        // to run before soundrec is first created.
        registry.DeleteKey(".wav");
        registry.DeleteKey(".mid");
        row.setUp();
        EXPECT_EQ(association.classBranchState(), row.state) << row.name;
    }
}

} // namespace
