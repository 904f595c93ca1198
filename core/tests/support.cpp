#include "support.h"

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <cstring>
#endif

#include <fstream>
#include <random>
#include <stdexcept>
#include <utility>

#include "core/native_text.h"

namespace qv::test {

TempDir::TempDir() {
    // A fresh name each time; create_directory reports false when it already exists.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("qv-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = std::move(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave folders without permissions; restore them so removal works.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(std::string_view relative, std::string_view content) const {
    // UTF-8 on every platform (a char path would use the Windows code page).
    auto target = path_ / std::filesystem::path(std::u8string(relative.begin(), relative.end()));
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return target;
}

std::filesystem::path TempDir::write(std::string_view relative, const std::vector<std::uint8_t>& content) const {
    return write(relative, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link, LinkTo kind) {
    std::error_code ec;
    if (kind == LinkTo::Directory)
        std::filesystem::create_directory_symlink(target, link, ec);
    else
        std::filesystem::create_symlink(target, link, ec);
    return !ec && std::filesystem::is_symlink(std::filesystem::symlink_status(link, ec));
}

IoResult<FileHash> hash_entry(const std::filesystem::path& folder, std::string_view record, std::uint64_t size,
                              bool fast, std::stop_token stop) {
    const std::filesystem::path native(os::from_utf8(record));
    return hash_file_entry(OpenFolder(folder), native, record, size, fast, std::move(stop));
}

IoResult<bool> verify_entry(const std::filesystem::path& folder, std::string_view record, const FileHash& stored,
                            std::uint64_t size, std::stop_token stop) {
    const std::filesystem::path native(os::from_utf8(record));
    return verify_file_entry(OpenFolder(folder), native, stored, size, std::move(stop));
}

std::vector<std::uint8_t> pattern_bytes(std::size_t size, std::uint64_t seed) {
    std::vector<std::uint8_t> out(size);
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (std::size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        out[i] = static_cast<std::uint8_t>(x);
    }
    return out;
}

#ifdef _WIN32

void* replace_import(const char* name, void* replacement) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const LONG headers = reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + headers);
    const DWORD imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports); dll->Name != 0; ++dll) {
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), name) != 0) continue;
            DWORD protection = 0;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
            void* previous = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return previous;
        }
    }
    return nullptr;
}

namespace {

std::atomic<std::uint64_t> bytes_read{0};
decltype(&ReadFile) system_read_file = nullptr;

BOOL WINAPI counted_read_file(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped) {
    const BOOL done = system_read_file(file, buffer, size, got, overlapped);
    if (done && got != nullptr) bytes_read += *got;
    return done;
}

}  // namespace

std::optional<std::uint64_t> bytes_read_so_far() {
    static const bool counting = [] {
        void* const previous = replace_import("ReadFile", reinterpret_cast<void*>(&counted_read_file));
        system_read_file = reinterpret_cast<decltype(&ReadFile)>(previous);
        return system_read_file != nullptr;
    }();
    if (!counting) return std::nullopt;
    return bytes_read.load();
}

#else

std::optional<std::uint64_t> bytes_read_so_far() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return std::nullopt;
}

#endif

}  // namespace qv::test
