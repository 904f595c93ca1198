#include "core/hasher.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include "core/scan.h"
#include "core/text.h"
#include "xxh3.h"

namespace qv {

// ---------------------------------------------------------------------------
// FileReader

FileReader::FileReader(int fd)
    : fd_(fd), buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(HASH_BUFFER_SIZE)) {}

FileReader::FileReader(FileReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), buffer_(std::move(other.buffer_)) {}

FileReader& FileReader::operator=(FileReader&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        buffer_ = std::move(other.buffer_);
    }
    return *this;
}

FileReader::~FileReader() {
    if (fd_ >= 0) ::close(fd_);
}

IoResult<FileReader> FileReader::open(const std::filesystem::path& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(last_os_error());
    return FileReader(fd);
}

IoResult<void> FileReader::seek(std::uint64_t offset) {
    // An offset beyond the signed range wraps to a negative off_t, which the
    // kernel refuses with EINVAL: the OS error of the seek, as for any other.
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return std::unexpected(last_os_error());
    return {};
}

IoResult<std::span<const std::uint8_t>> FileReader::read(std::uint64_t limit) {
    const auto want = static_cast<std::size_t>(std::min(limit, HASH_BUFFER_SIZE));
    for (;;) {
        const ssize_t got = ::read(fd_, buffer_.get(), want);
        if (got >= 0) return std::span<const std::uint8_t>(buffer_.get(), static_cast<std::size_t>(got));
        // A signal is not a failure of the file.
        if (errno != EINTR) return std::unexpected(last_os_error());
    }
}

// ---------------------------------------------------------------------------
// Digests

IoResult<std::uint64_t> hash_file(const std::filesystem::path& path) {
    auto reader = FileReader::open(path);
    if (!reader) return std::unexpected(std::move(reader.error()));
    detail::Xxh3Stream stream;
    // Whatever the file holds up to its end now, whatever size was recorded.
    for (;;) {
        auto chunk = reader->read();
        if (!chunk) return std::unexpected(std::move(chunk.error()));
        if (chunk->empty()) break;
        stream.update(chunk->data(), chunk->size());
    }
    return stream.digest();
}

IoResult<std::uint64_t> hash_range(FileReader& reader, std::uint64_t offset, std::uint64_t length) {
    if (auto sought = reader.seek(offset); !sought) return std::unexpected(std::move(sought.error()));
    // Streamed through the reader's buffer, so memory stays at 1 MiB whatever the
    // length; the digest equals the one-shot value of the bytes read.
    detail::Xxh3Stream stream;
    std::uint64_t remaining = length;
    while (remaining > 0) {
        auto chunk = reader.read(remaining);
        if (!chunk) return std::unexpected(std::move(chunk.error()));
        if (chunk->empty()) break;  // end of file: hash what there was
        stream.update(chunk->data(), chunk->size());
        remaining -= chunk->size();
    }
    return stream.digest();
}

// ---------------------------------------------------------------------------
// Sampling

namespace {

std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// floor(i * size / 9) without overflow for any 64-bit size.
std::uint64_t ninths(std::uint64_t i, std::uint64_t size) { return i * (size / 9) + i * (size % 9) / 9; }

}  // namespace

std::array<std::uint64_t, SAMPLE_COUNT> sample_offsets(std::uint64_t size) {
    const std::uint64_t last_start = saturating_sub(size, EDGE_SAMPLE_SIZE + HASH_BUFFER_SIZE);
    std::array<std::uint64_t, SAMPLE_COUNT> offsets{};
    for (std::uint64_t i = 1; i <= SAMPLE_COUNT; ++i)
        offsets[i - 1] = std::min(std::max(ninths(i, size), EDGE_SAMPLE_SIZE), last_start);
    return offsets;
}

std::uint64_t tail_offset(std::uint64_t size) { return saturating_sub(size, EDGE_SAMPLE_SIZE); }

namespace {

// The ten pieces of a sampled hash, in order: head, samples 1 to 8, tail.
struct Piece {
    std::uint64_t offset;
    std::uint64_t length;
};

std::array<Piece, SAMPLE_COUNT + 2> sample_pieces(std::uint64_t size) {
    std::array<Piece, SAMPLE_COUNT + 2> pieces{};
    pieces[0] = {0, EDGE_SAMPLE_SIZE};
    const auto offsets = sample_offsets(size);
    for (std::size_t i = 0; i < SAMPLE_COUNT; ++i) pieces[i + 1] = {offsets[i], HASH_BUFFER_SIZE};
    pieces[SAMPLE_COUNT + 1] = {tail_offset(size), EDGE_SAMPLE_SIZE};
    return pieces;
}

std::array<std::uint64_t, SAMPLE_COUNT + 2> stored_pieces(const FileHash& hash) {
    std::array<std::uint64_t, SAMPLE_COUNT + 2> digests{};
    digests[0] = hash.head;
    std::copy(hash.samples.begin(), hash.samples.end(), digests.begin() + 1);
    digests[SAMPLE_COUNT + 1] = hash.tail;
    return digests;
}

}  // namespace

