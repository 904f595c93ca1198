#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "os/os.h"

namespace qv::os {

namespace {

// Directory handles the walk may hold at once; deeper folders are reopened
// from an ancestor when the walk comes back to them.
constexpr std::size_t MAX_OPEN_DIRS = 10;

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

int open_dir(int parent, const char* name, int extra_flags) {
    int fd;
    do {
        fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | extra_flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int open_child_dir(int parent, const char* name) { return open_dir(parent, name, O_NOFOLLOW); }

class Walker {
public:
    explicit Walker(FileSink& sink) : sink_(sink) {}

    std::expected<void, WalkFailure> run(int root_fd) {
        frames_.push_back(Frame{{}, {}, {}, 0, DirHandle(root_fd)});
        open_count_ = 1;
        if (auto listed = list(0); !listed) return listed;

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
            if (auto listed = list(frames_.size() - 1); !listed) return listed;
        }
        return {};
    }

private:
    struct Frame {
        std::string name;      // last component; empty for the root
        std::string relative;  // from the root, "/"-separated; empty for the root
        std::vector<std::string> subdirs;
        std::size_t next = 0;  // first subfolder not yet visited
        DirHandle handle;      // may be closed to keep within MAX_OPEN_DIRS
    };

    // Hands over the regular files of one folder and remembers its subfolders.
    // Fails only when the size of a wanted file cannot be read.
    std::expected<void, WalkFailure> list(std::size_t index) {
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

            std::string relative =
                frame.relative.empty() ? std::string(name) : frame.relative + "/" + std::string(name);
            if (!sink_.wants(relative)) continue;
            if (!have_stat && fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return std::unexpected(WalkFailure{std::move(relative), last_os_error()});
            if (!S_ISREG(st.st_mode)) continue;  // replaced by something else since it was listed
            sink_.add(std::move(relative), static_cast<std::uint64_t>(st.st_size));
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

    FileSink& sink_;
    std::vector<Frame> frames_;
    std::size_t open_count_ = 0;
};

}  // namespace

std::expected<void, WalkFailure> walk_files(const std::filesystem::path& root, FileSink& sink) {
    // The root itself may be a link; it is followed.
    const int fd = open_dir(AT_FDCWD, root.c_str(), 0);
    if (fd < 0) return {};
    return Walker(sink).run(fd);
}

}  // namespace qv::os
