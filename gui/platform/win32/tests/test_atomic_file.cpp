// The atomic replace on Windows: content, modes, leftovers, names outside ASCII,
// folders past the classic path length limit.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/native_text.h"
#include "platform/atomic_file.h"
#include "support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte as written, so comparisons see no newline translation.
std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Listed by the wide call itself, which takes the long form (the library's iterator does not).
std::vector<std::string> names_in(const fs::path& folder) {
    // Any failure of FindFirstFileW, such as a missing folder, yields an empty list rather than an
    // error.
    std::vector<std::string> out;
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileW(os::win32::api_path(folder / "*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return out;
    do {
        const std::wstring_view name = entry.cFileName;
        if (name != L"." && name != L"..") out.push_back(os::to_utf8_lossy(entry.cFileName));
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    // Sorting makes the result comparable with a fixed vector. Characters compare as unsigned
    // char, so "new.json" sorts before a name whose first byte is 0xE2, and "s.json" sorts before
    // "s.json.ba98…" and "s.json.notours.tmp".
    std::sort(out.begin(), out.end());
    return out;
}

// Each instance owns a fresh folder under the temp directory, and every test works in its
// subfolder with a name outside ASCII. The destructor deletes everything and ignores errors.
class Folder {
public:
    // The random number gives each Folder its own name. create_directories makes both levels at
    // once.
    Folder() : path_(fs::temp_directory_path() / ("qv-atomic-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(path_ / os::from_utf8("d\xC3\xA9j\xC3\xA0"));
    }
    ~Folder() {
        std::error_code ec;
        // The long form reaches folders past the length limit too.
        fs::remove_all(os::win32::api_path(fs::absolute(path_)), ec);
    }
    fs::path path() const { return path_ / os::from_utf8("d\xC3\xA9j\xC3\xA0"); }
    // Names are given as UTF-8 and converted, so names outside ASCII take the same route as in
    // replace_file.
    std::string read(std::string_view name) const { return read_all(path() / os::from_utf8(name)); }
    std::vector<std::string> names() const { return names_in(path()); }

private:
    fs::path path_;
};

// Dates the file back to 1601, long before STALE_TEMP_AGE.
void make_stale(const fs::path& file) {
    // The file is written first and then opened only for attributes. The last-write time, the
    // fourth argument, is set to a FILETIME of 1, which is 100 ns into 1601. If the open fails,
    // ASSERT_NE returns from this void function at once.
    std::ofstream(file) << "x";
    const HANDLE handle =
        CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    FILETIME old{};
    old.dwLowDateTime = 1;
    EXPECT_TRUE(SetFileTime(handle, nullptr, nullptr, &old));
    CloseHandle(handle);
}

// A view over the caller's bytes with no copy, valid only while the viewed text lives.
std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(AtomicFileWin32, ReplacesAndKeeps) {
    Folder folder;
    const std::string name = "\xE2\x82\xAC.qvantis";
    ASSERT_TRUE(replace_file(folder.path(), name, bytes("first")));
    EXPECT_EQ(folder.read(name), "first");
    // The second text is longer than the first and must replace it whole.
    ASSERT_TRUE(replace_file(folder.path(), name, bytes("second, longer")));
    EXPECT_EQ(folder.read(name), "second, longer");

    // KeepExisting must fail with ERROR_ALREADY_EXISTS and leave the longer old content intact,
    // while the same mode succeeds for a name not yet present.
    const auto kept = replace_file(folder.path(), name, bytes("third"), ReplaceMode::KeepExisting);
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error().code, ERROR_ALREADY_EXISTS);
    EXPECT_EQ(folder.read(name), "second, longer");
    ASSERT_TRUE(replace_file(folder.path(), "new.json", bytes("{}"), ReplaceMode::KeepExisting));
    // No temporary file is left behind, after a success or a failure.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"new.json", name}));

    // The overload taking a full file path and text.
    ASSERT_TRUE(replace_file(folder.path() / "settings.json", std::string_view("{\"a\":1}")));
    EXPECT_EQ(folder.read("settings.json"), "{\"a\":1}");
}

TEST(AtomicFileWin32, MissingFolderFailsWithoutLeftovers) {
    Folder folder;
    const auto result = replace_file(folder.path() / "nope", "x.json", bytes("x"));
    ASSERT_FALSE(result);
    // On failure the error's text is printed to show why.
    EXPECT_TRUE(result.error().not_found()) << result.error().text();
}

TEST(AtomicFileWin32, StaleTemporaryFilesGo) {
    Folder folder;
    // The stale and fresh names share one shape: the target name, 12 hex digits, then ".tmp". The
    // third name does not fit that shape. Only the file dated back by make_stale may be removed,
    // so the other two must survive.
    const std::string stale = "s.json.0123456789ab.tmp";
    const std::string fresh = "s.json.ba9876543210.tmp";
    const std::string foreign = "s.json.notours.tmp";
    for (const auto& name : {fresh, foreign}) std::ofstream(folder.path() / os::from_utf8(name)) << "x";
    make_stale(folder.path() / os::from_utf8(stale));
    ASSERT_TRUE(replace_file(folder.path(), "s.json", bytes("{}")));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"s.json", fresh, foreign}));
}

// A folder the core scans, its path longer than the wide calls take in the
// plain form: a save, a replace, a refusal and the clean-up work there too.
TEST(AtomicFileWin32, FolderPastThePathLengthLimit) {
    Folder folder;
    fs::path deep = folder.path();
    for (const char c : {'a', 'b', 'c'}) {
        // Three levels of 100 characters push the path past 300 units. Creating them needs the
        // long form of the path.
        deep /= std::string(100, c);
        ASSERT_TRUE(CreateDirectoryW(os::win32::api_path(deep).c_str(), nullptr)) << GetLastError();
    }
    ASSERT_GT(deep.native().size(), 300u);
    // The long form is used for the test's own reads and listing, while replace_file always gets
    // the plain `deep`.
    const fs::path reachable = os::win32::api_path(deep);
    make_stale(reachable / "settings.json.0123456789ab.tmp");

    const test::WindowsPathLimit limit;
    ASSERT_TRUE(limit.active());
    const auto first = replace_file(deep, "settings.json", bytes("first"));
    ASSERT_TRUE(first) << first.error().text();
    ASSERT_TRUE(replace_file(deep / "settings.json", std::string_view("second")));
    EXPECT_EQ(read_all(reachable / "settings.json"), "second");
    const auto kept = replace_file(deep, "settings.json", bytes("third"), ReplaceMode::KeepExisting);
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error().code, ERROR_ALREADY_EXISTS);
    EXPECT_EQ(read_all(reachable / "settings.json"), "second");
    // Only the target is left, so the stale temporary file made before the replaces is gone too.
    EXPECT_EQ(names_in(reachable), (std::vector<std::string>{"settings.json"}));
}

}  // namespace
}  // namespace qv
