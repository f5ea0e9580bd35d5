/*
 * Pins down how TRegistry treats keys, values, size limits and a read-only store. Tests usually
 * open a key with openedAt(), act through one or more accessors on the test's shared store, and
 * compare results or the exact exception texts that registryErrorOf() catches. A table of stored
 * values drives the rules for reading numbers, flags and text. Failures take two forms that
 * callers rely on and the tests keep apart: a false or empty result, and an ERegistryException.
 */
#include "settings/TRegistry.h"

#include "RegistryTestFixture.h"
#include "settings/ERegistryException.h"

#include <climits>
#include <functional>

using quavero::settings::RegistryValue;
using quavero::settings::RegistryValueType;

namespace {

// The message of the ERegistryException the call raises; a failure when it raises none.
std::string registryErrorOf(const std::function<void()>& call) {
    // Only ERegistryException is caught. An exception of another type passes through to gtest,
    // which fails the test.
    try {
        call();
    } catch (const ERegistryException& error) {
        return error.what();
    }
    // ADD_FAILURE records the failure without leaving the function, so the caller's comparison
    // still runs, against an empty text.
    ADD_FAILURE() << "no ERegistryException was raised";
    return {};
}

// Adds a shortcut to an open key on top of the isolated store; most tests here begin with it.
class TRegistryTest : public RegistryTestFixture {
protected:
    // An accessor with the key open, made when missing.
    TRegistry openedAt(const QString& path, HKEY root = HKEY_CURRENT_USER) {
        TRegistry registry;
        // The root has to be set first, since changing it after OpenKey would close the key again.
        registry.SetRootKey(root);
        // EXPECT_ is needed here: a failing ASSERT_ returns without a value, which does not
        // compile in a function that returns an accessor.
        EXPECT_TRUE(registry.OpenKey(path, true));
        return registry;
    }
};

// --- keys ----------------------------------------------------------------------------------

TEST_F(TRegistryTest, StartsAtCurrentUserAndChangingTheRootClosesTheKey) {
    TRegistry registry;
    EXPECT_EQ(registry.RootKey(), HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey("Software", true));

    registry.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_TRUE(registry.hasOpenKey()) << "setting the same root again keeps the key";

    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(registry.RootKey(), HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(registry.hasOpenKey());
    // With no key open, reading text gives an empty string and does not throw.
    EXPECT_EQ(registry.ReadString("x"), "");
}

TEST_F(TRegistryTest, EachRootIsATreeOfItsOwn) {
    TRegistry registry;
    // On Windows, HKEY_CLASSES_ROOT is a view into other trees. Here the four roots share nothing,
    // so the same path can exist under each of them with different data.
    const HKEY roots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};
    for (HKEY root : roots) {
        registry.SetRootKey(root);
        ASSERT_TRUE(registry.OpenKey("Shared\\Key", true));
        // Each root stores its own number under the same path and name. If the roots shared one
        // tree, the last write would win and the second loop would find that number under all of
        // them.
        registry.WriteInteger("Root", static_cast<int>(root));
        registry.CloseKey();
    }
    for (HKEY root : roots) {
        registry.SetRootKey(root);
        ASSERT_TRUE(registry.OpenKey("Shared\\Key", false));
        EXPECT_EQ(registry.ReadInteger("Root"), static_cast<int>(root));
        registry.CloseKey();
    }
    registry.SetRootKey(HKEY_USERS);
    ASSERT_TRUE(registry.DeleteKey("Shared"));
    // Deleting "Shared" under HKEY_USERS must leave the key of the same name under this root
    // alone.
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    EXPECT_TRUE(registry.KeyExists("Shared\\Key"));
}

TEST_F(TRegistryTest, CreateKeyMakesMissingParentsAndLeavesTheKeyClosed) {
    TRegistry registry;
    registry.CreateKey("SOFTWARE\\Vellumar Inc.\\Quavero");
    EXPECT_FALSE(registry.hasOpenKey());
    EXPECT_TRUE(registry.KeyExists("SOFTWARE"));
    EXPECT_TRUE(registry.KeyExists("SOFTWARE\\Vellumar Inc."));
    EXPECT_TRUE(registry.KeyExists("SOFTWARE\\Vellumar Inc.\\Quavero"));
    EXPECT_FALSE(registry.hasOpenKey()) << "KeyExists leaves nothing open";

    // Creating what exists is no failure and changes nothing below it.
    ASSERT_TRUE(registry.OpenKey("SOFTWARE\\Vellumar Inc.\\Quavero", false));
    registry.WriteString("Kept", "yes");
    registry.CloseKey();
    registry.CreateKey("SOFTWARE\\Vellumar Inc.\\Quavero");
    ASSERT_TRUE(registry.OpenKey("SOFTWARE\\Vellumar Inc.\\Quavero", false));
    EXPECT_EQ(registry.ReadString("Kept"), "yes");
}

TEST_F(TRegistryTest, OpenKeyWithoutCreateFailsForAMissingKeyAndKeepsTheOpenOne) {
    TRegistry registry = openedAt("First");
    EXPECT_FALSE(registry.OpenKey("Missing\\Key", false));
    EXPECT_FALSE(registry.KeyExists("Missing"));
    EXPECT_FALSE(registry.KeyExists("Missing\\Key")) << "a failed open creates nothing";

    // Written without opening anything again, so the value lands in "First" only if the failed
    // open left that key open. Reopening "First" below confirms where it went.
    registry.WriteString("Where", "first");
    registry.CloseKey();
    ASSERT_TRUE(registry.OpenKey("First", false));
    EXPECT_EQ(registry.ReadString("Where"), "first");
}

TEST_F(TRegistryTest, OpenKeyWithCreateMakesTheWholePath) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("A\\B\\C", true));
    // The accessor ends up at the last key of the path, not at the first one it had to make.
    EXPECT_EQ(registry.currentPath(), "A\\B\\C");
    registry.WriteInteger("Depth", 3);
    registry.CloseKey();
    EXPECT_TRUE(registry.KeyExists("A\\B"));
    ASSERT_TRUE(registry.OpenKey("A\\B\\C", false));
    EXPECT_EQ(registry.ReadInteger("Depth"), 3);
}

