#include "core/scan.h"
#include "core/read_file.h"
#include "core/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unordered_map>
#include <utility>

#include "glob.h"

namespace qv {

namespace {

// Directory handles the walk may hold at once; deeper folders are reopened
// from an ancestor when the walk comes back to them.
constexpr std::size_t MAX_OPEN_DIRS = 10;

}  // namespace

std::string to_manifest_path(std::string_view native) {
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

namespace {

// ---- directory walk ------------------------------------------------------

// An open directory: a raw descriptor, or a stream once it has been listed.
class DirHandle {
public:
    DirHandle() = default;
    explicit DirHandle(int fd) : fd_(fd) {}
    DirHandle(DirHandle&& other) noexcept
        : dir_(std::exchange(other.dir_, nullptr)), fd_(std::exchange(other.fd_, -1)) {}
    DirHandle& operator=(DirHandle&& other) noexcept {
        if (this != &other) {
            close();
            dir_ = std::exchange(other.dir_, nullptr);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;
    ~DirHandle() { close(); }

    bool is_open() const { return dir_ != nullptr || fd_ >= 0; }
    int fd() const { return dir_ != nullptr ? dirfd(dir_) : fd_; }
    DIR* stream() {
        if (dir_ == nullptr && fd_ >= 0) {
            if (DIR* d = fdopendir(fd_)) {
                dir_ = d;
                fd_ = -1;
            }
        }
        return dir_;
    }
    void close() {
        if (dir_ != nullptr)
            closedir(dir_);
        else if (fd_ >= 0)
            ::close(fd_);
        dir_ = nullptr;
        fd_ = -1;
    }

private:
    DIR* dir_ = nullptr;
    int fd_ = -1;
};

int open_child_dir(int parent, const char* name) {
    int fd;
    do {
        fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

class Walker {
public:
    Walker(std::string root, const IgnoreMatcher& matcher) : root_(std::move(root)), matcher_(matcher) {}

    IoResult<std::vector<ScannedFile>> run(int root_fd) {
        frames_.push_back(Frame{{}, {}, {}, 0, DirHandle(root_fd)});
        open_count_ = 1;
        if (auto listed = list(0); !listed) return std::unexpected(listed.error());

        while (!frames_.empty()) {
            const std::size_t top = frames_.size() - 1;
            if (frames_[top].next == frames_[top].subdirs.size()) {
                if (frames_[top].handle.is_open()) --open_count_;
                frames_.pop_back();
                continue;
            }
            std::string name = std::move(frames_[top].subdirs[frames_[top].next++]);
            if (!frames_[top].handle.is_open() && !reopen(top)) {
                frames_[top].next = frames_[top].subdirs.size();  // gone or no longer readable
                continue;
            }
            make_room(1);
            const int fd = open_child_dir(frames_[top].handle.fd(), name.c_str());
            if (fd < 0) continue;  // a folder that cannot be opened is skipped
            ++open_count_;
            std::string relative = frames_[top].relative.empty() ? name : frames_[top].relative + "/" + name;
            frames_.push_back(Frame{std::move(name), std::move(relative), {}, 0, DirHandle(fd)});
            if (auto listed = list(frames_.size() - 1); !listed) return std::unexpected(listed.error());
        }
        return std::move(files_);
    }

private:
    struct Frame {
        std::string name;      // last component; empty for the root
        std::string relative;  // from the root, "/"-separated; empty for the root
        std::vector<std::string> subdirs;
        std::size_t next = 0;  // first subfolder not yet visited
        DirHandle handle;      // may be closed to keep within MAX_OPEN_DIRS
    };

    // Keeps the regular files of one folder and remembers its subfolders.
    // Fails only when the size of a kept file cannot be read.
    IoResult<void> list(std::size_t index) {
        Frame& frame = frames_[index];
        DIR* dir = frame.handle.stream();
        if (dir == nullptr) return {};
        const int fd = dirfd(dir);
        while (true) {
            errno = 0;
            const dirent* entry = readdir(dir);
            if (entry == nullptr) break;  // the end, or a read error: what was listed stays
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;

            struct stat st {};
            bool have_stat = false;
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                have_stat = true;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            if (type == DT_DIR) {
                frame.subdirs.emplace_back(name);
                continue;
            }
            if (type != DT_REG) continue;  // links, devices, pipes, sockets

            std::string relative = frame.relative.empty() ? std::string(name) : frame.relative + "/" + std::string(name);
            if (is_ignored(matcher_, to_manifest_path(relative))) continue;
            if (!have_stat && fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                const int code = errno;
                return std::unexpected(custom_error(
                    code, "IO error for operation on " + root_ + "/" + relative + ": " + os_error(code).text()));
            }
            if (!S_ISREG(st.st_mode)) continue;  // replaced by something else since it was listed
            files_.push_back(ScannedFile{std::filesystem::path(std::move(relative)), static_cast<std::uint64_t>(st.st_size)});
        }
        return {};
    }

    // Closes the shallowest open folders (never the root) until `extra` more fit.
    void make_room(std::size_t extra) {
        for (std::size_t i = 1; i < frames_.size() && open_count_ + extra > MAX_OPEN_DIRS; ++i) {
            if (frames_[i].handle.is_open()) {
                frames_[i].handle.close();
                --open_count_;
            }
        }
    }

    // Opens frame `index` again, one component at a time from its nearest open
    // ancestor, refusing links on the way as the first visit did.
    bool reopen(std::size_t index) {
        make_room(2);  // the frame's own handle plus one intermediate at a time
        std::size_t base = index;
        while (!frames_[base].handle.is_open()) --base;  // the root is always open
        DirHandle current;
        int parent = frames_[base].handle.fd();
        for (std::size_t j = base + 1; j <= index; ++j) {
            const int fd = open_child_dir(parent, frames_[j].name.c_str());
            if (fd < 0) return false;
            current = DirHandle(fd);
            parent = fd;
        }
        frames_[index].handle = std::move(current);
        ++open_count_;
        return true;
    }

    std::string root_;
    const IgnoreMatcher& matcher_;
    std::vector<Frame> frames_;
    std::size_t open_count_ = 0;
    std::vector<ScannedFile> files_;
};

// Component-wise order: equal to a bytewise comparison in which "/" sorts
// below every other byte, so "a/z" < "a.txt" < "a0".
bool path_less(const ScannedFile& a, const ScannedFile& b) {
    const std::string& x = a.relative_path.native();
    const std::string& y = b.relative_path.native();
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (x[i] == y[i]) continue;
        auto key = [](char c) { return c == '/' ? 0 : static_cast<int>(static_cast<unsigned char>(c)) + 1; };
        return key(x[i]) < key(y[i]);
    }
    return x.size() < y.size();
}

}  // namespace

std::optional<RecordPathClash> find_record_path_clash(const std::vector<ScannedFile>& files) {
    std::unordered_map<std::string, const ScannedFile*> seen;
    seen.reserve(files.size());
    for (const ScannedFile& file : files) {
        auto [it, inserted] = seen.try_emplace(to_manifest_path(file.relative_path.native()), &file);
        if (!inserted) return RecordPathClash{it->second->relative_path, file.relative_path, it->first};
    }
    return std::nullopt;
}

namespace {

// A native name as readable text: valid UTF-8 as it is, every other byte as \xHH.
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
    return custom_error(EEXIST, shown_name(clash.first.native()) + " and " + shown_name(clash.second.native()) +
                                    " would both be recorded as " + clash.record_path +
                                    ", so the baseline could not tell them apart. Rename one of them, then try again.");
}

std::filesystem::path in_folder(const std::filesystem::path& folder, std::string_view relative) {
    std::string joined = folder.native();
    if (relative.empty()) return joined;
    if (!joined.empty() && joined.back() != '/') joined.push_back('/');
    joined.append(relative);
    return joined;
}

std::filesystem::path canonicalize_simple(const std::filesystem::path& path) {
    std::error_code ec;
    auto canonical = std::filesystem::canonical(path, ec);
    return ec ? path : canonical;
}

IgnoreMatcher build_ignore_matcher(const std::vector<std::string>& lines) {
    std::vector<Glob> globs;
    globs.reserve(DEFAULT_IGNORE_PATTERNS.size() + lines.size());
    for (const auto pattern : DEFAULT_IGNORE_PATTERNS) globs.push_back(*Glob::compile(pattern));
    for (const auto& line : lines) {
        const auto pattern = pattern_of_line(line);
        // An over-long line is dropped like one that does not compile.
        if (!pattern || pattern->size() > IGNORE_PATTERN_MAX_BYTES) continue;
        std::string text(*pattern);
        std::replace(text.begin(), text.end(), '\\', '/');
        if (auto glob = Glob::compile(text)) globs.push_back(std::move(*glob));  // a bad line is dropped
    }

    IgnoreMatcher matcher;
    matcher.patterns.reserve(globs.size());
    for (const auto& glob : globs) matcher.patterns.push_back(glob.text());
    auto set = GlobSet::build(std::move(globs));
    // A set that cannot be combined ignores nothing, built-ins included.
    matcher.glob_set = std::make_shared<const GlobSet>(set ? std::move(*set) : GlobSet());
    return matcher;
}

IgnoreMatcher load_ignore_file(const std::filesystem::path& folder) {
    std::vector<std::string> lines;
    // Not through a link, and never a pipe or device that could block or never end.
    const auto content = read_file(folder / IGNORE_FILE_NAME, ReadRule::RegularFileOnly, IGNORE_FILE_MAX_BYTES);
    if (!content || !is_valid_utf8(*content)) return build_ignore_matcher(lines);

    std::string_view rest = *content;
    while (!rest.empty()) {
        const auto newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        if (newline == std::string_view::npos) {
            rest = {};
        } else {
            rest.remove_prefix(newline + 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        }
        if (const auto pattern = pattern_of_line(line)) lines.emplace_back(*pattern);
    }
    return build_ignore_matcher(lines);
}

bool is_ignored(const IgnoreMatcher& matcher, std::string_view record_path) {
    return matcher.glob_set != nullptr && matcher.glob_set->matches(record_path);
}

IoResult<std::vector<ScannedFile>> scan_folder(const std::filesystem::path& folder, const IgnoreMatcher& matcher) {
    const auto root = canonicalize_simple(folder);
    std::vector<ScannedFile> files;

    // The root itself may be a link; it is followed.
    struct stat st {};
    if (stat(root.c_str(), &st) != 0) return files;  // missing or unreachable: nothing to list
    if (S_ISREG(st.st_mode)) {
        if (!is_ignored(matcher, ""))
            files.push_back(ScannedFile{std::filesystem::path(), static_cast<std::uint64_t>(st.st_size)});
        return files;
    }
    if (!S_ISDIR(st.st_mode)) return files;

    int fd;
    do {
        fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return files;

    auto walked = Walker(root.native(), matcher).run(fd);
    if (!walked) return std::unexpected(walked.error());
    files = std::move(*walked);
    std::stable_sort(files.begin(), files.end(), path_less);
    return files;
}

}  // namespace qv
