/*
 * Turns an update server body into an UpdateManifest: json_record::read checks it against the
 * three-field record below and returns the values in field order, which the parser copies into the
 * struct by index.
 */
#include "update_manifest.h"

#include "json_record.h"

namespace qv {
namespace {

constexpr json_record::Field MANIFEST_FIELDS[] = {
    {"version", json_record::FieldType::String, true},
    {"download_url", json_record::FieldType::String, true},
    {"release_notes", json_record::FieldType::String, false},
};
constexpr json_record::Record MANIFEST_RECORD{"UpdateManifest", MANIFEST_FIELDS};

}  // namespace

std::expected<UpdateManifest, std::string> parse_update_manifest(std::string_view body) {
    auto values = json_record::read(body, MANIFEST_RECORD);
    if (!values) return std::unexpected(values.error());
    UpdateManifest m;
    m.version = std::get<std::string>((*values)[0]);
    m.download_url = std::get<std::string>((*values)[1]);
    // release_notes is not required, so its slot may hold no string; the manifest then keeps an
    // empty release_notes.
    if (auto* notes = std::get_if<std::string>(&(*values)[2])) m.release_notes = *notes;
    return m;
}

}  // namespace qv