TEST_F(TRegistryTest, PathsIgnoreOuterBackslashesAndTheEmptyPathIsTheRoot) {
    TRegistry registry;
    registry.CreateKey("Software\\Paths");
    // One backslash at either end is dropped. Case does not matter for finding the key, and
    // currentPath() answers with the spelling it was made with: "software\\PATHS" gives
    // "Software\\Paths".
    for (const char* path : {"Software\\Paths", "\\Software\\Paths", "Software\\Paths\\",
                             "\\Software\\Paths\\", "software\\PATHS"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(registry.KeyExists(path));
        ASSERT_TRUE(registry.OpenKey(path, false));
        EXPECT_EQ(registry.currentPath(), "Software\\Paths");
    }

    // Both spellings leave no key name once the outer backslash is gone. They open the root, whose
    // path is empty and which lists "Software" among its keys.
    for (const char* root : {"", "\\"}) {
        SCOPED_TRACE(root);
        EXPECT_TRUE(registry.KeyExists(root));
        ASSERT_TRUE(registry.OpenKey(root, false));
        EXPECT_EQ(registry.currentPath(), "");
        EXPECT_TRUE(registry.keyNames().contains("Software"));
    }
}

TEST_F(TRegistryTest, APathWithAnEmptyKeyNameNamesNoKey) {
    TRegistry registry = openedAt("Kept");
    // Each path holds two adjacent backslashes. Even after one is dropped at an outer end, as for
    // ordinary paths, an empty name is left before or after A, and in the first path it stands
    // between A and B.
    for (const char* path : {"A\\\\B", "\\\\A", "A\\\\"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(registry.KeyExists(path));
        EXPECT_FALSE(registry.OpenKey(path, true));
        // The refused open leaves the accessor at the key it had open before.
        EXPECT_EQ(registry.currentPath(), "Kept");
        EXPECT_EQ(registryErrorOf([&] { registry.CreateKey(path); }),
                  std::string("Failed to create key ") + path);
        // CreateKey reports the unusable path by throwing, while KeyExists, OpenKey and DeleteKey
        // answer false.
        EXPECT_FALSE(registry.DeleteKey(path));
    }
    // The path is refused as a whole: its usable first name, A, must not be left behind as a key.
    EXPECT_FALSE(registry.KeyExists("A"));
}

TEST_F(TRegistryTest, KeyNamesCompareWithoutCaseAndKeepTheCaseTheyWereMadeWith) {
    struct Case {
        const char* created;
        const char* lookedUp;
    };
    // Three of the pairs go beyond ASCII because SQLite's built-in NOCASE comparison folds only
    // the letters A to Z, so a lookup that relied on it would miss them.
    const Case cases[] = {
        {"Software\\MyApp", "SOFTWARE\\myapp"},
        {"Ärger\\Öl", "äRGER\\öL"},
        {"Привет", "пРИВЕТ"},
        {"Σίσυφος", "ΣΊΣΥΦΟΣ"}, // final sigma folds like the others
    };
    TRegistry registry;
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.created);
        registry.CreateKey(QString::fromUtf8(entry.created));
        EXPECT_TRUE(registry.KeyExists(QString::fromUtf8(entry.lookedUp)));
        // Opened with create on purpose: if the lookup missed, a key spelled as in lookedUp would
        // be made, and the comparison of currentPath() with the created spelling would show it.
        ASSERT_TRUE(registry.OpenKey(QString::fromUtf8(entry.lookedUp), true));
        EXPECT_EQ(registry.currentPath(), QString::fromUtf8(entry.created));
        EXPECT_FALSE(registry.hasSubKeys()) << "opening with create made no second key";
    }
    ASSERT_TRUE(registry.OpenKey("", false));
    // The list compares its entries with case, so a second key named "SOFTWARE" would not be
    // counted here; the next check looks for it.
    EXPECT_EQ(registry.keyNames().count(QStringLiteral("Software")), 1);
    EXPECT_FALSE(registry.keyNames().contains(QStringLiteral("SOFTWARE")));
}

