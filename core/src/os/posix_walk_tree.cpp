/*
 * These functions read a finished walk tree, each with an explicit stack rather than recursion.
 * first_failure looks at a node's own failure before its subfolders, taking them in listing order.
 * hand_over_sorted first counts every file for sink.expect, then follows each node's dir_next to
 * pass files in name order.
 */
#include "os/posix_walk_tree.h"

#include <algorithm>

namespace qv::os::walking {

std::optional<WalkFailure> first_failure(Node& root) {
    std::vector<Node*> stack{&root};
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        // The failure is moved out, so a second call no longer finds it.
        if (node->failure) return std::move(node->failure);
        std::vector<Node*> children;
        for (auto& child : node->subdirs) children.push_back(child.get());
        // subdirs are sorted by name, so they are re-sorted by descending `order`; popping from
        // the back then yields order 0, the first listed, first.
        std::sort(children.begin(), children.end(), [](const Node* a, const Node* b) { return a->order > b->order; });
        stack.insert(stack.end(), children.begin(), children.end());
    }
    return std::nullopt;
}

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
        // A true entry descends into the next subfolder, whose files come out before this node's
        // remaining entries; the files are moved out, so this runs once per tree.
        if (node.dir_next[at.next++]) {
            stack.push_back(Cursor{node.subdirs[at.dir++].get()});
        } else {
            Node::File& file = node.files[at.file++];
            sink.add(std::move(file.relative), std::move(file.kept), file.size);
        }
    }
}

}  // namespace qv::os::walking
