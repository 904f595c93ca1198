// The registry association, written to and read from a scratch classes key
// under HKEY_CURRENT_USER that each test removes again.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "core/native_text.h"
#include "platform/win32/registry_association.h"

namespace qv::win32 {
namespace {

class ScratchClasses {
public:
    // A random number under a fixed test key keeps runs apart. The destructor runs even when an
    // ASSERT ends the test early, so the tree is always removed.
    ScratchClasses() : root_(L"Software\\QuorvantisTests\\" + std::to_wstring(std::random_device{}())) {}
    ~ScratchClasses() { RegDeleteTreeW(HKEY_CURRENT_USER, root_.c_str()); }
    std::wstring classes() const { return root_ + L"\\Classes"; }

    // `bytes` is the size the registry reports, which for strings includes the closing NUL.
    struct Read {
        DWORD type = 0;
        std::wstring data;
        DWORD bytes = 0;
    };
    // A value below the classes key, or nothing when it is not there.
    std::optional<Read> value(const std::wstring& key, const std::wstring& name) const {
        const std::wstring path = classes() + L"\\" + key;
        Read read;
        // The first call, with no buffer, asks only for the type and size. An empty name is passed
        // as null, which selects the key's default value. RRF_RT_ANY accepts any value type.
        if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.empty() ? nullptr : name.c_str(), RRF_RT_ANY, &read.type,
                         nullptr, &read.bytes) != ERROR_SUCCESS)
            return std::nullopt;
        // The byte count becomes UTF-16 units, NUL included; e.g. "Open" is 10 bytes and 5 units.
        read.data.resize(read.bytes / sizeof(wchar_t));
        if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.empty() ? nullptr : name.c_str(), RRF_RT_ANY, nullptr,
                         read.data.data(), &read.bytes) != ERROR_SUCCESS)
            return std::nullopt;
        // Drops the closing NUL and anything after it, so a 2-byte empty string reads as "".
        read.data.resize(read.data.find(L'\0'));
        return read;
    }
    bool key_exists(const std::wstring& key) const {
        HKEY handle = nullptr;
        const std::wstring path = classes() + L"\\" + key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
        RegCloseKey(handle);
        return true;
    }
    void set(const std::wstring& key, const std::wstring& name, const std::string& text) const {
        // An ASSERT in a helper returns only from the helper: the failure is recorded, but the
        // calling test carries on.
        ASSERT_TRUE(write_hkcu_string(classes() + L"\\" + key, name, text));
    }

private:
    std::wstring root_;
};

// Spaces and accented letters check that the data is stored as UTF-16 and quoted where needed.
const std::wstring EXE = L"C:\\Program Files\\Qv d\u00E9j\u00E0\\quorvantis.exe";

TEST(RegistryAssociation, WritesTheFiveValues) {
    ScratchClasses scratch;
    RegistryAssociationStore store(scratch.classes());
    ASSERT_TRUE(store.write(EXE));
    struct Row {
        std::wstring key;
        std::wstring name;
        std::wstring data;
    };
    const Row rows[] = {
        {L"Quorvantis.Manifest", L"", L"Quorvantis Baseline"},
        {L"Quorvantis.Manifest\\shell\\open\\command", L"", L"\"" + EXE + L"\" \"%1\""},
        {L"Quorvantis.Manifest\\shell\\open", L"", L"Open"},
        {L"Quorvantis.Manifest\\DefaultIcon", L"", EXE},
        {L".qvantis\\OpenWithProgids", L"Quorvantis.Manifest", L""},
    };
    for (const Row& row : rows) {
        const auto read = scratch.value(row.key, row.name);
        ASSERT_TRUE(read) << std::string(row.key.begin(), row.key.end());
        EXPECT_EQ(read->type, static_cast<DWORD>(REG_SZ));
        EXPECT_TRUE(read->data == row.data) << std::string(row.key.begin(), row.key.end());
        // For example, "Open" must be stored as 10 bytes: four characters and the NUL, two bytes
        // each.
        EXPECT_EQ(read->bytes, (row.data.size() + 1) * sizeof(wchar_t));  // the closing NUL counted
    }
    // The extension's default value stays unset: the program is only offered through
    // OpenWithProgids.
    EXPECT_FALSE(scratch.value(L".qvantis", L""));  // never made the default
}

