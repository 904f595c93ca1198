#include "core/scan.h"
#include "core/read_file.h"
#include "core/text.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <type_traits>
#include <utility>

#include "core/ordered_work.h"
#include "glob.h"
#include "os/os.h"

namespace qv {

namespace {

// Record path of a native relative path: lossy UTF-8, "/" for "\", no leading "/".
std::string record_path_of(std::string_view native) {
    // Most names are plain ASCII with no "\" and no leading "/": already a record path.
    if (!native.empty() && native.front() != '/' &&
        std::all_of(native.begin(), native.end(), [](char c) { return c != '\\' && static_cast<unsigned char>(c) < 0x80; }))
        return std::string(native);
    std::string out;
    out.reserve(native.size());
    for (std::size_t i = 0; i < native.size();) {
        const auto step = utf8_step(native, i);
        if (step.valid)
            out.append(native.substr(i, step.length));
        else
            out.append("\xEF\xBF\xBD");  // U+FFFD for each maximal ill-formed part
        i += step.length;
    }
    std::replace(out.begin(), out.end(), '\\', '/');
    const auto first = out.find_first_not_of('/');
    out.erase(0, first == std::string::npos ? out.size() : first);
    return out;
}

// Keeps the walked files that the ignore rules leave.
class ScanSink final : public os::FileSink {
public:
    explicit ScanSink(const IgnoreMatcher& matcher) : matcher_(matcher) {}

    std::optional<std::string> keep(const os::NativeString& relative) override {
        std::string record_path = to_manifest_path(relative);
        if (is_ignored(matcher_, record_path)) return std::nullopt;
        return record_path;
    }
    void expect(std::size_t count) override { files.reserve(count); }
    void add(std::filesystem::path relative, std::string record_path, std::uint64_t size) override {
        files.emplace_back(std::move(relative), size, std::move(record_path));
    }

    std::vector<ScannedFile> files;

private:
    const IgnoreMatcher& matcher_;
};

}  // namespace

// Bytes go straight to the lossy conversion; UTF-16 is made UTF-8 first.
template <class Unit>
std::string record_path_of_native(std::basic_string_view<Unit> native) {
    if constexpr (std::is_same_v<Unit, char>)
        return record_path_of(native);
    else
        return record_path_of(os::to_utf8_lossy(os::NativeString(native)));
}

std::string to_manifest_path(std::basic_string_view<std::filesystem::path::value_type> native) {
    return record_path_of_native(native);
}

std::optional<RecordPathClash> find_record_path_clash(const std::vector<ScannedFile>& files) {
    std::unordered_map<std::string_view, const ScannedFile*> seen;
    seen.reserve(files.size());
    for (const ScannedFile& file : files) {
        auto [it, inserted] = seen.try_emplace(file.record_path, &file);
        if (!inserted) return RecordPathClash{it->second->relative_path, file.relative_path, std::string(it->first)};
    }
    return std::nullopt;
}

namespace {

// A name as readable text: valid UTF-8 as it is, every other byte as \xHH.
std::string shown_name(std::string_view native) {
    std::string out;
    for (std::size_t i = 0; i < native.size();) {
        const auto step = utf8_step(native, i);
        if (step.valid) {
            out.append(native.substr(i, step.length));
        } else {
            for (std::size_t k = i; k < i + step.length; ++k) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(native[k]));
                out.append(hex);
            }
        }
        i += step.length;
    }
    return out;
}

}  // namespace

IoError record_path_clash_error(const RecordPathClash& clash) {
    return custom_error(already_exists_code(),
                        shown_name(os::to_utf8_lossy(clash.first.native())) + " and " +
                            shown_name(os::to_utf8_lossy(clash.second.native())) + " would both be recorded as " +
                            clash.record_path +
                            ", so the baseline could not tell them apart. Rename one of them, then try again.");
}

std::filesystem::path in_folder_native(const std::filesystem::path& folder,
                                       const std::filesystem::path& native_relative) {
    return os::join(folder, native_relative.native());
}

std::filesystem::path canonicalize_simple(const std::filesystem::path& path) {
    auto canonical = os::canonical(path);
    return canonical ? std::move(*canonical) : path;
}

namespace {

static_assert(GlobSet::MAX_PATH_POSITIONS == 65536 && GlobSet::MAX_AUTOMATON_POSITIONS == 1048576,
              "the bounds scan.h and the README give");

// The built-ins, then the user's pattern lines in order. A line is dropped when
// it does not compile, is over long, or would go beyond a bound: the
// instructions of all lines together, or one of the matcher's.
class IgnoreRules {
public:
    IgnoreRules() {
        for (const auto pattern : DEFAULT_IGNORE_PATTERNS) add(std::string(pattern), *Glob::compile(pattern));
    }

