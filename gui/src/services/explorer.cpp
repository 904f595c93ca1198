#include "explorer.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

#include "core/error.h"
#include "src/app_state.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Links followed, as for the item the finding names.
bool stat_follow(const fs::path& path, struct stat* info = nullptr) {
    struct stat st {};
    const bool found = ::stat(path.c_str(), &st) == 0;
    if (found && info) *info = st;
    return found;
}

bool leaves_folder(const QString& finding) {
    if (finding.startsWith(QLatin1Char('/'))) return true;
    const auto parts = finding.split(QLatin1Char('/'));
    return parts.contains(QStringLiteral(".."));
}

}  // namespace

QString join_path(const QString& folder, const QString& name) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) return folder + name;
    return folder + QLatin1Char('/') + name;
}

std::expected<RevealTarget, std::string> plan_reveal(const QString& folder, const QString& finding) {
    const fs::path joined = path_from_text(leaves_folder(finding) ? folder : join_path(folder, finding));
    fs::path nearest = joined;
    while (!stat_follow(nearest)) {
        const fs::path parent = nearest.parent_path();
        if (parent == nearest) break;
        nearest = parent;
        if (nearest.empty()) break;
    }
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(nearest.c_str(), nullptr), &std::free);
    if (!resolved) {
        return std::unexpected(last_os_error().text());
    }
    struct stat st {};
    const bool is_folder = stat_follow(resolved.get(), &st) && S_ISDIR(st.st_mode);
    // Anything but a folder is shown selected in its folder, never opened.
    return RevealTarget{is_folder ? RevealTarget::OpenFolder : RevealTarget::SelectItem, text_from_path(resolved.get())};
}

}  // namespace qv