TEST_F(TRegistryTest, DeleteKeyRemovesTheWholeSubtreeAndNothingBeside) {
    TRegistry registry = openedAt("Tree\\A");
    registry.WriteString("Value", "a");
    ASSERT_TRUE(registry.OpenKey("Tree\\A\\B\\C", true));
    registry.WriteInteger("Deep", 1);
    ASSERT_TRUE(registry.OpenKey("Tree\\AB", true)); // shares the beginning of the name
    registry.WriteInteger("Neighbour", 2);
    registry.CloseKey();

    // Spelled in another case than the key was made with, as deletion finds keys by the same rule
    // as opening. "Tree\\AB" must survive although its path begins with the same characters as
    // "Tree\\A".
    EXPECT_TRUE(registry.DeleteKey("TREE\\a"));
    EXPECT_FALSE(registry.KeyExists("Tree\\A"));
    EXPECT_FALSE(registry.KeyExists("Tree\\A\\B\\C"));
    ASSERT_TRUE(registry.OpenKey("Tree\\AB", false));
    EXPECT_EQ(registry.ReadInteger("Neighbour"), 2);

    // A key made again under the old name starts empty: the values went with the key.
    ASSERT_TRUE(registry.OpenKey("Tree\\A\\B\\C", true));
    EXPECT_TRUE(registry.valueNames().isEmpty());
    ASSERT_TRUE(registry.OpenKey("Tree\\A", false));
    EXPECT_FALSE(registry.valueExists("Value"));
}

TEST_F(TRegistryTest, DeleteKeyAnswersFalseForAMissingKeyAndForTheRoot) {
    TRegistry registry;
    EXPECT_FALSE(registry.DeleteKey("Never\\Made"));
    registry.CreateKey("Made");
    // The root cannot be deleted. The call answers false and leaves the keys below the root in
    // place, as the next check shows.
    EXPECT_FALSE(registry.DeleteKey(""));
    EXPECT_TRUE(registry.KeyExists("Made"));
    EXPECT_TRUE(registry.DeleteKey("Made"));
    // The second deletion finds nothing, so it answers false just as for a key that was never
    // made.
    EXPECT_FALSE(registry.DeleteKey("Made"));
}

