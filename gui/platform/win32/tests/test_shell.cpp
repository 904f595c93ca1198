// Command lines for Explorer, the browser hand-off's refusals, %APPDATA% read wide.
// Explorer itself is not started here: under Wine it would stay running.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/locations.h"
#include "platform/win32/shell_win32.h"

namespace qv::win32 {
namespace {

// The expected rows show the quoting rules. A non-empty argument without space or tab stays bare,
// and an empty one becomes "". A quote gets a backslash. Backslashes directly before a quote or
// the closing quote are doubled: a\\"b becomes "a\\\\\"b", four backslashes plus one for the
// quote. Other backslashes stay single.
TEST(ShellWin32, QuoteArgument) {
    struct Row {
        std::wstring argument;
        std::wstring quoted;
    };
    const Row rows[] = {
        {L"C:\\Games\\Quest", L"C:\\Games\\Quest"}, {L"C:\\My Games\\Quest", L"\"C:\\My Games\\Quest\""},
        {L"tab\there", L"\"tab\there\""},           {L"", L"\"\""},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},     {L"C:\\trailing\\ space\\", L"\"C:\\trailing\\ space\\\\\""},
        {L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},       {L"d\u00E9j\u00E0 vu", L"\"d\u00E9j\u00E0 vu\""},
    };
    for (const Row& row : rows)
        EXPECT_TRUE(quote_argument(row.argument) == row.quoted) << testing::PrintToString(row.argument);
}

TEST(ShellWin32, ExplorerCommandLines) {
    const std::wstring explorer = L"C:\\Windows\\explorer.exe";
    // "/select," is followed by the quoted path with no space between them.
    EXPECT_TRUE(explorer_command_line(explorer, reveal_arguments(L"C:\\My Games\\a.pak")) ==
                L"C:\\Windows\\explorer.exe /select,\"C:\\My Games\\a.pak\"");
    EXPECT_TRUE(explorer_command_line(explorer, open_arguments(L"C:\\My Games")) ==
                L"C:\\Windows\\explorer.exe \"C:\\My Games\"");
    // Windows' own separators reach Explorer, whatever the path came with.
    EXPECT_TRUE(reveal_arguments(L"C:/My Games\\data/a.pak") == L"/select,\"C:\\My Games\\data\\a.pak\"");
    EXPECT_TRUE(open_arguments(L"C:\\Games\\Quest/.quorvantisignore") == L"C:\\Games\\Quest\\.quorvantisignore");
}

TEST(ShellWin32, OnlyHttpsAddressesReachTheBrowser) {
    // Plain http, file URLs, bare paths and empty text all get the same refusal.
    for (const char* url : {"http://example.org/", "file:///C:/x", "C:\\Windows\\notepad.exe", ""}) {
        const auto opened = open_url(url);
        ASSERT_FALSE(opened) << url;
        EXPECT_EQ(opened.error(), "only https addresses are opened");
    }
}

TEST(ShellWin32, AppDataIsReadWide) {
    const std::wstring value = L"C:\\Users\\J\u00F6rg \u4E2D\\AppData\\Roaming";
    // Set, empty and deleted (null) give a path, an empty path and no value.
    ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", value.c_str()));
    ASSERT_TRUE(appdata_folder());
    EXPECT_TRUE(appdata_folder()->native() == value);
    ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", L""));
    ASSERT_TRUE(appdata_folder());
    EXPECT_TRUE(appdata_folder()->empty());
    ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", nullptr));
    EXPECT_FALSE(appdata_folder());
}

TEST(ShellWin32, SettingsFileUnderAppData) {
    struct Row {
        const wchar_t* appdata;  // null: not set
        std::optional<std::wstring> path;
    };
    const Row rows[] = {
        {L"C:\\Users\\J\u00F6rg\\AppData\\Roaming",
         L"C:\\Users\\J\u00F6rg\\AppData\\Roaming\\Quorvantis\\settings.json"},
        {L"C:\\Roaming\\", L"C:\\Roaming\\Quorvantis\\settings.json"},
        {L"", L"Quorvantis\\settings.json"},
        {nullptr, std::nullopt},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", row.appdata));
        const auto path = settings_file_path();
        ASSERT_EQ(path.has_value(), row.path.has_value());
        if (path) {
            EXPECT_TRUE(path->native() == *row.path);
        }
    }
    // The last row leaves APPDATA deleted, which is the state this message describes.
    EXPECT_STREQ(settings_folder_missing(), "APPDATA is not set");
}

}  // namespace
}  // namespace qv::win32
