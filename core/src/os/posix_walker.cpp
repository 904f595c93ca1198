#include "os/posix_walker.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

namespace qv::os::walking {

namespace {

int stat_entry(int dir, const char* name, struct stat& st) {
    return retry_on_eintr([&] { return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW); });
}

}  // namespace

int open_dir(int parent, const char* name, int extra_flags) {
    return retry_on_eintr([&] { return ::openat(parent, name, DIR_FLAGS | extra_flags); });
}

void Walker::run(Node& start, DirHandle handle) {
    frames_.clear();
    frames_.push_back(Frame{&start, 0, 0, std::move(handle)});
    open_count_ = 1;
    frames_.back().end = list(start) ? start.subdirs.size() : 0;

    while (!frames_.empty() && !walk_.stopped()) {
        const std::size_t top = frames_.size() - 1;
        if (frames_[top].next == frames_[top].end) {
            if (frames_[top].handle.is_open()) --open_count_;
            frames_.pop_back();
            continue;
        }
        share(frames_[top]);
        Node& child = *frames_[top].node->subdirs[frames_[top].next++];
        if (!frames_[top].handle.is_open() && !reopen(top)) {
            frames_[top].next = frames_[top].end;  // gone or no longer readable
            continue;
        }
        make_room(1);
        const int fd = open_child_dir(frames_[top].handle.fd(), child.name.c_str());
        if (fd < 0) continue;  // a folder that cannot be opened is skipped
        ++open_count_;
        frames_.push_back(Frame{&child, 0, 0, DirHandle(fd)});
        frames_.back().end = list(child) ? child.subdirs.size() : 0;
    }
}

void Walker::share(Frame& frame) {
    if (frame.end - frame.next < 2 || !walk_.wants_work() || frame.node->relative.size() > MAX_HANDED_OVER_PATH)
        return;
    std::vector<Node*> given;
    for (std::size_t i = frame.next + 1; i < frame.end; ++i) given.push_back(frame.node->subdirs[i].get());
    frame.end = frame.next + 1;
    walk_.hand_over(given);
}

bool Walker::list(Node& node) {
    DIR* dir = frames_.back().handle.stream();
    if (dir == nullptr) return true;
    const int fd = dirfd(dir);
    while (true) {
        // What was listed no longer matters once the walk stops.
        if (++entries_ % WALK_ENTRIES_BETWEEN_STOP_CHECKS == 0 && walk_.stopped()) return true;
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) break;  // the end, or a read error: what was listed stays
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;

        struct stat st {};
        bool have_stat = false;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            if (stat_entry(fd, entry->d_name, st) != 0) continue;
            have_stat = true;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type != DT_DIR && type != DT_REG) continue;  // links, devices, pipes, sockets

        std::string relative = node.relative.empty() ? std::string(name) : node.relative + "/" + std::string(name);
        if (type == DT_DIR) {
            auto child = std::make_unique<Node>();
            child->parent = &node;
            child->name = name;
            child->relative = std::move(relative);
            child->order = node.subdirs.size();
            node.subdirs.push_back(std::move(child));
            continue;
        }
        auto kept = walk_.sink().keep(relative);
        if (!kept) continue;
        if (!have_stat && stat_entry(fd, entry->d_name, st) != 0) {
            node.failure = WalkFailure{std::move(relative), last_os_error()};
            return false;
        }
        if (!S_ISREG(st.st_mode)) continue;  // replaced by something else since it was listed
        // The path is made here, on the walking threads, rather than in the
        // caller's single thread that takes them all.
        node.files.push_back(Node::File{std::filesystem::path(std::move(relative)), std::move(*kept),
                                        static_cast<std::uint64_t>(st.st_size)});
    }
    // In the order the walk hands them over, so that the caller's list comes out sorted.
    std::sort(node.files.begin(), node.files.end(),
              [](const auto& a, const auto& b) { return path_less(a.relative.native(), b.relative.native()); });
    std::sort(node.subdirs.begin(), node.subdirs.end(),
              [](const auto& a, const auto& b) { return path_less(a->relative, b->relative); });
    // Merged here, on the walking threads, so handing over needs no comparison.
    node.dir_next.reserve(node.files.size() + node.subdirs.size());
    for (std::size_t f = 0, d = 0; f < node.files.size() || d < node.subdirs.size();) {
        const bool subfolder = f == node.files.size() ||
                               (d < node.subdirs.size() && !path_less(node.files[f].relative.native(), node.subdirs[d]->relative));
        node.dir_next.push_back(subfolder);
        ++(subfolder ? d : f);
    }
    return true;
}

void Walker::make_room(std::size_t extra) {
    for (std::size_t i = 1; i < frames_.size() && open_count_ + extra > max_open_; ++i) {
        if (frames_[i].handle.is_open()) {
            frames_[i].handle.close();
            --open_count_;
        }
    }
}

bool Walker::reopen(std::size_t index) {
    make_room(2);  // the frame's own handle plus one intermediate at a time
    std::size_t base = index;
    while (!frames_[base].handle.is_open()) --base;  // the first frame is always open
    DirHandle current;
    int parent = frames_[base].handle.fd();
    for (std::size_t j = base + 1; j <= index; ++j) {
        const int fd = open_child_dir(parent, frames_[j].node->name.c_str());
        if (fd < 0) return false;
        current = DirHandle(fd);
        parent = fd;
    }
    frames_[index].handle = std::move(current);
    ++open_count_;
    return true;
}

}  // namespace qv::os::walking
