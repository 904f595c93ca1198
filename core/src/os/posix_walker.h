#pragma once
// One thread's part of a POSIX walk (posix_walk.cpp): the folders it holds
// open, and the depth-first walk of a subtree.
#include <dirent.h>
#include <fcntl.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "os/posix.h"
#include "os/posix_walk_shared.h"
#include "os/posix_walk_tree.h"

namespace qv::os::walking {

// Directory handles one walking thread may hold at once; deeper folders are
// reopened from an ancestor when the walk comes back to them.
inline constexpr std::size_t MAX_OPEN_DIRS = 10;
// A folder handed to another thread is opened again from the root by its
// relative path; deeper than this, the thread that found it walks it itself.
inline constexpr std::size_t MAX_HANDED_OVER_PATH = 1024;

inline constexpr int DIR_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

int open_dir(int parent, const char* name, int extra_flags);
inline int open_child_dir(int parent, const char* name) { return open_dir(parent, name, O_NOFOLLOW); }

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

// Walks one subtree depth first on the calling thread, handing subfolders to
// threads that wait for work as it goes.
class Walker {
public:
    Walker(Walk& walk, std::size_t max_open) : walk_(walk), max_open_(max_open) {}

    void run(Node& start, DirHandle handle);

private:
    struct Frame {
        Node* node;
        std::size_t next = 0;  // first subfolder not yet visited
        std::size_t end = 0;   // subfolders from here on are not this thread's
        DirHandle handle;      // may be closed to keep within the budget
    };

    // Keeps the next subfolder of `frame` and gives the ones after it to the
    // threads waiting for work, which open them again from the root.
    void share(Frame& frame);
    // Lists the regular files of one folder with their sizes, sorted by name,
    // and its subfolders. False when the size of a wanted file cannot be read:
    // the walk would have stopped there, so nothing below is visited.
    bool list(Node& node);
    // Closes the shallowest open folders (never the first) until `extra` more fit.
    void make_room(std::size_t extra);
    // Opens frame `index` again, one component at a time from its nearest open
    // ancestor, refusing links on the way as the first visit did.
    bool reopen(std::size_t index);

    Walk& walk_;
    const std::size_t max_open_;
    std::vector<Frame> frames_;
    std::size_t open_count_ = 0;
    std::size_t entries_ = 0;  // listed by this thread
};

}  // namespace qv::os::walking
