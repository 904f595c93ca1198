#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "os/os.h"
#include "os/win32.h"

namespace qv::os {

namespace {

// One folder's listing is read to its end and its search handle closed before
// the walk goes deeper, so a single handle is open at any time.
class FindHandle {
public:
    explicit FindHandle(HANDLE h) : h_(h) {}
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    ~FindHandle() {
        if (ok()) FindClose(h_);
    }
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

}  // namespace

// On one thread: the listing already carries each file's size.
std::expected<void, WalkFailure> walk_files(const std::filesystem::path& root, FileSink& sink, std::size_t,
                                            StopToken stop) {
    const auto cancelled = [] { return std::unexpected(WalkFailure{{}, cancelled_error()}); };
    std::size_t entries = 0;
    struct Found {
        std::wstring relative;
        std::string kept;
        std::uint64_t size;
    };
    std::vector<Found> found;
    std::vector<std::wstring> stack{std::wstring()};
    while (!stack.empty()) {
        if (stop.stop_requested()) return cancelled();
        const std::wstring relative = std::move(stack.back());
        stack.pop_back();
        const std::wstring pattern = win32::api_path(join(root, relative.empty() ? L"*" : relative + L"\\*"));
        WIN32_FIND_DATAW entry{};
        const FindHandle find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                               FIND_FIRST_EX_LARGE_FETCH));
        if (!find.ok()) continue;  // a folder that cannot be listed is skipped
        std::vector<std::wstring> subdirs;
        do {
            if (++entries % WALK_ENTRIES_BETWEEN_STOP_CHECKS == 0 && stop.stop_requested()) return cancelled();
            const std::wstring_view name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            // Links and junctions are left out whatever they point at.
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && win32::is_name_surrogate(entry.dwReserved0))
                continue;
            std::wstring path = relative.empty() ? std::wstring(name) : relative + L"\\" + std::wstring(name);
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                subdirs.push_back(std::move(path));
                continue;
            }
            auto kept = sink.keep(path);
            if (!kept) continue;
            // The size comes with the listing, so it cannot fail here.
            found.push_back(Found{std::move(path), std::move(*kept),
                                  (static_cast<std::uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow});
        } while (FindNextFileW(find.get(), &entry));
        // Past ERROR_NO_MORE_FILES, a failure ends the listing just the same and what
        // was listed stays: the rule of a failed readdir in the POSIX walk.
        // Visited in listing order.
        stack.insert(stack.end(), std::make_move_iterator(subdirs.rbegin()), std::make_move_iterator(subdirs.rend()));
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return path_less(a.relative, b.relative); });
    sink.expect(found.size());
    for (Found& file : found) sink.add(std::filesystem::path(std::move(file.relative)), std::move(file.kept), file.size);
    return {};
}

}  // namespace qv::os