TEST_F(TRegistryTest, AKeyDeletedWhileOpenTakesNoMoreData) {
    TRegistry holder = openedAt("Doomed");
    holder.WriteInteger("Before", 1);
    TRegistry other;
    // Deleted through a second accessor, so holder is not told and still counts the key as open.
    ASSERT_TRUE(other.DeleteKey("Doomed"));

    EXPECT_EQ(registryErrorOf([&] { holder.WriteInteger("After", 2); }),
              "Failed to set data for 'After'");
    // Reading a number fails as well, although the value existed when holder opened the key: it
    // was removed along with the key.
    EXPECT_EQ(registryErrorOf([&] { holder.ReadInteger("Before"); }),
              "Failed to get data for 'Before'");
    EXPECT_FALSE(other.KeyExists("Doomed")) << "the write made no key again";
}

// --- values --------------------------------------------------------------------------------

TEST_F(TRegistryTest, WrittenValuesReadBack) {
    TRegistry registry = openedAt("Software\\Values");
    // Negative numbers and both ends of the int range show that the sign survives storage as a
    // 32-bit number. Each round overwrites the same value, so a stale result from the round before
    // would be noticed.
    for (int number : {0, 1, -1, 42, INT_MAX, INT_MIN}) {
        registry.WriteInteger("Number", number);
        EXPECT_EQ(registry.ReadInteger("Number"), number);
    }
    for (bool flag : {true, false}) {
        registry.WriteBool("Flag", flag);
        EXPECT_EQ(registry.ReadBool("Flag"), flag);
    }
    // An empty text is a value like any other, and backslashes, quotes and characters outside
    // ASCII come back unchanged, with no escaping visible to the caller.
    for (const char* text : {"", "plain", "C:\\Music\\song.mid", "ünïcödé ♪ 音楽", "a\"quote"}) {
        registry.WriteString("Text", QString::fromUtf8(text));
        EXPECT_EQ(registry.ReadString("Text"), QString::fromUtf8(text));
    }
}

TEST_F(TRegistryTest, ValuesAreStoredAsLittleEndianNumbersAndZeroEndedText) {
    TRegistry registry = openedAt("Software\\Layout");
    // Four different bytes make their order visible: the least significant one, 0x78, has to come
    // first.
    registry.WriteInteger("Number", 0x12345678);
    registry.WriteBool("Yes", true);
    registry.WriteBool("No", false);
    registry.WriteString("Text", QString::fromUtf8("né"));

    EXPECT_EQ(registry.readValue("Number"),
              RegistryValue::fromBytes(RegistryValueType::DWord, QByteArray("\x78\x56\x34\x12")));
    // The length is given because the bytes contain zeros. Without it QByteArray would stop at the
    // first zero and hold a single byte.
    EXPECT_EQ(registry.readValue("Yes"),
              RegistryValue::fromBytes(RegistryValueType::DWord, QByteArray("\1\0\0\0", 4)));
    EXPECT_EQ(registry.readValue("No"),
              RegistryValue::fromBytes(RegistryValueType::DWord, QByteArray(4, '\0')));
    // The letter é takes two bytes in UTF-8, C3 A9. With the n before them and the closing zero,
    // which is stored as part of the data, that makes four.
    EXPECT_EQ(registry.readValue("Text"),
              RegistryValue::fromBytes(RegistryValueType::String, QByteArray("n\xC3\xA9\0", 4)));
}

TEST_F(TRegistryTest, ValueNamesCompareWithoutCaseAndKeepTheirFirstCase) {
    TRegistry registry = openedAt("Software\\Names");
    registry.WriteInteger("Volume", 5);
    EXPECT_EQ(registry.ReadInteger("VOLUME"), 5);
    // Finds the existing value under another spelling and overwrites it. The list below must
    // therefore hold one entry for it, still spelled "Volume".
    registry.WriteInteger("vOLUME", 6);
    EXPECT_EQ(registry.ReadInteger("Volume"), 6);
    registry.WriteString(QString::fromUtf8("Größe"), "big");
    // The ß is the same in both spellings; the letters around it, ö among them, are what differs
    // in case.
    EXPECT_EQ(registry.ReadString(QString::fromUtf8("GRÖßE")), "big");
    EXPECT_EQ(registry.valueNames(), QStringList({"Volume", QString::fromUtf8("Größe")}));
}

