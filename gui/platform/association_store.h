#pragma once
// Where the per-user "open baseline files with this program" registration lives.
#include <QString>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/op_result.h"

namespace qv {

// The stored open command and the program it starts (its first argument,
// quoting undone); the program is missing only for a blank command.
struct StoredCommand {
    QString command;
    std::optional<QString> program;
};

class AssociationStore {
public:
    virtual ~AssociationStore() = default;
    // Registers `executable` (an absolute path) as a program that opens
    // baseline files. Stops at the first failure; what was written stays.
    virtual OpResult write(const QString& executable) = 0;
    // The registered open command, or nothing when none can be read.
    virtual std::optional<StoredCommand> read() = 0;
    // Removes what write() stores, trying every piece; the first failure is returned.
    virtual OpResult remove() = 0;
    // Tells the desktop that file-type associations changed.
    virtual void notify_changed() = 0;
};

// freedesktop, per user under a data folder ($XDG_DATA_HOME by default):
// a MIME type for *.qvantis in mime/packages, the program's icon in
// icons/hicolor, a desktop entry in applications, and the entry in the
// [Added Associations] of applications/mimeapps.list (offered for the type,
// never made its default).
class XdgAssociationStore final : public AssociationStore {
public:
    static constexpr const char* MIME_TYPE = "application/x-quorvantis-baseline";
    static constexpr const char* TYPE_NAME = "Quorvantis Baseline";
    static constexpr const char* DESKTOP_ID = "quorvantis.desktop";
    static constexpr const char* MIME_PACKAGE = "quorvantis.xml";
    // The desktop entry's Icon= name and where the icon goes under the data folder.
    static constexpr const char* ICON_NAME = "quorvantis";
    static constexpr const char* ICON_FILE = "icons/hicolor/256x256/apps/quorvantis.png";

    XdgAssociationStore();  // the user's data folder, no icon
    // `icon_png`: the program's 256 x 256 icon as PNG bytes, installed with the
    // association and removed with it while the file there is still this icon;
    // empty installs none.
    explicit XdgAssociationStore(std::optional<std::filesystem::path> data_home, std::string icon_png = {});

    OpResult write(const QString& executable) override;
    std::optional<StoredCommand> read() override;
    OpResult remove() override;
    // Runs update-mime-database and update-desktop-database on the two folders when they are on PATH.
    void notify_changed() override;

private:
    std::optional<std::filesystem::path> data_home_;
    std::string icon_png_;
};

}  // namespace qv