    void add_line(std::string_view line) {
        const auto pattern = pattern_of_line(line);
        if (!pattern) return;
        const std::size_t index = lines_++;
        if (!apply(*pattern)) matcher_.not_applied.push_back(index);
    }

    IgnoreMatcher finish(const StopToken& stop = {}) && {
        matcher_.glob_set = std::make_shared<const GlobSet>(std::move(globs_).finish(stop));
        if (stop.stop_requested()) return IgnoreMatcher{};
        return std::move(matcher_);
    }

    std::vector<std::size_t> not_applied() && { return std::move(matcher_.not_applied); }

private:
    bool apply(std::string_view pattern) {
        if (pattern.size() > IGNORE_PATTERN_MAX_BYTES) return false;
        std::string text(pattern);
        std::replace(text.begin(), text.end(), '\\', '/');
        // What is made counts, taken or not: so a file of lines that each
        // spell many alternatives, none of which fit, is read in bounded time.
        auto glob = Glob::compile(text, std::max(IGNORE_COMPILED_MAX_OPS - ops_, text.size()));
        if (!glob) return false;
        ops_ = std::min(IGNORE_COMPILED_MAX_OPS, ops_ + glob->op_count());
        return add(std::move(text), *glob);
    }

    bool add(std::string text, const Glob& glob) {
        if (!globs_.add(glob)) return false;
        matcher_.patterns.push_back(std::move(text));
        return true;
    }

    IgnoreMatcher matcher_;
    GlobSet::Builder globs_;
    std::size_t ops_ = 0;
    std::size_t lines_ = 0;
};

}  // namespace

IgnoreMatcher build_ignore_matcher(const std::vector<std::string>& lines) {
    IgnoreRules rules;
    for (const auto& line : lines) rules.add_line(line);
    return std::move(rules).finish();
}

std::vector<std::size_t> unapplied_ignore_lines(const std::vector<std::string>& lines) {
    IgnoreRules rules;
    for (const auto& line : lines) rules.add_line(line);
    return std::move(rules).not_applied();
}

IgnoreMatcher load_ignore_file(const std::filesystem::path& folder, StopToken stop) {
    IgnoreRules rules;
    // Not through a link, and never a pipe or device that could block or never end.
    const auto content = read_file(folder / IGNORE_FILE_NAME, ReadRule::RegularFileOnly, IGNORE_FILE_MAX_BYTES, stop);
    if (stop.stop_requested()) return IgnoreMatcher{};
    if (!content && content.error().kind() == ErrorKind::TooLarge) {
        IgnoreMatcher matcher = std::move(rules).finish(stop);
        matcher.file_too_large = true;
        return matcher;
    }
    if (content && is_valid_utf8(*content)) {
        for (std::string_view rest = *content; !rest.empty();) {
            if (stop.stop_requested()) return IgnoreMatcher{};
            rules.add_line(take_line(rest));
        }
    }
    return std::move(rules).finish(stop);
}

bool is_ignored(const IgnoreMatcher& matcher, std::string_view record_path) {
    return matcher.glob_set != nullptr && matcher.glob_set->matches(record_path);
}

IoResult<std::vector<ScannedFile>> scan_folder(const std::filesystem::path& folder, const IgnoreMatcher& matcher,
                                               StopToken stop) {
    // Also a stop that came while the caller read the ignore rules.
    if (stop.stop_requested()) return std::unexpected(cancelled_error());
    const auto root = canonicalize_simple(folder);
    std::vector<ScannedFile> files;

    // The root itself may be a link; it is followed.
    const auto status = os::status(root);
    if (!status) return files;  // missing or unreachable: nothing to list
    if (status->kind == os::FileKind::Regular) {
        if (!is_ignored(matcher, "")) files.push_back(ScannedFile{std::filesystem::path(), status->size, ""});
        return files;
    }
    if (status->kind != os::FileKind::Directory) return files;

    ScanSink sink(matcher);
    if (auto walked = os::walk_files(root, sink, hashing_threads(root), stop); !walked) {
        if (stop.stop_requested()) return std::unexpected(cancelled_error());
        return std::unexpected(file_error(os::join(root, walked.error().relative), walked.error().error));
    }
    files = std::move(sink.files);  // in path order already
    return files;
}

IoError file_error(const std::filesystem::path& file, const IoError& error) {
    // to_utf8_lossy never throws, whatever the name holds.
    return custom_error(error.code, "IO error for operation on " + os::to_utf8_lossy(file.native()) + ": " + error.text());
}

}  // namespace qv