TEST_F(TRegistryTest, TheEmptyNameIsTheDefaultValue) {
    TRegistry registry = openedAt("Software\\Default");
    EXPECT_FALSE(registry.valueExists(""));
    registry.WriteString("", "the default");
    // The Windows registry editor shows the nameless value as "(Default)". Here that text is an
    // ordinary name, so both values can exist side by side and deleting one leaves the other.
    registry.WriteString("(Default)", "an ordinary value");
    EXPECT_EQ(registry.ReadString(""), "the default");
    EXPECT_EQ(registry.ReadString("(Default)"), "an ordinary value");
    EXPECT_EQ(registry.valueNames(), QStringList({"", "(Default)"}));
    EXPECT_TRUE(registry.deleteValue(""));
    // After the deletion the default value reads as a missing one does, as empty text.
    EXPECT_EQ(registry.ReadString(""), "");
    EXPECT_TRUE(registry.valueExists("(Default)"));
}

// What each read makes of a stored value; "" for a result means the read succeeds.
struct ReadCase {
    // Also turned into the name of the test, so it has to be unique among the cases and made of
    // plain letters, digits and spaces.
    const char* description;
    RegistryValue stored;
    // Holds for ReadBool too, which is expected to fail with the same text as ReadInteger.
    const char* integerError; // nullptr: reads as integerValue
    int integerValue;
    const char* stringError; // nullptr: reads as stringValue
    const char* stringValue;
};

// Joins the fixture, and with it openedAt(), to gtest's parameters: the test below runs once for
// each ReadCase, each time on a fresh store.
class TRegistryReadTest : public TRegistryTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(TRegistryReadTest, ReadsAcceptOnlyTheirTypeAndSize) {
    const ReadCase& entry = GetParam();
    TRegistry registry = openedAt("Software\\Reads");
    // Stores type and bytes exactly as given, which allows pairs that the typed writes do not
    // produce, such as a DWord of two bytes.
    registry.writeValue("X", entry.stored);

    if (entry.integerError != nullptr) {
        EXPECT_EQ(registryErrorOf([&] { registry.ReadInteger("X"); }), entry.integerError);
        EXPECT_EQ(registryErrorOf([&] { registry.ReadBool("X"); }), entry.integerError);
    } else {
        EXPECT_EQ(registry.ReadInteger("X"), entry.integerValue);
        // A flag is true for every number except zero, not just for 1: the case 0x100 counts as
        // true although its lowest byte is 0.
        EXPECT_EQ(registry.ReadBool("X"), entry.integerValue != 0);
    }
    if (entry.stringError != nullptr) {
        EXPECT_EQ(registryErrorOf([&] { registry.ReadString("X"); }), entry.stringError);
    } else {
        EXPECT_EQ(registry.ReadString("X"), QString::fromUtf8(entry.stringValue));
    }
}

// For numbers the size is looked at first, as if the data were fetched into four bytes. Data
// longer than that gives this message whatever its type, and so does a DWord that is too short.
const char* const failedToGet = "Failed to get data for 'X'";
// For numbers this means that the data would fit into four bytes but is not a DWord. For text the
// type alone decides: String and ExpandString are read, and the others are refused, with the one
// exception that empty Binary data reads as empty text.
const char* const invalidType = "Invalid data type for 'X'";

