#pragma once
// Folder scan and ignore rules.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/stop.h"

namespace qv {

inline constexpr std::string_view IGNORE_FILE_NAME = ".quorvantisignore";
inline constexpr std::array<std::string_view, 9> DEFAULT_IGNORE_PATTERNS = {
    "*.log", "*.tmp", "CrashDumps/**", "ShaderCache/**", "Saved/**",
    ".qvantis", ".quorvantis.bin", ".quorvantis.json", ".quorvantisignore"};
// Compiled patterns cost up to a few dozen bytes per byte of the file, so what
// the ignore file may hold is bounded: a larger file counts as unreadable, a
// longer line is dropped like a pattern that does not compile. 4 MiB holds
// tens of thousands of ignored paths, far beyond any list kept by hand.
inline constexpr std::uint64_t IGNORE_FILE_MAX_BYTES = 4 * 1024 * 1024;
inline constexpr std::size_t IGNORE_PATTERN_MAX_BYTES = 4096;
// Brace alternatives multiply a line's compiled size, so the lines together
// get a budget of instructions: a line whose alternatives would go beyond what
// is left is dropped like a bad one, before any is made, and what a line makes
// counts whether or not the matcher then takes it. A line that makes no more
// instructions than it has bytes (every brace-free line) never meets it.
//
// Matching has bounds too. Exact paths (as Ignore writes them), "*.ext" and
// "dir/**" are looked up by hashing, however many there are. Every other line
// takes about one place per byte in one matcher (glob.h): the lines that share
// a literal start or end with a path, and those with neither, together take
// at most 65,536 places that the path is run through, and all lines together
// at most 1,048,576 (tens of thousands of hand-written patterns). A line that
// would go beyond either is dropped like a bad one, so that whatever the file
// holds, reading it takes a bounded time and matching a path bounded time and
// memory on every thread.
inline constexpr std::size_t IGNORE_COMPILED_MAX_OPS = 2 * IGNORE_FILE_MAX_BYTES;

struct ScannedFile {
    std::filesystem::path relative_path;  // native form, relative to the scanned root
    std::uint64_t size = 0;
    std::string record_path;  // to_manifest_path of relative_path
};

// The record path of a native relative path (its code units: bytes on POSIX,
// UTF-16 on Windows): lossy UTF-8 with "/" separators and no leading "/".
std::string to_manifest_path(std::basic_string_view<std::filesystem::path::value_type> native);

// Two scanned files whose names give the same record path: the lossy
// conversion makes x\xFF.dll and x\xFE.dll one text, and on this platform
// back\slash.dll and back/slash.dll are two files. A baseline could not tell
// them apart, so the runs that write one refuse such a folder.
struct RecordPathClash {
    std::filesystem::path first;   // native relative paths, in scan order
    std::filesystem::path second;
    std::string record_path;
};
std::optional<RecordPathClash> find_record_path_clash(const std::vector<ScannedFile>& files);
// Names both files (bytes that are not UTF-8 shown as \xFF) and what to do.
IoError record_path_clash_error(const RecordPathClash& clash);

// `native_relative` appended to `folder` as text, by its own code units (names
// that are not valid UTF-8 on POSIX): never resolved against the root as an
// absolute path would be. An empty one names `folder` itself, as for a scanned
// root that is a single file.
std::filesystem::path in_folder_native(const std::filesystem::path& folder, const std::filesystem::path& native_relative);

class GlobSet;  // glob.h

// What reading the ignore file found beyond its rules: lines that do not
// apply, or a file too large to be read at all.
struct IgnoreFileNote {
    std::size_t unapplied_lines = 0;
    bool too_large = false;
};

// Compiled ignore rules; immutable once built, safe to share between threads.
struct IgnoreMatcher {
    std::vector<std::string> patterns;    // the compiled patterns' texts, built-ins first
    std::shared_ptr<const GlobSet> glob_set;
    // The user's pattern lines (blank and comment lines not counted) that do
    // not apply, by their place among those lines from 0: lines that do not
    // compile, are over long or go beyond a bound of the matcher.
    std::vector<std::size_t> not_applied;
    // The file is larger than IGNORE_FILE_MAX_BYTES: none of it was read.
    bool file_too_large = false;

    IgnoreFileNote note() const { return {not_applied.size(), file_too_large}; }
};

// Platform canonicalisation; the path unchanged when it fails.
std::filesystem::path canonicalize_simple(const std::filesystem::path& path);

IgnoreMatcher build_ignore_matcher(const std::vector<std::string>& lines);
// A stop request ends the reading early with the matcher that ignores nothing:
// the caller is then to give up its run.
IgnoreMatcher load_ignore_file(const std::filesystem::path& folder, StopToken stop = {});
// Which of `lines` (each one pattern line, as the Ignore List shows them) do
// not apply, by their place from 0; the same answer as not_applied of
// build_ignore_matcher, without making the matcher.
std::vector<std::size_t> unapplied_ignore_lines(const std::vector<std::string>& lines);
bool is_ignored(const IgnoreMatcher& matcher, std::string_view record_path);

// A game file the run could not list or read, named in the error: "IO error
// for operation on {file}: {error's text}", with the error's code.
IoError file_error(const std::filesystem::path& file, const IoError& error);

// A stop request ends the listing early with cancelled_error().
IoResult<std::vector<ScannedFile>> scan_folder(const std::filesystem::path& folder, const IgnoreMatcher& matcher,
                                               StopToken stop = {});

}  // namespace qv
