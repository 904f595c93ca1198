// The controller's pure rules: hints, verdicts, rows and filters, the texts it
// shows, the start-up argument, and the progress throttle (on a fake clock).
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "child.h"
#include "src/baseline.h"
#include "src/folder_selection.h"
#include "src/findings_rows.h"
#include "src/operations.h"
#include "src/startup.h"

namespace qv {
namespace {

using test::RecordingSink;
using test::SteppingClock;
using test::TempDir;

TEST(Hints, FollowThePathBytesExactly) {
    struct Case {
        const char* name;
        FindingKind kind;
        const char* path;
        const char* hint;  // nullptr: none
    };
    // The table fixes exact byte matching: letter case changes the outcome. "Bin/Steam_API.dll"
    // gets the quarantine hint, but "BIN/STEAM_API.DLL" gets none, and "Mods/extra.pak" gets no
    // mod hint while "mods/extra.pak" does.
    const Case cases[] = {
        {"missing_steam_api_dll", FindingKind::Missing, "bin/steam_api64.dll", HINT_QUARANTINED.data()},
        {"missing_dll_other_case", FindingKind::Missing, "Bin/Steam_API.dll", HINT_QUARANTINED.data()},
        {"missing_steam_api_no_ext", FindingKind::Missing, "bin/steam_api64", HINT_QUARANTINED.data()},
        {"missing_upper_case_dll", FindingKind::Missing, "BIN/STEAM_API.DLL", nullptr},
        {"missing_plain", FindingKind::Missing, "data/level1.pak", nullptr},
        {"size_mismatch", FindingKind::SizeMismatch, "a.pak", HINT_TRUNCATED.data()},
        {"hash_mismatch", FindingKind::HashMismatch, "a.pak", HINT_CORRUPTED.data()},
        {"untracked_mods_folder", FindingKind::Untracked, "mods/extra.pak", HINT_UNTRACKED_MOD.data()},
        {"untracked_mod_inside_name", FindingKind::Untracked, "models/tree.mesh", HINT_UNTRACKED_MOD.data()},
        {"untracked_capital_mods", FindingKind::Untracked, "Mods/extra.pak", nullptr},
        {"untracked_upper_dll", FindingKind::Untracked, "x.DLL", nullptr},
        {"untracked_bare_dll", FindingKind::Untracked, "dll", nullptr},
    };
    for (const Case& c : cases) {
        auto hint = hint_for(c.kind, c.path);
        // A null `hint` means no hint is expected. `value_or("")` makes a missing hint fail on the
        // text comparison.
        if (c.hint == nullptr)
            EXPECT_FALSE(hint.has_value()) << c.name;
        else
            EXPECT_EQ(hint.value_or(""), c.hint) << c.name;
    }
}

TEST(Verdict, UntrackedOnlyWarnsAnythingElseFails) {
    const Finding untracked{FindingKind::Untracked, 0, 0, "u", std::nullopt};
    const Finding missing{FindingKind::Missing, 0, 0, "m", std::nullopt};
    // An empty list passes, a list of only Untracked findings warns, and one finding of any other
    // kind fails the run wherever it sits.
    EXPECT_EQ(decide_verdict({}), Verdict::Pass);
    EXPECT_EQ(decide_verdict({untracked, untracked}), Verdict::Warning);
    EXPECT_EQ(decide_verdict({untracked, missing, untracked}), Verdict::Fail);
}

TEST(FindingRows, DetailAndFilter) {
    const std::vector<Finding> findings = {
        {FindingKind::Missing, 0, 0, "a.dll", hint_for(FindingKind::Missing, "a.dll")},
        {FindingKind::SizeMismatch, 0, 4096, "b.pak", hint_for(FindingKind::SizeMismatch, "b.pak")},
        {FindingKind::Untracked, 0, 0, "c.txt", std::nullopt},
        {FindingKind::HashMismatch, 0, 0, "d.pak", hint_for(FindingKind::HashMismatch, "d.pak")},
        {FindingKind::Missing, 0, 0, "e.pak", std::nullopt},
    };
    // The detail reads "Disk: 0 B vs Manifest: 4096 B" from the finding's two size fields, 0 and
    // 4096.
    EXPECT_EQ(finding_row(findings[1]),
              (FindingRow{"b.pak", "Size Mismatch", "Disk: 0 B vs Manifest: 4096 B"}));
    EXPECT_EQ(finding_row(findings[0]).detail, QString::fromUtf8(HINT_QUARANTINED.data()));
    // A finding without a hint shows an empty detail, not a placeholder.
    EXPECT_EQ(finding_row(findings[4]).detail, QString());

    struct Case {
        const char* name;
        int filter;
        std::vector<QString> paths;
    };
    // Filter 1 keeps Missing, 2 keeps both size and hash mismatches, 3 keeps Untracked, and 0 or
    // any unknown number keeps everything. Rows keep the input order.
    const Case cases[] = {
        {"all", 0, {"a.dll", "b.pak", "c.txt", "d.pak", "e.pak"}},
        {"missing", 1, {"a.dll", "e.pak"}},
        {"corrupted", 2, {"b.pak", "d.pak"}},
        {"untracked", 3, {"c.txt"}},
        {"unknown_tab_shows_all", 7, {"a.dll", "b.pak", "c.txt", "d.pak", "e.pak"}},
    };
    for (const Case& c : cases) {
        auto model = build_findings_model(findings, c.filter);
        std::vector<QString> paths;
        for (const FindingRow& row : model->rows()) paths.push_back(row.path);
        EXPECT_EQ(paths, c.paths) << c.name;
    }
    // An empty finding list gives an empty model under any filter.
    EXPECT_EQ(build_findings_model({}, 2)->count(), 0);
}

TEST(Texts, TotalSizes) {
    // The unit changes at each power of 1024. KB and MB are rounded to whole numbers with ties to
    // even: 512 B is 0.5 KB and gives 0, 2560 B is 2.5 KB and gives 2. 1048575 B is just under 1
    // MiB, so it stays "1024 KB". GB and TB show one decimal: 123456789012 B is 114.98 GiB, shown
    // as 115.0.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 KB"},
        {512, "0 KB"},  // ties go to the even digit
        {1536, "2 KB"},
        {2560, "2 KB"},
        {1048575, "1024 KB"},
        {1048576, "1 MB"},
        {1073741823, "1024 MB"},
        {1073741824, "1.0 GB"},
        {1610612736, "1.5 GB"},
        {123456789012, "115.0 GB"},
        {1099511627775, "1024.0 GB"},
        {1099511627776, "1.0 TB"},
    };
    for (auto [bytes, text] : cases) EXPECT_EQ(format_total_size(bytes), QString(text)) << bytes;
}

TEST(Texts, Progress) {
    // The percentage has one decimal, and 0 of 0 files shows 0.0% rather than dividing by zero.
    EXPECT_EQ(progress_label(3, 3), "3 / 3 files (100.0%)");
    EXPECT_EQ(progress_label(1, 3), "1 / 3 files (33.3%)");
    EXPECT_EQ(progress_label(2, 3), "2 / 3 files (66.7%)");
    EXPECT_EQ(progress_label(0, 0), "0 / 0 files (0.0%)");
    EXPECT_EQ(rate_label(0.0), "0.0 MB/s");
    EXPECT_EQ(rate_label(123.456), "123.5 MB/s");
    // Elapsed time is minutes:seconds, and minutes do not wrap into hours: 3665 s is 61 min 5 s,
    // and 7500 s is 125:00.
    EXPECT_EQ(elapsed_label(3665), "61:05");
    EXPECT_EQ(elapsed_label(59), "00:59");
    EXPECT_EQ(elapsed_label(7500), "125:00");
}

// A root names no game, on either system.
TEST(Texts, GameName) {
    // Trailing separators and "." are dropped before the last name is taken. A path that ends at a
    // root, including "/games/..", or an empty path gives "Game".
    const std::pair<const char*, const char*> cases[] = {
        {"/games/Skyrim", "Skyrim"}, {"/games/Skyrim/", "Skyrim"}, {"/games/Skyrim/.", "Skyrim"},
        {"/", "Game"},               {"//", "Game"},               {"/.", "Game"},
        {"/..", "Game"},             {"/games/..", "Game"},        {"", "Game"},
#ifdef _WIN32
        {"G:\\", "Game"},                  {"G:/", "Game"},
        {"G:", "Game"},                    {"g:\\.", "Game"},
        {"G:\\Skyrim", "Skyrim"},          {"G:Skyrim", "Skyrim"},
        {"C:\\Games\\Skyrim\\", "Skyrim"},  {"\\\\server\\share", "Game"},
        {"\\\\server\\share\\", "Game"},    {"\\\\server\\share\\Skyrim", "Skyrim"},
        {"\\\\?\\G:\\", "Game"},           {"\\\\?\\G:\\Skyrim", "Skyrim"},
        {"\\\\?\\UNC\\server\\share\\", "Game"}, {"\\\\?\\UNC\\server\\share\\Skyrim", "Skyrim"},
        {"\\\\.\\Volume\\", "Game"},
#else
        // Here a backslash and a colon are parts of a name.
        {"/mnt/G:\\", "G:\\"},
#endif
    };
    for (auto [folder, name] : cases) EXPECT_EQ(game_name_for(QString::fromUtf8(folder)), name) << folder;
}

// Qt's folder picker names a folder with "/"; it is shown in the system's form,
// also when it cannot be made canonical (a folder gone since it was picked).
TEST(Texts, PickedFolderInTheSystemsForm) {
#ifdef _WIN32
    // The forward slashes from the picker become backslashes even though the folder does not
    // exist.
    EXPECT_EQ(text_from_path(path_from_picker("C:/No Such Games/Starfall")), "C:\\No Such Games\\Starfall");
    EXPECT_EQ(text_from_path(path_from_picker("//server/share/Starfall")), "\\\\server\\share\\Starfall");
#else
    EXPECT_EQ(text_from_path(path_from_picker("/no/such/games/Star\\fall")), "/no/such/games/Star\\fall");
#endif
}

#ifndef _WIN32
// A typed path below a folder the user may not enter says so, not that nothing
// is there. Run unprivileged, where root would enter anyway; Windows keeps no
// permission bits that Wine honours.
TEST(Texts, TypedPathBelowAFolderNotEntered) {
    TempDir dir;
    dir.write("locked/game/data/a.pak", "x");
    // The temporary folder is opened to other users so the unprivileged child can reach it, and
    // then "locked" loses every permission so the child cannot enter it.
    test::open_for_others(dir.path());
    std::filesystem::permissions(dir.path() / "locked", std::filesystem::perms::none);
    const QString typed = text_from_path(dir.path() / "locked" / "game");
    const auto said = test::run_in_child(test::ChildUser::Nobody, [&] {
        const auto chosen = typed_folder(typed);
        return chosen ? std::string("chosen") : chosen.error().toStdString();
    });
    ASSERT_TRUE(said) << "the unprivileged child could not start";
    // The error names the typed path as given.
    EXPECT_EQ(*said, QStringLiteral("Access denied: %1").arg(typed).toStdString());
}
#endif

TEST(StartupArgument, ChoosesFolderAndQueuedVerify) {
    TempDir dir;
    // Capitals in ".QVANTIS" and the legacy name ".Quorvantis.BIN" still count as baselines, while
    // a directory named ".qvantis" is just a folder.
    dir.write("game/.QVANTIS", "x");
    dir.write("game/readme.txt", "x");
    dir.write("legacy/.Quorvantis.BIN", "x");
    std::filesystem::create_directories(dir.path() / "named/.qvantis");
    const std::string root = dir.path().string();
    // The folder in the system's own form (Windows: "\\" separators), whatever the argument's.
    const QString game = text_from_path(dir.path() / "game");

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::optional<QString> folder;
        bool verify;
    };
    // A baseline file as argument selects its folder and queues a verify. Any other file selects
    // its folder without a verify. A path that does not exist selects nothing, and so does a
    // switch in the first argument place, even when a folder follows it.
    const Case cases[] = {
        {"no_argument", {"quorvantis"}, std::nullopt, false},
        {"folder", {"quorvantis", root + "/game/"}, game, false},
        {"baseline_in_capitals", {"quorvantis", root + "/game/.QVANTIS"}, game, true},
        {"legacy_name", {"quorvantis", root + "/legacy/.Quorvantis.BIN"}, text_from_path(dir.path() / "legacy"), true},
        {"folder_named_like_baseline", {"quorvantis", root + "/named/.qvantis"},
         text_from_path(dir.path() / "named" / ".qvantis"), false},
        {"other_file", {"quorvantis", root + "/game/readme.txt"}, game, false},
        {"nothing_there", {"quorvantis", root + "/absent"}, std::nullopt, false},
        {"switch_first", {"quorvantis", "--test", root + "/game"}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        auto chosen = startup_folder(c.args);
        ASSERT_EQ(chosen.has_value(), c.folder.has_value()) << c.name;
        if (!chosen) continue;
        EXPECT_EQ(chosen->folder, *c.folder) << c.name;
        EXPECT_EQ(chosen->verify, c.verify) << c.name;
    }
}

TEST(StartupArgument, SmokeSwitchesAreExactAnywhere) {
    auto has = [](const std::vector<std::string>& args) { return has_smoke_test_switch(args); };
    // Switches are matched exactly and in any position, including the program-name slot. Changed
    // case or an added suffix does not match.
    EXPECT_TRUE(has({"quorvantis", "/games/x", "--test"}));
    EXPECT_TRUE(has({"quorvantis", "--headless"}));
    EXPECT_TRUE(has({"--check"}));  // as the program's own name
    EXPECT_FALSE(has({"quorvantis", "--Test", "--checks"}));
}

// The reporter on a clock that moves `step` per reading; calls for items 1..n.
std::vector<std::uint64_t> posted_items(std::chrono::milliseconds step, std::uint64_t n) {
    SteppingClock clock(step);
    auto now = clock.reader();
    RecordingSink sink;
    const auto t0 = now();
    const auto t1 = now();
    // The readings are t0 = step and t1 = 2 steps, and each call reads once after that. With 10 ms
    // steps, items 1 to 7 read 30 to 90 ms. Item 3 is 30 ms after t1 and item 6 is 30 ms after
    // item 3, so both post, and item 7 posts because it is the last.
    ProgressReporter reporter(ProgressReporter::Variant::Counts, WeakWindow(), {}, t0, t1, sink, now);
    for (std::uint64_t i = 1; i <= n; ++i) EXPECT_TRUE(reporter.report_progress(i, n, 0, "p"));
    std::vector<std::uint64_t> done;
    for (const auto& c : sink.counts) done.push_back(c.done);
    return done;
}

TEST(ProgressThrottle, AtMostOnePer30msAndTheLastAlways) {
    using std::chrono::milliseconds;
    EXPECT_EQ(posted_items(milliseconds(1), 3), (std::vector<std::uint64_t>{3}));
    EXPECT_EQ(posted_items(milliseconds(10), 7), (std::vector<std::uint64_t>{3, 6, 7}));  // exactly 30 ms also posts
    EXPECT_EQ(posted_items(milliseconds(31), 3), (std::vector<std::uint64_t>{1, 2, 3}));
    // With no items the reporter is never called, so nothing is posted.
    EXPECT_TRUE(posted_items(milliseconds(1), 0).empty());
}

TEST(ProgressThrottle, TickCarriesRateElapsedAndPath) {
    SteppingClock clock(std::chrono::milliseconds(500));
    auto now = clock.reader();
    RecordingSink sink;
    const auto t0 = now();
    const auto t1 = now();
    // The readings are 500 and 1000 ms, then the two calls at 1500 and 2000 ms. The second call's
    // 1 MiB came in 0.5 s since the last report, which gives 2.0. The elapsed time is 1500 ms
    // since t0, cut down to 1 s.
    ProgressReporter reporter(ProgressReporter::Variant::Tick, WeakWindow(), {}, t0, t1, sink, now);
    ASSERT_TRUE(reporter.report_progress(1, 2, 0, "a.pak"));
    ASSERT_TRUE(reporter.report_progress(2, 2, 1048576, "b.pak"));
    ASSERT_EQ(sink.ticks.size(), 2u);
    EXPECT_EQ(sink.ticks[1].current_path, "b.pak");
    EXPECT_DOUBLE_EQ(sink.ticks[1].rate_mb_s, 2.0);  // 1 MiB in 0.5 s
    EXPECT_EQ(sink.ticks[1].elapsed_secs, 1u);       // 1.5 s since the start
}

TEST(ProgressThrottle, CancelStopsBeforeTheNextItem) {
    RecordingSink sink;
    StopSource cancel;
    const auto t = MonotonicClock::now();
    ProgressReporter reporter(ProgressReporter::Variant::Counts, WeakWindow(), cancel.get_token(), t, t, sink,
                              MonotonicClock::now);
    EXPECT_TRUE(reporter.report_progress(1, 1, 0, "a"));
    cancel.request_stop();
    // Once a stop is requested the call returns false and posts nothing, even for the last item.
    EXPECT_FALSE(reporter.report_progress(1, 1, 0, "a"));
    EXPECT_EQ(sink.counts.size(), 1u);
}

}  // namespace
}  // namespace qv