// "abc" fits into four bytes even with a closing zero, so reading it as a number gives the invalid
// type message; "abcdef" does not fit and gives the other. 0xFFFFFFFE read as a signed number is
// -2. Text ends at the first zero byte or, without one, at the end of the data: "ab\0cd\0" reads
// as "ab" and the four bytes "text" as they are. The variable in "%HOME%\\x" comes back
// unexpanded.
INSTANTIATE_TEST_SUITE_P(
    StoredValues, TRegistryReadTest,
    ::testing::Values(
        ReadCase{"dword", RegistryValue::fromDWord(0x100), nullptr, 0x100, invalidType, ""},
        ReadCase{"dword with the top bit", RegistryValue::fromDWord(0xFFFFFFFE), nullptr, -2,
                 invalidType, ""},
        ReadCase{"dword of two bytes",
                 RegistryValue::fromBytes(RegistryValueType::DWord, QByteArray("\1\0", 2)),
                 failedToGet, 0, invalidType, ""},
        ReadCase{"dword of eight bytes",
                 RegistryValue::fromBytes(RegistryValueType::DWord, QByteArray(8, '\1')),
                 failedToGet, 0, invalidType, ""},
        ReadCase{"binary of four bytes",
                 RegistryValue::fromBytes(RegistryValueType::Binary, QByteArray(4, '\1')),
                 invalidType, 0, invalidType, ""},
        ReadCase{"binary of eight bytes",
                 RegistryValue::fromBytes(RegistryValueType::Binary, QByteArray(8, '\1')),
                 failedToGet, 0, invalidType, ""},
        ReadCase{"empty binary", RegistryValue::fromBytes(RegistryValueType::Binary, {}),
                 invalidType, 0, nullptr, ""},
        ReadCase{"qword", RegistryValue::fromQWord(7), failedToGet, 0, invalidType, ""},
        ReadCase{"short string", RegistryValue::fromText(RegistryValueType::String, "abc"),
                 invalidType, 0, nullptr, "abc"},
        ReadCase{"long string", RegistryValue::fromText(RegistryValueType::String, "abcdef"),
                 failedToGet, 0, nullptr, "abcdef"},
        ReadCase{"empty string data", RegistryValue::fromBytes(RegistryValueType::String, {}),
                 invalidType, 0, nullptr, ""},
        ReadCase{"string with a zero inside",
                 RegistryValue::fromBytes(RegistryValueType::String, QByteArray("ab\0cd\0", 6)),
                 failedToGet, 0, nullptr, "ab"},
        ReadCase{"string without its zero",
                 RegistryValue::fromBytes(RegistryValueType::String, QByteArray("text")),
                 invalidType, 0, nullptr, "text"},
        ReadCase{"expand string",
                 RegistryValue::fromText(RegistryValueType::ExpandString, "%HOME%\\x"), failedToGet,
                 0, nullptr, "%HOME%\\x"},
        ReadCase{"multi string", RegistryValue::fromMultiText({"a", "b"}), failedToGet, 0,
                 invalidType, ""},
        ReadCase{"none", RegistryValue::fromBytes(RegistryValueType::None, QByteArray("\1", 1)),
                 invalidType, 0, invalidType, ""}),
    [](const ::testing::TestParamInfo<ReadCase>& info) {
        // gtest does not accept spaces in test names, so "dword of two bytes" becomes
        // "dword_of_two_bytes".
        QString name = QString::fromLatin1(info.param.description);
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        return name.toStdString();
    });

TEST_F(TRegistryTest, AMissingValueFailsNumbersAndReadsAsEmptyText) {
    TRegistry registry = openedAt("Software\\Missing");
    EXPECT_EQ(registryErrorOf([&] { registry.ReadInteger("Nope"); }),
              "Failed to get data for 'Nope'");
    EXPECT_EQ(registryErrorOf([&] { registry.ReadBool("Nope"); }), "Failed to get data for 'Nope'");
    // Empty text may also be a stored value, so a caller that has to tell the two apart needs
    // valueExists().
    EXPECT_EQ(registry.ReadString("Nope"), "");
    EXPECT_FALSE(registry.valueExists("Nope"));
}

