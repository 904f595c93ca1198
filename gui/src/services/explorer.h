#pragma once
// Handing places in the game folder to the file manager: reveal a finding,
// open the folder, open the ignore file.
#include <QString>

#include <expected>
#include <iostream>
#include <string>

#include "core/scan.h"
#include "src/app_state.h"
#include "src/game_files.h"
#include "platform/file_manager.h"
#include "platform/opener.h"
#include "ui/window_states.h"

namespace qv {

struct RevealTarget {
    enum Kind { SelectItem, OpenFolder };
    Kind kind = OpenFolder;
    QString path;  // canonical
    bool operator==(const RevealTarget&) const = default;
};

// What revealing `finding` (relative, "/" separators) in `folder` shows: the
// item itself selected, or the nearest existing folder. A finding that is
// absolute or has a ".." component would leave the game folder, so the folder
// itself is shown instead. The error is the system's text when the path cannot be resolved.
std::expected<RevealTarget, std::string> plan_reveal(const QString& folder, const QString& finding);

// `name` joined onto `folder`, with a "/" between them unless `folder` ends in one.
QString join_path(const QString& folder, const QString& name);

// Handler of `reveal_finding`.
template <class Window>
void on_reveal_finding(Window& window, Opener& opener, FileManager& file_manager, const QString& finding) {
    const QString folder = window.get_folder_path();
    if (folder.isEmpty()) return;
    auto target = plan_reveal(folder, finding);
    if (!target) {
        window.set_status_kind(StatusKind::Error);
        window.set_status_text(QStringLiteral("Cannot resolve path: %1").arg(QString::fromStdString(target.error())));
        return;
    }
    const auto shown = target->kind == RevealTarget::SelectItem ? file_manager.reveal_file(target->path)
                                                                : opener.open_path(target->path);
    if (!shown) {
        window.set_status_kind(StatusKind::Error);
        window.set_status_text(QStringLiteral("Cannot open Explorer: %1").arg(QString::fromStdString(shown.error())));
        return;
    }
    window.set_status_kind(StatusKind::Info);
    window.set_status_text(QStringLiteral("Revealed in Explorer: %1").arg(finding));
}

// Handler of `open_folder`: whether the text names a folder is left to the desktop.
template <class Window>
void on_open_folder(Window& window, Opener& opener, std::ostream& diagnostics = std::cerr) {
    const QString folder = window.get_folder_path();
    if (folder.isEmpty()) return;
    if (auto opened = opener.open_path(folder); !opened) {
        diagnostics << "Failed to open folder: " << opened.error() << '\n';
        window.set_status_kind(StatusKind::Error);
        window.set_status_text(QStringLiteral("Failed to open folder: %1").arg(QString::fromStdString(opened.error())));
    }
}

// Handler of `open_ignore_file`: opens it with the program the user associates with it.
template <class Window>
void on_open_ignore_file(Window& window, Opener& opener) {
    const QString folder = window.get_folder_path();
    if (folder.isEmpty()) return;
    const QString file = join_path(folder, QString::fromUtf8(IGNORE_FILE_NAME.data(), IGNORE_FILE_NAME.size()));
    // There is an ignore file to open only where the list, add and remove find one: a
    // readable regular file, never a link (whose target may lie outside the folder).
    if (!read_game_file(path_from_text(folder), IGNORE_FILE_NAME)) {
        window.set_status_kind(StatusKind::Warning);
        window.set_status_text(QStringLiteral("No .quorvantisignore yet. Ignore a finding to create one."));
        return;
    }
    if (auto opened = opener.open_path(file); !opened) {
        window.set_status_kind(StatusKind::Error);
        window.set_status_text(
            QStringLiteral("Cannot open .quorvantisignore: %1").arg(QString::fromStdString(opened.error())));
    }
}

}  // namespace qv
