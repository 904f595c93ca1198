#pragma once
// The file-system calls the program makes on single paths, one backend per
// platform (core/src/os): metadata, the canonical form, presence and removal
// of an entry. Long paths and the wide names of Windows are handled inside.
#include <cstdint>
#include <filesystem>

#include "core/error.h"

namespace qv::os {

enum class FileKind { Regular, Directory, Other };

struct FileStatus {
    FileKind kind = FileKind::Other;
    std::uint64_t size = 0;
};

// Fresh metadata of `path`, links followed.
IoResult<FileStatus> status(const std::filesystem::path& path);

// The platform's canonical form of `path` (links resolved), without the
// verbatim prefix where dropping it keeps the meaning; the error when it fails.
IoResult<std::filesystem::path> canonical(const std::filesystem::path& path);

// Whether anything, a link included, is at `path`; a link is never followed.
bool entry_exists(const std::filesystem::path& path);

// Removes the file at `path`: a link itself, never its target; never a folder.
IoResult<void> remove_file(const std::filesystem::path& path);

}  // namespace qv::os