TEST_F(TRegistryTest, WithNoKeyOpenReadsFailOrAreEmptyAndWritesFail) {
    TRegistry registry = openedAt("Software\\Closed");
    // Stored before the key is closed, so the failures below come from the closed key and not from
    // missing data.
    registry.WriteInteger("Number", 1);
    registry.CloseKey();

    EXPECT_EQ(registryErrorOf([&] { registry.ReadInteger("Number"); }),
              "Failed to get data for 'Number'");
    EXPECT_EQ(registryErrorOf([&] { registry.ReadBool("Number"); }),
              "Failed to get data for 'Number'");
    EXPECT_EQ(registry.ReadString("Number"), "");
    EXPECT_EQ(registryErrorOf([&] { registry.WriteInteger("Number", 2); }),
              "Failed to set data for 'Number'");
    EXPECT_EQ(registryErrorOf([&] { registry.WriteBool("Flag", true); }),
              "Failed to set data for 'Flag'");
    EXPECT_EQ(registryErrorOf([&] { registry.WriteString("", "x"); }), "Failed to set data for ''");
    // Deleting and listing do not throw without an open key; they answer false and an empty list.
    EXPECT_FALSE(registry.deleteValue("Number"));
    EXPECT_TRUE(registry.valueNames().isEmpty());
}

TEST_F(TRegistryTest, ListsValuesInWritingOrderAndSubKeysByName) {
    TRegistry registry = openedAt("Software\\Lists");
    // Neither sorted upwards nor downwards, so a list ordered by name in either direction would
    // fail the comparison.
    for (const char* name : {"zeta", "Alpha", "mid"}) {
        registry.WriteInteger(name, 1);
    }
    registry.WriteInteger("ALPHA", 2); // rewriting keeps the place
    EXPECT_EQ(registry.valueNames(), QStringList({"zeta", "Alpha", "mid"}));
    EXPECT_FALSE(registry.hasSubKeys());

    for (const char* name : {"beta", "Charlie", "alpha"}) {
        registry.CreateKey(QStringLiteral("Software\\Lists\\") + name);
    }
    EXPECT_TRUE(registry.hasSubKeys());
    // Sorted without regard to case. By character code "Charlie" would come first, as capital
    // letters precede small ones there.
    EXPECT_EQ(registry.keyNames(), QStringList({"alpha", "beta", "Charlie"}));

    EXPECT_TRUE(registry.deleteValue("MID"));
    // Already deleted one line above under another spelling, so nothing is left to remove.
    EXPECT_FALSE(registry.deleteValue("mid"));
    EXPECT_EQ(registry.valueNames(), QStringList({"zeta", "Alpha"}));
}

// --- limits --------------------------------------------------------------------------------

TEST_F(TRegistryTest, KeysNamesAndDataBeyondTheLimitsAreRefused) {
    // 511 times "k\\" and a final "k" make 512 nested keys, the deepest path allowed.
    const QString deepest = QString("k\\").repeated(511) + "k";
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(deepest, true)) << "512 levels";
    // OpenKey answers false beyond the limit even when asked to create, so the reason is to be had
    // only from CreateKey, whose message carries it.
    EXPECT_FALSE(registry.OpenKey(deepest + "\\k", true)) << "513 levels";
    EXPECT_FALSE(registry.KeyExists(deepest + "\\k"));
    // The Russian ending says that the key has 513 levels of nesting and that no more than 512 are
    // allowed. It follows the path, so this text is longer than that of other failed creations.
    EXPECT_EQ(registryErrorOf([&] { registry.CreateKey(deepest + "\\k"); }),
              "Failed to create key " + (deepest + "\\k").toStdString() +
                  ": в нём 513 уровней вложенности, а допускается не больше 512");
    // A single key name may have 255 characters; with 256 the key is not made.
    ASSERT_TRUE(registry.OpenKey(QString(255, 'n'), true));
    EXPECT_FALSE(registry.OpenKey(QString(256, 'n'), true));

    TRegistry values = openedAt("Software\\Limits");
    // Names of values have a limit of their own, 16383 characters, far above that for key names.
    values.WriteString(QString(16383, 'v'), "longest name");
    values.writeValue("Largest", RegistryValue::fromBytes(RegistryValueType::Binary,
                                                          QByteArray(1024 * 1024, 'x')));
    // Just the end of the message is searched for, which says that the name has 16384 characters
    // and at most 16383 are allowed. find() gives npos when the text does not occur.
    EXPECT_NE(registryErrorOf([&] {
                  values.WriteString(QString(16384, 'v'), "x");
              }).find("» 16384 знаков, а допускается не больше 16383"),
              std::string::npos);
    // One byte above the largest size: 1024 * 1024 + 1 is 1048577, and the message names both this
    // number and the limit of 1048576 bytes.
    EXPECT_NE(
        registryErrorOf([&] {
            values.writeValue("Larger", RegistryValue::fromBytes(RegistryValueType::Binary,
                                                                 QByteArray(1024 * 1024 + 1, 'x')));
        }).find("в его данных 1048577 байт, а для одного значения допускается не больше 1048576"),
        std::string::npos);
    // The two values at the limit are there and the two beyond it left nothing behind.
    EXPECT_EQ(values.valueNames(), QStringList({QString(16383, 'v'), "Largest"}));

    // The store refuses them itself, whoever asks.
    EXPECT_THROW(store()->createKey(quavero::settings::RegistryRoot::CurrentUser,
                                    QStringList(513, QStringLiteral("k"))),
                 ERegistryException);
}

