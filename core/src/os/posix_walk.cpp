#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "core/threads.h"
#include "os/os.h"
#include "os/posix.h"
#include "os/system.h"

namespace qv::os {

namespace {

// Directory handles one walking thread may hold at once; deeper folders are
// reopened from an ancestor when the walk comes back to them.
constexpr std::size_t MAX_OPEN_DIRS = 10;
// A folder handed to another thread is opened again from the root by its
// relative path; deeper than this, the thread that found it walks it itself.
constexpr std::size_t MAX_HANDED_OVER_PATH = 1024;

// An open directory: its descriptor, and once it is listed the stream, which
// then owns the descriptor.
class DirHandle {
public:
    DirHandle() = default;
    explicit DirHandle(int fd) : fd_(fd) {}

    bool is_open() const { return dir_ != nullptr || fd_.is_open(); }
    int fd() const { return dir_ != nullptr ? dirfd(dir_.get()) : fd_.get(); }
    DIR* stream() {
        if (dir_ == nullptr && fd_.is_open()) {
            if (DIR* d = fdopendir(fd_.get())) {
                dir_.reset(d);
                fd_.release();
            }
        }
        return dir_.get();
    }
    void close() {
        dir_.reset();
        fd_.reset();
    }

private:
    struct CloseDir {
        void operator()(DIR* d) const { closedir(d); }
    };
    std::unique_ptr<DIR, CloseDir> dir_;
    Fd fd_;
};

constexpr int DIR_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

int open_dir(int parent, const char* name, int extra_flags) {
    int fd;
    do {
        fd = openat(parent, name, DIR_FLAGS | extra_flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int open_child_dir(int parent, const char* name) { return open_dir(parent, name, O_NOFOLLOW); }

// One folder of the tree: what its listing found, kept until the walk ends.
struct Node {
    Node* parent = nullptr;
    std::string name;      // last component; empty for the root
    std::string relative;  // from the root, "/"-separated; empty for the root
    struct File {
        std::filesystem::path relative;
        std::string kept;
        std::uint64_t size;
    };
    std::vector<File> files;  // sorted by name
    std::vector<std::unique_ptr<Node>> subdirs;                 // sorted by name
    std::vector<bool> dir_next;                                 // files and subfolders merged by name: true for a subfolder
    std::optional<WalkFailure> failure;                         // a wanted file whose size could not be read
    std::size_t order = 0;                                      // place in the parent's listing

    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Frees the subtree without recursion: a folder tree can be deeper than
    // the stack is tall.
    ~Node() {
        std::vector<std::unique_ptr<Node>> pending = std::move(subdirs);
        while (!pending.empty()) {
            std::unique_ptr<Node> node = std::move(pending.back());
            pending.pop_back();
            for (auto& child : node->subdirs) pending.push_back(std::move(child));
            node->subdirs.clear();
        }
    }
};

// `node` opened from the walk's root, refusing a link on any component as the
// walk that found it did.
int open_from_root(int root_fd, const Node& node) {
    if (const int fd = open_without_links(root_fd, node.relative.c_str(), DIR_FLAGS | O_NOFOLLOW);
        fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != E2BIG))
        return fd;
    // Without the call (an older kernel, a sandbox): one component at a time.
    std::vector<const Node*> chain;
    for (const Node* n = &node; n->parent != nullptr; n = n->parent) chain.push_back(n);
    Fd current;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Fd next(open_child_dir(current.is_open() ? current.get() : root_fd, (*it)->name.c_str()));
        if (!next.is_open()) return -1;
        current = std::move(next);
    }
    return current.release();
}

// What the walking threads share: the folders waiting for a thread, and
// whether the walk is to stop.
class Walk {
public:
    Walk(FileSink& sink, int root_fd, const std::stop_token& stop)
        : sink_(sink), root_fd_(root_fd), on_stop_(stop, [this] { stop_now(); }) {}

    FileSink& sink() { return sink_; }
    int root_fd() const { return root_fd_; }

    // Whether a thread is waiting for a folder to walk.
    bool wants_work() const { return waiting_.load(std::memory_order_relaxed) > 0; }
    bool stopped() const { return stopped_.load(std::memory_order_relaxed); }

    // Every thread leaves the walk at its next look, and none waits for work.
    void stop_now() {
        {
            std::lock_guard lock(mutex_);
            stopped_.store(true, std::memory_order_relaxed);
        }
        changed_.notify_all();
    }

    void hand_over(const std::vector<Node*>& nodes) {
        {
            std::lock_guard lock(mutex_);
            queue_.insert(queue_.end(), nodes.begin(), nodes.end());
        }
        changed_.notify_all();
    }

    // The next folder to walk, or null once every thread has run out of work
    // or the walk stopped. `finished` says the caller has just walked one.
    Node* next(bool finished) {
        std::unique_lock lock(mutex_);
        if (finished) --walking_;
        if (queue_.empty() && walking_ > 0 && !stopped()) {
            ++waiting_;
            changed_.wait(lock, [&] { return !queue_.empty() || walking_ == 0 || stopped(); });
            --waiting_;
        }
        if (queue_.empty() || stopped()) {
            changed_.notify_all();  // the others are done too
            return nullptr;
        }
        Node* node = queue_.back();
        queue_.pop_back();
        ++walking_;
        return node;
    }

private:
    FileSink& sink_;
    const int root_fd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Node*> queue_;
    std::size_t walking_ = 0;
    std::atomic<std::size_t> waiting_{0};
    std::atomic<bool> stopped_{false};
    std::stop_callback<std::function<void()>> on_stop_;  // last: may run stop_now() at once
};

// Walks one subtree depth first on the calling thread, handing subfolders to
// threads that wait for work as it goes.
class Walker {
public:
    Walker(Walk& walk, std::size_t max_open) : walk_(walk), max_open_(max_open) {}

    void run(Node& start, DirHandle handle) {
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

private:
    struct Frame {
        Node* node;
        std::size_t next = 0;  // first subfolder not yet visited
        std::size_t end = 0;   // subfolders from here on are not this thread's
        DirHandle handle;      // may be closed to keep within the budget
    };

    // Keeps the next subfolder of `frame` and gives the ones after it to the
    // threads waiting for work, which open them again from the root.
    void share(Frame& frame) {
        if (frame.end - frame.next < 2 || !walk_.wants_work() || frame.node->relative.size() > MAX_HANDED_OVER_PATH)
            return;
        std::vector<Node*> given;
        for (std::size_t i = frame.next + 1; i < frame.end; ++i) given.push_back(frame.node->subdirs[i].get());
        frame.end = frame.next + 1;
        walk_.hand_over(given);
    }

    // Lists the regular files of one folder with their sizes, sorted by name,
    // and its subfolders. False when the size of a wanted file cannot be read:
    // the walk would have stopped there, so nothing below is visited.
    bool list(Node& node) {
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
                if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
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
            if (!have_stat && fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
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

    // Closes the shallowest open folders (never the first) until `extra` more fit.
    void make_room(std::size_t extra) {
        for (std::size_t i = 1; i < frames_.size() && open_count_ + extra > max_open_; ++i) {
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

    Walk& walk_;
    const std::size_t max_open_;
    std::vector<Frame> frames_;
    std::size_t open_count_ = 0;
    std::size_t entries_ = 0;  // listed by this thread
};

// Takes folders from `walk` until none is left. `root` is the walk's first.
void walk_folders(Walk& walk, Node& root, std::size_t max_open) {
    Walker walker(walk, max_open);
    bool finished = false;
    while (Node* node = walk.next(finished)) {
        finished = true;
        const int fd = node == &root ? ::fcntl(walk.root_fd(), F_DUPFD_CLOEXEC, 0) : open_from_root(walk.root_fd(), *node);
        if (fd < 0) continue;  // a folder that cannot be opened is skipped
        walker.run(*node, DirHandle(fd));
    }
}

// The failure the walk would have stopped at on one thread: depth first in
// listing order, a folder's own files before its subfolders.
std::optional<WalkFailure> first_failure(Node& root) {
    std::vector<Node*> stack{&root};
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        if (node->failure) return std::move(node->failure);
        std::vector<Node*> children;
        for (auto& child : node->subdirs) children.push_back(child.get());
        std::sort(children.begin(), children.end(), [](const Node* a, const Node* b) { return a->order > b->order; });
        stack.insert(stack.end(), children.begin(), children.end());
    }
    return std::nullopt;
}

// Hands every file to `sink` in path order: each folder's files and
// subfolders merged by name, a subfolder's whole content at its name's place.
void hand_over_sorted(Node& root, FileSink& sink) {
    std::size_t count = 0;
    std::vector<const Node*> nodes{&root};
    while (!nodes.empty()) {
        const Node* node = nodes.back();
        nodes.pop_back();
        count += node->files.size();
        for (const auto& child : node->subdirs) nodes.push_back(child.get());
    }
    sink.expect(count);

    struct Cursor {
        Node* node;
        std::size_t next = 0;  // into dir_next
        std::size_t file = 0;
        std::size_t dir = 0;
    };
    std::vector<Cursor> stack{{&root}};
    while (!stack.empty()) {
        Cursor& at = stack.back();
        Node& node = *at.node;
        if (at.next == node.dir_next.size()) {
            stack.pop_back();
            continue;
        }
        if (node.dir_next[at.next++]) {
            stack.push_back(Cursor{node.subdirs[at.dir++].get()});
        } else {
            Node::File& file = node.files[at.file++];
            sink.add(std::move(file.relative), std::move(file.kept), file.size);
        }
    }
}

}  // namespace

std::expected<void, WalkFailure> walk_files(const std::filesystem::path& root, FileSink& sink, std::size_t threads,
                                            std::stop_token stop) {
    // The root itself may be a link; it is followed.
    const Fd held(open_dir(AT_FDCWD, root.c_str(), 0));
    if (!held.is_open()) return {};
    Walk walk(sink, held.get(), stop);
    Node tree;
    walk.hand_over({&tree});
    {
        // Each helper works with its own copy of the descriptor table (see
        // begin_reading_thread), taken before this thread opens anything more,
        // so that every table holds the root and at most MAX_OPEN_DIRS - 1
        // folders. A helper the system refuses is one fewer: with none the walk
        // is this thread's alone.
        const std::size_t wanted = threads > 1 ? threads - 1 : 0;
        std::latch ready(static_cast<std::ptrdiff_t>(wanted));
        std::vector<std::jthread> helpers;
        // However this block is left, the helpers stop and are joined before
        // anything they use goes.
        struct StopOnExit {
            Walk& walk;
            ~StopOnExit() { walk.stop_now(); }
        } const stop_on_exit{walk};
        helpers.reserve(wanted);
        for (std::size_t t = 0; t < wanted; ++t) {
            auto helper = start_thread([&walk, &tree, &ready](std::stop_token) {
                const bool own_table = begin_reading_thread();
                ready.count_down();
                // Sharing the table, its folders would count against this thread's budget.
                if (own_table) walk_folders(walk, tree, MAX_OPEN_DIRS - 1);
            });
            if (!helper) break;
            helpers.push_back(std::move(*helper));
        }
        ready.count_down(static_cast<std::ptrdiff_t>(wanted - helpers.size()));
        ready.wait();
        walk_folders(walk, tree, MAX_OPEN_DIRS - 1);
    }
    if (stop.stop_requested()) return std::unexpected(WalkFailure{{}, cancelled_error()});
    if (auto failure = first_failure(tree)) return std::unexpected(std::move(*failure));
    hand_over_sorted(tree, sink);
    return {};
}

}  // namespace qv::os
