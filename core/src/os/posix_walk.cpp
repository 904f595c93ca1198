// The POSIX walk: the threads share a tree of folders (posix_walk_tree.h) and
// a queue of the ones waiting for a thread (posix_walk_shared.h); each thread
// walks what it takes depth first (posix_walker.h).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include "core/threads.h"
#include "os/os.h"
#include "os/posix.h"
#include "os/posix_walker.h"
#include "os/system.h"

namespace qv::os {

namespace {

using walking::DirHandle;
using walking::Node;
using walking::Walk;

// `node` opened from the walk's root, refusing a link on any component as the
// walk that found it did.
int open_from_root(int root_fd, const Node& node) {
    if (const int fd = open_without_links(root_fd, node.relative.c_str(), walking::DIR_FLAGS | O_NOFOLLOW);
        fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != E2BIG))
        return fd;
    // Without the call (an older kernel, a sandbox): one component at a time.
    std::vector<const Node*> chain;
    for (const Node* n = &node; n->parent != nullptr; n = n->parent) chain.push_back(n);
    Fd current;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Fd next(walking::open_child_dir(current.is_open() ? current.get() : root_fd, (*it)->name.c_str()));
        if (!next.is_open()) return -1;
        current = std::move(next);
    }
    return current.release();
}

// Takes folders from `walk` until none is left. `root` is the walk's first.
void walk_folders(Walk& walk, Node& root, std::size_t max_open) {
    walking::Walker walker(walk, max_open);
    bool finished = false;
    while (Node* node = walk.next(finished)) {
        finished = true;
        const int fd = node == &root ? ::fcntl(walk.root_fd(), F_DUPFD_CLOEXEC, 0) : open_from_root(walk.root_fd(), *node);
        if (fd < 0) continue;  // a folder that cannot be opened is skipped
        walker.run(*node, DirHandle(fd));
    }
}

}  // namespace

std::expected<void, WalkFailure> walk_files(const std::filesystem::path& root, FileSink& sink, std::size_t threads,
                                            StopToken stop) {
    // The root itself may be a link; it is followed.
    const Fd held(walking::open_dir(AT_FDCWD, root.c_str(), 0));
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
        Countdown ready(wanted);
        std::vector<Thread> helpers;
        // However this block is left, the helpers stop and are joined before
        // anything they use goes.
        struct StopOnExit {
            Walk& walk;
            ~StopOnExit() { walk.stop_now(); }
        } const stop_on_exit{walk};
        helpers.reserve(wanted);
        for (std::size_t t = 0; t < wanted; ++t) {
            auto helper = start_thread([&walk, &tree, &ready](StopToken) {
                const bool own_table = begin_reading_thread();
                ready.count_down();
                // Sharing the table, its folders would count against this thread's budget.
                if (!own_table) return;
                // What the sink or the tree throws (out of memory) ends the walk,
                // and comes out of it on this walk's own thread.
                try {
                    walk_folders(walk, tree, walking::MAX_OPEN_DIRS - 1);
                } catch (...) {
                    walk.fail(std::current_exception());
                }
            });
            if (!helper) break;
            helpers.push_back(std::move(*helper));
        }
        ready.count_down(wanted - helpers.size());
        ready.wait();
        walk_folders(walk, tree, walking::MAX_OPEN_DIRS - 1);
    }
    walk.rethrow_failure();
    if (stop.stop_requested()) return std::unexpected(WalkFailure{{}, cancelled_error()});
    if (auto failure = walking::first_failure(tree)) return std::unexpected(std::move(*failure));
    walking::hand_over_sorted(tree, sink);
    return {};
}

}  // namespace qv::os
