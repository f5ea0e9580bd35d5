/*
 * Runs the quavero-reg tool as a separate process on a store in the test's own folder and checks
 * its exit codes, its texts and what it leaves behind. runTool is the one way in for nearly all
 * tests: it closes this process's shared store, starts the tool and collects its output, and
 * succeeding adds the demand for exit code 0. Results are then read back with TRegistry or by
 * further runs. Two tables hold the bad command lines and the bad files, which must fail without
 * changing anything.
 */
#include "RegistryTestFixture.h"
#include "settings/TRegistry.h"

#include <QFileInfo>
#include <QProcess>
#include <sqlite3.h>
#include <vector>

using quavero::settings::RegistryStore;
using quavero::settings::RegistryValue;
using quavero::settings::RegistryValueType;

namespace {

struct ToolRun {
    // Stays at -1 if the tool crashed or ran out of time, so such a run meets neither an expected
    // 0 nor an expected 1.
    int exitCode = -1;
    QString output;
    QString errors;
};

class RegToolTest : public RegistryTestFixture {
protected:
    // Runs quavero-reg on this test's store with stdin closed, as a script would.
    ToolRun runTool(const QStringList& arguments) {
        // The tool opens the file itself; this process must not hold back anything.
        RegistryStore::closeShared();
        QProcess process;
        process.setProgram(QStringLiteral(QUAVERO_REG_TOOL));
        process.setArguments(arguments);
        process.setStandardInputFile(QProcess::nullDevice());
        // The whole environment is kept and one variable replaced, which leads the tool to the
        // same store that TRegistry opens in this process.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder());
        process.setProcessEnvironment(environment);
        process.start();
        ToolRun run;
        // A crash counts as a failure just as a timeout of 60 s does. The process is killed and
        // waited for before return, since a QProcess must not be destroyed while its program runs.
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
            ADD_FAILURE() << "quavero-reg did not finish normally: "
                          << process.errorString().toStdString();
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.exitCode = process.exitCode();
        // The tool writes UTF-8, and some of its messages are not in Latin letters.
        run.output = QString::fromUtf8(process.readAllStandardOutput());
        run.errors = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // Uses an expectation and not an assertion, as it has to return the run; a test therefore goes
    // on after a failed step, and the message names the arguments that failed.
    ToolRun succeeding(const QStringList& arguments) {
        ToolRun run = runTool(arguments);
        EXPECT_EQ(run.exitCode, 0)
            << arguments.join(' ').toStdString() << ": " << run.errors.toStdString();
        return run;
    }

    QString filePath(const QString& name) const { return configFolder() + "/" + name; }

    // Stores values the command line cannot make: the file format must still carry them.
    void storeOddValues() {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(registry.OpenKey("SOFTWARE\\Round Trip\\Odd", true));
        // Two bytes where a dword has four: export cannot write this one in the plain dword form
        // without losing its size.
        registry.writeValue("Short dword", RegistryValue::fromBytes(RegistryValueType::DWord,
                                                                    QByteArray("\1\2", 2)));
        // The size of 6 is given because a byte array built from the bare literal would end at the
        // first zero.
        registry.writeValue("Zero inside", RegistryValue::fromBytes(RegistryValueType::String,
                                                                    QByteArray("ab\0cd\0", 6)));
        registry.writeValue("Line break",
                            RegistryValue::fromText(RegistryValueType::String, "one\r\ntwo"));
        registry.writeValue("Unknown type", RegistryValue::fromBytes(
                                                static_cast<RegistryValueType>(0x42), "\xFF\x00"));
        registry.writeValue("Empty binary",
                            RegistryValue::fromBytes(RegistryValueType::Binary, {}));
    }

    // Lists names and values in the order the registry gives them, so comparing two lists also
    // compares that order. Values are compared as type and bytes, which shows differences that the
    // tool's printed text could hide. A missing key fails the test and gives an empty list.
    std::vector<std::pair<QString, RegistryValue>> valuesOf(const QString& path) {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        std::vector<std::pair<QString, RegistryValue>> values;
        if (!registry.OpenKey(path, false)) {
            ADD_FAILURE() << "missing key " << path.toStdString();
            return values;
        }
        for (const QString& name : registry.valueNames()) {
            values.emplace_back(name, *registry.readValue(name));
        }
        return values;
    }
};

TEST_F(RegToolTest, ExportDeleteImportGivesBackEveryType) {
    const QString key = "HKLM\\SOFTWARE\\Round Trip";
    const QString child = key + "\\Child Key";
    // Covers the named types with data that is easy to damage: quotes, a closing backslash,
    // letters outside ASCII, an empty text, hexadecimal and negative numbers. The blob is 4 bytes
    // repeated 20 times, so 80 bytes in all, more than fits on one line of an exported file. The
    // grandchild has no values and must survive as an empty key.
    const std::vector<QStringList> additions = {
        {"add", key, "/ve", "/d", "default text"},
        {"add", key, "/v", "Text", "/d", QString::fromUtf8("ünïcödé ♪ \"quoted\" C:\\path\\")},
        {"add", key, "/v", "Empty", "/d", ""},
        {"add", key, "/v", "Expand", "/t", "REG_EXPAND_SZ", "/d", "%HOME%\\music"},
        {"add", key, "/v", "Lines", "/t", "REG_MULTI_SZ", "/d",
         QString::fromUtf8("one\\0two\\0drei ü")},
        {"add", key, "/v", "Count", "/t", "REG_DWORD", "/d", "0x2a"},
        {"add", key, "/v", "Negative", "/t", "REG_DWORD", "/d", "-2"},
        {"add", key, "/v", "Big", "/t", "REG_QWORD", "/d", "0x123456789abcdef0"},
        {"add", key, "/v", "Blob", "/t", "REG_BINARY", "/d", QString("00ff7f80").repeated(20)},
        {"add", key, "/v", "Nothing", "/t", "REG_NONE"},
        {"add", child, "/v", QString::fromUtf8("Näme with \\ and \""), "/d", "x"},
        {"add", child + "\\Grandchild"},
    };
    for (const QStringList& arguments : additions) {
        succeeding(arguments);
    }
    storeOddValues();
    // Taken before the export, and directly from the store, so that the comparison after the
    // import does not rest on the tool's own printing.
    const auto oddValues = valuesOf("SOFTWARE\\Round Trip\\Odd");
    const auto topValues = valuesOf("SOFTWARE\\Round Trip");

    const QString before = succeeding({"query", key, "/s"}).output;
    succeeding({"export", key, filePath("first.reg")});
    succeeding({"delete", key, "/f"});
    // Proves that the key is really gone; otherwise the checks after the import would pass on the
    // old data.
    EXPECT_EQ(runTool({"query", key}).exitCode, 1);
    succeeding({"import", filePath("first.reg")});

    EXPECT_EQ(succeeding({"query", key, "/s"}).output, before);
    EXPECT_EQ(valuesOf("SOFTWARE\\Round Trip\\Odd"), oddValues);
    EXPECT_EQ(valuesOf("SOFTWARE\\Round Trip"), topValues);
    succeeding({"export", key, filePath("second.reg")});
    // Equal bytes in both files mean that the order of keys and values came through as well, not
    // just their contents.
    EXPECT_EQ(fileBytes(filePath("second.reg")), fileBytes(filePath("first.reg")));
}

TEST_F(RegToolTest, ExportWritesTheTextFormat) {
    succeeding({"add", "HKCU\\Software\\Format", "/ve", "/d", "a \"b\" c\\d"});
    succeeding({"add", "HKCU\\Software\\Format", "/v", "Count", "/t", "REG_DWORD", "/d", "42"});
    succeeding({"add", "HKCU\\Software\\Format", "/v", "Path", "/t", "REG_EXPAND_SZ", "/d", "%A%"});
    succeeding({"add", "HKCU\\Software\\Format\\Sub"});
    // The key is asked for in small letters, but the file must show the names as they were stored.
    succeeding({"export", "hkcu\\software\\format", filePath("format.reg")});
    // 42 is written as eight hexadecimal digits, 0000002a. The expandable text %A% becomes its
    // three characters in two bytes each, low byte first, and two zero bytes to end it, eight
    // bytes together. Quotes and backslashes get a backslash in front, and a key without values
    // still has its own line.
    EXPECT_EQ(QString::fromUtf8(fileBytes(filePath("format.reg"))),
              "Windows Registry Editor Version 5.00\r\n"
              "\r\n"
              "[HKEY_CURRENT_USER\\Software\\Format]\r\n"
              "@=\"a \\\"b\\\" c\\\\d\"\r\n"
              "\"Count\"=dword:0000002a\r\n"
              "\"Path\"=hex(2):25,00,41,00,25,00,00,00\r\n"
              "\r\n"
              "[HKEY_CURRENT_USER\\Software\\Format\\Sub]\r\n"
              "\r\n");
}

TEST_F(RegToolTest, QueryPrintsTheKeyItsValuesInColumnsAndItsSubKeys) {
    succeeding({"add", "HKCU\\Software\\Shown", "/ve", "/d", "hello"});
    succeeding({"add", "HKCU\\Software\\Shown", "/v", "Count", "/t", "REG_DWORD", "/d", "42"});
    succeeding({"add", "HKCU\\Software\\Shown", "/v", "Blob", "/t", "REG_BINARY", "/d", "0aff"});
    succeeding({"add", "HKCU\\Software\\Shown\\Sub"});

    // Without /s the sub-key is named but not entered. Data is printed in the tool's form, not as
    // typed: 42 comes back as 0x2a and 0aff in capitals.
    EXPECT_EQ(succeeding({"query", "HKCU\\software\\shown"}).output,
              "\nHKEY_CURRENT_USER\\Software\\Shown\n"
              "    (Default)    REG_SZ    hello\n"
              "    Count    REG_DWORD    0x2a\n"
              "    Blob    REG_BINARY    0AFF\n"
              "\n"
              "HKEY_CURRENT_USER\\Software\\Shown\\Sub\n");
    EXPECT_EQ(succeeding({"query", "HKEY_CURRENT_USER\\Software\\Shown", "/v", "COUNT"}).output,
              "\nHKEY_CURRENT_USER\\Software\\Shown\n"
              "    Count    REG_DWORD    0x2a\n\n");
    // A search for the default value from above finds just the one in Shown: Sub has none, and
    // keys without a match are left out of the output.
    EXPECT_EQ(succeeding({"query", "HKCU\\Software", "/ve", "/s"}).output,
              "\nHKEY_CURRENT_USER\\Software\\Shown\n"
              "    (Default)    REG_SZ    hello\n"
              "\nEnd of search: 1 match(es) found.\n");
}

TEST_F(RegToolTest, RootNamesComeInFullAndShortFormInAnyCase) {
    struct Case {
        const char* root;
        HKEY key;
    };
    // Each root comes twice, in its short and its full form, with the case varied between them.
    const Case cases[] = {{"HKLM", HKEY_LOCAL_MACHINE}, {"hkey_local_machine", HKEY_LOCAL_MACHINE},
                          {"HkCu", HKEY_CURRENT_USER},  {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                          {"hkcr", HKEY_CLASSES_ROOT},  {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                          {"HKU", HKEY_USERS},          {"hkey_users", HKEY_USERS}};
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.root);
        // The spelling itself is stored as data, so reading it back shows which run wrote it. The
        // second spelling of a root meets the value left by the first, and without /f the tool
        // would refuse to overwrite it.
        succeeding({"add", QString(entry.root) + "\\Rooted", "/v", "Root", "/d", entry.root, "/f"});
        RegistryStore::closeShared();
        TRegistry registry;
        registry.SetRootKey(entry.key);
        ASSERT_TRUE(registry.OpenKey("Rooted", false));
        EXPECT_EQ(registry.ReadString("Root"), entry.root);
    }
}

TEST_F(RegToolTest, AddOverwritesOnlyWithForce) {
    succeeding({"add", "HKCU\\Software\\Force", "/v", "Value", "/d", "first"});
    // The name differs in case from the stored one and still has to count as the same value.
    const ToolRun refused =
        runTool({"add", "HKCU\\Software\\Force", "/v", "value", "/d", "second"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.errors.contains("add /f")) << refused.errors.toStdString();
    EXPECT_EQ(succeeding({"query", "HKCU\\Software\\Force", "/v", "Value"}).output,
              "\nHKEY_CURRENT_USER\\Software\\Force\n    Value    REG_SZ    first\n\n");

    succeeding({"add", "HKCU\\Software\\Force", "/v", "value", "/d", "second", "/f"});
    // The data is replaced, but the value keeps the spelling it was first given.
    EXPECT_TRUE(succeeding({"query", "HKCU\\Software\\Force", "/v", "Value"})
                    .output.contains("Value    REG_SZ    second"));
}

TEST_F(RegToolTest, DeleteRemovesAValueAllValuesOrTheKey) {
    const QString key = "HKCU\\Software\\Deleting";
    succeeding({"add", key, "/ve", "/d", "default"});
    succeeding({"add", key, "/v", "One", "/d", "1"});
    succeeding({"add", key, "/v", "Two", "/d", "2"});
    succeeding({"add", key + "\\Sub", "/v", "Deep", "/d", "3"});

    // Each step removes one kind of thing: the value One by a name in another case, then the
    // default value, then with /va what is left, which is Two. The key and Sub are still there
    // after that, as the query shows.
    succeeding({"delete", key, "/v", "one", "/f"});
    EXPECT_EQ(runTool({"query", key, "/v", "One"}).exitCode, 1);
    succeeding({"delete", key, "/ve", "/f"});
    EXPECT_EQ(runTool({"query", key, "/ve"}).exitCode, 1);
    succeeding({"delete", key, "/va", "/f"});
    EXPECT_EQ(
        succeeding({"query", key}).output,
        "\nHKEY_CURRENT_USER\\Software\\Deleting\n\nHKEY_CURRENT_USER\\Software\\Deleting\\Sub\n");
    // Without a value switch the key goes together with the keys below it.
    succeeding({"delete", key, "/f"});
    EXPECT_EQ(runTool({"query", key + "\\Sub"}).exitCode, 1);
}

TEST_F(RegToolTest, ImportReadsEncodingsContinuationsAndDeletions) {
    // Gives the deletions in the file something to delete. That holds for the first encoding
    // alone; in the later rounds the same lines meet a key and a value already gone and must still
    // succeed.
    succeeding({"add", "HKCU\\Software\\Imported\\Gone", "/v", "x", "/d", "1"});
    succeeding({"add", "HKCU\\Software\\Imported", "/v", "Dropped", "/d", "1"});
    // Holds the forms a file written by hand may have: plain line breaks, a comment, deletions of
    // things that do not exist, blanks around the equals sign and hex data continued on an
    // indented line.
    const QString text = QString::fromUtf8("Windows Registry Editor Version 5.00\n"
                                           "\n"
                                           "; a comment line\n"
                                           "[-HKEY_CURRENT_USER\\Software\\Imported\\Gone]\n"
                                           "[-HKEY_CURRENT_USER\\Software\\Never There]\n"
                                           "[HKEY_CURRENT_USER\\Software\\Imported]\n"
                                           "\"Dropped\"=-\n"
                                           "\"Missing\"=-\n"
                                           "@=\"d\\\\e \\\"f\\\" ü\"\n"
                                           "\"Bytes\"=hex:01,02,\\\n"
                                           "   03,04\n"
                                           "\"Number\" = dword:FFFFFFFF\n"
                                           "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n");
    struct Encoding {
        const char* name;
        QByteArray bytes;
    };
    QByteArray utf16("\xFF\xFE");
    // Writes each 16-bit unit with its low byte first, to match the mark FF FE at the start.
    for (QChar character : text) {
        utf16.append(static_cast<char>(character.unicode() & 0xff));
        utf16.append(static_cast<char>(character.unicode() >> 8));
    }
    QString crlf = text;
    crlf.replace("\n", "\r\n");
    const Encoding encodings[] = {{"utf-8", text.toUtf8()},
                                  {"utf-8 with bom and crlf", "\xEF\xBB\xBF" + crlf.toUtf8()},
                                  {"utf-16le with bom", utf16}};
    for (const Encoding& encoding : encodings) {
        SCOPED_TRACE(encoding.name);
        writeFile(filePath("import.reg"), encoding.bytes);
        succeeding({"import", filePath("import.reg")});
        RegistryStore::closeShared();
        // The root is not set, since a new TRegistry starts at HKEY_CURRENT_USER, which is where
        // the file puts its keys.
        TRegistry registry;
        EXPECT_FALSE(registry.KeyExists("Software\\Imported\\Gone"));
        EXPECT_FALSE(registry.KeyExists("Software\\Never There"));
        ASSERT_TRUE(registry.OpenKey("Software\\Imported", false));
        EXPECT_FALSE(registry.valueExists("Dropped"));
        EXPECT_EQ(registry.ReadString(""), QString::fromUtf8("d\\e \"f\" ü"));
        EXPECT_EQ(registry.readValue("Bytes"),
                  RegistryValue::fromBytes(RegistryValueType::Binary, QByteArray("\1\2\3\4")));
        // All 32 bits are set in the file, and ReadInteger gives them as a signed number.
        EXPECT_EQ(registry.ReadInteger("Number"), -1);
        EXPECT_EQ(registry.readValue("Multi"), RegistryValue::fromMultiText({"a", "b"}));
    }
}

struct ErrorCase {
    const char* name;
    QStringList arguments;
    // A part of the expected message, not the whole. The word FOLDER in it and in the arguments
    // stands for the test's own folder, which is not known yet when the table is built.
    const char* message;
};

class RegToolErrorTest : public RegToolTest, public ::testing::WithParamInterface<ErrorCase> {
protected:
    // Stores one value that no case of the table may change, and closes the store so that the tool
    // starts from a finished file.
    void SetUp() override {
        RegToolTest::SetUp();
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("Software\\Present", true));
        registry.WriteString("Value", "kept");
        RegistryStore::closeShared();
    }
};

TEST_P(RegToolErrorTest, FailsWithExitCodeOneAndAMessageChangingNothing) {
    QStringList arguments = GetParam().arguments;
    // Works on a copy, as the parameter itself is constant.
    arguments.replaceInStrings("FOLDER", configFolder());
    const QString message = QString::fromUtf8(GetParam().message).replace("FOLDER", configFolder());
    const ToolRun run = runTool(arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.startsWith("ERROR: ")) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(message)) << run.errors.toStdString();
    EXPECT_FALSE(run.output.contains("completed successfully"));

