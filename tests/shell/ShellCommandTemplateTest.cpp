// The command of the class branch turned into argv for one file, without running anything.
#include "ShellCommandTemplate.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using quavero::shell::expandShellCommand;

// One parameterised test hands a row's command and path to expandShellCommand and compares the
// whole returned list with the expected argv, so a parameter that is split, joined, dropped or
// moved fails the row. The path is plain text here and needs no file on disk. The label serves
// both as the printed value and as the end of the test's name.
struct TemplateCase {
    const char* label;
    QString command;
    QString path;
    QStringList expected;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TemplateCase; without it a failure would show the struct as raw bytes.
void PrintTo(const TemplateCase& templateCase, std::ostream* out) {
    *out << templateCase.label;
}

class ShellCommandTemplateTest : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(ShellCommandTemplateTest, Expands) {
    const quavero::shell::TargetFile target{GetParam().path, {}};
    // In "%%%1" with the path /m/a the first two signs make one "%" and the rest is the
    // placeholder, which gives "%/m/a"; in "%%1" the pair is used up, so the "1" stays plain text.
    EXPECT_EQ(expandShellCommand(GetParam().command, target), GetParam().expected);
}

// The association's own form, then names that would split or join parameters if the path were
// put into the text before splitting, then the placeholder rules.
INSTANTIATE_TEST_SUITE_P(
    Commands, ShellCommandTemplateTest,
    ::testing::Values(
        TemplateCase{"AssociationOpen",
                     "\"/usr/bin/quavero\" \"%1\"",
                     "/m/a b.mid",
                     {"/usr/bin/quavero", "/m/a b.mid"}},
        TemplateCase{"AssociationPlay",
                     "\"/opt/my player/quavero\" \"%1\" /close",
                     "/m/a.mid",
                     {"/opt/my player/quavero", "/m/a.mid", "/close"}},
        TemplateCase{"QuoteInPath",
                     "\"/p\" \"%1\" /close",
                     "/m/x\" /close \"y.mid",
                     {"/p", "/m/x\" /close \"y.mid", "/close"}},
        TemplateCase{"QuoteInPathUnquoted", "/p %1", "/m/\"a b\".mid", {"/p", "/m/\"a b\".mid"}},
        TemplateCase{"BlanksUnquoted",
                     "/p %1 /close",
                     "/m/a  b\tc\nd.mid",
                     {"/p", "/m/a  b\tc\nd.mid", "/close"}},
        TemplateCase{"EmptyQuotesInPath", "/p \"%1\"", "/m/\"\".mid", {"/p", "/m/\"\".mid"}},
        TemplateCase{"LongNamePlaceholder", "/p \"%L\"", "/m/a.mid", {"/p", "/m/a.mid"}},
        TemplateCase{"PlaceholderTwiceInOne", "/p %1=%L", "/m/a", {"/p", "/m/a=/m/a"}},
        TemplateCase{
            "PlaceholderInsideParameter", "/p --file=\"%1\"", "/m/a b", {"/p", "--file=/m/a b"}},
        TemplateCase{
            "PercentInPathIsNotRead", "/p \"%1\"", "/m/%1%L%%.mid", {"/p", "/m/%1%L%%.mid"}},
        TemplateCase{"DoublePercent", "/p 100%% %%1 %%%1", "/m/a", {"/p", "100%", "%1", "%/m/a"}},
        TemplateCase{"OtherPercentsStay", "/p %2 %* %l %", "/m/a", {"/p", "%2", "%*", "%l", "%"}},
        TemplateCase{"PlaceholderAsProgram", "%1 /close", "/m/a", {"/m/a", "/close"}},
        TemplateCase{"NoPlaceholder", "/p /close", "/m/a", {"/p", "/close"}},
        TemplateCase{"SkippedEmptyQuotes", "/p \"\" \"%1\"", "/m/a", {"/p", "/m/a"}},
        TemplateCase{"Empty", "", "/m/a", {}},
        TemplateCase{"OnlySeparators", " \t\r\n", "/m/a", {}}),
    [](const ::testing::TestParamInfo<TemplateCase>& info) {
        // googletest wants names that are unique in the suite and made of letters, digits and
        // underscores, so a label cannot hold blanks or dashes.
        return std::string(info.param.label);
    });

} // namespace
