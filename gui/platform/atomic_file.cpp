/*
 * Makes the names of the temporary files a replace writes beside its target, recognizes such names
 * again, and passes a replace given by full path on to the folder-and-name form.
 */
#include "platform/atomic_file.h"

#include <unistd.h>

#include <atomic>
#include <random>
#include <string>

#include "platform/utf8_path.h"

namespace qv {
namespace {

constexpr std::string_view TEMP_SUFFIX = ".tmp";
constexpr std::size_t TEMP_DIGITS = 12;

}  // namespace

// Each call mixes a per-process random seed, a call counter spread by a fixed multiplier, and the
// process id, so names differ between calls and between processes; only the low 48 bits are
// written, four bits per digit, lowest digit first.
std::string temp_name_for(std::string_view name) {
    static std::atomic<std::uint64_t> counter{0};
    static const std::uint64_t seed = [] {
        std::random_device device;
        return (std::uint64_t{device()} << 32) ^ device();
    }();
    std::uint64_t value = seed ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^ static_cast<std::uint64_t>(::getpid());
    static constexpr char digits[] = "0123456789abcdef";
    std::string suffix;
    for (std::size_t i = 0; i < TEMP_DIGITS; ++i, value >>= 4) suffix.push_back(digits[value & 15]);
    return std::string(name) + "." + suffix + std::string(TEMP_SUFFIX);
}

// For name "a.cfg" the entry must be exactly 22 characters: "a.cfg.", twelve lowercase hex digits,
// then ".tmp"; uppercase digits fail.
bool is_temp_name_of(std::string_view entry, std::string_view name) {
    if (entry.size() != name.size() + 1 + TEMP_DIGITS + TEMP_SUFFIX.size()) return false;
    if (!entry.starts_with(name) || !entry.ends_with(TEMP_SUFFIX) || entry[name.size()] != '.') return false;
    for (char c : entry.substr(name.size() + 1, TEMP_DIGITS))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Splits the target into its parent folder and UTF-8 file name and views the string's bytes as
// unsigned bytes; the mode is Overwrite.
IoResult<void> replace_file(const std::filesystem::path& target, std::string_view bytes) {
    return replace_file(target.parent_path(), utf8_from_path(target.filename()),
                        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

}  // namespace qv