    TRegistry registry;
    // The value must be as SetUp left it, and a refused add must not have created its key either:
    // data and names have to be checked before anything is written.
    ASSERT_TRUE(registry.OpenKey("Software\\Present", false));
    EXPECT_EQ(registry.valueNames(), QStringList({"Value"}));
    EXPECT_EQ(registry.ReadString("Value"), "kept");
    EXPECT_FALSE(registry.KeyExists("Software\\New"));
}

// Many cases stand just past a limit. 0x100000000 needs 33 bits and 18446744073709551616 needs 65.
// Software, New and 512 times k make 514 levels, and names have 256 and 16384 characters where 255
// and 16383 are allowed. The limits themselves are tried in
// TheLimitsThemselvesAreAcceptedAndRoundTrip. The first member becomes part of the test's name, so
// it must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, RegToolErrorTest,
    ::testing::Values(
        ErrorCase{"no_arguments", {}, "Invalid syntax"},
        ErrorCase{"unknown_operation", {"copy", "HKCU\\Software"}, "unknown operation 'copy'"},
        ErrorCase{"bad_root", {"query", "HKXX\\Software"}, "Invalid key name 'HKXX\\Software'"},
        ErrorCase{"empty_key_name", {"add", "HKCU\\Software\\\\New"}, "empty key name"},
        ErrorCase{"missing_key",
                  {"query", "HKCU\\Software\\Absent"},
                  "HKEY_CURRENT_USER\\Software\\Absent was not found"},
        ErrorCase{"missing_value",
                  {"query", "HKCU\\Software\\Present", "/v", "Absent"},
                  "The value 'Absent' was not found"},
        ErrorCase{"missing_default",
                  {"query", "HKCU\\Software\\Present", "/ve"},
                  "The default value was not found"},
        ErrorCase{"bad_dword",
                  {"add", "HKCU\\Software\\New", "/v", "N", "/t", "REG_DWORD", "/d", "12abc"},
                  "Invalid REG_DWORD data '12abc'"},
        ErrorCase{"dword_too_big",
                  {"add", "HKCU\\Software\\New", "/v", "N", "/t", "REG_DWORD", "/d", "0x100000000"},
                  "Invalid REG_DWORD data"},
        ErrorCase{"bad_qword",
                  {"add", "HKCU\\Software\\New", "/v", "N", "/t", "REG_QWORD", "/d",
                   "18446744073709551616"},
                  "Invalid REG_QWORD data"},
        ErrorCase{"odd_binary",
                  {"add", "HKCU\\Software\\New", "/v", "N", "/t", "REG_BINARY", "/d", "abc"},
                  "Invalid REG_BINARY data"},
        ErrorCase{"bad_type",
                  {"add", "HKCU\\Software\\New", "/v", "N", "/t", "REG_TEXT"},
                  "Invalid type 'REG_TEXT'"},
        ErrorCase{"empty_multi_string",
                  {"add", "HKCU\\Software\\New", "/v", "N", "/t", "REG_MULTI_SZ", "/d", "a\\0\\0b"},
                  "empty string"},
        ErrorCase{"existing_value_without_force",
                  {"add", "HKCU\\Software\\Present", "/v", "VALUE", "/d", "new"},
                  "add /f"},
        ErrorCase{
            "data_without_value_name", {"add", "HKCU\\Software\\New", "/d", "x"}, "/v NAME or /ve"},
        ErrorCase{"switch_missing_its_argument",
                  {"query", "HKCU\\Software\\Present", "/v"},
                  "/v needs an argument"},
        ErrorCase{"switch_of_another_operation",
                  {"query", "HKCU\\Software\\Present", "/f"},
                  "query does not take /f"},
        ErrorCase{"two_value_switches",
                  {"delete", "HKCU\\Software\\Present", "/v", "Value", "/va", "/f"},
                  "only one of"},
        ErrorCase{"delete_without_force", {"delete", "HKCU\\Software\\Present"}, "add /f"},
        ErrorCase{"delete_value_without_force",
                  {"delete", "HKCU\\Software\\Present", "/v", "Value"},
                  "add /f"},
        ErrorCase{"delete_missing_value",
                  {"delete", "HKCU\\Software\\Present", "/v", "Absent", "/f"},
                  "The value 'Absent' was not found"},
        ErrorCase{
            "delete_missing_key", {"delete", "HKCU\\Software\\Absent", "/f"}, "was not found"},
        ErrorCase{"delete_root", {"delete", "HKCU", "/f"}, "root key cannot be deleted"},
        ErrorCase{"export_missing_key",
                  {"export", "HKCU\\Software\\Absent", "FOLDER/out.reg"},
                  "was not found"},
        ErrorCase{"import_missing_file",
                  {"import", "FOLDER/absent.reg"},
                  "Cannot read FOLDER/absent.reg"},
        ErrorCase{"key_too_deep",
                  {"add", "HKCU\\Software\\New" + QString("\\k").repeated(512)},
                  "it nests 514 levels deep, more than the 512 allowed"},
        ErrorCase{"key_name_too_long",
                  {"add", "HKCU\\Software\\New\\" + QString(256, 'k')},
                  "has 256 characters, more than the 255 allowed"},
        ErrorCase{"value_name_too_long",
                  {"add", "HKCU\\Software\\New", "/v", QString(16384, 'v'), "/d", "x"},
                  "has 16384 characters, more than the 16383 allowed"},
        ErrorCase{"query_too_deep",
                  {"query", "HKCU\\Software" + QString("\\k").repeated(512)},
                  "more than the 512 allowed"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// Each file begins with good lines, so that a partial import would show.
struct BadFileCase {
    const char* name;
    // Raw bytes, since some files hold zeros or sequences that are not valid in any text encoding.
    QByteArray contents;
    const char* message;
};

// Takes the parameter interface beside the fixture, because RegToolTest already brings in the test
// base class.
class RegToolBadFileTest : public RegToolTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(RegToolBadFileTest, IsRefusedWithItsLineAndImportsNothing) {
    writeFile(filePath("bad.reg"), GetParam().contents);
    const ToolRun run = runTool({"import", filePath("bad.reg")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.startsWith("ERROR: " + filePath("bad.reg"))) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(GetParam().message)) << run.errors.toStdString();
    // The good lines before the bad one would create this key, so its absence shows that an import
    // is carried out as a whole or not at all.
    EXPECT_FALSE(TRegistry().KeyExists("Software\\Partial"));
}

// A value line of the given number of bytes in hex, continued every 25 bytes as files are.
QByteArray hexValueLine(qsizetype bytes) {
    // Each byte but the last is followed by a comma, and a backslash with a line break comes after
    // every 25th unless it is the last. For 26 bytes that is one full line, a continuation and a
    // single 5a. Without the second condition a multiple of 25 would end in a continuation with
    // nothing after it.
    QByteArray line = "\"N\"=hex:";
    for (qsizetype index = 0; index < bytes; ++index) {
        line += index + 1 < bytes ? "5a," : "5a";
        if (index % 25 == 24 && index + 1 < bytes)
            line += "\\\r\n  ";
    }
    return line + "\r\n";
}

const QByteArray goodStart = "Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Partial]\r\n"
                             "\"Good\"=\"value\"\r\n";

INSTANTIATE_TEST_SUITE_P(
    Files, RegToolBadFileTest,
    ::testing::Values(
        BadFileCase{"no_header", "[HKEY_CURRENT_USER\\Software\\Partial]\n",
                    "line 1: not a registry file"},
        BadFileCase{"empty_file", "", "not a registry file"},
        BadFileCase{"bad_root", goodStart + "[HKEY_NOWHERE\\x]\r\n", "line 5: Invalid key name"},
        BadFileCase{"unclosed_key", goodStart + "[HKEY_CURRENT_USER\\x\r\n",
                    "line 5: a key line must end with ']'"},
        BadFileCase{"bad_dword", goodStart + "\"N\"=dword:12345678a\r\n", "line 5: bad dword data"},
        BadFileCase{"bad_hex", goodStart + "\"N\"=hex:01,zz\r\n", "line 5: bad byte 'zz'"},
        BadFileCase{"odd_utf16_text", goodStart + "\"N\"=hex(2):41,00,42\r\n",
                    "even number of bytes"},
        BadFileCase{"unclosed_string", goodStart + "\"N\"=\"open\r\n",
                    "line 5: a quoted string is not closed"},
        BadFileCase{"unknown_data", goodStart + "\"N\"=text\r\n", "line 5: unknown data"},
        BadFileCase{"text_after_data", goodStart + "\"N\"=\"a\" b\r\n", "unexpected text"},
        BadFileCase{"value_before_key", "Windows Registry Editor Version 5.00\r\n\"N\"=\"v\"\r\n",
                    "line 2: a value comes before any [key] line"},
        BadFileCase{"value_of_a_deleted_key",
                    goodStart + "[-HKEY_CURRENT_USER\\x]\r\n\"N\"=\"v\"\r\n",
                    "line 6: a value follows a key that is deleted"},
        BadFileCase{"continued_past_the_end", goodStart + "\"N\"=hex:01,\\",
                    "ends in the middle of a continued line"},
        BadFileCase{"stray_line", goodStart + "hello\r\n", "line 5: cannot understand 'hello'"},
        BadFileCase{"invalid_utf8", goodStart + "\"N\"=\"\xC3\x28\"\r\n", "not valid UTF-8"},
        BadFileCase{"utf16_without_bom", QByteArray("W\0i\0n\0", 6), "byte order mark"},
        BadFileCase{"utf16_big_endian", QByteArray("\xFE\xFF\0W", 4), "big-endian"},
        BadFileCase{"key_too_deep",
                    goodStart + "[HKEY_CURRENT_USER" + QByteArray("\\k").repeated(513) + "]\r\n",
                    "line 5: Invalid key name"},
        BadFileCase{"key_name_too_long",
                    goodStart + "[HKEY_CURRENT_USER\\" + QByteArray(256, 'k') + "]\r\n",
                    "has 256 characters, more than the 255 allowed"},
        BadFileCase{"value_name_too_long",
                    goodStart + "\"" + QByteArray(16384, 'v') + "\"=\"x\"\r\n",
                    "line 5: the value name"},
        BadFileCase{"binary_value_too_large", goodStart + hexValueLine(1024 * 1024 + 1),
                    "line 5: the value is too large"},
        BadFileCase{"text_value_too_large",
                    goodStart + "\"N\"=\"" + QByteArray(1024 * 1024, 't') + "\"\r\n",
                    "line 5: the value is too large: its data has 1048577 bytes"},
        BadFileCase{"endless_line", goodStart + "\"N\"=hex:" + QByteArray(9 * 1024 * 1024, '0'),
                    "line 5: the line is longer than"}),
    [](const ::testing::TestParamInfo<BadFileCase>& info) { return std::string(info.param.name); });

TEST_F(RegToolTest, ExportReplacesAFileOnlyWithY) {
    succeeding({"add", "HKCU\\Software\\Exported", "/v", "V", "/d", "1"});
    writeFile(filePath("out.reg"), "precious");
    const ToolRun refused = runTool({"export", "HKCU\\Software\\Exported", filePath("out.reg")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.errors.contains("add /y")) << refused.errors.toStdString();
    // The refusal has to come before the file is opened for writing, which would already have
    // emptied it.
    EXPECT_EQ(fileBytes(filePath("out.reg")), "precious");

    succeeding({"export", "HKCU\\Software\\Exported", filePath("out.reg"), "/y"});
    EXPECT_TRUE(fileBytes(filePath("out.reg")).startsWith("Windows Registry Editor Version 5.00"));

    // The folder does not exist, and the tool has to report that and not create it.
    const ToolRun unwritable =
        runTool({"export", "HKCU\\Software\\Exported", filePath("no such folder/out.reg")});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_TRUE(unwritable.errors.startsWith("ERROR: Cannot write"))
        << unwritable.errors.toStdString();
}

TEST_F(RegToolTest, ADamagedStoreIsReportedAndLeftAlone) {
    // Full of one repeated byte, so it does not begin the way an SQLite file does.
    const QByteArray garbage(8192, '\x5a');
    writeFile(storePath(), garbage);
    // One command reads and one writes; neither may replace the damaged file with a new store,
    // which the comparison of its bytes at the end shows.
    for (const QStringList& arguments :
         {QStringList{"query", "HKCU\\Software"}, QStringList{"add", "HKCU\\Software\\New"}}) {
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.errors.startsWith("ERROR: Хранилище реестра «" + storePath() + "»"))
            << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains("это не база данных SQLite")) << run.errors.toStdString();
    }
    EXPECT_EQ(fileBytes(storePath()), garbage);
}

TEST_F(RegToolTest, HelpNeedsNoStore) {
    // Help has to be answered before the store is opened, so that it works even where none can be.
    // The check at the end makes sure that asking did not create one.
    for (const char* help : {"/?", "--help", "-?"}) {
        SCOPED_TRACE(help);
        const ToolRun run = succeeding({help});
        EXPECT_TRUE(run.output.contains("quavero-reg query KEY")) << run.output.toStdString();
        EXPECT_TRUE(run.errors.isEmpty());
    }
    EXPECT_TRUE(succeeding({"add", "/?"}).output.contains("quavero-reg add KEY"));
    EXPECT_FALSE(QFileInfo::exists(storePath()));
}

TEST_F(RegToolTest, TheLimitsThemselvesAreAcceptedAndRoundTrip) {
    // Software and 511 times k make exactly 512 levels, the most allowed; one more k is refused in
    // the error table. The names of 255 and 16383 characters are the longest in the same way.
    const QString deepest = "HKCU\\Software" + QString("\\k").repeated(511);
    const QString longName = "HKCU\\Software\\" + QString(255, 'k');
    succeeding({"add", deepest, "/v", "Depth", "/d", "512"});
    succeeding({"add", longName, "/v", QString(16383, 'v'), "/d", "long name"});
    // The largest value comes from a file, because as an argument its 1048576 bytes would need
    // twice as many digits. 5a in the file is the letter Z in the comparison below.
    writeFile(filePath("largest.reg"), "Windows Registry Editor Version 5.00\r\n\r\n"
                                       "[HKEY_CURRENT_USER\\Software\\Largest]\r\n" +
                                           hexValueLine(1024 * 1024));
    succeeding({"import", filePath("largest.reg")});
    RegistryStore::closeShared();
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Largest", false));
    EXPECT_EQ(registry.readValue("N"),
              RegistryValue::fromBytes(RegistryValueType::Binary, QByteArray(1024 * 1024, 'Z')));
    registry.CloseKey();

    // What the tool accepts it must also be able to write out and read again: everything is
    // exported, deleted and imported, and a second export has to give the same bytes.
    succeeding({"export", "HKCU\\Software", filePath("limits.reg")});
    succeeding({"delete", "HKCU\\Software", "/f"});
    succeeding({"import", filePath("limits.reg")});
    EXPECT_TRUE(succeeding({"query", deepest}).output.contains("Depth    REG_SZ    512"));
    EXPECT_TRUE(succeeding({"query", longName}).output.contains("long name"));
    succeeding({"export", "HKCU\\Software", filePath("again.reg")});
    EXPECT_EQ(fileBytes(filePath("again.reg")), fileBytes(filePath("limits.reg")));
}

// A store written before the limits may hold a key nested far deeper: the walks of query /s and
// export must neither overflow the stack nor run away, and refuse it clearly.
TEST_F(RegToolTest, KeysNestedBeyondTheLimitAreRefusedWithoutRunningAway) {
    // Top gives the search something to find before the walk runs into the chain, and the key is
    // the one the SQL below hangs its chain on.
    succeeding({"add", "HKCU\\Software\\Deep", "/v", "Top", "/d", "here"});
    {
        // The rows are written straight into the database, as the tool itself refuses such depths.
        // The shared store is closed first so that this connection has the file to itself.
        RegistryStore::closeShared();
        sqlite3* connection = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(storePath()).constData(), &connection), SQLITE_OK);
        sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr);
        // Builds 20000 keys, each the child of the one before. Level 1 has the id 100001 and hangs
        // below Deep; level 2 has 100002 and the parent 100001, and so on to 120000. The ids start
        // high to stay clear of those in use, and the parent is looked up by its folded name in
        // small letters.
        const char* chain = R"sql(
            WITH RECURSIVE chain(level) AS (SELECT 1 UNION ALL SELECT level + 1 FROM chain
                                            WHERE level < 20000)
            INSERT INTO registry_keys(id, parent, name, folded_name)
            SELECT 100000 + level,
                   CASE level WHEN 1 THEN (SELECT id FROM registry_keys WHERE folded_name = 'deep')
                              ELSE 100000 + level - 1 END,
                   'k', 'k'
            FROM chain)sql";
        ASSERT_EQ(sqlite3_exec(connection, chain, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(connection);
        // Ends the transaction and then the connection, so that the tool finds the rows and no
        // lock.
        sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(connection);
    }
    for (const QStringList& arguments :
         {QStringList{"query", "HKCU\\Software\\Deep", "/s"},
          QStringList{"query", "HKCU\\Software", "/v", "Top", "/s"},
          QStringList{"export", "HKCU\\Software", filePath("deep.reg")}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.exitCode, 1);
        // Depth is counted from the root and not from where the walk starts, so all three report
        // the same number. Software is level 1 and Deep level 2, so the 511th k lies at 513, and
        // the walk stops there with thousands of keys still below it.
        EXPECT_TRUE(run.errors.contains("lies 513 levels deep, more than the 512 a registry file "
                                        "can hold"))
            << run.errors.toStdString();
    }
    // A failed export must not leave half a file behind.
    EXPECT_FALSE(QFileInfo::exists(filePath("deep.reg")));
    // A query without /s does not go down the chain, so the key itself can still be read.
    EXPECT_TRUE(succeeding({"query", "HKCU\\Software\\Deep"}).output.contains("Top"));
}

