#pragma once
// Where the per-user "open baseline files with this program" registration lives.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/op_result.h"

namespace qv {

// The stored open command and the program it starts (its first argument,
// quoting undone), both UTF-8; the program is missing only for a blank command.
struct StoredCommand {
    std::string command;
    std::optional<std::string> program;
    bool operator==(const StoredCommand&) const = default;
};

// Whether a registered `program` path names the running `executable` (both
// UTF-8), by the platform's rule: exactly equal where paths are case-sensitive;
// on Windows equal once each is put in normalize_path_for_compare's form.
bool is_same_program(std::string_view program, std::string_view executable);

class AssociationStore {
public:
    virtual ~AssociationStore() = default;
    // Registers `executable` (an absolute path) as a program that opens
    // baseline files. Stops at the first failure; what was written stays.
    virtual OpResult write(const std::filesystem::path& executable) = 0;
    // The registered open command, or nothing when none can be read.
    virtual std::optional<StoredCommand> read() = 0;
    // Removes what write() stores, trying every piece; the first failure is returned.
    virtual OpResult remove() = 0;
    // Tells the desktop that file-type associations changed.
    virtual void notify_changed() = 0;
};

}  // namespace qv