// Qt names the running program with "/": the registry gets Windows' own form,
// and reading it back counts as this program again.
TEST(RegistryAssociation, WritesNativeSeparatorsAndKnowsItsOwnCommand) {
    ScratchClasses scratch;
    RegistryAssociationStore store(scratch.classes());
    // This is the same path as EXE, written in UTF-8 with forward slashes; the stored values must
    // come out with backslashes.
    const std::string qt_form = "C:/Program Files/Qv d\xC3\xA9j\xC3\xA0/quorvantis.exe";
    ASSERT_TRUE(store.write(std::filesystem::path(os::from_utf8(qt_form))));
    const auto command = scratch.value(L"Quorvantis.Manifest\\shell\\open\\command", L"");
    ASSERT_TRUE(command);
    EXPECT_TRUE(command->data == L"\"" + EXE + L"\" \"%1\"");
    const auto icon = scratch.value(L"Quorvantis.Manifest\\DefaultIcon", L"");
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon->data == EXE);
    const auto read = store.read();
    ASSERT_TRUE(read && read->program);
    EXPECT_TRUE(is_same_program(*read->program, qt_form));
}

TEST(RegistryAssociation, ReadsBackTheCommandAndItsProgram) {
    ScratchClasses scratch;
    RegistryAssociationStore store(scratch.classes());
    EXPECT_FALSE(store.read());                     // a fresh profile
    // A path that already carries quotes must still produce exactly one pair around it in the
    // command.
    ASSERT_TRUE(store.write(L"\"" + EXE + L"\""));  // quotes at either end are not doubled
    auto read = store.read();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->program, std::optional<std::string>("C:\\Program Files\\Qv d\xC3\xA9j\xC3\xA0\\quorvantis.exe"));

    const std::wstring command = L"Quorvantis.Manifest\\shell\\open\\command";
    // An unquoted command is split at its first space, so the program read back is "C:\Other".
    scratch.set(command, L"", "C:\\Other Place\\app.exe \"%1\"");
    read = store.read();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->command, "C:\\Other Place\\app.exe \"%1\"");
    EXPECT_EQ(read->program, std::optional<std::string>("C:\\Other"));
    // A blank command still reads as an association, but no program can be taken from it.
    scratch.set(command, L"", "   ");
    ASSERT_TRUE(store.read());
    EXPECT_FALSE(store.read()->program);
    scratch.set(command, L"", "");  // one NUL unit: two bytes, an empty command
    ASSERT_TRUE(store.read());
    EXPECT_EQ(store.read()->command, "");
}

TEST(RegistryAssociation, RemovalLeavesOtherProgramsEntries) {
    ScratchClasses scratch;
    RegistryAssociationStore store(scratch.classes());
    ASSERT_TRUE(store.write(EXE));
    // Another program's progid and its claim on the extension's default value must both survive
    // removal.
    scratch.set(L".qvantis\\OpenWithProgids", L"Other.App", "");
    scratch.set(L".qvantis", L"", "Other.App");
    ASSERT_TRUE(store.remove());
    EXPECT_FALSE(scratch.key_exists(L"Quorvantis.Manifest"));
    EXPECT_FALSE(scratch.value(L".qvantis\\OpenWithProgids", L"Quorvantis.Manifest"));
    EXPECT_TRUE(scratch.value(L".qvantis\\OpenWithProgids", L"Other.App"));
    ASSERT_TRUE(scratch.value(L".qvantis", L""));
    EXPECT_TRUE(scratch.value(L".qvantis", L"")->data == L"Other.App");
    EXPECT_FALSE(store.read());
}

TEST(RegistryAssociation, RemovalOfOnlyOursLeavesNoKeys) {
    ScratchClasses scratch;
    RegistryAssociationStore store(scratch.classes());
    // Removing when nothing is registered counts as success.
    ASSERT_TRUE(store.remove());  // nothing registered: success
    ASSERT_TRUE(store.write(EXE));
    ASSERT_TRUE(store.remove());
    // Once only our entries were there, the extension key itself goes too.
    EXPECT_FALSE(scratch.key_exists(L".qvantis"));
    EXPECT_FALSE(scratch.key_exists(L"Quorvantis.Manifest"));
}

