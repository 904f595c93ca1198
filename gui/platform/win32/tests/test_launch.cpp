// The command line and the environment read wide: a path that the ANSI code
// page cannot hold reaches the program whole, and a value that is not valid
// UTF-16 is dropped.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/native_text.h"
#include "core/read_file.h"
#include "platform/launch.h"
#include "platform/win32/launch_win32.h"
#include "platform/win32/shell_win32.h"
#include "support.h"

namespace qv::win32 {
namespace {

namespace fs = std::filesystem;

// Japanese, Greek and a character beyond the Basic Multilingual Plane: none is in any ANSI code page.
const std::wstring GAME_FOLDER = L"\u30B2\u30FC\u30E0 \u03A9 \U0001F3AE";

// What the C runtime puts in argv for a wide argument.
std::string ansi(const std::wstring& wide) {
    // Two calls: the first, with no output buffer, only returns the byte count; the second fills
    // the string. An explicit length rather than -1 keeps the terminating NUL out of the count.
    // Characters the ANSI code page lacks become its default character, which the
    // unpaired-surrogate row expects as '?'.
    const int size = static_cast<int>(wide.size());
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), size, out.data(), bytes, nullptr, nullptr);
    return out;
}

// Runs `program` with `command_line` and returns its standard output.
std::string output_of(const fs::path& program, std::wstring command_line) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return "no pipe";
    // Only the write end goes to the child; the read end stays with this process alone.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    // The child's diagnostics go straight to the test's own error stream instead of mixing into
    // the captured output.
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // The command line is taken by value because CreateProcessW may modify the buffer it is given.
    // Inheritance must be TRUE, or the pipe handle in `startup` would mean nothing in the child.
    const BOOL started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    // The pipe reports its end only once every write handle is closed, so this process must drop
    // its copy before reading or the loop below would wait forever.
    CloseHandle(write_end);
    std::string out;
    if (started) {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
        // The output is drained before waiting: a child that filled the pipe would otherwise block
        // on its write while this side waited for it to exit.
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    } else {
        // A readable marker, so a failed comparison shows why there was no output.
        out = "not started";
    }
    CloseHandle(read_end);
    return out;
}

fs::path beside_this_test(const wchar_t* name) {
    std::wstring self(MAX_PATH, L'\0');
    // GetModuleFileNameW returns the characters copied without the NUL, which trims the buffer to
    // the path.
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return fs::path(self).parent_path() / name;
}

// The expected rows show that arguments the toolkit removed from argv are removed from the wide
// list too. Whatever survives is taken from the wide form, as UTF-8, so the game path keeps
// characters the ANSI form lost. An argv that does not match the wide list is returned as it
// stands. An unpaired surrogate becomes U+FFFD (EF BF BD).
TEST(LaunchWin32, ArgumentsLeftByTheToolkit) {
    const std::wstring game = L"C:\\" + GAME_FOLDER + L"\\.qvantis";
    const std::string game_utf8 = os::to_utf8_lossy(game);
    struct Row {
        const char* name;
        std::vector<std::wstring> wide;
        std::vector<std::string> argv;  // what is left in main's argv
        std::vector<std::string> arguments;
    };
    const Row rows[] = {
        {"nothing_taken", {L"q.exe", game}, {"q.exe", ansi(game)}, {"q.exe", game_utf8}},
        {"toolkit_options_taken",
         {L"q.exe", L"-style", L"fusion", game, L"--check"},
         {"q.exe", ansi(game), "--check"},
         {"q.exe", game_utf8, "--check"}},
        {"unpaired_surrogate",
         {L"q.exe", std::wstring{L'a', wchar_t(0xD800), L'b'}},
         {"q.exe", "a?b"},
         {"q.exe", "a\xEF\xBF\xBD" "b"}},
        {"argv_from_elsewhere", {L"q.exe", L"x"}, {"q.exe", "y", "z"}, {"q.exe", "y", "z"}},
        {"no_arguments", {}, {}, {}},
    };
    for (const Row& row : rows) {
        std::vector<char*> argv;
        // The strings live in `row`, which outlives the call; the cast only satisfies argv's
        // `char*` type.
        for (const std::string& a : row.argv) argv.push_back(const_cast<char*>(a.c_str()));
        EXPECT_EQ(arguments_left(row.wide, static_cast<int>(argv.size()), argv.data()), row.arguments) << row.name;
    }
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    // Only text ending in '\n' counts: "a\nb" gives {"a"}, and a '\r' before the newline would
    // stay in the line.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// As Explorer starts a registered program: the baseline's path, quoted, as
// the first argument. The program reads it whole and the file opens by it.
TEST(LaunchWin32, BaselineOutsideTheAnsiCodePageOpensFromTheCommandLine) {
    test::TempDir dir;
    const fs::path baseline = dir.write(os::to_utf8_lossy(GAME_FOLDER) + "/.qvantis", "QNTS");
    const fs::path program = beside_this_test(L"print_arguments.exe");
    const auto arguments = lines_of(output_of(
        program, quote_argument(program.native()) + L" " + quote_argument(baseline.native()) + L" --check"));
    ASSERT_EQ(arguments, (std::vector<std::string>{os::to_utf8_lossy(program.native()),
                                                   os::to_utf8_lossy(baseline.native()), "--check"}));
    // The printed UTF-8 is turned back into a native path; the file opens only if no character was
    // lost on the way.
    const auto content = read_file(fs::path(os::from_utf8(arguments[1])), ReadRule::RegularFileOnly);
    ASSERT_TRUE(content) << content.error().text();
    EXPECT_EQ(*content, "QNTS");
}

TEST(LaunchWin32, EnvironmentValueMustBeUnicode) {
    struct Row {
        const char* name;
        std::wstring value;
        bool kept;
    };
    const Row rows[] = {
        {"ascii", L"offscreen", true},
        {"beyond_ansi", L"w\u00E9\u03A9\U0001F3AE", true},
        {"unpaired_high_surrogate", std::wstring{L'x', wchar_t(0xD800)}, false},
        {"unpaired_low_surrogate", std::wstring{wchar_t(0xDC00), L'x'}, false},
    };
    for (const Row& row : rows) {
        // _wputenv also updates the process environment, so the later GetEnvironmentVariableW
        // check sees what the C runtime sees.
        ASSERT_EQ(_wputenv((L"QV_LAUNCH_TEST=" + row.value).c_str()), 0) << row.name;
        unset_if_not_unicode("QV_LAUNCH_TEST");
        const wchar_t* left = _wgetenv(L"QV_LAUNCH_TEST");
        if (row.kept) {
            ASSERT_NE(left, nullptr) << row.name;
            EXPECT_TRUE(std::wstring(left) == row.value) << row.name;
        } else {
            EXPECT_EQ(left, nullptr) << row.name;
            EXPECT_EQ(GetEnvironmentVariableW(L"QV_LAUNCH_TEST", nullptr, 0), 0u) << row.name;
        }
    }
    // A name with an empty value removes the variable, which both sets up the unset case and
    // leaves nothing behind for other tests.
    _wputenv(L"QV_LAUNCH_TEST=");
    unset_if_not_unicode("QV_LAUNCH_TEST");  // unset stays unset
    EXPECT_EQ(_wgetenv(L"QV_LAUNCH_TEST"), nullptr);
}

}  // namespace
}  // namespace qv::win32
