/*
 * Helpers shared by the tests: a self-removing temporary folder that files can be written into,
 * environment changes that ScopedEnv undoes, sparse files, links, and shortcuts that hash or
 * verify a file named by its record path. StressRounds bounds repeated rounds by a count and a
 * deadline, and pattern_bytes makes reproducible content. On Windows, replace_import rewrites the
 * executable's import slots so that WindowsPathLimit can fail long paths while it lives and so
 * that ReadFile can be counted; elsewhere the count comes from /proc/self/io.
 */
#include "support.h"

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>

#include <atomic>
#include <cstring>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "core/error.h"
#include "core/native_text.h"
#include "core/scan.h"

namespace qv::test {

TempDir::TempDir() {
    // A fresh name each time; create_directory reports false when it already exists.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const auto base = std::filesystem::temp_directory_path();
    // Only a name that already exists makes it try again: create_directory without an error code
    // throws on other failures, which then leave the constructor.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("qv-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = std::move(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

// Each call takes an error_code, so nothing is thrown out of the destructor; whatever still cannot
// be removed is left in place.
TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave folders without permissions; restore them so removal works.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // is_directory follows links, so this check skips a link to a folder, and the permissions
        // of anything outside the tree stay unchanged.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(std::string_view relative, std::string_view content) const {
    // UTF-8 on every platform (a char path would use the Windows code page).
    auto target = path_ / std::filesystem::path(std::u8string(relative.begin(), relative.end()));
    // Missing parent folders are made first; binary mode writes the bytes unchanged, and trunc
    // replaces the content of a file that already exists.
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return target;
}

std::filesystem::path TempDir::write(std::string_view relative, const std::vector<std::uint8_t>& content) const {
    return write(relative, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

#ifdef _WIN32
void set_env(const char* name, const std::optional<std::string>& value) {
    // The C run-time's copy and the process's block both change; an empty value removes the variable.
    const std::wstring wide_name = os::from_utf8(name);
    // nullopt and an empty string both become an empty wide value, so on Windows both remove the
    // variable.
    const std::wstring wide_value = value ? os::from_utf8(*value) : std::wstring();
    if (::_wputenv_s(wide_name.c_str(), wide_value.c_str()) != 0) throw std::runtime_error("cannot set the environment");
}

std::optional<std::string> get_env(const char* name) {
    const wchar_t* value = ::_wgetenv(os::from_utf8(name).c_str());
    if (value == nullptr) return std::nullopt;
    return os::to_utf8_lossy(value);
}
#else
void set_env(const char* name, const std::optional<std::string>& value) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
}

std::optional<std::string> get_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return value;
}
#endif

#ifdef _WIN32
bool make_sparse_file(const std::filesystem::path& path, std::uint64_t size) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD returned = 0;
    // Without the sparse flag NTFS would allocate the whole size; a file system without it just extends.
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    // The file takes its size from where the pointer is set; done is true only when both calls
    // succeed.
    const bool done = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return done;
}
#else
bool make_sparse_file(const std::filesystem::path& path, std::uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // ftruncate past the end extends the file with zeros without writing them, leaving a hole
    // where the file system supports one; O_TRUNC first empties a file that exists.
    const bool done = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    ::close(fd);
    return done;
}
#endif

// The text that an error for a missing file shows on this platform, for comparing with messages.
std::string not_found_text() {
#ifdef _WIN32
    return os_error(ERROR_FILE_NOT_FOUND).text();
#else
    return "No such file or directory (os error 2)";
#endif
}

// The old value, or its absence, is read before the change, so the destructor restores it or
// unsets the variable.
ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name), old_(get_env(name)) {
    set_env(name, value);
}

ScopedEnv::~ScopedEnv() { set_env(name_.c_str(), old_); }

bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link, LinkTo kind) {
    std::error_code ec;
    if (kind == LinkTo::Directory)
        std::filesystem::create_directory_symlink(target, link, ec);
    else
        std::filesystem::create_symlink(target, link, ec);
    // True only when creation reported no error and a link really stands at that path; it is false
    // wherever the system refuses to make the link.
    return !ec && std::filesystem::is_symlink(std::filesystem::symlink_status(link, ec));
}

std::filesystem::path in_folder(const std::filesystem::path& folder, std::string_view record) {
    // The UTF-8 record path is turned into a native name, then joined with the folder by
    // in_folder_native.
    return in_folder_native(folder, std::filesystem::path(os::from_utf8(record)));
}

IoResult<FileHash> hash_entry(const std::filesystem::path& folder, std::string_view record, std::uint64_t size,
                              bool fast, StopToken stop) {
    const std::filesystem::path native(os::from_utf8(record));
    // Each call opens the folder anew, and the native name is the record path read as UTF-8.
    return hash_file_entry(OpenFolder(folder), native, record, size, fast, std::move(stop));
}

