// The OS-facing pieces of the core, through the calls the program makes: the
// same expectations on every platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "core/compare.h"
#include "core/hasher.h"
#include "core/ordered_work.h"
#include "core/read_file.h"
#include "core/scan.h"
#include "core/stop.h"
#include "os/os.h"
#include "os/system.h"
#include "support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::hash_entry;
using test::TempDir;

// Each of three codes must produce a message that ends in " (os error N)" and has text before it.
// The character just before that suffix must not be a newline, so any line break at the end of the
// system's message is removed before the code is appended. For a 30-character text with a
// 15-character suffix, index 14 is checked.
TEST(OsError, TextEndsWithTheCode) {
    for (const int code : {not_found_code(), is_directory_code(), invalid_argument_code()}) {
        const std::string suffix = " (os error " + std::to_string(code) + ")";
        const std::string text = os_error(code).text();
        // This bound keeps the index used two lines below inside the string, so text.size() -
        // suffix.size() - 1 cannot wrap around.
        ASSERT_GT(text.size(), suffix.size()) << text;
        EXPECT_TRUE(text.ends_with(suffix)) << text;
        EXPECT_NE(text[text.size() - suffix.size() - 1], '\n') << text;
        // The code field keeps the raw number it was built from, whatever the message says.
        EXPECT_EQ(os_error(code).code, code);
    }
    EXPECT_TRUE(os_error(not_found_code()).not_found());
    EXPECT_FALSE(os_error(is_directory_code()).not_found());
}

// The kinds of the errors the program makes itself or meets on every system;
// each backend's table of raw codes is tested beside its own tests.
TEST(OsError, KindsOnEverySystem) {
    TempDir dir;
    const auto file = dir.write("a.ini", "x=1\n");
    struct Row {
        const char* name;
        IoError error;
        ErrorKind kind;
    };
    // Half the rows come from real reads and half from constructors. A cap of 2 on the four-byte
    // "x=1\n" must give TooLarge. The custom error with the cancelled code but different text
    // still reads Cancelled, so the kind follows the code and not the wording. Code 0 falls to
    // Other.
    const Row rows[] = {
        {"missing_file", read_file(dir.path() / "gone", ReadRule::RegularFileOnly).error(), ErrorKind::NotFound},
        {"over_the_cap", read_file(file, ReadRule::RegularFileOnly, 2).error(), ErrorKind::TooLarge},
        {"not_a_regular_file", not_regular_file_error(), ErrorKind::NotRegularFile},
        {"cancelled", cancelled_error(), ErrorKind::Cancelled},
        {"cancelled_in_context", custom_error(cancelled_error().code, "IO error: cancelled"), ErrorKind::Cancelled},
        {"not_from_the_os", custom_error(0, "no code"), ErrorKind::Other},
    };
    // The row name and the error text are streamed so a failing row names itself.
    for (const Row& row : rows) EXPECT_EQ(row.error.kind(), row.kind) << row.name << ": " << row.error.text();
}

