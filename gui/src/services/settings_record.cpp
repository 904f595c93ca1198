/*
 * Turns Settings into its stored JSON text and back. format_settings joins fixed text pieces
 * around the two values, so key order and layout never vary. parse_settings lets json_record::read
 * check the text against the two-field record and passes its error on unchanged. It then copies a
 * value only where the returned variant holds the expected type, so an absent key keeps the
 * struct's default.
 */
#include "settings_record.h"

#include "json_record.h"

namespace qv {
namespace {

constexpr json_record::Field SETTINGS_FIELDS[] = {
    {"schema_version", json_record::FieldType::U32},
    {"auto_update_association", json_record::FieldType::Bool},
};
constexpr json_record::Record SETTINGS_RECORD{"Settings", SETTINGS_FIELDS};

}  // namespace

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

}  // namespace qv
