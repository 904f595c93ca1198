#include "settings.h"

#include "core/read_file.h"
#include "json_record.h"
#include "platform/atomic_file.h"
#include "platform/locations.h"

namespace qv {
namespace {

constexpr json_record::Field SETTINGS_FIELDS[] = {
    {"schema_version", json_record::FieldType::U32},
    {"auto_update_association", json_record::FieldType::Bool},
};
constexpr json_record::Record SETTINGS_RECORD{"Settings", SETTINGS_FIELDS};

}  // namespace

std::optional<std::filesystem::path> settings_path() { return settings_file_path(); }

std::string format_settings(const Settings& settings) {
    return "{\n  \"schema_version\": " + std::to_string(settings.schema_version) +
           ",\n  \"auto_update_association\": " + (settings.auto_update_association ? "true" : "false") + "\n}";
}

std::expected<Settings, std::string> parse_settings(std::string_view text) {
    auto values = json_record::read(text, SETTINGS_RECORD);
    if (!values) return std::unexpected(values.error());
    Settings settings;
    if (auto* v = std::get_if<std::uint32_t>(&(*values)[0])) settings.schema_version = *v;
    if (auto* v = std::get_if<bool>(&(*values)[1])) settings.auto_update_association = *v;
    return settings;
}

Settings load_settings(const std::optional<std::filesystem::path>& path, std::ostream& diagnostics) {
    if (!path) return {};
    const auto text = read_file(*path, ReadRule::Any);
    if (!text || json_record::utf8_error(*text)) return {};
    auto settings = parse_settings(*text);
    if (!settings) {
        diagnostics << "Quorvantis settings: " << path->string() << " unreadable, using defaults (" << settings.error()
                    << ")\n";
        return {};
    }
    return *settings;
}

Settings load_settings() { return load_settings(settings_path(), std::cerr); }

std::expected<void, std::string> save_settings(const std::optional<std::filesystem::path>& path,
                                               std::uint32_t schema_version, bool auto_update_association) {
    if (!path) return std::unexpected(std::string(settings_folder_missing()));
    if (path->has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path->parent_path(), ec);
        if (ec) return std::unexpected(os_error(ec.value()).text());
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