// Codes the C++ library reports (std::filesystem, std::thread) read as the
// system's own errors. On Windows some come as a C run-time errno, whose
// number names an unrelated Windows error.
TEST(OsError, LibraryCodesReadAsTheSystemsOwn) {
    // Each portable errc becomes a std::error_code in the generic category before error_from
    // converts it.
    const auto from = [](std::errc code) { return error_from(std::make_error_code(code)); };
    EXPECT_EQ(from(std::errc::no_such_file_or_directory).kind(), ErrorKind::NotFound);
    // A missing middle folder counts as not found, just like a missing file.
    EXPECT_EQ(from(std::errc::not_a_directory).kind(), ErrorKind::NotFound);
    EXPECT_EQ(from(std::errc::permission_denied).kind(), ErrorKind::PermissionDenied);
    EXPECT_EQ(from(std::errc::read_only_file_system).kind(), ErrorKind::ReadOnly);
#ifdef _WIN32
    // On Windows a generic code is mapped to a Windows error, so its text is compared with
    // os_error of that Windows code rather than with a fixed string.
    EXPECT_EQ(from(std::errc::not_a_directory).text(), os_error(ERROR_PATH_NOT_FOUND).text());
    EXPECT_EQ(from(std::errc::resource_unavailable_try_again).text(), os_error(ERROR_TOO_MANY_TCBS).text());
    // A code already in the system category is kept as it is; the final check compares it with
    // os_error of its own raw value.
    const std::error_code system(ERROR_SHARING_VIOLATION, std::system_category());
#else
    EXPECT_EQ(from(std::errc::not_a_directory).text(), "Not a directory (os error 20)");
    EXPECT_EQ(from(std::errc::resource_unavailable_try_again).text(), "Resource temporarily unavailable (os error 11)");
    const std::error_code system(EBUSY, std::system_category());
#endif
    EXPECT_EQ(error_from(system).text(), os_error(system.value()).text());
}

// What a missing entry looks like wherever it is missing from.
TEST(OsStatus, NotFoundKinds) {
    TempDir dir;
    dir.write("data/a.pak", "abc");
    // Three ways to be missing: a missing name, a missing parent folder, and a path that passes
    // through a regular file as if it were a folder. Every one must report not_found.
    for (const char* relative : {"gone.pak", "nodir/a.pak", "data/a.pak/x"}) {
        const auto status = os::status(in_folder(dir.path(), relative));
        ASSERT_FALSE(status) << relative;
        EXPECT_TRUE(status.error().not_found()) << relative << ": " << status.error().text();
    }
    // On success the status carries the kind and the size; the three-byte content "abc" gives 3.
    EXPECT_EQ(os::status(in_folder(dir.path(), "data/a.pak"))->kind, os::FileKind::Regular);
    EXPECT_EQ(os::status(in_folder(dir.path(), "data/a.pak"))->size, 3u);
    EXPECT_EQ(os::status(in_folder(dir.path(), "data"))->kind, os::FileKind::Directory);
}

// An entry at a fixed name is seen and removed as itself: a link is never
// followed, a folder never removed.
TEST(OsEntry, PresentAndRemovedAsItself) {
    TempDir dir;
    const auto file = dir.write("a.bin", "x");
    const auto folder = dir.path() / "folder";
    fs::create_directories(folder);
    EXPECT_TRUE(os::entry_exists(file));
    EXPECT_TRUE(os::entry_exists(folder));
    EXPECT_FALSE(os::entry_exists(dir.path() / "gone"));
    // Removing a missing entry fails with a not-found error rather than succeeding quietly.
    EXPECT_TRUE(os::remove_file(dir.path() / "gone").error().not_found());
    // remove_file refuses a folder, and the next check shows the folder is left in place.
    EXPECT_FALSE(os::remove_file(folder));
    EXPECT_TRUE(os::entry_exists(folder));
    ASSERT_TRUE(os::remove_file(file));
    EXPECT_FALSE(os::entry_exists(file));

    const auto target = dir.write("target.bin", "t");
    // Creating links can be refused by the platform or by privileges; the test is then skipped,
    // not failed.
    if (!test::make_symlink(target, dir.path() / "link", test::LinkTo::File)) GTEST_SKIP() << test::NO_LINKS_HERE;
    // A link to a target that does not exist still counts as present, so entry_exists looks at the
    // link itself and not at what it points to.
    ASSERT_TRUE(test::make_symlink(dir.path() / "nowhere", dir.path() / "dangling", test::LinkTo::File));
    EXPECT_TRUE(os::entry_exists(dir.path() / "dangling"));
    // Removing the link removes only the link; the last check shows its target survives.
    ASSERT_TRUE(os::remove_file(dir.path() / "link"));
    EXPECT_FALSE(os::entry_exists(dir.path() / "link"));
    EXPECT_TRUE(os::entry_exists(target));
}