TEST_F(RegToolTest, ReadingWhereThereIsNoStoreMakesNone) {
    const ToolRun missingKey = runTool({"query", "HKLM\\SOFTWARE"});
    EXPECT_EQ(missingKey.exitCode, 1);
    EXPECT_TRUE(missingKey.errors.contains("HKEY_LOCAL_MACHINE\\SOFTWARE was not found"))
        << missingKey.errors.toStdString();
    // A root key counts as present even without a store, while any key below it is reported as
    // missing.
    EXPECT_EQ(succeeding({"query", "HKLM"}).output, "\nHKEY_LOCAL_MACHINE\n\n");
    succeeding({"export", "HKLM", filePath("empty.reg")});
    EXPECT_EQ(fileBytes(filePath("empty.reg")),
              "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE]\r\n\r\n");
    // Deleting would write, but with nothing to delete it must not make a store either; the check
    // below covers even the folder for it.
    EXPECT_EQ(runTool({"delete", "HKLM\\SOFTWARE", "/f"}).exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(configFolder() + "/quavero"));
}

TEST_F(RegToolTest, ProcessesRunningAtOnceLoseNoValue) {
    constexpr int processCount = 12;
    std::vector<std::unique_ptr<QProcess>> processes;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder());
    RegistryStore::closeShared();
    // start() returns without waiting, so the twelve processes overlap. No store exists yet, which
    // makes them compete for creating it as well as for writing to it.
    for (int index = 0; index < processCount; ++index) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setStandardInputFile(QProcess::nullDevice());
        process->start(QStringLiteral(QUAVERO_REG_TOOL),
                       {"add", "HKCU\\Software\\Crowd", "/v", QString("Value %1").arg(index), "/t",
                        "REG_DWORD", "/d", QString::number(index)});
        // Held by pointer, since a QProcess can be neither copied nor moved, and kept until all
        // have been waited for.
        processes.push_back(std::move(process));
    }
    for (auto& process : processes) {
        ASSERT_TRUE(process->waitForFinished(60000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    }
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Crowd", false));
    // Both checks are needed: the count shows that no value was lost or added, and the loop that
    // each holds the number its own process wrote.
    EXPECT_EQ(registry.valueNames().size(), processCount);
    for (int index = 0; index < processCount; ++index) {
        EXPECT_EQ(registry.ReadInteger(QString("Value %1").arg(index)), index);
    }
}

} // namespace
