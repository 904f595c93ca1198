#include "core/hasher.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "core/text.h"
#include "os/os.h"
#include "xxh3.h"

namespace qv {

// ---------------------------------------------------------------------------
// OpenFolder

OpenFolder::OpenFolder(const std::filesystem::path& folder) : folder_(std::make_unique<os::Folder>(folder)) {}
OpenFolder::OpenFolder(OpenFolder&&) noexcept = default;
OpenFolder& OpenFolder::operator=(OpenFolder&&) noexcept = default;
OpenFolder::~OpenFolder() = default;

// ---------------------------------------------------------------------------
// Reading

namespace {

// An open regular file with its read buffer (32 KiB, or HASH_BUFFER_SIZE once a
// read asks for more). Reads stop at the first chunk after `stop` is
// requested, with cancelled_error().
class FileReader {
public:
    FileReader(os::File file, StopToken stop) : file_(std::move(file)), stop_(std::move(stop)) {}

    static IoResult<FileReader> open_in(const OpenFolder& folder, const std::filesystem::path& native_relative,
                                        StopToken stop) {
        auto file = os::File::open_in(folder.native(), native_relative.native());
        if (!file) return std::unexpected(std::move(file.error()));
        return FileReader(std::move(*file), std::move(stop));
    }

    // Places the next read at `offset` bytes from the start; past the end is allowed.
    IoResult<void> seek(std::uint64_t offset) {
        if (offset == position_) return {};
        if (auto sought = file_.seek(offset); !sought) return sought;
        position_ = offset;
        return {};
    }

    // Reads up to min(limit, HASH_BUFFER_SIZE) bytes into the buffer; empty at
    // the end of the file. The span stays valid until the next call.
    IoResult<std::span<const std::uint8_t>> read(std::uint64_t limit) {
        if (stop_.stop_requested()) return std::unexpected(cancelled_error());
        const auto want = static_cast<std::size_t>(std::min(limit, HASH_BUFFER_SIZE));
        // The buffer grows to what the reads ask for: thousands of small files
        // should not each cost a 1 MiB allocation.
        if (want > capacity_ || !buffer_) {
            capacity_ = want > SMALL_BUFFER_SIZE ? static_cast<std::size_t>(HASH_BUFFER_SIZE) : SMALL_BUFFER_SIZE;
            buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(capacity_);
        }
        auto got = file_.read(buffer_.get(), want);
        if (!got) return std::unexpected(std::move(got.error()));
        position_ += *got;
        return std::span<const std::uint8_t>(buffer_.get(), *got);
    }

private:
    os::File file_;
    // Below the size whose release makes the allocator tidy up all its small blocks.
    static constexpr std::size_t SMALL_BUFFER_SIZE = 32 * 1024;
    std::unique_ptr<std::uint8_t[]> buffer_;  // made at the first read
    std::size_t capacity_ = 0;
    std::uint64_t position_ = 0;  // where the next read starts, so a seek there costs nothing
    StopToken stop_;
};

constexpr std::uint64_t FIRST_READ_SIZE = 16 * 1024;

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

}  // namespace

// ---------------------------------------------------------------------------
// Digests

IoResult<std::uint64_t> hash_file(const std::filesystem::path& path, StopToken stop) {
    auto file = os::File::open_regular(path, false);
    if (!file) return std::unexpected(std::move(file.error()));
    FileReader reader(std::move(*file), std::move(stop));
    detail::Xxh3Stream stream;
    // A small first read, so that a small file needs no large buffer; a file
    // that fills it is read on in full-size chunks.
    std::uint64_t chunk_size = FIRST_READ_SIZE;
    // Whatever the file holds up to its end now, whatever size was recorded.
    for (;;) {
        auto chunk = reader.read(std::exchange(chunk_size, HASH_BUFFER_SIZE));
        if (!chunk) return std::unexpected(std::move(chunk.error()));
        if (chunk->empty()) break;
        stream.update(chunk->data(), chunk->size());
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

IoResult<FileHash> sampled_hash(FileReader& reader, std::uint64_t size) {
    std::array<std::uint64_t, SAMPLE_COUNT + 2> digests{};
    const auto pieces = sample_pieces(size);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        auto digest = hash_range(reader, pieces[i].offset, pieces[i].length);
        if (!digest) return std::unexpected(std::move(digest.error()));
        digests[i] = *digest;
    }
    std::array<std::uint64_t, SAMPLE_COUNT> samples{};
    std::copy(digests.begin() + 1, digests.begin() + 1 + SAMPLE_COUNT, samples.begin());
    return FileHash::sampled(digests[0], samples, digests[SAMPLE_COUNT + 1]);
}

// `stored` is Full or Sampled.
IoResult<bool> verify_on(FileReader& reader, const FileHash& stored, std::uint64_t size) {
    if (stored.kind == FileHash::Kind::Full) {
        auto digest = hash_range(reader, 0, size);
        if (!digest) return std::unexpected(std::move(digest.error()));
        if (*digest != stored.digest) return false;
        // The recorded bytes match; a file that goes on past them still differs
        // from the one recorded. One byte tells, however far it goes.
        auto more = reader.read(1);
        if (!more) return std::unexpected(std::move(more.error()));
        return more->empty();
    }
    const auto pieces = sample_pieces(size);
    const auto expected = stored_pieces(stored);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        auto digest = hash_range(reader, pieces[i].offset, pieces[i].length);
        if (!digest) return std::unexpected(std::move(digest.error()));
        if (*digest != expected[i]) return false;  // read no further
    }
    return true;
}

}  // namespace

IoResult<bool> verify_file_entry(const OpenFolder& folder, const std::filesystem::path& native_relative,
                                 const FileHash& stored, std::uint64_t size, StopToken stop) {
    if (stored.kind == FileHash::Kind::SizeOnly) return true;
    auto reader = FileReader::open_in(folder, native_relative, std::move(stop));
    if (!reader) return std::unexpected(std::move(reader.error()));
    return verify_on(*reader, stored, size);
}

// ---------------------------------------------------------------------------
// Entries of a baseline

bool is_size_only_entry(std::string_view record_path, std::uint64_t size, bool fast) {
    return size < FULL_HASH_LIMIT && fast && !is_critical_file(record_path);
}

IoResult<FileHash> hash_file_entry(const OpenFolder& folder, const std::filesystem::path& native_relative,
                                   std::string_view record_path, std::uint64_t size, bool fast, StopToken stop) {
    // Opened by its own bytes, judged by its record-path text.
    if (is_size_only_entry(record_path, size, fast)) return FileHash::size_only();  // not touched
    auto reader = FileReader::open_in(folder, native_relative, std::move(stop));
    if (!reader) return std::unexpected(std::move(reader.error()));
    if (size >= FULL_HASH_LIMIT) return sampled_hash(*reader, size);
    // As many bytes as the scan saw, however the file changed since.
    auto digest = hash_range(*reader, 0, size);
    if (!digest) return std::unexpected(std::move(digest.error()));
    return FileHash::full(*digest);
}

std::uint64_t entry_read_bytes(std::string_view record_path, std::uint64_t size, bool fast) {
    if (is_size_only_entry(record_path, size, fast)) return 0;
    return size < FULL_HASH_LIMIT ? size : SAMPLED_HASH_BYTES;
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
