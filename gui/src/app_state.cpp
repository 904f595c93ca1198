/*
 * Turns scan results into what the window shows and moves data between worker threads and the UI
 * thread. Finding kinds and verdicts map to fixed display text, `hint_for` attaches an advisory
 * line to a finding from its kind and path, and `decide_verdict` rates a whole list of findings.
 * `RunError::write_refused` decides whether a failed run reads to the user as a permission
 * problem. `post_to_ui` queues work onto the application's event loop, and the two path helpers
 * convert between window text and native file system paths per platform.
 */
#include "src/app_state.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace qv {

std::string_view kind_label(FindingKind kind) {
    switch (kind) {
        case FindingKind::Missing: return "Missing";
        case FindingKind::SizeMismatch: return "Size Mismatch";
        case FindingKind::HashMismatch: return "Hash Mismatch";
        case FindingKind::Untracked: return "Untracked";
    }
    // Reached only for a value outside the enumerators, which gets empty text.
    return "";
}

std::string_view verdict_title(Verdict verdict) {
    switch (verdict) {
        case Verdict::Pass: return "PASS — All files clean";
        case Verdict::Warning: return "WARNING — Untracked files found";
        case Verdict::Fail: return "CORRUPTED — Anomalies detected";
    }
    return "";
}

std::string_view verdict_name(Verdict verdict) {
    switch (verdict) {
        case Verdict::Pass: return "Pass";
        case Verdict::Warning: return "Warning";
        case Verdict::Fail: return "Fail";
    }
    return "";
}

// Paths are compared byte for byte, so case matters. "bin/steam_api64.dll" missing gets the
// quarantine hint. "mods/x.txt" untracked gets the mod hint, but "Mods/x.txt" gets none. Any path
// containing "mod", such as "model.bin", matches.
std::optional<std::string> hint_for(FindingKind kind, std::string_view path) {
    // Byte tests on the record path, case as stored.
    const bool dll = path.ends_with(".dll");
    switch (kind) {
        case FindingKind::Missing:
            if (dll || path.find("steam_api") != std::string_view::npos) return std::string(HINT_QUARANTINED);
            return std::nullopt;
        case FindingKind::SizeMismatch: return std::string(HINT_TRUNCATED);
        case FindingKind::HashMismatch: return std::string(HINT_CORRUPTED);
        case FindingKind::Untracked:
            if (dll || path.find("mod") != std::string_view::npos) return std::string(HINT_UNTRACKED_MOD);
            return std::nullopt;
    }
    return std::nullopt;
}

Verdict decide_verdict(const std::vector<Finding>& findings) {
    // Any finding other than Untracked fails the run. A list of only Untracked findings is a
    // Warning, and an empty list is a Pass.
    if (std::ranges::any_of(findings, [](const Finding& f) { return f.kind != FindingKind::Untracked; }))
        return Verdict::Fail;
    return findings.empty() ? Verdict::Pass : Verdict::Warning;
}

bool RunError::write_refused() const {
    // A read failure never counts, whatever its kind.
    if (!writing) return false;
    return io.kind() == ErrorKind::PermissionDenied || io.kind() == ErrorKind::ReadOnly;
}

bool post_to_ui(std::function<void()> closure) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return false;
    // The queued call runs the closure later on the application object's thread, so this may be
    // called from a worker. The return value is only whether it was queued.
    return QMetaObject::invokeMethod(app, std::move(closure), Qt::QueuedConnection);
}

std::filesystem::path path_from_text(const QString& text) {
#ifdef _WIN32
    return std::filesystem::path(text.toStdWString());
#else
    // Off Windows, toStdString yields UTF-8 bytes, which serve directly as the native path.
    return std::filesystem::path(text.toStdString());
#endif
}

QString text_from_path(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    // Native bytes are read as UTF-8.
    return QString::fromUtf8(path.native().data(), static_cast<qsizetype>(path.native().size()));
#endif
}

}  // namespace qv