// Key names are limited to 255 characters a component, value names to 16383.
TEST(RegistryAssociation, WriteErrorsNameTheKeyOrValue) {
    ScratchClasses scratch;
    // A 300-character component is over the 255 limit, so opening fails. The byte-wise string copy
    // works here because the name is ASCII.
    const std::wstring long_key = scratch.classes() + L"\\" + std::wstring(300, L'k');
    const auto key_error = write_hkcu_string(long_key, L"", "x");
    ASSERT_FALSE(key_error);
    EXPECT_TRUE(key_error.error().starts_with("could not open registry key " +
                                              std::string(long_key.begin(), long_key.end()) + " (error "))
        << key_error.error();
    // 20000 characters exceed the 16383 limit for value names.
    const auto value_error = write_hkcu_string(scratch.classes(), std::wstring(20000, L'v'), "x");
    ASSERT_FALSE(value_error);
    EXPECT_TRUE(
        value_error.error().starts_with("could not write registry value " + std::string(20000, 'v') + " (error "));
}

// A quoted token runs to the closing quote, or to the end when there is none, and "" gives an
// empty token. An unquoted one ends at the first whitespace, which includes U+2003 and U+00A0.
// Blank or empty input gives no token.
TEST(RegistryAssociation, CommandFirstToken) {
    struct Row {
        const char* command;
        std::optional<std::string> token;
    };
    const Row rows[] = {
        {"\"C:\\A B\\app.exe\" \"%1\"", "C:\\A B\\app.exe"},
        {"  \"C:\\x.exe", "C:\\x.exe"},
        {"\"\" rest", ""},
        {"C:\\A B\\app.exe \"%1\"", "C:\\A"},
        {"\xE2\x80\x83 C:\\app.exe\xC2\xA0more", "C:\\app.exe"},
        {"  \t ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(command_first_token(row.command), row.token) << row.command;
}

TEST(RegistryAssociation, NormalizePathForCompare) {
    struct Row {
        const char* path;
        const char* normal;
    };
    // Slashes become backslashes, case is folded including accented letters, and one or more
    // verbatim prefixes are stripped; 8.3 short names are left as written.
    const Row rows[] = {
        {"c:/TOOLS/App.EXE", "c:\\tools\\app.exe"},
        {"\\\\?\\\\\\?\\C:\\Tools\\app.exe", "c:\\tools\\app.exe"},
        {"C:\\\xC3\x89T\xC3\x89\\\xC3\x84PP.exe", "c:\\\xC3\xA9t\xC3\xA9\\\xC3\xA4pp.exe"},
        {"C:\\PROGRA~1\\app.exe", "c:\\progra~1\\app.exe"},
    };
    for (const Row& row : rows) EXPECT_EQ(normalize_path_for_compare(row.path), row.normal) << row.path;
}

// The registered program against the running one: verbatim prefix, separators
// and case do not count; any other way of writing the same file does.
TEST(RegistryAssociation, SameProgram) {
    struct Row {
        const char* registered;
        const char* running;
        bool same;
    };
    const Row rows[] = {
        {"c:/TOOLS/App.EXE", "C:\\Tools\\app.exe", true},
        {"\\\\?\\C:\\Tools\\app.exe", "C:/Tools/app.exe", true},
        {"C:\\\xC3\x89t\xC3\xA9\\app.exe", "c:\\\xC3\xA9T\xC3\x89\\APP.exe", true},
        {"C:\\PROGRA~1\\app.exe", "C:\\Program Files\\app.exe", false},
        {"C:\\Tools\\..\\Tools\\app.exe", "C:\\Tools\\app.exe", false},
        {"C:\\Tools\\app.exe", "C:\\Tools\\app2.exe", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(is_same_program(row.registered, row.running), row.same) << row.registered << " | " << row.running;
}

}  // namespace
}  // namespace qv::win32