IoResult<bool> verify_entry(const std::filesystem::path& folder, std::string_view record, const FileHash& stored,
                            std::uint64_t size, StopToken stop) {
    const std::filesystem::path native(os::from_utf8(record));
    return verify_file_entry(OpenFolder(folder), native, stored, size, std::move(stop));
}

StressRounds::StressRounds(int count, int floor, std::chrono::steady_clock::duration budget)
    : count_(count), floor_(std::min(floor, count)), end_(std::chrono::steady_clock::now() + budget) {}

bool StressRounds::more(int round) const {
    // The first floor rounds always run, and later ones run only while the budget lasts: with
    // count 100 and floor 5, rounds 0 to 4 run regardless, then rounds up to 99 until the deadline
    // passes.
    return round < floor_ || (round < count_ && std::chrono::steady_clock::now() < end_);
}

std::vector<std::uint8_t> pattern_bytes(std::size_t size, std::uint64_t seed) {
    std::vector<std::uint8_t> out(size);
    // Xorshift steps over a state made from the seed, each output the state's low byte: the same
    // size and seed always give the same bytes.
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

// Swaps the first slot the executable imports under that name and returns the address it held, or
// nullptr when none matches. Only the executable's own slots change, so calls made through other
// modules are not redirected.
void* replace_import(const char* name, void* replacement) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const LONG headers = reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + headers);
    const DWORD imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports); dll->Name != 0; ++dll) {
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal carries no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), name) != 0) continue;
            DWORD protection = 0;
            // The slot is made writable for the store, then given its old protection back.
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

// The real functions, saved by WindowsPathLimit and called by the wrappers below when a path
// passes.
decltype(&CreateFileW) system_create = nullptr;
decltype(&DeleteFileW) system_remove = nullptr;
decltype(&MoveFileExW) system_move = nullptr;
decltype(&FindFirstFileExW) system_find = nullptr;

template <typename Function>
Function swap_import(const char* name, Function replacement) {
    return reinterpret_cast<Function>(replace_import(name, reinterpret_cast<void*>(replacement)));
}

bool past_the_limit(const wchar_t* path) {
    const std::wstring_view text = path == nullptr ? std::wstring_view() : std::wstring_view(path);
    if (path == nullptr || text.starts_with(L"\\\\?\\") || text.size() < MAX_PATH) return false;
    SetLastError(ERROR_PATH_NOT_FOUND);
    return true;
}

HANDLE WINAPI limited_create(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                             DWORD flags, HANDLE model) {
    return past_the_limit(path) ? INVALID_HANDLE_VALUE
                                : system_create(path, access, share, security, disposition, flags, model);
}

BOOL WINAPI limited_remove(LPCWSTR path) { return past_the_limit(path) ? FALSE : system_remove(path); }

BOOL WINAPI limited_move(LPCWSTR from, LPCWSTR to, DWORD flags) {
    return past_the_limit(from) || past_the_limit(to) ? FALSE : system_move(from, to, flags);
}

HANDLE WINAPI limited_find(LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID data, FINDEX_SEARCH_OPS search,
                           LPVOID filter, DWORD flags) {
    return past_the_limit(pattern) ? INVALID_HANDLE_VALUE : system_find(pattern, level, data, search, filter, flags);
}

}  // namespace

WindowsPathLimit::WindowsPathLimit() {
    system_create = swap_import("CreateFileW", &limited_create);
    system_remove = swap_import("DeleteFileW", &limited_remove);
    system_move = swap_import("MoveFileExW", &limited_move);
    system_find = swap_import("FindFirstFileExW", &limited_find);
    // Active only when all four imports were found and swapped.
    active_ = system_create && system_remove && system_move && system_find;
}

WindowsPathLimit::~WindowsPathLimit() {
    swap_import("CreateFileW", system_create);
    swap_import("DeleteFileW", system_remove);
    swap_import("MoveFileExW", system_move);
    swap_import("FindFirstFileExW", system_find);
}

namespace {

std::atomic<std::uint64_t> bytes_read{0};
decltype(&ReadFile) system_read_file = nullptr;

BOOL WINAPI counted_read_file(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped) {
    const BOOL done = system_read_file(file, buffer, size, got, overlapped);
    // Only successful reads that report a count add to it.
    if (done && got != nullptr) bytes_read += *got;
    return done;
}

}  // namespace

std::optional<std::uint64_t> bytes_read_so_far() {
    // The hook is installed on the first call and stays for the life of the process, so reads
    // before that call go uncounted; a count means most as the difference of two readings.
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
    // Linux's rchar counts the bytes passed to read-like calls, page-cache hits included; when the
    // file or the key is missing, the result is nullopt.
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return std::nullopt;
}

#endif

}  // namespace qv::test
