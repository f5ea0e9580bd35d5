// quavero-shell run as a child over a registry of the test's own, starting the recorder.
#include "ShellFixture.h"

#include <QFileInfo>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Each test writes an association into its own registry, creates a sound file, runs the shell on
// it and then compares the argument list left behind by the recorder. The registry has to be
// written before runShell, which closes the shared store and hands the child the same
// configuration folder and a path for the record. Four table-driven suites vary the file's name,
// the verb, the stored command and the cause of a failure; tests on ShellTest itself cover cases
// that need their own set-up or checks. A successful run is judged by the recorded argv and exit
// code, a failed one by exit code 1, the text on stderr and the lack of a record.
class ShellTest : public ShellFixture {};

// ---- The file reaches the program as exactly one parameter, whatever its name holds. ----

struct NameCase {
    const char* label;
    QByteArray fileName;
    // How the file is given, relative to the shell's folder "files"; the name itself when empty.
    QByteArray argument;
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// NameCase. Without it a failed case would be printed as the raw bytes of the struct instead of
// its label.
void PrintTo(const NameCase& nameCase, std::ostream* out) {
    *out << nameCase.label;
}

class FileNameTest : public ShellFixture, public ::testing::WithParamInterface<NameCase> {};

// The expected path is always the one createFile built from the folder and the plain name, while
// the argument may spell it differently. "sub//..//tune.mid" therefore has to arrive as the folder
// "files" plus "/tune.mid", with the dots and doubled slashes gone.
TEST_P(FileNameTest, ReachesTheProgramAsOneAbsoluteParameter) {
    const NameCase& nameCase = GetParam();
    associateRecorder();
    // The DotDotSegment and DoubledSlashes rows go through "sub", and the kernel resolves
    // "sub/../tune.mid" only when that folder exists.
    ASSERT_TRUE(QDir(files).mkpath(QStringLiteral("sub")));
    const QByteArray path = createFile(nameCase.fileName);
    const QByteArray argument =
        nameCase.argument.isEmpty()
            ? nameCase.fileName
            : QByteArray(nameCase.argument).replace("FILES", QFile::encodeName(files));

    const ChildProcess child = runShell({argument});

    ASSERT_EQ(child.outcome, ChildProcess::Outcome::Exited) << describe(child);
    EXPECT_EQ(child.exitCode, 0) << describe(child);
    const auto recorded = recordedArguments();
    // This must stop the test, because the optional is dereferenced below and holds nothing when
    // no record was written.
    ASSERT_TRUE(recorded.has_value()) << "the recorder did not run; " << describe(child);
    // Whole lists are compared, so a name split at a blank or a quote fails by its count of
    // entries, even if the pieces together hold the same text. The first entry is argv[0], the
    // program as the command names it.
    const QList<QByteArray> expected{QFile::encodeName(recorder()), path};
    EXPECT_EQ(*recorded, expected) << describe(*recorded);
    // Nothing of the name was run as a command, in the shell's folder or any other.
    EXPECT_FALSE(QFileInfo::exists(files + QStringLiteral("/pwned")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/pwned")));
}

// The last argument turns each label into the end of the test's name, so labels must be unique and
// made of letters and digits only. In the Cyrillic row the literal is split before "1.mid" because
// a hex escape takes in every hex digit that follows, and "\x96" would swallow the 1.
INSTANTIATE_TEST_SUITE_P(
    Names, FileNameTest,
    ::testing::Values(
        NameCase{"Plain", "tune.mid", {}}, NameCase{"Blanks", " my  tune .mid", {}},
        NameCase{"Semicolon", "a; touch pwned; b.mid", {}},
        NameCase{"CommandSubstitution", "$(touch pwned).mid", {}},
        NameCase{"Backquotes", "`touch pwned`.mid", {}},
        NameCase{"Ampersand", "a & touch pwned &.mid", {}},
        NameCase{"Newline", "first\nsecond.mid", {}}, NameCase{"Tab", "first\tsecond.mid", {}},
        NameCase{"DoubleQuote", "say \"hi\".mid", {}},
        // Substituted into the command text, this would end the quoted stretch and pass
        // "/close" and "y.mid" as parameters of their own (the "/" makes a folder `x" `).
        NameCase{"QuoteBreakingOut", "x\" /close \"y.mid", {}}, NameCase{"LoneQuote", "\".mid", {}},
        NameCase{"LeadingDash", "-rf.mid", {}}, NameCase{"LooksLikeHelp", "--help.mid", {}},
        NameCase{"Cyrillic",
                 "\xd0\x9f\xd0\xb5\xd1\x81\xd0\xbd\xd1\x8f \xe2\x84\x96"
                 "1.mid",
                 {}},
        // The path's own "%" characters are not placeholders.
        NameCase{"Percent", "100%1 %L %%.mid", {}}, NameCase{"Backslash", "a\\b.mid", {}},
        // The registry compares the extension without regard to letter case.
        NameCase{"UpperCaseExtension", "TUNE.MID", {}}, NameCase{"ManyDots", "a.b.mid", {}},
        NameCase{"WholeNameIsExtension", ".mid", {}},
        NameCase{"DotSegment", "tune.mid", "./tune.mid"},
        NameCase{"DotDotSegment", "tune.mid", "sub/../tune.mid"},
        NameCase{"DoubledSlashes", "tune.mid", "sub//..//tune.mid"},
        NameCase{"Absolute", "tune.mid", "FILES/tune.mid"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

// The target ends in ".wav", which nothing is associated with here. A shell that followed the link
// before looking up the type would find no program, and one that followed it later would pass the
// wrong path.
TEST_F(ShellTest, KeepsASymbolicLinkAsNamed) {
    associateRecorder();
    const QByteArray target = createFile("target.wav");
    const QByteArray link = QFile::encodeName(files) + "/link.mid";
    // The link is not added to createdPaths, so TearDown does not unlink it. Its name is valid
    // UTF-8, which leaves it to QTemporaryDir to remove.
    ASSERT_EQ(::symlink(target.constData(), link.constData()), 0);

    const ChildProcess child = runShell({"link.mid"});

    ASSERT_EQ(child.exitCode, 0) << describe(child);
    // The type comes from the link's name, and the program is given the link.
    EXPECT_EQ(recordedArguments(), (QList<QByteArray>{QFile::encodeName(recorder()), link}));
}

// ---- The verb picks the command. ----

struct VerbCase {
    const char* label;
    // Everything put before the file's name on the command line; empty when the shell is to choose
    // the verb itself.
    QList<QByteArray> argumentsBeforeFile;
    // What follows the file's path in the recorded argv. Only the play command written by
    // associateRecorder ends in "/close", so this tells which of the two commands ran.
    QList<QByteArray> expectedAfterFile;
};

void PrintTo(const VerbCase& verbCase, std::ostream* out) {
    *out << verbCase.label;
}

class VerbTest : public ShellFixture, public ::testing::WithParamInterface<VerbCase> {};

// Row AfterEndOfOptions, for example, runs the shell with "--", "play" and "tune.mid", and expects
// the recorder's path, the file's full path and "/close".
TEST_P(VerbTest, RunsThatVerbsCommand) {
    associateRecorder();
    const QByteArray path = createFile("tune.mid");

    const ChildProcess child =
        runShell(GetParam().argumentsBeforeFile + QList<QByteArray>{"tune.mid"});

    ASSERT_EQ(child.exitCode, 0) << describe(child);
    const QList<QByteArray> expected =
        QList<QByteArray>{QFile::encodeName(recorder()), path} + GetParam().expectedAfterFile;
    // An empty optional is unequal to every list, so this also fails when the recorder did not
    // run.
    EXPECT_EQ(recordedArguments(), expected);
}

// The VerbInOtherCase row passes "PLAY" although the key was written as "play", so it holds only
// while verbs are looked up without regard to letter case. The two rows with "--" show that it
// ends the options but does not take the verb's place.
INSTANTIATE_TEST_SUITE_P(
    Verbs, VerbTest,
    ::testing::Values(VerbCase{"DefaultIsOpen", {}, {}}, VerbCase{"Open", {"open"}, {}},
                      VerbCase{"Play", {"play"}, {"/close"}},
                      VerbCase{"VerbInOtherCase", {"PLAY"}, {"/close"}},
                      VerbCase{"AfterEndOfOptions", {"--", "play"}, {"/close"}},
                      VerbCase{"DefaultAfterEndOfOptions", {"--"}, {}}),
    [](const ::testing::TestParamInfo<VerbCase>& info) { return std::string(info.param.label); });

// ---- Commands other than the player's own. ----

struct CommandCase {
    const char* label;
    // "REC" stands for the recorder's full path, "RECNAME" for its bare file name.
    QString command;
    QList<QByteArray> expectedArgv; // "FILE" stands for the file's full path
};

void PrintTo(const CommandCase& commandCase, std::ostream* out) {
    *out << commandCase.label;
}

class CommandTest : public ShellFixture, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandTest, GivesTheProgramTheseParameters) {
    const QFileInfo recorderFile(recorder());
    QString command = GetParam().command;
    // "RECNAME" has to be replaced first, since it begins with "REC". In the other order it would
    // become the full path followed by "NAME", and the FoundInPath row would name no program.
    command.replace(QStringLiteral("RECNAME"), recorderFile.fileName());
    command.replace(QStringLiteral("REC"), recorderFile.filePath());
    writeDefault(QStringLiteral(".mid"), testType);
    writeDefault(testType + QStringLiteral("\\shell\\open\\command"), command);
    // The blanks and quotes in the name show whether the command is split before the path goes in.
    // With "REC %1" the path must still be one parameter, although the placeholder stands without
    // quotes.
    const QByteArray path = createFile("a \"b\" c.mid");

    // The recorder's folder first in $PATH, for the commands that name it without a folder.
    const QByteArray searchPath =
        QFile::encodeName(recorderFile.absolutePath()) + ":" + qgetenv("PATH");
    const ChildProcess child = runShell({"a \"b\" c.mid"}, {{"PATH", searchPath}});

    ASSERT_EQ(child.exitCode, 0) << describe(child);
    QList<QByteArray> expected;
    // The parameter is taken by value because replace changes it in place and the table row is
    // const. "FILE" is filled in last, so the file's own path is not searched for "REC".
    for (QByteArray parameter : GetParam().expectedArgv) {
        // For the FoundInPath row argv[0] stays the bare name from the command, not the path at
        // which the program was found.
        parameter.replace("RECNAME", QFile::encodeName(recorderFile.fileName()));
        parameter.replace("REC", QFile::encodeName(recorderFile.filePath()));
        expected << parameter.replace("FILE", path);
    }
    // value_or keeps the failure text itself from throwing when there is no record; it then prints
    // an empty list.
    EXPECT_EQ(recordedArguments(), expected)
        << describe(recordedArguments().value_or(QList<QByteArray>{}));
}

// In EscapedPercent "100%%" becomes "100%", "%%1" becomes the plain text "%1" because the pair is
// read first, and "%2" is passed on unchanged. NoPlaceholder shows that the file is not appended
// to a command that does not ask for it.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandTest,
    ::testing::Values(
        CommandCase{"UnquotedPlaceholder", "REC %1", {"REC", "FILE"}},
        CommandCase{"LongNamePlaceholder", "\"REC\" \"%L\" /close", {"REC", "FILE", "/close"}},
        CommandCase{"PlaceholderInsideParameter",
                    "REC --file=%1 \"[%1]\"",
                    {"REC", "--file=FILE", "[FILE]"}},
        CommandCase{"EscapedPercent", "REC 100%% %%1 %2", {"REC", "100%", "%1", "%2"}},
        CommandCase{"FoundInPath", "RECNAME \"%1\"", {"RECNAME", "FILE"}},
        CommandCase{"TabsAndNewlinesSeparate", "\tREC\n\"%1\"\r/close", {"REC", "FILE", "/close"}},
        CommandCase{"NoPlaceholder", "REC /close", {"REC", "/close"}}),
    [](const ::testing::TestParamInfo<CommandCase>& info) {
        return std::string(info.param.label);
    });

TEST_F(ShellTest, IsReplacedByTheProgram) {
    associateRecorder();
    createFile("tune.mid");

    // 7 differs from the shell's 0 and 1 and from the recorder's own failure code 3, so it can
    // only come from the variable set here.
    const ChildProcess child = runShell({"tune.mid"}, {{"QUAVERO_RECORDER_EXIT_CODE", "7"}});

    // The same process runs on as the program, so its exit code is the program's own.
    ASSERT_EQ(child.outcome, ChildProcess::Outcome::Exited) << describe(child);
    EXPECT_EQ(child.exitCode, 7);
    QFile pidRecord(QFile::decodeName(recordPath() + ".pid"));
    ASSERT_TRUE(pidRecord.open(QIODevice::ReadOnly));
    // Replacing the process image keeps the process id, while a program started as a child would
    // have written another one.
    EXPECT_EQ(pidRecord.readAll().toLong(), static_cast<long>(child.pid));
}

TEST_F(ShellTest, HelpIsShownWithoutTouchingTheRegistry) {
    const ChildProcess child = runShell({"--help"});

    ASSERT_EQ(child.outcome, ChildProcess::Outcome::Exited);
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_TRUE(child.standardOutput.startsWith("Usage: quavero-shell [VERB] FILE"))
        << child.standardOutput.toStdString();
    EXPECT_TRUE(child.standardError.isEmpty()) << child.standardError.toStdString();
}

// ---- Errors: a clear message, exit code 1, and nothing started. ----

struct FailureCase {
    const char* label;
    // Default values written to HKEY_CLASSES_ROOT before the run; "REC" stands for the recorder.
    std::vector<std::pair<QString, QString>> registry;
    QByteArray createdFile; // none when empty
    QList<QByteArray> arguments;
    // Expected in the first line of stderr; "FILES" stands for the shell's folder.
    QByteArray message;
};

void PrintTo(const FailureCase& failureCase, std::ostream* out) {
    *out << failureCase.label;
}

// The same keys and commands as associateRecorder writes, but as data for the table. The
// recorder's path is a protected member of the fixture, so "REC" stands here until the test body
// fills it in.
std::vector<std::pair<QString, QString>> recorderAssociation() {
    return {{".mid", testType},
            {testType + "\\shell\\open\\command", "\"REC\" \"%1\""},
            {testType + "\\shell\\play\\command", "\"REC\" \"%1\" /close"}};
}

// A type with an open command alone, for the rows in which the command itself is what fails.
std::vector<std::pair<QString, QString>> typeWithOpenCommand(const QString& command) {
    return {{".mid", testType}, {testType + "\\shell\\open\\command", command}};
}

class FailureTest : public ShellFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, SaysWhyAndStartsNothing) {
    const FailureCase& failure = GetParam();
    // The value is copied before the replacement because the table row is const.
    for (const auto& [path, value] : failure.registry)
        writeDefault(path, QString(value).replace(QStringLiteral("REC"), recorder()));
    // Rows such as MissingFile leave the name empty, so that the file is absent when the shell
    // looks for it.
    if (!failure.createdFile.isEmpty())
        createFile(failure.createdFile);

    const ChildProcess child = runShell(failure.arguments);

    ASSERT_EQ(child.outcome, ChildProcess::Outcome::Exited) << describe(child);
    EXPECT_EQ(child.exitCode, 1);
    const QByteArray expected =
        QByteArray(failure.message).replace("FILES", QFile::encodeName(files));
    // The prefix is checked apart from the message because some rows give only a fragment, such as
    // "too many parameters", that does not include it.
    EXPECT_TRUE(child.standardError.startsWith("quavero-shell: ")) << describe(child);
    EXPECT_TRUE(child.standardError.contains(expected))
        << "expected: " << expected.toStdString() << "\n"
        << describe(child);
    // The folder is new for each test, so a record could only come from this run.
    EXPECT_FALSE(recordedArguments().has_value()) << "the recorder ran";
}

// The first rows tell two messages apart: a missing or empty type means that no program is
// associated, while a type that is named but has no usable command lacks the verb. An empty
// command, blanks and a bare pair of quotes all count as no command. FolderAsProgram expects
// "Permission denied" because the kernel refuses to execute a directory with that error.
INSTANTIATE_TEST_SUITE_P(
    Errors, FailureTest,
    ::testing::Values(
        FailureCase{"NoExtensionKey",
                    {},
                    "tune.mid",
                    {"tune.mid"},
                    "quavero-shell: no program is associated with .mid files\n"},
        FailureCase{"OtherExtensionOnly",
                    recorderAssociation(),
                    "tune.wav",
                    {"tune.wav"},
                    "quavero-shell: no program is associated with .wav files\n"},
        FailureCase{"EmptyType",
                    {{".mid", ""}},
                    "tune.mid",
                    {"tune.mid"},
                    "quavero-shell: no program is associated with .mid files\n"},
        FailureCase{"TypeWithoutKey",
                    {{".mid", testType}},
                    "tune.mid",
                    {"tune.mid"},
                    "quavero-shell: .mid files have no 'open' command\n"},
        FailureCase{"MissingVerb",
                    recorderAssociation(),
                    "tune.mid",
                    {"edit", "tune.mid"},
                    "quavero-shell: .mid files have no 'edit' command\n"},
        FailureCase{"EmptyCommand",
                    typeWithOpenCommand(""),
                    "tune.mid",
                    {"tune.mid"},
                    "quavero-shell: .mid files have no 'open' command\n"},
        FailureCase{"BlankCommand",
                    typeWithOpenCommand(" \t "),
                    "tune.mid",
                    {"tune.mid"},
                    "quavero-shell: .mid files have no 'open' command\n"},
        FailureCase{"EmptyQuotesCommand",
                    typeWithOpenCommand("\"\""),
                    "tune.mid",
                    {"tune.mid"},
                    "quavero-shell: .mid files have no 'open' command\n"},
        FailureCase{"MissingFile",
                    recorderAssociation(),
                    {},
                    {"gone.mid"},
                    "quavero-shell: the file \"FILES/gone.mid\" does not exist\n"},
        FailureCase{"NoExtension",
                    recorderAssociation(),
                    "README",
                    {"README"},
                    "quavero-shell: \"FILES/README\" has no extension"},
        FailureCase{"TrailingDot",
                    recorderAssociation(),
                    "tune.",
                    {"tune."},
                    "quavero-shell: \"FILES/tune.\" has no extension"},
        FailureCase{"MissingProgram",
                    typeWithOpenCommand("\"/nonexistent/quavero-test-program\" \"%1\""),
                    "tune.mid",
                    {"tune.mid"},
                    "quavero-shell: cannot start /nonexistent/quavero-test-program: No such "
                    "file or directory\n"},
        FailureCase{"ProgramNotInPath",
                    typeWithOpenCommand("quavero-test-no-such-program \"%1\""),
                    "tune.mid",
                    {"tune.mid"},
                    "quavero-shell: cannot start quavero-test-no-such-program: no such program "
                    "was found in PATH\n"},
        FailureCase{"FolderAsProgram",
                    typeWithOpenCommand("/ \"%1\""),
                    "tune.mid",
                    {"tune.mid"},
                    "quavero-shell: cannot start /: Permission denied\n"},
        FailureCase{"NoArguments", recorderAssociation(), {}, {}, "no file was given"},
        FailureCase{"ThreeArguments",
                    recorderAssociation(),
                    "tune.mid",
                    {"play", "tune.mid", "x"},
                    "too many parameters"},
        FailureCase{"EmptyFileName", recorderAssociation(), {}, {""}, "the file name is empty"},
        FailureCase{
            "EmptyVerb", recorderAssociation(), "tune.mid", {"", "tune.mid"}, "'' is not a verb"},
        FailureCase{"VerbReachingIntoOtherKeys",
                    recorderAssociation(),
                    "tune.mid",
                    {"play\\command\\..", "tune.mid"},
                    "is not a verb"},
        // After "--" a "--help" is a file's name.
        FailureCase{"HelpAfterEndOfOptions",
                    recorderAssociation(),
                    {},
                    {"--", "--help"},
                    "quavero-shell: the file \"FILES/--help\" does not exist\n"},
        // Read as UTF-8 it would name another file; it is refused, not guessed at.
        FailureCase{"NotUtf8Name",
                    recorderAssociation(),
                    "tune\xff\xfe.mid",
                    {"tune\xff\xfe.mid"},
                    "is not valid UTF-8 text"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) {
        return std::string(info.param.label);
    });

TEST_F(ShellTest, NeverHandsAProgramToAShell) {
    // An executable file the kernel cannot run: a shell would run its text as commands.
    const QByteArray script = createFile("script-without-interpreter", "touch pwned\n");
    // createFile gives mode 0644, with which the start would already fail for want of permission.
    // The execute bit lets it get as far as the format error, the point at which the execvp family
    // falls back to running the file with /bin/sh.
    ASSERT_EQ(::chmod(script.constData(), 0755), 0);
    writeDefault(QStringLiteral(".mid"), testType);
    writeDefault(testType + QStringLiteral("\\shell\\open\\command"),
                 QFile::decodeName(script) + QStringLiteral(" \"%1\""));
    createFile("tune.mid");

    const ChildProcess child = runShell({"tune.mid"});

    EXPECT_EQ(child.exitCode, 1) << describe(child);
    EXPECT_TRUE(child.standardError.contains(script + ": Exec format error")) << describe(child);
    EXPECT_FALSE(QFileInfo::exists(files + QStringLiteral("/pwned")));
}

TEST_F(ShellTest, ProgramWithoutExecutePermissionIsNamed) {
    // The file keeps mode 0644 from createFile, so despite its interpreter line the kernel refuses
    // it.
    const QByteArray program = createFile("not-executable", "#!/bin/sh\ntouch pwned\n");
    writeDefault(QStringLiteral(".mid"), testType);
    // The two-argument form of arg fills both places in one pass, so the "%1" put in for the
    // second stays as text and reaches the registry as the shell's placeholder.
    writeDefault(
        testType + QStringLiteral("\\shell\\open\\command"),
        QStringLiteral("\"%1\" \"%2\"").arg(QFile::decodeName(program), QStringLiteral("%1")));
    createFile("tune.mid");

    const ChildProcess child = runShell({"tune.mid"});

    EXPECT_EQ(child.exitCode, 1) << describe(child);
    // Equality rather than a search: the message must be the whole of stderr.
    EXPECT_EQ(child.standardError,
              "quavero-shell: cannot start " + program + ": Permission denied\n");
    EXPECT_FALSE(QFileInfo::exists(files + QStringLiteral("/pwned")));
}

TEST_F(ShellTest, DamagedRegistryIsReportedAndLeftAlone) {
    // SetUp only names the configuration folder, so it has to be made before a store can be placed
    // in it by hand.
    ASSERT_TRUE(QDir(configuration).mkpath(QStringLiteral("quavero")));
    const QString storePath = configuration + QStringLiteral("/quavero/registry.sqlite3");
    const QByteArray damaged = QByteArray("not a registry store\n").repeated(64);
    {
        // The inner block closes the file, which flushes it to disk before the child opens it.
        QFile store(storePath);
        ASSERT_TRUE(store.open(QIODevice::WriteOnly));
        store.write(damaged);
    }
    createFile("tune.mid");

    const ChildProcess child = runShell({"tune.mid"});

    ASSERT_EQ(child.outcome, ChildProcess::Outcome::Exited) << describe(child);
    EXPECT_EQ(child.exitCode, 1);
    EXPECT_TRUE(child.standardError.startsWith("quavero-shell: the registry cannot be read: "))
        << describe(child);
    QFile store(storePath);
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    // 21 bytes repeated 64 times make 1344, and all of them must still be there: the shell may
    // neither repair the store nor put an empty one in its place.
    EXPECT_EQ(store.readAll(), damaged);
    EXPECT_FALSE(recordedArguments().has_value());
}

// A desktop may run the shell before the player ever ran: it reads an empty registry then, and
// leaves no store (nor its folder) behind for the player to find.
TEST_F(ShellTest, ReadingWhereThereIsNoStoreMakesNone) {
    // No association is written in this test, since writing one would itself create the store.
    createFile("tune.mid");

    const ChildProcess child = runShell({"open", "tune.mid"});

    ASSERT_EQ(child.outcome, ChildProcess::Outcome::Exited) << describe(child);
    EXPECT_EQ(child.exitCode, 1);
    EXPECT_EQ(child.standardError, "quavero-shell: no program is associated with .mid files\n");
    // SetUp makes only the folder "files", so a configuration folder found here would have come
    // from the run.
    EXPECT_FALSE(QFileInfo::exists(configuration))
        << "the shell made " << configuration.toStdString();
    EXPECT_FALSE(recordedArguments().has_value());
}

} // namespace
