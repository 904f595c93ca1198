#pragma once
// The tree a POSIX walk builds (posix_walk.cpp): one node per folder with what
// its listing found, kept until the walk ends and then handed over in order.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os/os.h"

namespace qv::os::walking {

// One folder of the tree.
struct Node {
    Node* parent = nullptr;
    std::string name;      // last component; empty for the root
    std::string relative;  // from the root, "/"-separated; empty for the root
    struct File {
        std::filesystem::path relative;
        std::string kept;
        std::uint64_t size;
    };
    std::vector<File> files;                     // sorted by name
    std::vector<std::unique_ptr<Node>> subdirs;  // sorted by name
    std::vector<bool> dir_next;                  // files and subfolders merged by name: true for a subfolder
    std::optional<WalkFailure> failure;          // a wanted file whose size could not be read
    std::size_t order = 0;                       // place in the parent's listing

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

// The failure the walk would have stopped at on one thread: depth first in
// listing order, a folder's own files before its subfolders.
std::optional<WalkFailure> first_failure(Node& root);

// Hands every file to `sink` in path order: each folder's files and
// subfolders merged by name, a subfolder's whole content at its name's place.
void hand_over_sorted(Node& root, FileSink& sink);

}  // namespace qv::os::walking