TEST(OsFile, OpenRules) {
    TempDir dir;
    const auto file = dir.write("a.ini", "x=1\n");
    struct Row {
        const char* name;
        fs::path path;
        ReadRule rule;
        int code;  // 0: read succeeds
    };
    const Row rows[] = {
        {"regular_any", file, ReadRule::Any, 0},
        {"regular_only", file, ReadRule::RegularFileOnly, 0},
        {"missing", dir.path() / "gone", ReadRule::RegularFileOnly, not_found_code()},
        {"directory", dir.path(), ReadRule::RegularFileOnly, is_directory_code()},
    };
    for (const Row& row : rows) {
        const auto content = read_file(row.path, row.rule);
        // Code 0 marks a row that must read the whole content; any other row must fail with
        // exactly that raw code.
        if (row.code == 0) {
            ASSERT_TRUE(content) << row.name << ": " << content.error().text();
            EXPECT_EQ(*content, "x=1\n") << row.name;
        } else {
            ASSERT_FALSE(content) << row.name;
            // The raw code is compared rather than the kind, because a folder opened as a file has
            // kind Other on POSIX and would be indistinguishable from other failures.
            EXPECT_EQ(content.error().code, row.code) << row.name << ": " << content.error().text();
        }
    }
}

TEST(OsFile, SeekAndReadToTheEnd) {
    TempDir dir;
    // The ten-byte file lets a seek to 7 leave exactly three bytes.
    const auto file = dir.write("b.bin", "0123456789");
    auto opened = os::File::open(file, ReadRule::Any);
    ASSERT_TRUE(opened) << opened.error().text();
    ASSERT_TRUE(opened->seek(7));
    // The buffer of 8 is larger than the 3 bytes left, so a short read is observed.
    char buffer[8] = {};
    EXPECT_EQ(opened->read(buffer, sizeof buffer), 3u);
    EXPECT_EQ(std::string(buffer, 3), "789");
    // A second read at the end returns 0 instead of failing.
    EXPECT_EQ(opened->read(buffer, sizeof buffer), 0u);
    // size() reports the whole file whatever the current position is.
    EXPECT_EQ(opened->size(), 10u);
    ASSERT_TRUE(opened->seek(100));  // past the end is allowed
    EXPECT_EQ(opened->read(buffer, sizeof buffer), 0u);
}

// Non-ASCII names: listed, recorded as UTF-8, opened again by their record path.
TEST(OsNames, NonAsciiRoundTrip) {
    TempDir dir;
    const std::string folder = "d\xC3\xA9j\xC3\xA0";               // "déjà"
    const std::string name = "\xE2\x82\xAC \xF0\x9F\x8E\xAE.pak";  // "€ 🎮.pak"
    const std::string record = folder + "/" + name;
    std::error_code ec;
    // The error_code overloads report a failure through ec instead of throwing, so the assertion
    // can show the message.
    fs::create_directories(in_folder(dir.path(), folder), ec);
    ASSERT_FALSE(ec) << ec.message();
    const auto path = in_folder(dir.path(), record);
    // The plain file is copied into the non-ASCII path, so the folder ends up holding two files.
    dir.write("plain.bin", "p");
    fs::copy_file(dir.path() / "plain.bin", path, ec);
    ASSERT_FALSE(ec) << ec.message();

    const auto files = scan_folder(dir.path(), build_ignore_matcher({}));
    ASSERT_TRUE(files) << files.error().text();
    ASSERT_EQ(files->size(), 2u);
    // Index 0 is the nested file: its record starts with 'd', which sorts before the 'p' of
    // plain.bin.
    EXPECT_EQ(to_manifest_path((*files)[0].relative_path.native()), record);
    // The file is hashed once by its UTF-8 record through the helper and once by the scan's native
    // path inside a held folder; both must succeed.
    EXPECT_TRUE(hash_entry(dir.path(), record, 1, false));
    EXPECT_TRUE(hash_file_entry(OpenFolder(dir.path()), (*files)[0].relative_path, (*files)[0].record_path, 1, false));
    // stat_against_size accepts both the UTF-8 record and the native relative path; the expected
    // size of 1 is the single copied byte.
    EXPECT_EQ(stat_against_size(dir.path(), record, 1)->kind, SizeCheck::Kind::Same);
    EXPECT_EQ(stat_against_size(dir.path(), (*files)[0].relative_path, 1)->kind, SizeCheck::Kind::Same);
}

