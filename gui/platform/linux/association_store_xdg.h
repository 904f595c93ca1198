#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/association_store.h"

namespace qv {

// freedesktop, per user under a data folder ($XDG_DATA_HOME by default):
// a MIME type for *.qvantis in mime/packages, the program's icon in
// icons/hicolor, a desktop entry in applications, and the entry in the
// [Added Associations] of applications/mimeapps.list (offered for the type,
// never made its default).
class XdgAssociationStore final : public AssociationStore {
public:
    static constexpr const char* MIME_TYPE = "application/x-quorvantis-baseline";
    static constexpr const char* DESKTOP_ID = "quorvantis.desktop";
    static constexpr const char* MIME_PACKAGE = "quorvantis.xml";
    // The desktop entry's Icon= name and where the icon goes under the data folder.
    static constexpr const char* ICON_NAME = "quorvantis";
    static constexpr const char* ICON_FILE = "icons/hicolor/256x256/apps/quorvantis.png";
    // A user's mimeapps.list runs to a few KiB. A larger one is not read, so
    // neither write nor remove edits it: both fail with "could not read {path}:
    // larger than {cap} bytes" and leave it as it is.
    static constexpr std::uint64_t MIMEAPPS_MAX_BYTES = 1024 * 1024;

    XdgAssociationStore();  // the user's data folder, no icon
    // `icon_png`: the program's 256 x 256 icon as PNG bytes, installed with the
    // association and removed with it while the file there is still this icon;
    // empty installs none.
    explicit XdgAssociationStore(std::optional<std::filesystem::path> data_home, std::string icon_png = {});

    OpResult write(const std::filesystem::path& executable) override;
    std::optional<StoredCommand> read() override;
    OpResult remove() override;
    // Runs update-mime-database and update-desktop-database on the two folders when they are on PATH.
    void notify_changed() override;

private:
    std::optional<std::filesystem::path> data_home_;
    std::string icon_png_;
};

}  // namespace qv
