// The services behind the window's dialogs and buttons, on the real window
// (offscreen): the Update Baseline preview, the diagnostic report, editing the
// ignore file, and dropping a folder on the window.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_fixture.h"
#include "core/scan.h"
#include "platform/fakes/fakes.h"
#include "refused_threads.h"
#include "src/services/drag_drop.h"
#include "src/services/ignore_edit.h"
#include "src/services/preview.h"
#include "src/services/report.h"
#include "src/services/runtime.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::AppFixture;
using test::HeldThreads;
using test::read_bytes;

// Converts through the program's own text_from_path, so expected folder texts are spelled exactly
// as the window shows them.
QString text(const fs::path& path) { return text_from_path(path); }

// Reads the file as raw bytes into a string, so CRLF endings, a missing final newline and bytes
// that are not UTF-8 compare exactly against the expected text.
std::string read_text(const fs::path& path) {
    const auto bytes = read_bytes(path);
    return {bytes.begin(), bytes.end()};
}

// Writes `content` at `path`, making its folders.
void write_file(const fs::path& path, std::string_view content) {
    // Makes the parent folders first, so a case can write nested paths such as "new/3.pak" into a
    // folder that does not exist yet.
    fs::create_directories(path.parent_path());
    // Binary mode stops newline translation, so "\r\n" and "\xff" land on disk as given.
    // Truncation replaces any earlier content, so the file holds exactly `content`.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Collects the pattern text of each row in order. A null model gives an empty list, so a case that
// expects no patterns still compares cleanly.
std::vector<QString> patterns(const std::shared_ptr<IgnorePatternRowModel>& model) {
    std::vector<QString> out;
    if (model)
        for (const auto& row : model->rows()) out.push_back(row.pattern);
    return out;
}

#ifdef _WIN32
// Writes by this program's code that would make a file larger than `bytes`
// fail with ERROR_DISK_FULL while it lives: a disk that refuses a write.
class FileSizeLimit {
public:
    // Keeps the limit in a static, because limited_write is a plain function and cannot carry
    // state. It then swaps this program's import of WriteFile for limited_write and keeps the
    // previous pointer, to forward to and to restore. Copying is deleted because two live
    // instances would share the same statics.
    explicit FileSizeLimit(std::uint64_t bytes) {
        limit_ = bytes;
        system_write_ = reinterpret_cast<decltype(&WriteFile)>(
            test::replace_import("WriteFile", reinterpret_cast<void*>(&limited_write)));
    }
    // Puts back the function pointer saved by the constructor, so writes after the scope ends go
    // straight to the system again.
    ~FileSizeLimit() { test::replace_import("WriteFile", reinterpret_cast<void*>(system_write_)); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Builds the expected message with the same os_error text the code under test reports for
    // ERROR_DISK_FULL, so tests need not hard-code the system's wording.
    static QString refusal() { return to_qstring(os_error(ERROR_DISK_FULL).text()); }

private:
    // Checks only handles to disk files. It asks for the current position with a zero-length move
    // from FILE_CURRENT. If that position plus the write size passes the limit, it fails with
    // nothing written: with a limit of 64 and a 61-byte file, an 11-byte append gives 72 > 64 and
    // is refused. Other handles, and a failed position query, pass straight to the saved
    // WriteFile.
    static BOOL WINAPI limited_write(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
        LARGE_INTEGER at{};
        if (GetFileType(file) == FILE_TYPE_DISK && SetFilePointerEx(file, LARGE_INTEGER{}, &at, FILE_CURRENT) &&
            static_cast<std::uint64_t>(at.QuadPart) + size > limit_) {
            if (written != nullptr) *written = 0;
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        return system_write_(file, data, size, written, overlapped);
    }
    // Shared by every instance and read by limited_write: the byte size a file may reach.
    static inline std::uint64_t limit_ = 0;
    // The WriteFile in use before the swap. Calls that pass the check are forwarded to it, and the
    // destructor restores it.
    static inline decltype(&WriteFile) system_write_ = nullptr;
};
#else
// Writes that would make a file larger than `bytes` fail with EFBIG while it
// lives, for root as well.
class FileSizeLimit {
public:
    // The message the code under test is expected to build for EFBIG on this platform.
    static QString refusal() { return QStringLiteral("File too large (os error 27)"); }

    // Saves the current file-size limit first, so the destructor can restore it. SIGXFSZ is
    // ignored before the limit is lowered, so an oversized write fails with EFBIG instead of
    // ending the process. Only the soft limit changes and the hard limit is kept, which is why an
    // unprivileged process may raise it again later.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limited{bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Restores the saved limit and then the earlier SIGXFSZ handler, reversing the constructor's
    // steps.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    // The limit in force before construction, restored on destruction.
    rlimit saved_{};
    // The SIGXFSZ handler that ::signal returned when the signal was set to be ignored.
    sighandler_t previous_handler_{};
};
#endif

// ---------------------------------------------------------------------------
// Update Baseline preview

class Preview : public AppFixture {
protected:
    // Five critical files and an ordinary one in dir/`name`, with their baseline.
    fs::path make_certified_game(const std::string& name) {
        // Writes five files under bin with .exe or .dll names and one ordinary file under data,
        // all with the same 7-byte content. Each case uses its own folder under `name`, so no
        // baseline carries over between cases.
        for (const char* file : {"bin/a.exe", "bin/b.dll", "bin/c.exe", "bin/d.exe", "bin/e.dll", "data/x.pak"})
            dir.write(name + "/" + file, "content");
        // Opening the folder and running the main action creates the baseline, because the fresh
        // folder has none. The check that follows confirms it is in place before a case changes
        // the files.
        const fs::path game = dir.path() / name;
        open_folder(game);
        EXPECT_TRUE(main_action_and_wait());
        EXPECT_TRUE(window().get_has_baseline());
        return game;
    }

    // Spins the event loop for up to 60 seconds until the preview-loading flag clears. The result
    // is nodiscard so each caller has to assert on it.
    [[nodiscard]] bool preview_done() {
        return QTest::qWaitFor([this] { return !window().get_preview_loading(); }, 60000);
    }
};

// Each case makes a fresh baselined folder, changes it, and reads the counts the dialog shows once
// the background comparison is done.
TEST_F(Preview, DialogShowsWhatChangedSinceTheBaseline) {
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> change;
        int added, modified, missing, critical;
        QString examples;
    };
    // "one_resized" replaces the 7-byte "content" with 14 bytes, so it counts as modified, not as
    // added plus missing. "five_critical_missing" shows that the examples list the first three
    // paths and then the number left over.
    const Case cases[] = {
        {"twelve_added",
         [](const fs::path& game) {
             for (int i = 0; i < 12; ++i) write_file(game / ("new/" + std::to_string(i) + ".pak"), "x");
         },
         12, 0, 0, 0, ""},
        {"one_resized", [](const fs::path& game) { write_file(game / "data/x.pak", "longer content"); }, 0, 1,
         0, 0, ""},
        {"three_critical_missing",
         [](const fs::path& game) {
             for (const char* file : {"bin/a.exe", "bin/b.dll", "bin/c.exe"}) fs::remove(game / file);
         },
         0, 0, 3, 3, "bin/a.exe, bin/b.dll, bin/c.exe"},
        {"five_critical_missing", [](const fs::path& game) { fs::remove_all(game / "bin"); }, 0, 0, 5, 5,
         "bin/a.exe, bin/b.dll, bin/c.exe, and 2 more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path game = make_certified_game(c.name);
        c.change(game);
        // The dialog opens at once, with a loading state, before the comparison finishes. That is
        // why the open flag is checked both before and after preview_done.
        on_prepare_update_baseline(window(), state_);
        EXPECT_TRUE(window().get_update_dialog_open());
        ASSERT_TRUE(preview_done());
        EXPECT_TRUE(window().get_update_dialog_open());  // something changed: the dialog stays
        EXPECT_FALSE(window().get_busy());
        EXPECT_EQ(window().get_preview_added(), c.added);
        EXPECT_EQ(window().get_preview_modified(), c.modified);
        EXPECT_EQ(window().get_preview_missing(), c.missing);
        EXPECT_EQ(window().get_preview_missing_critical(), c.critical);
        EXPECT_EQ(window().get_preview_critical_examples(), c.examples);
        // Closing is allowed here because loading has ended, unlike the close attempted during
        // loading in the next test.
        on_close_update_baseline(window());
        EXPECT_FALSE(window().get_update_dialog_open());
    }
}

// Holds the preview's thread so the window can be changed while the comparison is in progress.
// When nothing changed, the dialog closes and a verify of the previewed folder starts in its
// place.
TEST_F(Preview, NothingChangedVerifiesThePreviewedFolderInstead) {
    const fs::path game = make_certified_game("game");
    HeldThreads held;
    on_prepare_update_baseline(window(), state_);
    // Exactly one thread was requested: the preview itself.
    ASSERT_EQ(held.held(), 1u);
    EXPECT_TRUE(window().get_preview_loading());
    on_close_update_baseline(window());  // ignored while loading
    EXPECT_TRUE(window().get_update_dialog_open());
    // Changes the folder text while the preview runs. The verify that follows must still use the
    // folder the preview was started for.
    window().set_folder_path(text(dir.path() / "edited by hand"));

    // Releasing the held thread lets the comparison finish. With no changes, the window closes the
    // dialog and starts a verify, which is held in turn.
    held.run_all();
    ASSERT_TRUE(preview_done());
    EXPECT_FALSE(window().get_update_dialog_open());
    EXPECT_EQ(window().get_preview_added() + window().get_preview_modified() + window().get_preview_missing(), 0);
    EXPECT_TRUE(window().get_busy());  // a verify was started
    // The note stays up while that verify runs.
    EXPECT_EQ(window().get_status_text(), "No changes since the baseline. Verifying instead...");
    // Status kind 4 is the kind this note is shown with, and it holds while the verify thread is
    // held.
    EXPECT_EQ(window().get_status_kind(), 4);
    // The second held thread is the verify that replaced the dialog. Running it and waiting for
    // idle gives the final result.
    ASSERT_EQ(held.held(), 1u);
    held.run_all();
    ASSERT_TRUE(wait_idle());
    // It checked the folder the preview was made for, not the edited text.
    EXPECT_EQ(window().get_result_title(), "PASS — All files clean");
    // The count is 6 because the verify covered the six files of the baselined folder.
    EXPECT_EQ(window().get_result_detail(), "All 6 files match the baseline");
}

// Each way the preview can fail must close the dialog, report the error as a status of kind 2, and
// leave the counts at zero and the window not busy.
TEST_F(Preview, FailuresCloseTheDialogWithTheirText) {
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> setup;
        bool refuse_threads;
        QString status;
    };
    // "no_baseline" has no baseline file at all. "damaged_baseline" writes 64 'Z' bytes where the
    // baseline goes, which the loader rejects by its header. "no_thread" refuses the start of the
    // background thread.
    const Case cases[] = {
        {"no_baseline", [](const fs::path&) {}, false,
         "Failed to load baseline: I/O error: " + to_qstring(test::not_found_text())},
        {"damaged_baseline",
         [](const fs::path& game) { write_file(game / ".qvantis", std::string(64, 'Z')); }, false,
         "Failed to load baseline: Invalid manifest magic header"},
        {"no_thread", [](const fs::path&) {}, true,
         "Cannot compare with the baseline: " + to_qstring(test::refused_thread_text())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // dir.write returns the path of the written file, so two parent_path calls go from
        // "<name>/data/x.pak" back up to "<name>".
        const fs::path game = dir.write(c.name + "/data/x.pak", "x").parent_path().parent_path();
        c.setup(game);
        open_folder(game);
        HeldThreads held;
        if (c.refuse_threads) held.refuse_all();
        on_prepare_update_baseline(window(), state_);
        // Lets any held thread finish. When threads are refused, none was held and this does
        // nothing.
        held.run_all();
        ASSERT_TRUE(preview_done());
        EXPECT_FALSE(window().get_update_dialog_open());
        EXPECT_EQ(window().get_status_kind(), 2);
        EXPECT_EQ(window().get_status_text(), c.status);
        EXPECT_EQ(window().get_preview_added() + window().get_preview_missing(), 0);
        EXPECT_FALSE(window().get_busy());
    }
}

// Neither case may open the dialog, enter the loading state or start a thread; the held count of
// zero proves no thread was asked for.
TEST_F(Preview, DoesNotOpenWhileBusyOrWithoutFolder) {
    struct Case {
        const char* name;
        bool busy;
        QString folder;
    };
    // The "busy" case has a real folder, so only the busy flag stops it. The "no_folder" case is
    // idle with an empty folder path.
    const Case cases[] = {{"busy", true, text(dir.path())}, {"no_folder", false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldThreads held;
        window().set_busy(c.busy);
        window().set_folder_path(c.folder);
        on_prepare_update_baseline(window(), state_);
        EXPECT_FALSE(window().get_update_dialog_open());
        EXPECT_FALSE(window().get_preview_loading());
        EXPECT_EQ(held.held(), 0u);
    }
}

// ---------------------------------------------------------------------------
// Diagnostic report

VerifyReport report_with_findings() {
    // One finding of each of the four kinds. Only the size mismatch carries sizes, and the
    // untracked file has no hint, which the report shows as "-". The second path holds a backtick
    // and a pipe, which the expected text shows unchanged inside the table.
    VerifyReport report;
    report.findings = {
        {FindingKind::Missing, 0, 0, "bin/steam_api64.dll", std::string(HINT_QUARANTINED)},
        {FindingKind::SizeMismatch, 120, 100, "data/a`b|c.pak", std::string(HINT_TRUNCATED)},
        {FindingKind::HashMismatch, 0, 0, "data/b.pak", std::string(HINT_CORRUPTED)},
        {FindingKind::Untracked, 0, 0, "readme.txt", std::nullopt},
    };
    report.files_checked = 42;
    report.bytes_read = 131072;  // 0.125 MiB: the tie goes to the even digit
    // 1234 ms is shown as "1.23s" with two decimals.
    report.elapsed_ms = 1234;
    report.verdict = Verdict::Fail;
    return report;
}

// Compares the whole Markdown text. With findings, a table follows the summary, one row per
// finding in order. A default report shows status Pass, zero counts and the all-clean line instead
// of a table.
TEST(DiagnosticReport, ExactText) {
    struct Case {
        const char* name;
        VerifyReport report;
        std::string folder;
        std::string expected;
    };
    const Case cases[] = {
        {"findings", report_with_findings(), "/games/My `Game`|1",
         "# Quorvantis Diagnostic Report\n"
         "\n"
         "- **Target Path:** `/games/My `Game`|1`\n"
         "- **Status:** Fail\n"
         "- **Files Scanned:** 42\n"
         "- **Total Bytes Read:** 0.12 MB\n"
         "- **Elapsed Time:** 1.23s\n"
         "\n"
         "### Anomalies Detected\n"
         "\n"
         "| Type | Path | Diagnostic Hint |\n"
         "|---|---|---|\n"
         "| Missing | `bin/steam_api64.dll` | Likely quarantined by Windows Defender or antivirus |\n"
         "| Size Mismatch | `data/a`b|c.pak` | File size altered or truncated |\n"
         "| Hash Mismatch | `data/b.pak` | Content corrupted or modified |\n"
         "| Untracked | `readme.txt` | - |\n"},
        {"clean", VerifyReport{}, "/g",
         "# Quorvantis Diagnostic Report\n"
         "\n"
         "- **Target Path:** `/g`\n"
         "- **Status:** Pass\n"
         "- **Files Scanned:** 0\n"
         "- **Total Bytes Read:** 0.00 MB\n"
         "- **Elapsed Time:** 0.00s\n"
         "\n"
         "\u2705 **All files verified clean against baseline.**\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(build_diagnostic_report(c.report, c.folder), c.expected);
    }
}

using CopyReport = AppFixture;

// The handler copies the Markdown for the last report, built with the folder path the window
// shows, and reports success or the clipboard's error in the status line.
TEST_F(CopyReport, PutsTheLastReportOnTheClipboard) {
    struct Case {
        const char* name;
        bool has_report;
        std::optional<std::string> clipboard_error;  // what the clipboard answers
        int status_kind;
        QString status;
    };
    // With no report, nothing is copied and the status is left exactly as the loop sets it. A held
    // clipboard gives kind 2 and the clipboard's own text after the "Clipboard error: " prefix.
    const Case cases[] = {
        {"no_verify_yet", false, std::nullopt, 4, "left alone"},
        {"copied", true, std::nullopt, 1, "Report copied to clipboard!"},
        {"clipboard_held", true, std::string(CLIPBOARD_HELD), 2,
         "Clipboard error: The native clipboard is not accessible due to being held by another party."},
    };
    // The folder path set here becomes the report's target path, which is why expected_copies is
    // built with "/games/g".
    window().set_folder_path("/games/g");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared at the start of each case so a report left by the previous case cannot leak in.
        state_->last_report.reset();
        if (c.has_report) state_->last_report = report_with_findings();
        // A known status before each call shows whether the handler touched the status line at
        // all.
        window().set_status_kind(4);
        window().set_status_text("left alone");
        fake::Clipboard clipboard;
        // An empty fail_with lets the fake accept the text. A set value makes it refuse with that
        // message and still be checked for what it was handed.
        clipboard.fail_with = c.clipboard_error;
        on_copy_report(window(), state_, clipboard);
        EXPECT_EQ(window().get_status_kind(), c.status_kind);
        EXPECT_EQ(window().get_status_text(), c.status);
        const std::vector<std::string> expected_copies =
            c.has_report ? std::vector<std::string>{build_diagnostic_report(report_with_findings(), "/games/g")}
                         : std::vector<std::string>{};
        EXPECT_EQ(clipboard.texts, expected_copies);
    }

    // The platform's own clipboard holds the text exactly: line feeds, no carriage returns.
    state_->last_report = report_with_findings();
    // Runs the handler once more against the platform's clipboard, to prove the text reaches the
    // system unchanged.
    on_copy_report(window(), state_, *platform_services().clipboard);
    EXPECT_EQ(window().get_status_text(), "Report copied to clipboard!");
    EXPECT_EQ(test::system_clipboard_text(), to_qstring(build_diagnostic_report(report_with_findings(), "/games/g")));
}

// ---------------------------------------------------------------------------
// Ignore file

TEST(IgnoreLine, AFindingPathIgnoresExactlyItself) {
    // `line` is the expected ignore-file line for `path`. A decoy is a path that the unescaped
    // text, read as a glob, would also match, so it must not match the escaped line.
    struct Case {
        const char* name;
        std::string path;
        std::optional<std::string> line;    // nothing: refused
        std::optional<std::string> decoy;   // what the path written verbatim would also ignore
    };
    // Glob metacharacters are wrapped in brackets, and "[" becomes "[[]". A leading "#" is
    // bracketed so it is not read as a comment, while an inner "#" stays. Leading and trailing
    // blanks are bracketed so trimming keeps them, with the no-break space wrapped in braces. Line
    // feeds and carriage returns are refused.
    const Case cases[] = {
        {"ordinary", "data/level 1.pak", "data/level 1.pak", std::nullopt},
        {"comma_and_bracket_close", "a,b]c", "a,b]c", std::nullopt},
        {"star", "mods/a*b.pak", "mods/a[*]b.pak", "mods/aXXb.pak"},
        {"every_metacharacter", "x?[y]{z}.dat", "x[?][[]y][{]z[}].dat", "xQyz.dat"},
        {"leading_hash", "#notes.txt", "[#]notes.txt", std::nullopt},
        {"inner_hash", "a/#b", "a/#b", std::nullopt},
        {"leading_space", " a.txt", "[ ]a.txt", "a.txt"},
        {"trailing_tab", "a.txt\t", "a.txt[\t]", "a.txt"},
        {"leading_no_break_space", "\u00A0a.txt", "{\u00A0}a.txt", "a.txt"},
        {"line_feed", "a\nb", std::nullopt, std::nullopt},
        {"carriage_return", "a\rb", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // literal_pattern returns either the line or an error text. The presence of a value must
        // match whether the case expects a line.
        const auto line = literal_pattern(c.path);
        ASSERT_EQ(line.has_value(), c.line.has_value());
        if (!line) {
            EXPECT_EQ(line.error(), "Cannot ignore this file: its path contains a line break.");
            continue;
        }
        EXPECT_EQ(*line, *c.line);
        // Read back as the scan reads the file.
        test::TempDir folder;
        // Writes the line into a real ignore file and loads it as the scan does, so the escaping
        // is checked through the matcher's real parsing and not just as a string.
        folder.write(".quorvantisignore", *line + "\n");
        const IgnoreMatcher matcher = load_ignore_file(folder.path());
        EXPECT_TRUE(is_ignored(matcher, c.path));
        if (c.decoy) {
            EXPECT_FALSE(is_ignored(matcher, *c.decoy));
        }
    }
}

// Each test gets an empty "game" folder opened in the window, whose ignore file is the one the
// handlers edit.
class IgnoreEditing : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        game = dir.path() / "game";
        fs::create_directories(game);
        open_folder(game);
    }

    // Puts the findings into both the shown list and the last report, then sets the corrupted
    // banner and clears needs_reverify. Tests can then see whether an ignore action cleared the
    // banner or asked for a verify.
    void set_findings(std::vector<Finding> findings) {
        state_->findings = findings;
        state_->last_report = VerifyReport{findings, 3, 0, 0, decide_verdict(findings)};
        window().set_result_kind(3);
        window().set_result_title("CORRUPTED — Anomalies detected");
        window().set_needs_reverify(false);
    }

    // Repeats the two user steps: open the ignore dialog for the path, then confirm. The add
    // handler acts on the path the dialog holds.
    void confirm_ignore(const QString& path) {
        on_ignore_finding(window(), path);
        on_add_ignore_pattern(window(), state_);
    }

    fs::path ignore_file() const { return game / ".quorvantisignore"; }

    fs::path game;
};

// The second path holds "[", "]" and "*", so ignoring it exercises the escaping done on confirm.
const std::vector<Finding> THREE_FINDINGS = {
    {FindingKind::Missing, 0, 0, "data/a.pak", std::nullopt},
    {FindingKind::HashMismatch, 0, 0, "mods/[v2]*.pak", std::string(HINT_CORRUPTED)},
    {FindingKind::Untracked, 0, 0, "readme.txt", std::nullopt},
};

// After each confirm, the ignore file must gain one escaped line and keep its earlier bytes. The
// dialog must close, and the finding must leave the shown list but stay in the last report.
TEST_F(IgnoreEditing, ConfirmingAppendsTheLineAndDropsTheFinding) {
    struct Case {
        const char* name;
        std::optional<std::string> before;  // nothing: no ignore file
        QString path;
        std::string after;
        QString shown_pattern;
    };
    // Room for "data/a.pak\n" and not a byte more: the file then holds exactly the cap.
    const std::string full = "*.ogg\n" + std::string(IGNORE_FILE_MAX_BYTES - 6 - 11 - 1, '#') + "\n";
    // "no_final_newline" gets a "\n" before the appended line. "crlf_kept" and "not_utf8_kept"
    // leave the earlier bytes exactly as they were. "glob_characters" writes and shows the escaped
    // form.
    const Case cases[] = {
        {"no_file", std::nullopt, "data/a.pak", "data/a.pak\n", "data/a.pak"},
        {"fills_the_cap_exactly", full, "data/a.pak", full + "data/a.pak\n", "data/a.pak"},
        {"no_final_newline", "*.bak", "data/a.pak", "*.bak\ndata/a.pak\n", "data/a.pak"},
        {"crlf_kept", "one\r\ntwo\r\n", "data/a.pak", "one\r\ntwo\r\ndata/a.pak\n", "data/a.pak"},
        {"not_utf8_kept", "\xff\xfe", "data/a.pak", "\xff\xfe\ndata/a.pak\n", "data/a.pak"},
        {"glob_characters", std::nullopt, "mods/[v2]*.pak", "mods/[[]v2][*].pak\n", "mods/[[]v2][*].pak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes any ignore file left by the previous case, so each case starts from its own
        // `before`.
        fs::remove(ignore_file());
        if (c.before) write_file(ignore_file(), *c.before);
        set_findings(THREE_FINDINGS);

        confirm_ignore(c.path);
        EXPECT_EQ(read_text(ignore_file()), c.after);
        EXPECT_FALSE(window().get_ignore_dialog_open());
        EXPECT_EQ(window().get_ignore_target_path(), "");
        EXPECT_EQ(window().get_status_kind(), 1);
        EXPECT_EQ(window().get_status_text(),
                  "Added to .quorvantisignore: " + c.shown_pattern + ". Run Verify to re-check the folder.");
        ASSERT_EQ(state_->findings.size(), 2u);
        // The ignored path must be the one dropped, so none of the two remaining findings may
        // carry it.
        for (const Finding& f : state_->findings) EXPECT_NE(to_qstring(f.path), c.path);
        EXPECT_EQ(state_->last_report->findings.size(), 3u);  // the report keeps it until the next verify
        EXPECT_EQ(window().get_finding_count(), 2);
        EXPECT_EQ(window().get_finding_rows()->count(), 2);
        // Kind 3 is the corrupted banner set by set_findings. Because findings remain, ignoring
        // one must not clear it or ask for a verify.
        EXPECT_EQ(window().get_result_kind(), 3);  // findings are left: the banner stays
        EXPECT_FALSE(window().get_needs_reverify());
    }
}

// Ignoring a finding rebuilds the rows with the current tab's filter and recounts each kind. Only
// when the last finding goes are the banner cleared and a verify asked for.
TEST_F(IgnoreEditing, IgnoringTheLastFindingClearsTheResult) {
    set_findings({THREE_FINDINGS[0], THREE_FINDINGS[2]});
    // Filter 1 shows only Missing findings. After data/a.pak is ignored, the tab is empty even
    // though the untracked readme.txt remains.
    window().set_findings_filter(1);  // Missing tab
    confirm_ignore("data/a.pak");
    EXPECT_EQ(window().get_finding_rows()->count(), 0);  // rebuilt with the tab's filter
    EXPECT_EQ(window().get_untracked_count(), 1);
    EXPECT_EQ(window().get_missing_count(), 0);
    EXPECT_FALSE(window().get_needs_reverify());

    confirm_ignore("readme.txt");
    EXPECT_EQ(window().get_finding_count(), 0);
    EXPECT_EQ(window().get_untracked_count(), 0);
    EXPECT_EQ(window().get_result_kind(), 0);
    EXPECT_EQ(window().get_result_title(), "");
    EXPECT_TRUE(window().get_needs_reverify());
    // Both confirms appended in order to a file that did not exist before the first.
    EXPECT_EQ(read_text(ignore_file()), "data/a.pak\nreadme.txt\n");
}

// Every way an append can fail must leave the ignore file, the folder's entries and the findings
// as they were, and show a kind 2 status. The `admin` text covers failures to write to the name
// itself.
TEST_F(IgnoreEditing, AFailedAppendChangesNothing) {
    const QString admin =
        "Failed to update .quorvantisignore. Ensure the folder is not read-only and run as Administrator.";
    struct Case {
        const char* name;
        std::function<bool(const fs::path& game)> setup;  // false: this system makes no links
        QString path;
        std::uint64_t size_limit;  // 0: none
        QString status;
    };
    // "disk_refuses_the_write" starts with a 61-byte file and a 64-byte limit, so the 11-byte line
    // (72 bytes) cannot fit. "link_at_the_name" makes the ignore file a link to another file,
    // which must come out unchanged.
    const Case cases[] = {
        {"folder_at_the_name",
         [](const fs::path& g) {
             fs::create_directory(g / ".quorvantisignore");
             return true;
         },
         "data/a.pak", 0, admin},
#ifndef _WIN32
        // FIFOs are POSIX's.
        {"fifo_at_the_name",
         [](const fs::path& g) {
             ::mkfifo((g / ".quorvantisignore").c_str(), 0644);
             return true;
         },
         "data/a.pak", 0, admin},
#endif
        {"link_at_the_name",
         [](const fs::path& g) {
             write_file(g / "elsewhere.txt", "untouched\n");
             return test::make_symlink("elsewhere.txt", g / ".quorvantisignore", test::LinkTo::File);
         },
         "data/a.pak", 0, admin},
        {"disk_refuses_the_write",
         [](const fs::path& g) {
             write_file(g / ".quorvantisignore", std::string(60, 'p') + "\n");
             return true;
         },
         "data/a.pak", 64, admin},
        {"file_over_the_size_cap",
         [](const fs::path& g) {
             write_file(g / ".quorvantisignore", std::string(IGNORE_FILE_MAX_BYTES + 1, '#'));
             return true;
         },
         "data/a.pak", 0, "Cannot update .quorvantisignore: the file is larger than 4 MiB."},
        // "data/a.pak\n" is 11 bytes: one more than the room left.
        {"line_would_take_it_past_the_cap",
         [](const fs::path& g) {
             // The '#' run holds cap − 17 bytes, so the file is 6 + (cap − 17) + 1 = cap − 10
             // bytes. Adding 11 more would make it cap + 1.
             write_file(g / ".quorvantisignore", "*.ogg\n" + std::string(IGNORE_FILE_MAX_BYTES - 6 - 10 - 1, '#') + "\n");
             return true;
         },
         "data/a.pak", 0, "Cannot update .quorvantisignore: it would grow past 4 MiB."},
        {"line_break_in_path", [](const fs::path&) { return true; }, "data/a\n*.pak", 0,
         "Cannot ignore this file: its path contains a line break."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wipes and recreates the folder so a directory, FIFO or link from the previous case does
        // not remain at the name.
        fs::remove_all(game);
        fs::create_directories(game);
        // Only the link case can return false, when make_symlink reports that this system cannot
        // make links. The case is skipped with a note instead of failing.
        if (!c.setup(game)) {
            std::cout << "Case " << c.name << " left out: " << test::NO_LINKS_HERE << "\n";
            continue;
        }
        // A snapshot of the folder's entries, compared afterwards, catches a temporary file left
        // by a failed write.
        const auto entries_before = test::entries(game);
        // symlink_status does not follow links. The bytes are therefore read only when the name is
        // itself a regular file, and the link case checks "elsewhere.txt" instead.
        const auto bytes_before = fs::is_regular_file(fs::symlink_status(ignore_file())) ? read_bytes(ignore_file())
                                                                                            : std::vector<std::uint8_t>{};
        std::vector<Finding> findings = THREE_FINDINGS;
        // Adds a finding whose path holds a line break, so the "line_break_in_path" case confirms
        // a real finding and is refused by the escaping step.
        findings.push_back({FindingKind::Missing, 0, 0, "data/a\n*.pak", std::nullopt});
        set_findings(findings);
        {
            // The limit lives only in this inner scope, so the checks and file reads below run
            // without it.
            std::optional<FileSizeLimit> limit;
            if (c.size_limit != 0) limit.emplace(c.size_limit);
            confirm_ignore(c.path);
        }
        EXPECT_EQ(window().get_status_kind(), 2);
        EXPECT_EQ(window().get_status_text(), c.status);
        EXPECT_FALSE(window().get_ignore_dialog_open());
        EXPECT_EQ(state_->findings, findings);
        EXPECT_EQ(window().get_result_kind(), 3);
        EXPECT_EQ(test::entries(game), entries_before);  // no temporary file left behind
        if (!bytes_before.empty()) {
            EXPECT_EQ(read_bytes(ignore_file()), bytes_before);
        }
        if (fs::exists(game / "elsewhere.txt")) {
            EXPECT_EQ(read_text(game / "elsewhere.txt"), "untouched\n");
        }
    }
}

// Removing a pattern rewrites the file without every line equal to it after trimming, and keeps
// all other lines. A refusal leaves the file, banner and list alone, while a missing pattern
// reloads the lists.
TEST_F(IgnoreEditing, RemovingKeepsEveryOtherLineAsWritten) {
    struct Case {
        const char* name;
        std::optional<std::string> before;  // nothing: no ignore file
        QString pattern;
        std::optional<std::string> after;   // nothing: no ignore file
        std::uint64_t size_limit;           // 0: none
        int status_kind;
        QString status;
        bool reloaded;                      // lists reloaded, banner cleared, re-verify asked for
        std::vector<QString> listed;        // the user patterns shown afterwards
    };
    const QString gone = "That pattern is no longer in .quorvantisignore. Refresh to reload.";
    // Three lines of 40 characters plus their newlines make a 123-byte file. With a 50-byte limit,
    // the 82-byte rewrite cannot be written.
    const std::string k(40, 'k'), r(40, 'r'), x(40, 'x');
    const std::string three_long = k + "\n" + r + "\n" + x + "\n";
    const std::string over_the_cap = "*.bak\n" + std::string(IGNORE_FILE_MAX_BYTES, '#');
    // "twice_and_indented" removes both "a.pak" and its indented copy but keeps the commented
    // lines, and "keep  " is listed trimmed. "crlf_rewritten" and "only_line" show that a
    // successful rewrite uses "\n" endings: a final newline is added after "three", and an empty
    // file is kept. "not_utf8" is treated as the pattern being gone and lists nothing.
    const Case cases[] = {
        {"built_in", "*.log\n", "*.log", "*.log\n", 0, 2, "\"*.log\" is a built-in default and cannot be removed",
         false, {"*.log"}},
        {"twice_and_indented", "a.pak\n  a.pak\t\n# a.pak\n#a.pak\nkeep  \n", "a.pak", "# a.pak\n#a.pak\nkeep  \n", 0,
         1, "Removed \"a.pak\". Run Verify to have it counted again.", true, {"keep"}},
        {"crlf_rewritten", "one\r\ntwo\r\nthree", "two", "one\nthree\n", 0, 1,
         "Removed \"two\". Run Verify to have it counted again.", true, {"one", "three"}},
        {"blank_lines_kept", "a\n\n  \nb\n", "b", "a\n\n  \n", 0, 1,
         "Removed \"b\". Run Verify to have it counted again.", true, {"a"}},
        {"only_line", "solo\n", "solo", "", 0, 1, "Removed \"solo\". Run Verify to have it counted again.", true, {}},
        {"not_there", "a\n", "zzz", "a\n", 0, 3, gone, true, {"a"}},
        {"file_deleted", std::nullopt, "a", std::nullopt, 0, 3, gone, true, {}},
        {"not_utf8", "\xff\na\n", "a", "\xff\na\n", 0, 3, gone, true, {}},
        {"disk_refuses_the_write", three_long, QString::fromStdString(r), three_long, 50, 2,
         "Cannot write .quorvantisignore: " + FileSizeLimit::refusal(), false,
         {QString::fromStdString(k), QString::fromStdString(r), QString::fromStdString(x)}},
        {"file_over_the_size_cap", over_the_cap, "*.bak", over_the_cap, 0, 2,
         "Cannot update .quorvantisignore: the file is larger than 4 MiB.", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(ignore_file());
        if (c.before) write_file(ignore_file(), *c.before);
        // Opens the list first so the user-pattern model exists before the remove, as it does when
        // Remove is clicked in the dialog.
        on_open_ignore_list(window());
        // Sets the banner and clears needs_reverify so a reload, which clears the one and sets the
        // other, can be told apart from a refusal.
        window().set_result_kind(3);
        window().set_needs_reverify(false);
        {
            std::optional<FileSizeLimit> limit;
            if (c.size_limit != 0) limit.emplace(c.size_limit);
            on_remove_pattern(window(), c.pattern);
        }
        EXPECT_EQ(window().get_status_kind(), c.status_kind);
        EXPECT_EQ(window().get_status_text(), c.status);
        ASSERT_EQ(fs::exists(ignore_file()), c.after.has_value());
        if (c.after) {
            EXPECT_EQ(read_text(ignore_file()), *c.after);
        }
        // The game folder holds only the ignore file when there is one, so no temporary file is
        // left either way.
        EXPECT_EQ(test::entries(game).size(), c.after ? 1u : 0u);  // no temporary file left behind
        EXPECT_EQ(window().get_needs_reverify(), c.reloaded);
        EXPECT_EQ(window().get_result_kind(), c.reloaded ? 0 : 3);
        EXPECT_TRUE(window().get_ignore_list_open());
        EXPECT_EQ(patterns(window().get_user_patterns()), c.listed);
        EXPECT_EQ(window().get_user_pattern_count(), static_cast<int>(c.listed.size()));
    }
}

// A list kept by hand grows by a line per ignored file: the scan, the Ignore
// List's rows and the next Ignore all still use every line of a long one.
TEST_F(IgnoreEditing, ALongHandKeptListIsUsedWhole) {
    // A broad "*.pak" first, then 10,000 exact paths numbered 100000 to 109999, so the last line
    // is "ignored_109999.bin".
    std::string list = "*.pak\n";
    for (int i = 0; i < 10000; ++i) list += "Content/Mods/ignored_" + std::to_string(100000 + i) + ".bin\n";
    write_file(ignore_file(), list);

    // Both the first and the very last line must take effect in the matcher the scan uses.
    const IgnoreMatcher matcher = load_ignore_file(game);
    EXPECT_TRUE(is_ignored(matcher, "b.pak"));
    EXPECT_TRUE(is_ignored(matcher, "Content/Mods/ignored_109999.bin"));
    const IgnoreModels models = build_ignore_models(text(game));
    // 10,001 user rows: the "*.pak" line plus the 10,000 paths.
    ASSERT_EQ(models.user_count, 10001);
    EXPECT_EQ(models.user->rows().back(), (IgnorePatternRow{"Content/Mods/ignored_109999.bin", false}));

    set_findings(THREE_FINDINGS);
    // The append works on this long file too, and the whole list is kept ahead of the new line.
    confirm_ignore("readme.txt");
    EXPECT_EQ(window().get_status_kind(), 1);
    EXPECT_EQ(read_text(ignore_file()), list + "readme.txt\n");
}

// Remove clicked in a long Ignore List, scrolled down: the file loses that line
// and the list shown loses that one row in place; the dialog stays where it
// was scrolled, with the next pattern now in the removed row's place.
TEST_F(IgnoreEditing, RemovingFromALongListTakesOutOneRowInPlace) {
    std::string list;
    for (int i = 0; i < 3000; ++i) list += "Saved/Slot" + std::to_string(i) + "/**\n";
    write_file(ignore_file(), list);
    // Shows the real window and opens the Ignore List through its button, so the rows are real
    // delegate items.
    ASSERT_TRUE(harness_->show());
    ASSERT_TRUE(harness_->click(QStringLiteral("ignoreListButton")));
    ASSERT_TRUE(harness_->settle());
    const auto model = window().get_user_patterns();
    ASSERT_EQ(model->count(), 3000);
    QObject* flickable = harness_->item(QStringLiteral("patternScroll"))->property("contentItem").value<QObject*>();
    ASSERT_NE(flickable, nullptr);
    // Scrolls the list's content far down, so the row to be removed is well past the start.
    flickable->setProperty("contentY", 44.0 * 2000);
    ASSERT_TRUE(harness_->settle());

    // The first row wholly in view.
    const double view_top = harness_->item(QStringLiteral("scrollArea"))->mapToScene({0, 0}).y();
    // Picks the visible row whose top is highest while still at or below the top of the scroll
    // area: the first row wholly in view.
    QQuickItem* row = nullptr;
    for (QQuickItem* r : harness_->items(QStringLiteral("UserPatternRowView"))) {
        const double top = r->mapToScene({0, 0}).y();
        if (r->isVisible() && top >= view_top && (!row || top < row->mapToScene({0, 0}).y())) row = r;
    }
    ASSERT_NE(row, nullptr);
    QQuickItem* remove = nullptr;
    for (QQuickItem* child : row->findChildren<QQuickItem*>())
        if (child->objectName() == QStringLiteral("removeButton")) remove = child;
    ASSERT_NE(remove, nullptr);
    // The row's model index and on-screen place are noted before the click, to check afterwards
    // that the next pattern fills that place.
    const int index = row->property("index").toInt();
    const QPointF place = row->mapToScene({0, 0});
    std::vector<std::pair<int, int>> removed;
    // Records each removed range. Together with the reset spy, this proves the model dropped one
    // row and was not rebuilt.
    QObject::connect(model.get(), &IgnorePatternRowModel::rowsRemoved,
                     [&](const QModelIndex&, int first, int last) { removed.emplace_back(first, last); });
    QSignalSpy resets(model.get(), &IgnorePatternRowModel::modelReset);
    harness_->click(*remove);
    ASSERT_TRUE(harness_->settle());

    const std::string gone = "Saved/Slot" + std::to_string(index) + "/**";
    EXPECT_EQ(window().get_status_text(), QStringLiteral("Removed \"%1\". Run Verify to have it counted again.")
                                              .arg(QString::fromStdString(gone)));
    std::string expected = list;
    // The expected file is the original with that one line and its newline erased; every other
    // line stays byte for byte.
    expected.erase(expected.find(gone + "\n"), gone.size() + 1);
    EXPECT_EQ(read_text(ignore_file()), expected);
    EXPECT_EQ(window().get_user_patterns(), model) << "the list shown is the same one";
    EXPECT_EQ(removed, (std::vector<std::pair<int, int>>{{index, index}}));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(window().get_user_pattern_count(), 2999);
    EXPECT_TRUE(window().get_ignore_list_open());
    // An unchanged contentY shows that the view did not jump when the row went.
    EXPECT_EQ(flickable->property("contentY").toReal(), 44.0 * 2000);
    bool next_in_place = false;
    // The row now at the removed row's place must show the pattern that followed it, index + 1.
    for (QQuickItem* r : harness_->items(QStringLiteral("UserPatternRowView"))) {
        if (!r->isVisible() || r->mapToScene({0, 0}) != place) continue;
        next_in_place = r->property("pattern").toString() == QStringLiteral("Saved/Slot%1/**").arg(index + 1);
    }
    EXPECT_TRUE(next_in_place);
}

// A line beyond the matcher's room is marked; removing a line before it makes
// room, and the mark goes in place: the other rows stay as they were.
TEST_F(IgnoreEditing, RemovingALineCanLetALaterOneApply) {
    // Lines with no literal start or end: sixteen of these fill what every path may meet.
    auto loose = [](int i) { return "*" + std::string(4000, '?') + std::to_string(10 + i) + "*"; };
    std::string list;
    for (int i = 0; i < 17; ++i) list += loose(i) + "\n";
    write_file(ignore_file(), list);
    on_open_ignore_list(window());
    const auto model = window().get_user_patterns();
    ASSERT_EQ(model->count(), 17);
    // With 17 such lines, the last is marked as not applied while the first applies.
    EXPECT_FALSE(model->rows().back().applied);
    EXPECT_TRUE(model->rows().front().applied);
    QSignalSpy resets(model.get(), &IgnorePatternRowModel::modelReset);
    QSignalSpy changes(model.get(), &IgnorePatternRowModel::dataChanged);

    // Removing the first line frees room for the one marked.
    on_remove_pattern(window(), QString::fromStdString(loose(0)));
    EXPECT_EQ(window().get_user_patterns(), model);
    // 16 rows remain and every one applies. There is one dataChanged signal and no reset: the
    // update happens in place.
    ASSERT_EQ(model->count(), 16);
    EXPECT_TRUE(std::ranges::all_of(model->rows(), [](const IgnorePatternRow& row) { return row.applied; }));
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(changes.count(), 1);
    // The marked line was row 16 of 17. Once row 0 is gone it sits at row 15, the only row whose
    // data changed.
    EXPECT_EQ(changes.front().at(0).value<QModelIndex>().row(), 15);
}

// Opening the list reads the ignore file into user rows, each marked whether it applies, next to
// the built-in rows, and collapses the built-in section.
TEST_F(IgnoreEditing, IgnoreListShowsBuiltInsAndTheFilesPatterns) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
        std::vector<QString> user;
        std::vector<bool> applied = {};  // none: every row applies
    };
    // User rows are trimmed. Comments and blank lines are skipped, duplicates are kept, a CRLF
    // ending is dropped, and a backslash stays as written. "[bad", "{a,{b}}" and "x{y" are listed
    // but marked as not applying. A missing, non-UTF-8 or over-cap file gives no user rows.
    const Case cases[] = {
        {"trimmed_no_comments_duplicates_kept", "  *.bak  \n# comment\n\nsaves\\slot1.sav\r\n*.bak", {"*.bak", "saves\\slot1.sav", "*.bak"}},
        {"lines_that_do_not_apply_marked", "# x\n[bad\n*.bak\n\n{a,{b}}\nx{y\n", {"[bad", "*.bak", "{a,{b}}", "x{y"},
         {false, true, false, false}},
        {"no_file", std::nullopt, {}},
        {"not_utf8", "good\n\xc3\x28\n", {}},
        {"over_the_size_cap", "*.bak\n" + std::string(IGNORE_FILE_MAX_BYTES, '#'), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(ignore_file());
        if (c.file) write_file(ignore_file(), *c.file);
        // The section is expanded and the list closed first, so opening can be seen to collapse
        // the section and to open the list.
        window().set_builtin_patterns_expanded(true);
        window().set_ignore_list_open(false);
        on_open_ignore_list(window());
        EXPECT_TRUE(window().get_ignore_list_open());
        EXPECT_FALSE(window().get_builtin_patterns_expanded());
        EXPECT_EQ(patterns(window().get_user_patterns()), c.user);
        std::vector<bool> applied;
        for (const IgnorePatternRow& row : window().get_user_patterns()->rows()) applied.push_back(row.applied);
        EXPECT_EQ(applied, c.applied.empty() ? std::vector<bool>(c.user.size(), true) : c.applied);
        EXPECT_EQ(window().get_user_pattern_count(), static_cast<int>(c.user.size()));
        const auto builtin = window().get_builtin_patterns();
        // Nine built-in rows, each compared as a row with its flag set to true, from "*.log" first
        // to the ignore file's own name last.
        ASSERT_EQ(builtin->count(), 9);
        EXPECT_EQ(builtin->rows().front(), (IgnorePatternRow{"*.log", true}));
        EXPECT_EQ(builtin->rows().back(), (IgnorePatternRow{".quorvantisignore", true}));
        on_close_ignore_list(window());
        EXPECT_FALSE(window().get_ignore_list_open());
    }
}

// Asking to ignore a finding opens the ignore dialog only when the window is idle and has a
// folder, and opening it closes the Update Baseline dialog.
TEST_F(IgnoreEditing, IgnoreFindingOpensTheDialogWhenIdle) {
    struct Case {
        const char* name;
        bool busy;
        bool folder;
        QString path;
        bool opens;
        bool critical;
    };
    // "bin/Game.exe" is flagged as critical and "data/a.pak" is not. When the dialog does not
    // open, no target is stored and the critical flag stays false.
    const Case cases[] = {
        {"critical_binary", false, true, "bin/Game.exe", true, true},
        {"ordinary_file", false, true, "data/a.pak", true, false},
        {"busy", true, true, "data/a.pak", false, false},
        {"no_folder", false, false, "data/a.pak", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Closes any dialog left by the previous case, so its target path does not carry over.
        on_close_ignore_file(window());
        window().set_busy(c.busy);
        window().set_folder_path(c.folder ? text(game) : QString());
        // The update dialog is opened first, to show that it is closed only when the ignore dialog
        // takes its place.
        window().set_update_dialog_open(true);
        on_ignore_finding(window(), c.path);
        EXPECT_EQ(window().get_ignore_dialog_open(), c.opens);
        EXPECT_EQ(window().get_update_dialog_open(), !c.opens);
        EXPECT_EQ(window().get_ignore_target_critical(), c.critical);
        EXPECT_EQ(window().get_ignore_target_path(), c.opens ? c.path : QString());
    }
    on_close_ignore_file(window());
    EXPECT_FALSE(window().get_ignore_dialog_open());
    EXPECT_EQ(window().get_ignore_target_path(), "");
}

// ---------------------------------------------------------------------------
// Drag and drop

using DragDrop = AppFixture;

TEST_F(DragDrop, DroppingAPathAppliesItsFolder) {
    // The canonical root makes expected paths match those the window shows after it resolves a
    // dropped path, which removes ".." segments and links.
    const fs::path root = fs::canonical(dir.path());
    dir.write("game/bin/a.exe", "x");
    dir.write("game/.qvantis", "not a baseline");
    dir.write("one/x.pak", "x");
    dir.write("two/y.pak", "y");
    // The window is shown because drag events are sent to it in the loop below.
    ASSERT_TRUE(harness_->show());  // drags reach only a window on screen

    struct Case {
        const char* name;
        QList<QUrl> urls;
        bool busy;
        bool accepted;
        std::optional<fs::path> applied;  // nothing: the folder stays
        QString status;                   // "" : the status line stays
    };
    auto local = [&](const char* relative) { return QUrl::fromLocalFile(text(root / relative)); };
    // A dropped file gives its folder, and with several URLs only the first is used.
    // "game/bin/../../two" resolves to "two". A local path that does not exist is accepted but
    // changes nothing. A URL with no local path is refused at drag enter. While busy, the drop is
    // accepted and refused with a status text.
    const Case cases[] = {
        {"folder", {local("game")}, false, true, root / "game", ""},
        {"file_gives_its_folder", {local("game/bin/a.exe")}, false, true, root / "game" / "bin", ""},
        {"first_of_three", {local("one/x.pak"), local("two/y.pak"), local("game")}, false, true, root / "one", ""},
        {"baseline_file_starts_no_verify", {local("game/.qvantis")}, false, true, root / "game", ""},
        {"path_through_dots", {local("game/bin/../../two")}, false, true, root / "two", ""},
        {"does_not_exist", {local("nowhere")}, false, true, std::nullopt, ""},
        {"remote_only", {QUrl("https://example.com/game.zip")}, false, false, std::nullopt, ""},
        {"while_busy", {local("game")}, true, true, std::nullopt,
         "Cannot change folder while an operation is running. Cancel it first."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets folder, status and busy flag so each case shows what its own drop changed.
        window().set_folder_path("before");
        window().set_status_text("");
        window().set_busy(c.busy);
        QMimeData data;
        data.setUrls(c.urls);

        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Marks the event unaccepted before sending, so isAccepted shows only what the window's
        // handling decided.
        enter.ignore();
        QCoreApplication::sendEvent(harness_->quick_window(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);

        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        drop.ignore();
        QCoreApplication::sendEvent(harness_->quick_window(), &drop);
        EXPECT_EQ(drop.isAccepted(), c.accepted);
        EXPECT_EQ(window().get_folder_path(), "before");  // applied from the event loop, not inside the drop
        // Runs the posted work, and only then are the folder and status applied.
        QCoreApplication::processEvents();

        EXPECT_EQ(window().get_busy(), c.busy);
        if (c.applied) {
            EXPECT_EQ(window().get_folder_path(), text(*c.applied));
            EXPECT_EQ(window().get_status_kind(), 1);
            EXPECT_EQ(window().get_status_text(), "Loaded: " + text(*c.applied));
            // Every applied drop shows "Create Baseline". Even the "game" folder, which holds a
            // ".qvantis" file, gets this label, because that file is not a valid baseline.
            EXPECT_EQ(window().get_main_action_label(), "Create Baseline");
        } else {
            EXPECT_EQ(window().get_folder_path(), "before");
            EXPECT_EQ(window().get_status_text(), c.status);
        }
    }
}

// The platform's drop set-up, driven by the timer start-up installs. A 1 ms
// period keeps the 200 ticks short; the real period is checked with the handlers.
constexpr std::chrono::milliseconds FAST_TICKS{1};

TEST_F(DragDrop, TheLinuxWindowNeedsNoSetUp) {
    // The DropArea takes drops already: the timer stops at its first tick.
    EXPECT_TRUE(QTest::qWaitFor([&] { return installed_.drop_setup.isNull(); }, 30000));
}

// The timer asks the preparer on each tick and stops once it reports done, or after
// DROP_SETUP_MAX_TICKS ticks. The fake records the window handle passed on each tick.
TEST_F(DragDrop, SetUpStopsWhenDoneOrAtTheLastTick) {
    struct Case {
        const char* name;
        std::optional<int> retries;
        bool shown;
        int ticks;
    };
    // With retries set to n, the fake reports done on tick n + 1, so 0 gives one tick and 3 gives
    // four. With no value it never reports done and the cap is reached.
    const Case cases[] = {
        {"done_at_once", 0, false, 1},
        {"never_done", std::nullopt, false, DROP_SETUP_MAX_TICKS},
        {"done_after_retries", 3, true, 4},  // last: the window stays shown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.shown) {
            ASSERT_TRUE(harness_->show());
        }
        fake::DropPreparer preparer;
        preparer.retries = c.retries;
        // The returned pointer becomes null once the timer has stopped and been deleted.
        const QPointer<QTimer> timer = start_drop_setup(window(), [&]() -> DropPreparer& { return preparer; }, FAST_TICKS);
        ASSERT_TRUE(QTest::qWaitFor([&] { return timer.isNull(); }, 30000));
        // Waits 20 ms past the stop to catch any late tick, which would add to the recorded count.
        QTest::qWait(20);  // no tick comes after the stop
        EXPECT_EQ(preparer.windows.size(), static_cast<std::size_t>(c.ticks));
        // The toolkit's handle once the window has a native one; 0 before.
        const std::uintptr_t expected = c.shown ? static_cast<std::uintptr_t>(harness_->quick_window()->winId()) : 0;
        // Every tick received the same handle.
        for (const std::uintptr_t given : preparer.windows) EXPECT_EQ(given, expected);
    }
}

// The setup timer belongs to the window it was started on. Destroying that window's harness must
// delete the timer and stop all ticks.
TEST_F(DragDrop, NoTickOnceTheWindowIsGone) {
    fake::DropPreparer preparer;
    auto other = std::make_unique<test::WindowHarness>();
    ASSERT_TRUE(other->error().isEmpty());
    const QPointer<QTimer> timer =
        start_drop_setup(other->app(), [&]() -> DropPreparer& { return preparer; }, FAST_TICKS);
    // Waits for at least two ticks so the timer is known to be running before the harness goes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preparer.windows.size() >= 2; }, 30000));
    other.reset();
    EXPECT_TRUE(timer.isNull());  // it went with the window
    const std::size_t ticks = preparer.windows.size();
    QTest::qWait(20);
    EXPECT_EQ(preparer.windows.size(), ticks);
}

// A preparer done at its first tick keeps the drop callback the setup handed it. Calling it stands
// in for a path dropped on the native window.
TEST_F(DragDrop, PathsDroppedOnTheNativeWindowApplyTheirFolder) {
    const fs::path root = fs::canonical(dir.path());
    dir.write("game/bin/a.exe", "x");
    fake::DropPreparer preparer;
    // With 0 retries, setup ends on the first tick and on_drop is set.
    preparer.retries = 0;
    const QPointer<QTimer> timer = start_drop_setup(window(), [&]() -> DropPreparer& { return preparer; }, FAST_TICKS);
    ASSERT_TRUE(QTest::qWaitFor([&] { return timer.isNull(); }, 30000));
    ASSERT_TRUE(preparer.on_drop);

    // A file gives its folder, a folder gives itself, and a missing path leaves the folder as it
    // was.
    const std::pair<fs::path, std::optional<fs::path>> cases[] = {
        {root / "game" / "bin" / "a.exe", root / "game" / "bin"},
        {root / "game", root / "game"},
        {root / "nowhere", std::nullopt},
    };
    for (const auto& [dropped, applied] : cases) {
        SCOPED_TRACE(dropped.string());
        window().set_folder_path("before");
        preparer.on_drop(dropped);
        EXPECT_EQ(window().get_folder_path(), "before");  // posted, not applied inside the window procedure
        // Runs the posted apply, and only then may the folder and status show the dropped path's
        // folder.
        QCoreApplication::processEvents();
        EXPECT_EQ(window().get_folder_path(), applied ? text(*applied) : QString("before"));
        if (applied) {
            EXPECT_EQ(window().get_status_text(), "Loaded: " + text(*applied));
        }
    }
}

}  // namespace
}  // namespace qv
