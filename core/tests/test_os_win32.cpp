// What only Windows has: UTF-16 names, its not-found codes, the length limit
// and the verbatim prefix, folders that ignore case.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/compare.h"
#include "core/hasher.h"
#include "core/scan.h"
#include "os/os.h"
#include "os/win32.h"
#include "support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::in_folder;
using test::TempDir;

// Each row must convert exactly in both directions, with one row for each encoded length, a
// surrogate pair included.
TEST(Win32Text, Utf8AndUtf16) {
    struct Row {
        const char* name;
        std::wstring wide;
        std::string utf8;
    };
    const Row rows[] = {
        {"ascii", L"a/b.txt", "a/b.txt"},
        {"two_bytes", L"d\u00E9j\u00E0", "d\xC3\xA9j\xC3\xA0"},
        {"three_bytes", L"\u20AC", "\xE2\x82\xAC"},
        {"surrogate_pair", L"\U0001F3AE", "\xF0\x9F\x8E\xAE"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(os::from_utf8(row.utf8), row.wide) << row.name;
        EXPECT_EQ(os::to_utf8_lossy(row.wide), row.utf8) << row.name;
    }
    // What has no exact counterpart becomes U+FFFD.
    EXPECT_EQ(os::to_utf8_lossy(std::wstring{L'a', wchar_t(0xD83C), L'b'}),
              "a\xEF\xBF\xBD"
              "b");
    // A lone surrogate unit, whether it sits between letters or stands alone, turns into one
    // replacement character.
    EXPECT_EQ(os::to_utf8_lossy(std::wstring{wchar_t(0xDC00)}), "\xEF\xBF\xBD");
    // from_utf8 also replaces an invalid byte instead of failing.
    EXPECT_EQ(os::from_utf8("x\xFF"), L"x\uFFFD");
    // to_manifest_path replaces the unpaired unit and turns the backslash into '/' in the same
    // pass.
    EXPECT_EQ(to_manifest_path(std::wstring{L'x', wchar_t(0xD800), L'\\', L'y'}), "x\xEF\xBF\xBD/y");
}

TEST(Win32Errors, NotFoundCodes) {
    // The first list must count as not found and the second must not; the numbers are checked as
    // raw values.
    for (const int code : {2, 3, 15, 53, 67}) EXPECT_TRUE(os_error(code).not_found()) << code;
    for (const int code : {0, 5, 32, 87}) EXPECT_FALSE(os_error(code).not_found()) << code;
    // disappeared_error gives code 2, the first of the not-found codes above.
    EXPECT_EQ(disappeared_error("a").code, 2);
}

// Win32 codes sorted into the kinds the controller reads.
TEST(Win32Errors, KindOfEachCode) {
    struct Row {
        int code;
        ErrorKind kind;
    };
    const Row rows[] = {
        {ERROR_FILE_NOT_FOUND, ErrorKind::NotFound},
        {ERROR_PATH_NOT_FOUND, ErrorKind::NotFound},
        {ERROR_BAD_NETPATH, ErrorKind::NotFound},
        {ERROR_ACCESS_DENIED, ErrorKind::PermissionDenied},
        {ERROR_NETWORK_ACCESS_DENIED, ErrorKind::PermissionDenied},
        {ERROR_PRIVILEGE_NOT_HELD, ErrorKind::PermissionDenied},
        {ERROR_WRITE_PROTECT, ErrorKind::ReadOnly},
        {ERROR_INVALID_PARAMETER, ErrorKind::Other},  // a call refused, never "not a regular file"
        {ERROR_FILE_TOO_LARGE, ErrorKind::TooLarge},
        {ERROR_CANCELLED, ErrorKind::Other},  // the system's, never the run's cancel
        // A file another program holds open is no permission problem.
        {ERROR_SHARING_VIOLATION, ErrorKind::Other},
        {ERROR_LOCK_VIOLATION, ErrorKind::Other},
        {ERROR_DISK_FULL, ErrorKind::Other},
        {ERROR_ALREADY_EXISTS, ErrorKind::Other},
        {0, ErrorKind::Other},
    };
    // Each row's name in a failure is its raw code.
    for (const Row& row : rows) EXPECT_EQ(os_error(row.code).kind(), row.kind) << row.code;
    // errno values mean nothing here: EACCES is 13, ERROR_INVALID_DATA.
    EXPECT_EQ(error_kind(13), ErrorKind::Other);
}

TEST(Win32Paths, VerbatimPrefixDroppedOnlyWhenSafe) {
    struct Row {
        std::wstring verbatim;
        std::wstring plain;
    };
    // The prefix is dropped only where the plain form names the same entry. Drive paths and roots
    // are shortened, and UNC paths are rewritten to the \\server\share form. Reserved device
    // names, trailing dots or spaces, "..", '|', a volume name with no drive letter and a path
    // longer than the limit all keep it. An unprefixed path is returned unchanged.
    const Row rows[] = {
        {L"\\\\?\\C:\\Games\\Quest", L"C:\\Games\\Quest"},
        {L"\\\\?\\c:\\", L"c:\\"},
        {L"\\\\?\\UNC\\server\\share\\Games", L"\\\\server\\share\\Games"},
        {L"\\\\?\\C:\\Games\\con.txt", L"\\\\?\\C:\\Games\\con.txt"},
        {L"\\\\?\\C:\\Games\\LPT1", L"\\\\?\\C:\\Games\\LPT1"},
        {L"\\\\?\\C:\\Games\\trailing.", L"\\\\?\\C:\\Games\\trailing."},
        {L"\\\\?\\C:\\Games\\space ", L"\\\\?\\C:\\Games\\space "},
        {L"\\\\?\\C:\\Games\\..\\x", L"\\\\?\\C:\\Games\\..\\x"},
        {L"\\\\?\\C:\\a|b", L"\\\\?\\C:\\a|b"},
        {L"\\\\?\\Volume{0}\\Games", L"\\\\?\\Volume{0}\\Games"},
        {L"C:\\Games", L"C:\\Games"},
        {L"\\\\?\\C:\\" + std::wstring(300, L'x'), L"\\\\?\\C:\\" + std::wstring(300, L'x')},
    };
    for (const Row& row : rows)
        EXPECT_EQ(os::win32::drop_verbatim_prefix(row.verbatim), row.plain) << fs::path(row.verbatim);
}

TEST(Win32Paths, CanonicalHasNoVerbatimPrefix) {
    TempDir dir;
    dir.write("game/a", "a");
    // The canonical form of a plain path must not carry the prefix.
    const auto plain = canonicalize_simple(dir.path() / "game");
    EXPECT_FALSE(plain.native().starts_with(L"\\\\?\\")) << plain;
    // Input in api_path form and input with the prefix added by hand must give the same canonical
    // path as the plain input.
    const auto from_verbatim = canonicalize_simple(fs::path(os::win32::api_path(fs::absolute(dir.path() / "game"))));
    EXPECT_EQ(from_verbatim, plain);
    EXPECT_EQ(canonicalize_simple(fs::path(L"\\\\?\\" + fs::absolute(dir.path() / "game").native())), plain);
}

// Past the classic length limit everything still works through the wide calls.
TEST(Win32Paths, LongPaths) {
    TempDir dir;
    std::string record;
    // Twelve 30-character folders, each followed by '/', plus "deep.pak" make a record of 12 × 31
    // + 8 = 380 characters.
    for (int i = 0; i < 12; ++i) record += std::string(30, static_cast<char>('a' + i)) + "/";
    record += "deep.pak";
    fs::path folder = dir.path();
    std::string relative;
    // CreateDirectoryW makes one folder at a time, so each level is created in turn through
    // api_path.
    for (int i = 0; i < 12; ++i) {
        relative += (i ? "/" : "") + std::string(30, static_cast<char>('a' + i));
        ASSERT_TRUE(CreateDirectoryW(os::win32::api_path(in_folder(dir.path(), relative)).c_str(), nullptr))
            << GetLastError();
    }
    const auto file = in_folder(dir.path(), record);
    // This check confirms the path really exceeds MAX_PATH, so the test cannot pass on a short
    // path.
    ASSERT_GT(file.native().size(), static_cast<std::size_t>(MAX_PATH));
    {
        // CREATE_NEW fails if the file already exists. The handle's scope ends at the closing
        // brace, before the scan reads the file.
        const os::win32::Handle out(CreateFileW(os::win32::api_path(file).c_str(), GENERIC_WRITE, 0, nullptr,
                                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(out.ok()) << GetLastError();
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(out.get(), "12345", 5, &written, nullptr));
    }
    const auto files = scan_folder(dir.path(), build_ignore_matcher({}));
    ASSERT_TRUE(files) << files.error().text();
    ASSERT_EQ(files->size(), 1u);
    EXPECT_EQ(to_manifest_path((*files)[0].relative_path.native()), record);
    // The scan records the five bytes written above.
    EXPECT_EQ((*files)[0].size, 5u);
    EXPECT_EQ(stat_against_size(dir.path(), record, 5)->kind, SizeCheck::Kind::Same);
    const auto hash = test::hash_entry(dir.path(), record, 5, false);
    ASSERT_TRUE(hash) << hash.error().text();
    // The digest from the record path must equal the one from hashing the full path.
    EXPECT_EQ(hash->digest, *hash_file(file));
    EXPECT_TRUE(os::entry_exists(file));
    ASSERT_TRUE(os::remove_file(file));
    EXPECT_FALSE(os::entry_exists(file));
    // The temporary folder's own removal cannot reach that deep.
    std::error_code ec;
    // Cleanup goes through api_path with an error_code, so a failure here does not fail the test.
    fs::remove_all(fs::path(os::win32::api_path(fs::absolute(dir.path() / std::string(30, 'a')))), ec);
}

TEST(Win32Paths, FoldersIgnoreCase) {
    TempDir dir;
    // The entry is written with one case and looked up below with others.
    dir.write("Data/A.pak", "abc");
    // A different case in both the folder and the name still matches, with the same size.
    EXPECT_EQ(stat_against_size(dir.path(), "data/a.PAK", 3)->kind, SizeCheck::Kind::Same);
    EXPECT_TRUE(test::hash_entry(dir.path(), "DATA/a.pak", 3, false));
}

// Links and junctions are left out of the listing; Wine cannot make either.
TEST(Win32Walk, LinksAndJunctionsAreNotListed) {
    TempDir dir;
    dir.write("real/file", "f");
    if (!test::make_symlink(dir.path() / "real", dir.path() / "dir-link", test::LinkTo::Directory))
        GTEST_SKIP() << test::NO_LINKS_HERE;
    const auto files = scan_folder(dir.path(), build_ignore_matcher({}));
    ASSERT_TRUE(files);
    // Only real/file is listed; the linked folder is not entered, so no second copy appears under
    // dir-link.
    ASSERT_EQ(files->size(), 1u);
    EXPECT_EQ(to_manifest_path((*files)[0].relative_path.native()), "real/file");
}

}  // namespace
}  // namespace qv