IoResult<FileHash> compute_file_hash(const std::filesystem::path& path, std::uint64_t size) {
    if (size <= SAMPLING_THRESHOLD) {
        auto digest = hash_file(path);
        if (!digest) return std::unexpected(std::move(digest.error()));
        return FileHash::full(*digest);
    }
    auto reader = FileReader::open(path);
    if (!reader) return std::unexpected(std::move(reader.error()));
    std::array<std::uint64_t, SAMPLE_COUNT + 2> digests{};
    const auto pieces = sample_pieces(size);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        auto digest = hash_range(*reader, pieces[i].offset, pieces[i].length);
        if (!digest) return std::unexpected(std::move(digest.error()));
        digests[i] = *digest;
    }
    std::array<std::uint64_t, SAMPLE_COUNT> samples{};
    std::copy(digests.begin() + 1, digests.begin() + 1 + SAMPLE_COUNT, samples.begin());
    return FileHash::sampled(digests[0], samples, digests[SAMPLE_COUNT + 1]);
}

IoResult<bool> verify_file_hash(const std::filesystem::path& path, const FileHash& stored, std::uint64_t size) {
    switch (stored.kind) {
        case FileHash::Kind::SizeOnly:
            return true;
        case FileHash::Kind::Full: {
            auto digest = hash_file(path);
            if (!digest) return std::unexpected(std::move(digest.error()));
            return *digest == stored.digest;
        }
        case FileHash::Kind::Sampled:
            break;
    }
    auto reader = FileReader::open(path);
    if (!reader) return std::unexpected(std::move(reader.error()));
    const auto pieces = sample_pieces(size);
    const auto expected = stored_pieces(stored);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        auto digest = hash_range(*reader, pieces[i].offset, pieces[i].length);
        if (!digest) return std::unexpected(std::move(digest.error()));
        if (*digest != expected[i]) return false;  // read no further
    }
    return true;
}

// ---------------------------------------------------------------------------
// Entries of a baseline

namespace {

IoResult<FileHash> hash_entry_at(const std::filesystem::path& file, bool critical, std::uint64_t size, bool fast) {
    if (size < FULL_HASH_LIMIT) {
        if (fast && !critical) return FileHash::size_only();  // not touched
        auto digest = hash_file(file);
        if (!digest) return std::unexpected(std::move(digest.error()));
        return FileHash::full(*digest);
    }
    return compute_file_hash(file, size);
}

}  // namespace

IoResult<FileHash> hash_file_entry(const std::filesystem::path& folder, std::string_view record_path,
                                   std::uint64_t size, bool fast) {
    return hash_entry_at(in_folder(folder, record_path), is_critical_file(record_path), size, fast);
}

IoResult<FileHash> hash_file_entry(const std::filesystem::path& folder, const std::filesystem::path& native_relative,
                                   std::uint64_t size, bool fast) {
    // Opened by its own bytes, judged by its record-path text.
    return hash_entry_at(in_folder(folder, native_relative.native()),
                         is_critical_file(to_manifest_path(native_relative.native())), size, fast);
}

// ---------------------------------------------------------------------------
// Critical files

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The last component of `path`, skipping empty and "." components.
std::string_view last_component(std::string_view path) {
    std::size_t end = path.size();
    while (end > 0) {
        while (end > 0 && is_separator(path[end - 1])) --end;
        std::size_t start = end;
        while (start > 0 && !is_separator(path[start - 1])) --start;
        const std::string_view component = path.substr(start, end - start);
        if (component != ".") return component;
        end = start;
    }
    return {};
}

}  // namespace

bool is_critical_file(std::string_view path) {
    const std::string_view name = last_component(path);
    if (name.empty() || name == "..") return false;
    const std::size_t dot = name.rfind('.');
    // No "." at all, or only a leading one (".ini"), means no extension.
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view extension = name.substr(dot + 1);
    // The listed extensions are ASCII, so an extension holding any byte that is
    // not (invalid UTF-8 included) can never match.
    return std::any_of(CRITICAL_EXTENSIONS.begin(), CRITICAL_EXTENSIONS.end(),
                       [&](std::string_view listed) { return equals_ascii_nocase(extension, listed); });
}

}  // namespace qv