// The scan's order on native code units: the separator below everything.
TEST(OsNames, SortOrder) {
    TempDir dir;
    for (const char* name : {"z", "a/z", "a.txt", "a0", "\xC3\xA9", "a/\xC3\xA9"}) dir.write(name, "");
    const auto files = scan_folder(dir.path(), build_ignore_matcher({}));
    ASSERT_TRUE(files);
    std::vector<std::string> records;
    for (const auto& file : *files) records.push_back(to_manifest_path(file.relative_path.native()));
    // "a/z" comes before "a.txt" although '.' is a lower byte than '/', because the separator
    // ranks below everything; so a folder's contents come before siblings that share its prefix.
    // Non-ASCII names sort after ASCII ones at the same level.
    EXPECT_EQ(records, (std::vector<std::string>{"a/z", "a/\xC3\xA9", "a.txt", "a0", "z", "\xC3\xA9"}));
}

// A stop requested before the read ends every hashing call with the cancelled kind.
TEST(OsFile, StopBeforeTheReadCancels) {
    TempDir dir;
    dir.write("data/a.bin", std::string(100, 'x'));
    StopSource source;
    // The stop is requested before the token is taken, so every call sees a stop that is already
    // set.
    source.request_stop();
    const StopToken stop = source.get_token();
    // A sampled expected hash lets verify_file_entry be exercised in both its full and sampled
    // forms.
    const FileHash sampled = FileHash::sampled(1, {}, 2);
    const fs::path native = fs::path("data") / "a.bin";
    const auto file = in_folder(dir.path(), "data/a.bin");
    // The calls return different result types; each one is reduced to an optional error so all
    // four fit in one array.
    auto error_of = [](const auto& result) {
        return result ? std::optional<IoError>() : std::optional<IoError>(result.error());
    };
    const std::optional<IoError> errors[] = {
        error_of(hash_file(file, stop)),
        error_of(hash_file_entry(OpenFolder(dir.path()), native, "data/a.bin", 100, false, stop)),
        error_of(verify_file_entry(OpenFolder(dir.path()), native, FileHash::full(1), 100, stop)),
        error_of(verify_file_entry(OpenFolder(dir.path()), native, sampled, 100, stop)),
    };
    for (const auto& error : errors) {
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->cancelled());
        // A cancellation shows a fixed message with no OS code appended.
        EXPECT_EQ(error->text(), "operation cancelled by user");
    }
}

