#include "settings.h"

#include "core/read_file.h"
#include "json_record.h"
#include "platform/atomic_file.h"
#include "platform/locations.h"

namespace qv {
namespace {

// The file holds two small fields; anything larger is not ours.
constexpr std::uint64_t SETTINGS_MAX_BYTES = 64 * 1024;

// What the read rule refuses (a link, a FIFO or device, an oversized file) is
// reported; a file that is missing or locked is not.
bool refused_by_read_rule(const IoError& error) {
    return error.kind() == ErrorKind::NotRegularFile || error.kind() == ErrorKind::TooLarge;
}

}  // namespace

std::optional<std::filesystem::path> settings_path() { return settings_file_path(); }

Settings load_settings(const std::optional<std::filesystem::path>& path, std::ostream& diagnostics) {
    if (!path) return {};
    const auto unreadable = [&](const std::string& why) {
        diagnostics << "Quorvantis settings: " << path->string() << " unreadable, using defaults (" << why << ")\n";
        return Settings{};
    };
    // Read like the files kept in the game folder: never through a link, never
    // a FIFO or device that could block start-up or never end.
    const auto text = read_file(*path, ReadRule::RegularFileOnly, SETTINGS_MAX_BYTES);
    if (!text) return refused_by_read_rule(text.error()) ? unreadable(text.error().text()) : Settings{};
    if (json_record::utf8_error(*text)) return {};
    auto settings = parse_settings(*text);
    if (!settings) return unreadable(settings.error());
    return *settings;
}

Settings load_settings() { return load_settings(settings_path(), std::cerr); }

std::expected<void, std::string> save_settings(const std::optional<std::filesystem::path>& path,
                                               std::uint32_t schema_version, bool auto_update_association) {
    if (!path) return std::unexpected(std::string(settings_folder_missing()));
    if (path->has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path->parent_path(), ec);
        if (ec) return std::unexpected(error_from(ec).text());
    }
    auto done = replace_file(*path, format_settings({schema_version, auto_update_association}));
    if (!done) return std::unexpected(done.error().text());
    return {};
}

std::expected<void, std::string> save_settings(std::uint32_t schema_version, bool auto_update_association) {
    return save_settings(settings_path(), schema_version, auto_update_association);
}

void on_auto_association_toggled(AppWindow& window, bool enabled) {
    const Settings current = load_settings();
    if (auto saved = save_settings(current.schema_version, enabled); saved) {
        window.set_auto_association(enabled);
        window.set_status_kind(StatusKind::Success);
        window.set_status_text(enabled ? QStringLiteral("Automatic association updates enabled.")
                                       : QStringLiteral("Automatic association updates disabled."));
    } else {
        window.set_auto_association(!enabled);
        window.set_status_kind(StatusKind::Error);
        window.set_status_text(QStringLiteral("Could not save settings: %1").arg(QString::fromStdString(saved.error())));
    }
}

}  // namespace qv
