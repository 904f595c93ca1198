#pragma once
// The OS-facing pieces of the core, one backend per platform (posix_*.cpp,
// win32_*.cpp; CMake picks the set). The algorithms above this header never
// ask which platform they run on.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.h"
#include "core/file_system.h"
#include "core/native_text.h"
#include "core/read_file.h"
#include "core/stop.h"
#ifndef _WIN32
#include "os/posix.h"  // Fd
#endif

namespace qv::os {

// The kind of an OS code (error_kind without the cancel marker).
ErrorKind os_error_kind(int code);

// ---- paths (from_utf8 and to_utf8_lossy: core/native_text.h) -------------

// `relative` appended to `folder` with the platform's separator; "/" inside
// `relative` is that separator.
std::filesystem::path join(const std::filesystem::path& folder, const NativeString& relative);
// The native-string order of the scan: code unit by code unit, each separator
// below every other unit, a proper prefix first.
bool path_less(const NativeString& a, const NativeString& b);

// ---- metadata (status of a path, canonical: core/file_system.h) ----------

class Folder;
// status() for `relative` below `folder`, as join(folder.path(), relative) would be.
IoResult<FileStatus> status(const Folder& folder, const NativeString& relative);

// True when `folder` lies on a disk where seeking costs more than reading in
// order (a spinning disk); false when that cannot be told.
bool on_rotational_disk(const std::filesystem::path& folder);

// ---- directory walk ------------------------------------------------------

// What the walk hands over: the relative native path of each regular file
// ("/"-joined on POSIX, "\"-joined on Windows).
class FileSink {
public:
    // What to keep with the file beside its path and size (the scan keeps its
    // record path); nothing drops the file before its size is read. May be
    // called from several threads at once, walking threads among them: those
    // may have a descriptor table of their own (begin_reading_thread), so keep
    // opens no file and touches no descriptor a library opened and cached.
    virtual std::optional<std::string> keep(const NativeString& relative) = 0;
    // Called on the walk's own thread only; `expect` (before the first add,
    // where the walk knows) says how many will come.
    virtual void expect(std::size_t) {}
    virtual void add(std::filesystem::path relative, std::string kept, std::uint64_t size) = 0;

protected:
    ~FileSink() = default;
};

struct WalkFailure {
    NativeString relative;  // the file whose size could not be read
    IoError error;
};

// A walk looks for a stop request before each folder and every this many
// entries of a listing, so a stop is seen soon however slow each entry is.
inline constexpr std::size_t WALK_ENTRIES_BETWEEN_STOP_CHECKS = 32;

// Every regular file below the directory `root`, listed on up to `threads`
// threads (fewer when the system refuses some). Links and junctions are
// neither followed nor listed; a folder that cannot be opened is skipped; a
// thread holds at most 10 directory handles at once. Fails when a wanted
// file's size cannot be read, with the failure a walk on one thread, depth
// first in listing order, would meet first; and with cancelled_error() (no
// file named) when `stop` is requested, which every walking thread sees before
// its next folder and within WALK_ENTRIES_BETWEEN_STOP_CHECKS entries. The
// files come in path_less order, and none before the walk has ended. What
// `sink` throws on any walking thread stops the walk and, once every thread
// is joined, is thrown out of it.
std::expected<void, WalkFailure> walk_files(const std::filesystem::path& root, FileSink& sink,
                                            std::size_t threads = 1, StopToken stop = {});

// ---- open files ----------------------------------------------------------

// A folder held open for a run, so that the files below it open relative to
// it rather than by walking the folder's own path each time. Reached as given,
// links followed; where it cannot be held, each open goes by the path and
// meets the error there, as it would without it.
class Folder {
public:
    explicit Folder(std::filesystem::path path);
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    const std::filesystem::path& path() const { return path_; }

private:
    friend class File;
    friend IoResult<FileStatus> status(const Folder& folder, const NativeString& relative);

    std::filesystem::path path_;
#ifndef _WIN32
    Fd dir_;  // never held on Windows
#endif
};

// An open file for reading. Move-only; closes on destruction.
class File {
public:
    // ReadRule::Any follows links and opens whatever is there (the others may
    // read, write and delete it meanwhile on Windows). RegularFileOnly never goes
    // through a link at the path, never waits on a FIFO or device, and refuses
    // a directory with the is-a-directory code and anything else that is not a
    // regular file with invalid_code() "not a regular file".
    static IoResult<File> open(const std::filesystem::path& path, ReadRule rule);
    // A game file: only a regular file (a directory is is_directory_code(),
    // anything else, a link at the path included unless `follow`,
    // not_regular_file_error()), never waiting on a FIFO, read blocking.
    static IoResult<File> open_regular(const std::filesystem::path& path, bool follow);
    // `relative` ("/"-separated on POSIX, either separator on Windows) below
    // `folder` as open_regular does, with no link on any component of
    // `relative`; the folder itself is reached as given. An empty `relative`
    // opens `folder` itself, links followed.
    static IoResult<File> open_in(const std::filesystem::path& folder, const NativeString& relative);
    // The same below a held folder.
    static IoResult<File> open_in(const Folder& folder, const NativeString& relative);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // Up to `size` bytes; 0 at the end of the file.
    IoResult<std::size_t> read(void* buffer, std::size_t size);
    // Places the next read at `offset` from the start; past the end is allowed.
    IoResult<void> seek(std::uint64_t offset);
    IoResult<std::uint64_t> size();

#ifdef _WIN32
    // Takes over an open HANDLE.
    explicit File(std::intptr_t handle) : handle_(handle) {}

private:
    void close();

    std::intptr_t handle_;
#else
    explicit File(Fd fd) : fd_(std::move(fd)) {}

private:
    Fd fd_;
#endif
};

}  // namespace qv::os