// --- read-only store -----------------------------------------------------------------------

TEST_F(TRegistryTest, AReadOnlyStoreIsReadButTakesNoWrite) {
    TRegistry writer = openedAt("Software\\Locked");
    writer.WriteInteger("Number", 1);
    // Opened before the store is locked, because making the key needs a writable store. Like
    // writer, it then shows what becomes of an accessor whose key is already open.
    TRegistry holder = openedAt("Software\\Held");

    // Acts on the shared store, so it holds at once for every accessor, including those with a key
    // already open.
    store()->setReadOnly(true);
    EXPECT_TRUE(TRegistry::isReadOnly());
    TRegistry registry;
    EXPECT_TRUE(registry.KeyExists("Software\\Locked"));
    EXPECT_TRUE(registry.KeyExists(""));
    EXPECT_FALSE(registry.KeyExists("Software\\New"));
    ASSERT_TRUE(registry.OpenKey("Software\\Locked", false));
    EXPECT_EQ(registry.ReadInteger("Number"), 1);
    ASSERT_TRUE(registry.OpenKey("Software\\Locked", true)) << "an existing key opens all the same";
    // Asking for creation does not throw on a read-only store; a missing key simply stays missing
    // and the answer is false.
    EXPECT_FALSE(registry.OpenKey("Software\\New", true));
    EXPECT_FALSE(holder.OpenKey("Software\\New", false));
    EXPECT_EQ(holder.currentPath(), "Software\\Held") << "a failed open keeps the open key";
    // Unlike the message for a path that is too deep, this one ends after the path and gives no
    // reason.
    EXPECT_EQ(registryErrorOf([&] { registry.CreateKey("Software\\New"); }),
              "Failed to create key Software\\New");
    EXPECT_EQ(registryErrorOf([&] { writer.WriteInteger("Number", 2); }),
              "Failed to set data for 'Number'");
    EXPECT_EQ(registryErrorOf([&] { writer.WriteString("Text", "x"); }),
              "Failed to set data for 'Text'");
    EXPECT_EQ(registryErrorOf([&] { writer.WriteBool("Flag", true); }),
              "Failed to set data for 'Flag'");
    // Both kinds of deletion answer false, where the writes above throw.
    EXPECT_FALSE(writer.deleteValue("Number"));
    EXPECT_FALSE(registry.DeleteKey("Software\\Locked"));
    EXPECT_EQ(writer.ReadInteger("Number"), 1) << "an open key still reads";

    // Writable again before the last checks, which show that the refused calls were dropped and
    // not kept for later: the new key is absent, the number is still 1 and "Text" was never
    // stored.
    store()->setReadOnly(false);
    EXPECT_TRUE(registry.KeyExists("Software\\Locked"));
    EXPECT_FALSE(registry.KeyExists("Software\\New"));
    ASSERT_TRUE(registry.OpenKey("Software\\Locked", false));
    EXPECT_EQ(registry.ReadInteger("Number"), 1);
    EXPECT_FALSE(registry.valueExists("Text"));
}

} // namespace
