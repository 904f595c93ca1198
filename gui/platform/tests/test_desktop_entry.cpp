/*
 * Tests the desktop entry string helpers: quoting a program for Exec and escaping it as a key
 * value, finding a key within one group, taking the program back out of an Exec line, and adding
 * or removing one desktop file name in a mimeapps list. The parameterised suites run each case
 * through the writing step and its inverse, so each edit is checked against the reading or removal
 * that must undo it.
 */
#include <gtest/gtest.h>

#include "platform/linux/desktop_entry.h"

namespace qv::desktop_entry {
namespace {

struct ExecCase {
    const char* name;
    std::string program;
};

class ExecQuoting : public ::testing::TestWithParam<ExecCase> {};

// What is written into a desktop file reads back as the same program.
TEST_P(ExecQuoting, RoundTripsThroughTheFile) {
    const std::string program = GetParam().program;
    // Built in the order a writer uses: quote the program, append %f, then escape the whole line
    // as a value; find_value and exec_program undo those steps in reverse.
    const std::string file = "[Desktop Entry]\nExec=" + escape_value(quote_exec_argument(program) + " %f") + "\n";
    const auto exec = find_value(file, "Desktop Entry", "Exec");
    ASSERT_TRUE(exec);
    EXPECT_EQ(exec_program(*exec), program);
}

// Each row stresses one kind of character: blanks, both quote kinds, shell metacharacters,
// backslashes, percent signs (Exec reserves them for field codes), and control characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExecQuoting,
    ::testing::Values(ExecCase{"plain", "/usr/bin/quorvantis"}, ExecCase{"blanks", "/opt/My Games/quorvantis"},
                      ExecCase{"quotes", "/opt/\"q\"/it's"}, ExecCase{"shell_characters", "/opt/$HOME/`id`;|&<>*?#()~"},
                      ExecCase{"backslashes", "/opt/a\\b\\\\c"}, ExecCase{"percent", "/opt/100%/%f"},
                      ExecCase{"line_break", "/opt/a\nb\tc"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ExecProgram, FirstArgumentOfWhatOthersWrote) {
    // Lines written by others: leading blanks are skipped, a quoted first argument is taken whole,
    // an unterminated quote runs to the end, empty quotes give an empty program, and blanks alone
    // give none.
    EXPECT_EQ(exec_program("  /usr/bin/other --open %U"), "/usr/bin/other");
    EXPECT_EQ(exec_program("\"/opt/x y/z\" %f"), "/opt/x y/z");
    EXPECT_EQ(exec_program("\"/opt/unterminated"), "/opt/unterminated");
    EXPECT_EQ(exec_program("\"\" %f"), "");
    EXPECT_EQ(exec_program(" \t "), std::nullopt);
}

TEST(FindValue, OnlyInItsGroup) {
    // The Exec in [Other] is ignored, the blanks around key and value are trimmed, and the first
    // Exec in the group wins over the second.
    const std::string file = "# c\n[Other]\nExec=no\n[Desktop Entry]\nName=Q\n Exec = \"/a b\" %f \nExec=second\n";
    EXPECT_EQ(find_value(file, "Desktop Entry", "Exec"), "\"/a b\" %f");
    EXPECT_EQ(find_value(file, "Desktop Entry", "Icon"), std::nullopt);
}

struct ListCase {
    const char* name;
    std::string before;
    std::string after_add;
    std::string after_remove;  // of add's result
};

class AddedAssociations : public ::testing::TestWithParam<ListCase> {};

TEST_P(AddedAssociations, EditOnlyOurEntry) {
    const ListCase& c = GetParam();
    const std::string added = add_association(c.before, "application/x-q", "q.desktop");
    EXPECT_EQ(added, c.after_add);
    // Adding is idempotent: a name already in the list is not added again.
    EXPECT_EQ(add_association(added, "application/x-q", "q.desktop"), added) << "adding twice changes nothing";
    EXPECT_EQ(remove_association(added, "application/x-q", "q.desktop"), c.after_remove);
}

// Cases: an empty file gets the group; a file with other groups gets it after a blank line;
// removal keeps an emptied group header; a Removed Associations line is left alone; a missing
// final newline or semicolon is supplied.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddedAssociations,
    ::testing::Values(
        ListCase{"empty_file", "", "[Added Associations]\napplication/x-q=q.desktop;\n", "[Added Associations]\n"},
        ListCase{"other_groups_only", "[Default Applications]\ntext/plain=ed.desktop;\n",
                 "[Default Applications]\ntext/plain=ed.desktop;\n\n[Added Associations]\napplication/x-q=q.desktop;\n",
                 "[Default Applications]\ntext/plain=ed.desktop;\n\n[Added Associations]\n"},
        ListCase{"group_without_our_type",
                 "[Added Associations]\ntext/plain=ed.desktop;\n\n[Removed Associations]\napplication/x-q=q.desktop;\n",
                 "[Added Associations]\ntext/plain=ed.desktop;\napplication/x-q=q.desktop;\n\n[Removed Associations]\napplication/x-q=q.desktop;\n",
                 "[Added Associations]\ntext/plain=ed.desktop;\n\n[Removed Associations]\napplication/x-q=q.desktop;\n"},
        ListCase{"type_shared_with_another_program", "[Added Associations]\napplication/x-q=other.desktop;",
                 "[Added Associations]\napplication/x-q=other.desktop;q.desktop;\n",
                 "[Added Associations]\napplication/x-q=other.desktop;\n"},
        ListCase{"list_without_final_semicolon", "[Added Associations]\napplication/x-q=other.desktop\n",
                 "[Added Associations]\napplication/x-q=other.desktop;q.desktop;\n",
                 "[Added Associations]\napplication/x-q=other.desktop;\n"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace qv::desktop_entry