// What stands at a listed file's place when it is read again: only a regular
// file reached through the folders the scan walked is read.
TEST(OsFile, OpenInRefusesWhatIsNoLongerTheListedFile) {
    enum class Now { Same, Folder, File, Nothing };
    enum class Expect { Read, IsDirectory, NotFound };
    struct Row {
        const char* name;
        const char* place;
        Now now;
        Expect expect;
    };
    const Row rows[] = {
        {"unchanged", "data/a.bin", Now::Same, Expect::Read},
        {"file_is_now_a_folder", "data/a.bin", Now::Folder, Expect::IsDirectory},
        {"folder_is_now_a_file", "data", Now::File, Expect::NotFound},
        {"gone", "data/a.bin", Now::Nothing, Expect::NotFound},
    };
    // Each row starts from a fresh folder, because the change it makes would otherwise carry over
    // into the next row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        dir.write("data/a.bin", "recorded");
        // The folder is held before the change, so the held path must still notice what replaced
        // its contents.
        const OpenFolder held(dir.path());  // as a run holds it, from before the change
        const auto place = in_folder(dir.path(), row.place);
        // The old entry is removed first, so creating a folder or writing a file at the same name
        // does not collide with it.
        if (row.now != Now::Same) fs::remove_all(place);
        if (row.now == Now::Folder) fs::create_directory(place);
        // Writing at "data" leaves a regular file where the folder was, so "data/a.bin" now passes
        // through a file and must report not found.
        if (row.now == Now::File) dir.write(row.place, "x");
        // Both the by-path hash and the held-folder hash must give the row's outcome. The size 8
        // is the length of "recorded".
        for (const auto& hashed : {hash_entry(dir.path(), "data/a.bin", 8, false),
                                   hash_file_entry(held, fs::path(os::from_utf8("data/a.bin")), "data/a.bin", 8, false)}) {
            switch (row.expect) {
                case Expect::Read:
                    EXPECT_TRUE(hashed);
                    break;
                case Expect::IsDirectory:
                    // The ASSERT ends the case before error() is read from a success.
                    ASSERT_FALSE(hashed);
                    EXPECT_EQ(hashed.error().code, is_directory_code()) << hashed.error().text();
                    break;
                case Expect::NotFound:
                    ASSERT_FALSE(hashed);
                    EXPECT_TRUE(hashed.error().not_found()) << hashed.error().text();
                    break;
            }
        }
    }
}

// A folder that could not be held open fails each file as its path does.
TEST(OsFile, FolderNotHeldFailsEachFileByItsPath) {
    TempDir dir;
    const auto missing = dir.path() / "missing";
    // Holding a missing folder does not stop the test; the failure shows up on each file read
    // through it.
    const OpenFolder held(missing);
    const fs::path native(os::from_utf8("a.bin"));
    const auto by_path = hash_file(missing / "a.bin");
    const auto by_held = hash_file_entry(held, native, "a.bin", 8, false);
    ASSERT_FALSE(by_path);
    ASSERT_FALSE(by_held);
    EXPECT_TRUE(by_held.error().not_found()) << by_held.error().text();
    // The held-folder failure must read exactly like a plain path failure, text included.
    EXPECT_EQ(by_held.error().text(), by_path.error().text());
}

TEST(OsSystem, ThreadsForAFolder) {
    TempDir dir;
    EXPECT_GE(os::cores_available(), 1u);
    const std::size_t threads = hashing_threads(dir.path());
    EXPECT_GE(threads, 1u);
    EXPECT_LE(threads, MAX_HASHING_THREADS);
    // For a folder that cannot be examined, the count falls back to the core count clamped to the
    // range 1 to MAX_HASHING_THREADS; with more cores than the maximum, the maximum is expected.
    EXPECT_EQ(hashing_threads(dir.path() / "missing"), std::clamp<std::size_t>(os::cores_available(), 1, MAX_HASHING_THREADS));
}

TEST(OsCanonical, AbsoluteOrUnchanged) {
    TempDir dir;
    dir.write("game/a", "a");
    // The input goes down into game and back up again, so a correct result has no ".." left in it.
    const auto canonical = canonicalize_simple(dir.path() / "game" / ".." / "game");
    EXPECT_TRUE(canonical.is_absolute()) << canonical;
    EXPECT_EQ(canonical.filename(), "game");
    // The needle is converted with from_utf8, so the search works on wide native strings as well.
    EXPECT_EQ(canonical.native().find(os::from_utf8("..")), os::NativeString::npos) << canonical;
    const auto missing = dir.path() / "nope" / ".." / "x";
    // A path that does not exist is returned exactly as given, ".." included.
    EXPECT_EQ(canonicalize_simple(missing), missing);
}

}  // namespace
}  // namespace qv
