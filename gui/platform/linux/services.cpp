/*
 * Builds this platform's services. The opener doubles as the file manager's fallback, and the XDG
 * data home and the icon bytes go to the association store.
 */
#include "platform/services.h"

#include "platform/linux/association_store_xdg.h"
#include "platform/linux/bell_qt.h"
#include "platform/linux/clipboard_qt.h"
#include "platform/linux/drop_preparer_ready.h"
#include "platform/linux/file_manager_freedesktop.h"
#include "platform/linux/http_fetch_curl.h"
#include "platform/linux/locations_xdg.h"
#include "platform/linux/opener_xdg.h"

namespace qv {

PlatformServices make_platform_services(std::string icon_png) {
    PlatformServices s;
    s.opener = std::make_shared<XdgOpener>();
    s.file_manager = std::make_shared<FreedesktopFileManager>(s.opener);
    // user_data_home gives nothing without a home, and that empty result is passed on as it is.
    s.associations = std::make_shared<XdgAssociationStore>(user_data_home(), std::move(icon_png));
    s.clipboard = std::make_shared<QtClipboard>();
    s.http = std::make_shared<CurlHttpFetch>();
    s.bell = std::make_shared<QtBell>();
    s.drop = std::make_shared<ReadyDropPreparer>();
    return s;
}

}  // namespace qv
