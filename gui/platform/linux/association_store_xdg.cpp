/*
 * Registers this program, per user, for its own file type under a freedesktop data folder. write
 * lays down the MIME package, the optional icon and a desktop entry, then adds that entry to
 * mimeapps.list. read recovers the Exec line from the desktop entry, and remove undoes each piece.
 * With no data folder known, write and remove fail and read finds nothing. notify_changed then
 * asks the system's cache tools to take in the changes.
 */
#include "platform/linux/association_store_xdg.h"

#include <cerrno>
#include <unistd.h>

#include "core/read_file.h"
#include "platform/atomic_file.h"
#include "platform/linux/desktop_entry.h"
#include "platform/linux/locations_xdg.h"
#include "platform/linux/mime_package.h"
#include "platform/process.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using std::string;

constexpr const char* NO_DATA_FOLDER = "no per-user data folder (neither XDG_DATA_HOME nor HOME is set)";
// Our own desktop entry is a few hundred bytes.
constexpr std::uint64_t DESKTOP_FILE_MAX_BYTES = 64 * 1024;

// Missing parent folders are created first so that a fresh data folder works, and then the whole
// content goes through replace_file.
OpResult write_file(const fs::path& path, const string& bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected("could not create folder " + path.parent_path().string() + ": " + os_error(ec.value()).text());
    if (auto done = replace_file(path, bytes); !done) {
        return std::unexpected("could not write " + path.string() + ": " + done.error().text());
    }
    return {};
}

OpResult remove_file(const fs::path& path) {
    // A file that is already gone counts as removed, so remove can run twice or after a write that
    // stopped partway.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return std::unexpected("could not remove " + path.string() + ": " + last_os_error().text());
    }
    return {};
}

string desktop_file(const fs::path& executable) {
    // The path is quoted for Exec and followed by %f, so the launcher passes one file.
    // escape_value then escapes the whole line for the desktop-entry value syntax.
    const string exec = desktop_entry::quote_exec_argument(executable.native()) + " %f";
    return string("[Desktop Entry]\n"
                  "Type=Application\n"
                  "Name=Quorvantis\n"
                  "Exec=") + desktop_entry::escape_value(exec) + "\n"
           "Icon=" + XdgAssociationStore::ICON_NAME + "\n"
           "MimeType=" + XdgAssociationStore::MIME_TYPE + ";\n"
           "NoDisplay=true\n"
           "Terminal=false\n";
}

struct Paths {
    fs::path mime_package;
    fs::path desktop_file;
    fs::path mimeapps;
    fs::path icon;
};

Paths paths_under(const fs::path& data_home) {
    return {data_home / "mime" / "packages" / XdgAssociationStore::MIME_PACKAGE,
            data_home / "applications" / XdgAssociationStore::DESKTOP_ID,
            data_home / "applications" / "mimeapps.list",
            data_home / XdgAssociationStore::ICON_FILE};
}

// Removes the icon only while it is ours: a regular file (never a link) holding exactly `ours`.
OpResult remove_icon(const fs::path& path, const string& ours) {
    // Without the icon's bytes nothing can be recognised as ours, so nothing is removed.
    if (ours.empty()) return {};
    // A larger file cannot be ours; it is not read whole to find that out.
    auto there = read_file(path, ReadRule::RegularFileOnly, ours.size());
    // A missing, unreadable, larger or different file is left in place, and that still counts as
    // success.
    if (!there || *there != ours) return {};
    return remove_file(path);
}

// Reads, edits and writes back mimeapps.list; a file that cannot be read whole
// is never overwritten.
template <class Edit>
OpResult edit_mimeapps(const fs::path& path, Edit edit, bool create_missing) {
    string before;
    if (auto text = read_file(path, ReadRule::Any, XdgAssociationStore::MIMEAPPS_MAX_BYTES)) {
        before = std::move(*text);
    } else if (!text.error().not_found()) {
        return std::unexpected("could not read " + path.string() + ": " + text.error().text());
    } else if (!create_missing) {
        return {};
    }
    const string after = edit(before);
    // An unchanged result is not written back, so an association that is already present costs no
    // write.
    if (after == before) return {};
    return write_file(path, after);
}

}  // namespace

// Paths here are case-sensitive: only an identical path is this program.
bool is_same_program(std::string_view program, std::string_view executable) { return program == executable; }

XdgAssociationStore::XdgAssociationStore() : data_home_(user_data_home()) {}

XdgAssociationStore::XdgAssociationStore(std::optional<fs::path> data_home, string icon_png)
    : data_home_(std::move(data_home)), icon_png_(std::move(icon_png)) {}

OpResult XdgAssociationStore::write(const fs::path& executable) {
    if (!data_home_) return std::unexpected(string(NO_DATA_FOLDER));
    const Paths p = paths_under(*data_home_);
    // Steps run in order and each failure returns at once, so mimeapps.list is edited only after
    // the package, the icon and the desktop entry it refers to were all written.
    if (auto done = write_file(p.mime_package, string(MIME_PACKAGE_XML)); !done) return done;
    if (!icon_png_.empty()) {
        if (auto done = write_file(p.icon, icon_png_); !done) return done;
    }
    if (auto done = write_file(p.desktop_file, desktop_file(executable)); !done) return done;
    return edit_mimeapps(
        p.mimeapps, [](const string& text) { return desktop_entry::add_association(text, MIME_TYPE, DESKTOP_ID); },
        true);
}

std::optional<StoredCommand> XdgAssociationStore::read() {
    if (!data_home_) return std::nullopt;
    // Our own file: never through a link, never a FIFO or device that could block or never end.
    auto text = read_file(paths_under(*data_home_).desktop_file, ReadRule::RegularFileOnly, DESKTOP_FILE_MAX_BYTES);
    if (!text) return std::nullopt;
    auto exec = desktop_entry::find_value(*text, "Desktop Entry", "Exec");
    if (!exec) return std::nullopt;
    // Pairs the unescaped Exec line with the program path parsed from its first token.
    return StoredCommand{*exec, desktop_entry::exec_program(*exec)};
}

OpResult XdgAssociationStore::remove() {
    if (!data_home_) return std::unexpected(string(NO_DATA_FOLDER));
    const Paths p = paths_under(*data_home_);
    // mimeapps.list is edited first, and every later step still runs after a failure. first keeps
    // only the earliest error, so the caller sees the first thing that went wrong while the
    // remaining files are still removed.
    OpResult first = edit_mimeapps(
        p.mimeapps, [](const string& text) { return desktop_entry::remove_association(text, MIME_TYPE, DESKTOP_ID); },
        false);
    for (const fs::path& file : {p.desktop_file, p.mime_package}) {
        if (auto done = remove_file(file); !done && first) first = done;
    }
    if (auto done = remove_icon(p.icon, icon_png_); !done && first) first = done;
    return first;
}

void XdgAssociationStore::notify_changed() {
    if (!data_home_) return;
    const std::pair<const char*, fs::path> tools[] = {
        {"update-mime-database", *data_home_ / "mime"},
        {"update-desktop-database", *data_home_ / "applications"},
    };
    // Each tool is started detached and not waited for; a tool that find_program cannot locate is
    // skipped.
    for (const auto& [tool, folder] : tools) {
        if (const auto program = find_program(tool)) start_detached_process(*program, {folder.native()});
    }
}

}  // namespace qv
