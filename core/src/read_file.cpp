#include "core/read_file.h"

#include <string>

#include "os/os.h"

namespace qv {
namespace {

constexpr std::size_t READ_CHUNK_SIZE = 65536;

template <class Bytes>
IoResult<Bytes> read_into(const std::filesystem::path& path, ReadRule rule, std::uint64_t max_bytes,
                          const StopToken& stop) {
    auto file = os::File::open(path, rule);
    if (!file) return std::unexpected(std::move(file.error()));
    const auto too_large = [max_bytes] {
        return std::unexpected(custom_error(too_large_code(), "larger than " + std::to_string(max_bytes) + " bytes"));
    };
    Bytes content;
    if (rule == ReadRule::RegularFileOnly) {
        auto size = file->size();
        if (!size) return std::unexpected(std::move(size.error()));
        if (*size > max_bytes) return too_large();
        // Room for the stated size, within the cap, so that a large file is
        // not copied each time the content doubles (a 600 MiB file would
        // peak at over 1 GiB). One that grows meanwhile still grows, up to the cap.
        content.reserve(static_cast<std::size_t>(*size));
    }
    char buffer[READ_CHUNK_SIZE];
    for (;;) {
        if (stop.stop_requested()) return std::unexpected(cancelled_error());
        auto got = file->read(buffer, sizeof buffer);
        if (!got) return std::unexpected(std::move(got.error()));
        if (*got == 0) break;
        if (*got > max_bytes - content.size()) return too_large();
        content.insert(content.end(), buffer, buffer + *got);
    }
    return content;
}

}  // namespace

IoResult<std::string> read_file(const std::filesystem::path& path, ReadRule rule, std::uint64_t max_bytes,
                                StopToken stop) {
    return read_into<std::string>(path, rule, max_bytes, stop);
}

IoResult<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path, ReadRule rule,
                                                    std::uint64_t max_bytes, StopToken stop) {
    return read_into<std::vector<std::uint8_t>>(path, rule, max_bytes, stop);
}

}  // namespace qv
